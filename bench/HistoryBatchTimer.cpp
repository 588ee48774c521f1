// SPDX-License-Identifier: GPL-3.0-or-later
// The history's writer alone, as a quick batch drives it: ANSWERS answers
// (the batch row's own: 64k, found) kept GROUP to a commit, the file opened
// before the first and closed after the last. Timed from outside, as a
// process, beside the sqlite3 shell inserting the same rows.
//
//   history_batch_timer HISTORY_FILE ANSWERS GROUP
//
// With ANSWERS 0 it only makes the file, with its schema.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <variant>
#include <vector>

#include "marrowfen/history/HistoryStore.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fputs("usage: history_batch_timer HISTORY_FILE ANSWERS GROUP\n", stderr);
    return 2;
  }
  const int answers = std::max(0, std::atoi(argv[2]));
  const int group = std::max(1, std::atoi(argv[3]));

  marrowfen::Answer answer;
  answer.words = u"64k";
  answer.wangwangId = u"旺店乙";
  answer.result = marrowfen::AnswerResult::Found;
  answer.line = u"淘宝搜索第一页:64k[存在]";
  answer.httpStatus = 200;
  answer.address =
      "http://s.taobao.com/"
      "search?initiative_id=staobaoz_&js=1&q=64k&stats_click=search_radio_all%3A1";
  answer.finalAddress = answer.address;

  auto opened = marrowfen::history::HistoryStore::open(argv[1]);
  if (const auto* error = std::get_if<marrowfen::history::HistoryError>(&opened)) {
    std::fprintf(stderr, "history_batch_timer: %s\n", error->message.c_str());
    return 1;
  }
  auto& store = std::get<marrowfen::history::HistoryStore>(opened);
  std::vector<marrowfen::Answer> held;
  for (int kept = 0; kept < answers; kept += group) {
    held.assign(static_cast<std::size_t>(std::min(group, answers - kept)), answer);
    for (marrowfen::Answer& each : held) each.time = std::chrono::system_clock::now();
    if (auto error = store.recordAll(held)) {
      std::fprintf(stderr, "history_batch_timer: %s\n", error->message.c_str());
      return 1;
    }
  }
  return 0;
}
