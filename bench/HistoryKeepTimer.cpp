// SPDX-License-Identifier: GPL-3.0-or-later
// What keeping one answer costs a single check: the history opened, one
// answer written, the file closed, as marrowfen-check does once per run.
// Each round is timed on its own; prints the median in microseconds.
//
//   history_keep_timer HISTORY_FILE [ROUNDS]
//
// The file is made on the first round (not timed) and grows a row a round.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <variant>
#include <vector>

#include "marrowfen/history/HistoryStore.h"

namespace {

marrowfen::Answer sampleAnswer() {
  marrowfen::Answer answer;
  answer.words = u"连衣裙 夏";
  answer.wangwangId = u"旺店乙";
  answer.result = marrowfen::AnswerResult::Found;
  answer.line = u"淘宝搜索第一页:连衣裙 夏[存在]";
  answer.position = 7;
  answer.ad = false;
  answer.httpStatus = 200;
  answer.address = "https://s.taobao.com/search?q=x";
  answer.finalAddress = answer.address;
  answer.time = std::chrono::system_clock::now();
  return answer;
}

// One check's worth: open (making nothing), write, close. False on failure.
bool keepOnce(const std::filesystem::path& file, const marrowfen::Answer& answer) {
  auto opened = marrowfen::history::HistoryStore::open(file);
  auto* store = std::get_if<marrowfen::history::HistoryStore>(&opened);
  if (store == nullptr) {
    std::fprintf(stderr, "history_keep_timer: %s\n",
                 std::get<marrowfen::history::HistoryError>(opened).message.c_str());
    return false;
  }
  if (auto error = store->record(answer)) {
    std::fprintf(stderr, "history_keep_timer: %s\n", error->message.c_str());
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::fputs("usage: history_keep_timer HISTORY_FILE [ROUNDS]\n", stderr);
    return 2;
  }
  const std::filesystem::path file = argv[1];
  const int rounds = argc == 3 ? std::max(1, std::atoi(argv[2])) : 101;
  const marrowfen::Answer answer = sampleAnswer();
  if (!keepOnce(file, answer)) return 1;
  std::vector<long long> times;
  for (int i = 0; i < rounds; ++i) {
    const auto start = std::chrono::steady_clock::now();
    if (!keepOnce(file, answer)) return 1;
    const auto elapsed = std::chrono::steady_clock::now() - start;
    times.push_back(std::chrono::duration_cast<std::chrono::microseconds>(elapsed).count());
  }
  std::nth_element(times.begin(), times.begin() + rounds / 2, times.end());
  std::printf("%lld\n", times[static_cast<std::size_t>(rounds / 2)]);
  return 0;
}
