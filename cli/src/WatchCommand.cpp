// SPDX-License-Identifier: GPL-3.0-or-later
#include "WatchCommand.h"

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "BatchRun.h"
#include "Console.h"
#include "DesktopNotifications.h"
#include "ExitStatus.h"
#include "HistoryCommand.h"
#include "Options.h"
#include "marrowfen/history/HistoryFormat.h"
#include "marrowfen/history/HistoryLocation.h"
#include "marrowfen/history/HistoryStore.h"
#include "marrowfen/history/WatchChange.h"
#include "marrowfen/check/Answer.h"
#include "marrowfen/check/AnswerSubscriber.h"
#include "marrowfen/check/TextDecoder.h"

namespace marrowfen::cli {

namespace {

// Compares each answer with the stored ones for its search, keeps it, and
// prints what changed.
class WatchPrinter : public AnswerSubscriber, public SellerMemory {
 public:
  WatchPrinter(Console& console, const Options& options, history::HistoryStore& store)
      : console_(console), options_(options), store_(store) {}

  bool changed() const { return changed_; }
  bool failed() const { return failed_; }

  // What the run found, for the desktop: one notification summing up the
  // changes, and one saying what to do about a wall, each only when there is one.
  void notifyDesktop() const {
    if (!changes_.empty()) {
      std::string body;
      for (const auto& change : changes_) body += (body.empty() ? "" : "\n") + change;
      const std::string summary =
          changes_.size() == 1 ? changes_.front()
                               : "Marrowfen：" + std::to_string(changes_.size()) + " 个搜索有变化";
      sendDesktopNotification(summary, changes_.size() == 1 ? std::string() : body);
    }
    // A wall is told when a check first meets it: the next failures of the
    // same search are no change, so it is not told again until a check worked.
    if (loginLapsed_)
      sendDesktopNotification("淘宝登录已失效：请打开 Marrowfen 登录",
                              "或在终端运行 marrowfen-check --login");
    if (verificationAsked_)
      sendDesktopNotification("淘宝要求验证：请打开 Marrowfen 查询一次，完成验证",
                              "或在终端运行 marrowfen-check --login");
  }

  KnownSeller recall(std::u16string_view nick) override {
    auto known = store_.knownSeller(nick);
    if (const auto* error = std::get_if<history::HistoryError>(&known)) {
      fail(error->message);
      return {};
    }
    return std::get<KnownSeller>(std::move(known));
  }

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
    noteForTheDesktop(answer, change);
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

  void noteForTheDesktop(const Answer& answer, const history::WatchChange& change) {
    if (change.kind == history::WatchChange::Kind::Failed && answer.kind == FailureKind::Login) {
      loginLapsed_ = true;
    } else if (change.kind == history::WatchChange::Kind::Failed &&
               answer.kind == FailureKind::Blocked) {
      verificationAsked_ = true;
    } else {
      changes_.push_back(utf16ToUtf8(answer.words + u"：" + change.text));
    }
  }

  Console& console_;
  const Options& options_;
  history::HistoryStore& store_;
  bool changed_ = false;
  bool failed_ = false;
  std::vector<std::string> changes_;  // "连衣裙 夏：第 7 位 → 第 15 位"
  bool loginLapsed_ = false;
  bool verificationAsked_ = false;
};

}  // namespace

int runWatch(Console& console, const Options& options, BrowserMode* browser,
             EvidenceFolder* evidence) {
  // A watch is a comparison with the history: without one it has nothing to tell.
  if (history::historyTurnedOff()) {
    console.err(u"marrowfen-check: --watch 需要历史记录，不能与 MARROWFEN_NO_HISTORY=1 同用");
    return ExitOther;
  }
  auto store = openHistory(console);
  if (!store) return ExitOther;
  WatchPrinter printer(console, options, *store);
  const int status = runBatchFile(console, options, browser,
                                  {.watch = &printer, .evidence = evidence, .memory = &printer}, *options.watch);
  if (!options.noNotify) printer.notifyDesktop();
  if (status == ExitOther || printer.failed()) return ExitOther;
  return printer.changed() ? ExitChanged : ExitFound;
}
}  // namespace marrowfen::cli
