// SPDX-License-Identifier: GPL-3.0-or-later
#include "WatchCommand.h"

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <variant>

#include "BatchRun.h"
#include "Console.h"
#include "ExitStatus.h"
#include "HistoryCommand.h"
#include "Options.h"
#include "history/HistoryFormat.h"
#include "history/HistoryStore.h"
#include "history/WatchChange.h"
#include "marrowfen/check/Answer.h"
#include "marrowfen/check/AnswerSubscriber.h"
#include "marrowfen/check/TextDecoder.h"

namespace marrowfen::cli {

namespace {

// Compares each answer with the stored ones for its search, keeps it, and
// prints what changed.
class WatchPrinter : public AnswerSubscriber {
 public:
  WatchPrinter(Console& console, const Options& options, history::HistoryStore& store)
      : console_(console), options_(options), store_(store) {}

  bool changed() const { return changed_; }
  bool failed() const { return failed_; }

  void answered(const Answer& answer) override {
    using history::HistoryError;
    auto last = store_.last(answer.words, answer.wangwangId, false);
    auto worked = store_.last(answer.words, answer.wangwangId, true);
    for (const auto* stored : {&last, &worked}) {
      if (const auto* error = std::get_if<HistoryError>(stored)) return fail(error->message);
    }
    if (auto error = store_.record(answer)) return fail(error->message);
    const auto change = history::watchChange(std::get<std::optional<Answer>>(last),
                                             std::get<std::optional<Answer>>(worked), answer);
    if (change.kind == history::WatchChange::Kind::None) return;
    changed_ = true;
    if (options_.json) {
      console_.outBytes(changeJson(answer, change));
    } else {
      console_.out(answer.words + u"  " + answer.wangwangId + u"  " + change.text);
    }
  }

 private:
  void fail(const std::string& message) {
    failed_ = true;
    console_.err(u"marrowfen-check: 无法写入历史记录：", message);
  }

  static std::string changeJson(const Answer& answer, const history::WatchChange& change) {
    // The stored answer's fields, with what changed in front.
    auto json = nlohmann::ordered_json::parse(history::historyJson(answer));
    nlohmann::ordered_json line;
    line["change"] = history::watchChangeName(change.kind);
    line["text"] = utf16ToUtf8(change.text);
    line["from_place"] = change.from ? nlohmann::ordered_json(*change.from) : nullptr;
    line["to_place"] = change.to ? nlohmann::ordered_json(*change.to) : nullptr;
    for (auto& [key, value] : json.items()) line[key] = value;
    return line.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
  }

  Console& console_;
  const Options& options_;
  history::HistoryStore& store_;
  bool changed_ = false;
  bool failed_ = false;
};

}  // namespace

int runWatch(Console& console, const Options& options, BrowserMode* browser) {
  auto store = openHistory(console);
  if (!store) return ExitOther;
  WatchPrinter printer(console, options, *store);
  const int status = runBatchFile(console, options, browser, {.watch = &printer}, *options.watch);
  if (status == ExitOther || printer.failed()) return ExitOther;
  return printer.changed() ? ExitChanged : ExitFound;
}
}  // namespace marrowfen::cli
