// SPDX-License-Identifier: GPL-3.0-or-later
#include "WatchCommand.h"

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>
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
#include "marrowfen/history/HistoryRecorder.h"
#include "marrowfen/history/HistoryStore.h"
#include "marrowfen/history/WatchChange.h"
#include "marrowfen/check/Answer.h"
#include "marrowfen/check/AnswerSubscriber.h"
#include "marrowfen/check/Json.h"
#include "marrowfen/check/TextDecoder.h"

namespace marrowfen::cli {

namespace {

// What a watch tells: each change its comparison found, once the history
// holds the answer (subscribed after the history), on standard output and,
// summed up at the end, on the desktop.
class WatchReport : public AnswerSubscriber {
 public:
  WatchReport(Console& console, const Options& options, const history::HistoryRecorder& history)
      : console_(console), options_(options), history_(history) {}

  bool changed() const { return changed_; }

  // From the comparison, before the answer is kept.
  void change(const Answer& answer, const history::WatchChange& change) {
    pending_ = {answer, change};
  }

  void answered(const Answer& answer) override {
    auto pending = std::exchange(pending_, std::nullopt);
    // An answer the history could not keep is told no change: the next run
    // would tell it again.
    if (!pending || history_.failed() || !(pending->first == answer)) return;
    const history::WatchChange& change = pending->second;
    changed_ = true;
    noteForTheDesktop(answer, change);
    if (options_.json) {
      // What changed in front, then the answer.
      nlohmann::ordered_json line = change;
      line.update(nlohmann::ordered_json(answer));
      console_.outBytes(jsonLine(line));
    } else {
      console_.out(answer.words + u"  " + answer.wangwangId + u"  " + change.text);
    }
  }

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

 private:
  void noteForTheDesktop(const Answer& answer, const history::WatchChange& change) {
    if (change.kind == history::WatchChange::Kind::Failed && answer.failure == FailureKind::Login) {
      loginLapsed_ = true;
    } else if (change.kind == history::WatchChange::Kind::Failed &&
               answer.failure == FailureKind::Blocked) {
      verificationAsked_ = true;
    } else {
      changes_.push_back(utf16ToUtf8(answer.words + u"：" + change.text));
    }
  }

  Console& console_;
  const Options& options_;
  const history::HistoryRecorder& history_;
  std::optional<std::pair<Answer, history::WatchChange>> pending_;
  bool changed_ = false;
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
  bool failed = false;
  const auto fail = [&](const std::string& message) {
    failed = true;
    console.err(u"marrowfen-check: 无法写入历史记录：", message);
  };
  history::HistoryRecorder history(std::move(*store), *history::defaultHistoryFile(), fail);
  WatchReport report(console, options, history);
  history::WatchChanges changes(
      *history.store(),
      [&](const Answer& answer, const history::WatchChange& change) {
        report.change(answer, change);
      },
      fail);
  const int status = runBatchFile(
      console, options, browser,
      {.subscribers = {&changes, &history, &report}, .evidence = evidence, .memory = &history},
      *options.watch);
  if (!options.noNotify) report.notifyDesktop();
  if (status == ExitOther || failed) return ExitOther;
  return report.changed() ? ExitChanged : ExitFound;
}

}  // namespace marrowfen::cli
