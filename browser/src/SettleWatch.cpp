// SPDX-License-Identifier: GPL-3.0-or-later
#include "SettleWatch.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QWebEngineLoadingInfo>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <utility>

#include "ListingWatchScript.h"
#include "RequestClock.h"
#include "SettleWatchScript.h"
#include "marrowfen/check/SearchAddress.h"

namespace marrowfen::browser {

namespace {

using namespace std::chrono_literals;

// How often the document is looked at: often enough that the answer follows
// the ID's appearance closely, seldom enough to cost nothing.
constexpr auto PollInterval = 200ms;

// Chromium's net::ERR_ABORTED: a load that another one replaced.
constexpr int LoadReplaced = -3;

// The page's own messages are no concern of the seller's.
class QuietPage : public QWebEnginePage {
 public:
  using QWebEnginePage::QWebEnginePage;

 protected:
  void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString&, int,
                                const QString&) override {}
};

QWebEngineScript mainWorldScript(const QString& name, const QString& source) {
  QWebEngineScript script;
  script.setName(name);
  script.setSourceCode(source);
  script.setInjectionPoint(QWebEngineScript::DocumentCreation);
  script.setWorldId(QWebEngineScript::MainWorld);
  script.setRunsOnSubFrames(false);
  return script;
}

}  // namespace

SettleWatch::SettleWatch(QWebEngineProfile* profile, const RequestClock* requests,
                         const EngineOptions& options, std::function<void(const Look&)> read,
                         std::function<void()> capReached)
    : requests_(requests),
      options_(options),
      read_(std::move(read)),
      page_(new QuietPage(profile)) {
  page_->scripts().insert(
      mainWorldScript(QStringLiteral("marrowfen-settle"),
                      QString::fromStdU16String(std::u16string(SettleWatchScript))));
  // The names come from the marketplace's data: as JSON, a script reads them
  // as they are, whatever they hold.
  const ListingInterface& listing = options_.marketplace.listingInterface;
  const QJsonObject names{{QStringLiteral("api"), QString::fromStdString(listing.api)},
                          {QStringLiteral("data"), QString::fromStdString(listing.data)},
                          {QStringLiteral("items"), QString::fromStdString(listing.items)}};
  page_->scripts().insert(mainWorldScript(
      QStringLiteral("marrowfen-listings"),
      QString::fromStdU16String(std::u16string(ListingWatchScript))
          .arg(QString::fromUtf8(QJsonDocument(names).toJson(QJsonDocument::Compact)))));
  connect(page_, &QWebEnginePage::loadingChanged, this, &SettleWatch::loadingChanged);
  connect(page_, &QWebEnginePage::urlChanged, this, [this] {
    lastNavigation_ = Clock::now();
    seenChanges_ = -2;
  });
  pollTimer_.setInterval(PollInterval);
  connect(&pollTimer_, &QTimer::timeout, this, &SettleWatch::poll);
  capTimer_.setSingleShot(true);
  connect(&capTimer_, &QTimer::timeout, this, std::move(capReached));
}

SettleWatch::~SettleWatch() { delete page_; }

void SettleWatch::load(const std::string& address) {
  lastNavigation_ = Clock::now();
  page_->load(QUrl::fromEncoded(QByteArray::fromStdString(address)));
  pollTimer_.start();
  capTimer_.start(options_.marketplace.pageSettling.cap);
}

void SettleWatch::restartCap() { capTimer_.start(options_.marketplace.pageSettling.cap); }

void SettleWatch::stopCap() { capTimer_.stop(); }

void SettleWatch::stop() {
  stopped_ = true;
  pollTimer_.stop();
  capTimer_.stop();
  page_->triggerAction(QWebEnginePage::Stop);
}

void SettleWatch::loadingChanged(const QWebEngineLoadingInfo& info) {
  lastNavigation_ = Clock::now();
  switch (info.status()) {
    case QWebEngineLoadingInfo::LoadStartedStatus:
      loading_ = true;
      statusKnown_ = false;
      httpStatus_ = 0;
      loadError_.reset();
      seenChanges_ = -2;
      seenAnswers_ = 0;
      return;
    case QWebEngineLoadingInfo::LoadStoppedStatus:
      loading_ = false;
      return;
    case QWebEngineLoadingInfo::LoadSucceededStatus:
      loading_ = false;
      statusKnown_ = true;
      httpStatus_ = info.errorDomain() == QWebEngineLoadingInfo::HttpStatusCodeDomain
                        ? info.errorCode()
                        : 200;
      return;
    case QWebEngineLoadingInfo::LoadFailedStatus:
      loading_ = false;
      if (info.errorDomain() == QWebEngineLoadingInfo::HttpStatusCodeDomain) {
        statusKnown_ = true;
        httpStatus_ = info.errorCode();
      } else if (info.errorCode() != LoadReplaced) {
        loadError_ = info.errorString();
        loadErrorCode_ = info.errorCode();
      }
      return;
  }
}

void SettleWatch::poll() {
  if (probing_ || stopped_) return;
  probing_ = true;
  const QString probe = QString::fromStdU16String(std::u16string(SettleProbeScript))
                            .arg(seenChanges_)
                            .arg(seenAnswers_);
  page_->runJavaScript(probe, QWebEngineScript::MainWorld,
                       [self = QPointer<SettleWatch>(this)](const QVariant& result) {
                         if (self) self->probed(result);
                       });
}

void SettleWatch::probed(const QVariant& result) {
  probing_ = false;
  if (stopped_) return;
  const QVariantList state = result.toList();
  if (state.size() != 7) return;  // between two documents
  const qint64 changes = state[0].toLongLong();
  watched_ = changes >= 0;
  pending_ = state[1].toLongLong();
  idle_ = std::chrono::milliseconds(state[2].toLongLong());
  complete_ = state[3].toBool();
  Look look;
  for (const QVariant& answer : state[5].toList()) {
    ++seenAnswers_;
    const QVariantList exchange = answer.toList();
    if (exchange.size() != 3) continue;
    ListingExchange& taken = look.answers.emplace_back();
    taken.address = exchange[0].toString().toStdString();
    taken.json = exchange[1].toString().toStdString();
    if (!exchange[2].isNull()) taken.received = exchange[2].toString().toStdString();
  }
  reading_ = state[6].toLongLong();
  if (!state[4].isNull()) {
    seenChanges_ = changes;
    look.document = state[4].toString();
  }
  // Last: the owner may end the search, and this watch with it.
  read_(look);
}

bool SettleWatch::settled() const {
  return !loading_ && complete_ && pending_ == 0 &&
         (!watched_ || idle_ >= options_.marketplace.pageSettling.quiet) &&
         quietSince(lastNavigation_) && quietSince(requests_->lastStart());
}

bool SettleWatch::quietSince(Clock::time_point moment) const {
  return Clock::now() - moment >= options_.marketplace.pageSettling.quiet;
}

PageFacts SettleWatch::facts() const {
  PageFacts facts;
  facts.httpStatus = httpStatus_ == 0 ? 200 : httpStatus_;
  facts.finalAddress = finalAddress();
  facts.finalHost = hostOf(facts.finalAddress);
  facts.finalPath = pathOf(facts.finalAddress);
  facts.finalQuery = queryOf(facts.finalAddress);
  return facts;
}

std::string SettleWatch::finalAddress() const {
  return page_->url().toString(QUrl::FullyEncoded).toStdString();
}

}  // namespace marrowfen::browser
