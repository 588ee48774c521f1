// SPDX-License-Identifier: GPL-3.0-or-later
#include "marrowfen/app/QueryStatus.h"

#include "marrowfen/history/HistoryFormat.h"

namespace marrowfen::app {

namespace {

// "（还有 N 个）" after a running status while presses wait.
QString withWaiting(const QString& status, std::size_t waiting) {
  return waiting == 0 ? status : status + QStringLiteral("（还有 %1 个）").arg(waiting);
}

}  // namespace

void QueryStatus::follow(marrowfen::browser::CheckStage stage) {
  using marrowfen::browser::CheckStage;
  switch (stage) {
    case CheckStage::Searching:
      stage_ = Stage::Browser;
      return;
    case CheckStage::Login:
      stage_ = Stage::Login;
      return;
    case CheckStage::Verification:
      stage_ = Stage::Verification;
      return;
  }
}

bool QueryStatus::waitsForSeller() const {
  return stage_ == Stage::Login || stage_ == Stage::Verification;
}

QString QueryStatus::text(std::size_t waiting) const {
  switch (stage_) {
    case Stage::Plain:
      return withWaiting(QStringLiteral("正在查询…"), waiting);
    case Stage::Browser:
      return withWaiting(QStringLiteral("正在用浏览器查询…"), waiting);
    case Stage::Pacing:
      return QStringLiteral("为免被淘宝视为抓取，两次浏览器查询至少间隔 %1 秒")
          .arg(static_cast<double>(gap_.count()) / 1000.0);
    case Stage::Login:
      return QStringLiteral("请在弹出的窗口中登录淘宝");
    case Stage::Verification:
      return QStringLiteral("请在弹出的窗口中完成淘宝的验证");
  }
  return {};
}

QString QueryStatus::answerText(const marrowfen::Answer& answer) {
  if (answer.result == marrowfen::AnswerResult::Failed) {
    return QString::fromStdU16String(answer.reason);
  }
  return QString::fromStdU16String(marrowfen::history::positionsText(answer));
}

QString QueryStatus::noBrowserText() { return QStringLiteral("无法打开网页：没有可用的浏览器"); }

}  // namespace marrowfen::app
