// SPDX-License-Identifier: GPL-3.0-or-later
#include "EngineClient.h"

#include <QFileInfo>
#include <QProcess>

#include "marrowfen/browser/EngineWire.h"
#include "marrowfen/browser/LoadEngine.h"
#include "marrowfen/check/MarketplaceFile.h"

namespace marrowfen::app {

namespace {

namespace wire = marrowfen::browser::wire;

constexpr char HelperName[] = "marrowfen-engine";
const QString EngineEndedReason = QStringLiteral("浏览器引擎意外退出");
// A helper told to stop has this long to close its pages and end.
constexpr int StopGraceMs = 5000;

QByteArray bytes(const std::string& line) { return QByteArray::fromStdString(line); }

}  // namespace

EngineClient::EngineClient(QObject* parent) : QObject(parent) {
  idle_.setSingleShot(true);
  idle_.setInterval(options_.idleRelease);
  connect(&idle_, &QTimer::timeout, this, &EngineClient::release);
}

EngineClient::~EngineClient() {
  cancel();
  for (const QPointer<QProcess>& helper : leaving_) {
    if (helper && !helper->waitForFinished(StopGraceMs)) helper->kill();
  }
}

void EngineClient::setOptions(const marrowfen::browser::EngineOptions& options,
                              std::string pluginPath) {
  options_ = options;
  pluginPath_ = std::move(pluginPath);
  idle_.setInterval(options_.idleRelease);
}

qint64 EngineClient::helperProcessId() const { return helper_ ? helper_->processId() : 0; }

void EngineClient::check(Check check) {
  idle_.stop();
  current_ = std::move(check);
  send();
}

void EngineClient::send() {
  if (!checking() || !leaving_.isEmpty()) return;  // sent once the last helper has gone
  if (!helper_) startHelper();
  if (!helper_) return;  // it could not start, and has said so
  helper_->write(bytes(wire::encode(
      wire::CheckRequest{current_.itemName, current_.wangwangId, current_.near, current_.known})));
}

void EngineClient::raiseView() {
  if (helper_ && checking()) helper_->write(bytes(wire::encode(wire::RaiseRequest{})));
}

void EngineClient::cancel() {
  current_ = {};
  release();
}

void EngineClient::startHelper() {
  const std::string plugin =
      pluginPath_.empty() ? marrowfen::browser::defaultPluginPath() : pluginPath_;
  const QString program =
      QFileInfo(QString::fromStdString(plugin)).absolutePath() + u'/' + QLatin1String(HelperName);
  auto* helper = new QProcess(this);
  helper_ = helper;
  helper->setProcessChannelMode(QProcess::ForwardedErrorChannel);
  connect(helper, &QProcess::readyReadStandardOutput, this, &EngineClient::readHelper);
  connect(helper, &QProcess::finished, this,
          [this, helper] { helperEnded(helper, EngineEndedReason); });
  connect(helper, &QProcess::errorOccurred, this,
          [this, helper, program](QProcess::ProcessError error) {
            if (error == QProcess::FailedToStart) {
              helperEnded(helper, QStringLiteral("无法启动浏览器引擎（%1）").arg(program));
            }
          });
  helper->start(program,
                {QString::fromStdString(plugin),
                 QString::fromStdString(marrowfen::marketplaceJson(options_.marketplace))});
}

void EngineClient::readHelper() {
  if (!helper_) return;
  received_ += helper_->readAllStandardOutput();
  for (qsizetype end = received_.indexOf('\n'); end >= 0; end = received_.indexOf('\n')) {
    const QByteArray line = received_.left(end);
    received_.remove(0, end + 1);
    const auto message = wire::decodeMessage(
        std::string_view(line.constData(), static_cast<std::size_t>(line.size())));
    if (!message || !checking()) continue;
    if (const auto* stage = std::get_if<marrowfen::browser::CheckStage>(&*message)) {
      if (current_.stage) current_.stage(*stage);
    } else if (const auto* unavailable = std::get_if<wire::Unavailable>(&*message)) {
      auto report = std::move(current_.unavailable);
      current_ = {};
      release();
      if (report) report(QString::fromStdString(unavailable->reason));
      return;
    } else {
      auto done = std::move(current_.done);
      current_ = {};
      idle_.start();
      done(std::get<marrowfen::QueryOutcome>(*message));
    }
  }
}

void EngineClient::helperEnded(QProcess* ended, const QString& reason) {
  ended->deleteLater();
  if (leaving_.removeAll(ended) > 0) {
    send();  // a check that waited for it
    return;
  }
  if (ended != helper_) return;
  helper_ = nullptr;
  received_.clear();
  if (!checking()) return;
  auto report = std::move(current_.unavailable);
  current_ = {};
  if (report) report(reason);
}

void EngineClient::release() {
  idle_.stop();
  if (!helper_) return;
  // The end of its input tells the helper to close its pages and go.
  helper_->closeWriteChannel();
  QTimer::singleShot(StopGraceMs, helper_, &QProcess::kill);
  leaving_.append(helper_);
  helper_ = nullptr;
  received_.clear();
}

}  // namespace marrowfen::app
