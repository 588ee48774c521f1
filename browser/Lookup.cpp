// SPDX-License-Identifier: GPL-3.0-or-later
#include "browser/Lookup.h"

#include <QWebEngineLoadingInfo>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <cstdio>
#include <optional>
#include <utility>

#include "browser/ListingWatch.h"
#include "browser/LoadFailureKind.h"
#include "browser/RequestClock.h"
#include "browser/SearchPace.h"
#include "browser/SellerView.h"
#include "browser/SettleWatch.h"
#include "marrowfen/check/SearchAddress.h"
#include "marrowfen/check/TextDecoder.h"

namespace marrowfen::browser {

namespace {

using Clock = std::chrono::steady_clock;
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

bool isWall(const std::optional<Verdict>& verdict) { return verdict && isWall(verdict->failure); }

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

Lookup::Lookup(const Context& context, Mode mode, std::u16string itemName,
               std::u16string wangwangId, std::function<void(QueryOutcome)> done)
    : context_(context),
      mode_(mode),
      itemName_(std::move(itemName)),
      wangwangId_(std::move(wangwangId)),
      done_(std::move(done)),
      listings_(wangwangId_, context_.options.marketplace) {
  pollTimer_.setInterval(PollInterval);
  connect(&pollTimer_, &QTimer::timeout, this, &Lookup::poll);
  capTimer_.setSingleShot(true);
  connect(&capTimer_, &QTimer::timeout, this, &Lookup::capReached);
}

Lookup::~Lookup() {
  // The view shows the page, so it goes first; the page before the profile.
  delete view_;
  delete page_;
}

void Lookup::start() {
  std::optional<QueryOutcome> notice = fieldNotice(itemName_, wangwangId_);
  // Logging in needs no ID.
  if (mode_ == Mode::LogIn && notice && notice->kind == QueryOutcome::Kind::EmptyWangwang)
    notice.reset();
  if (notice) {
    QTimer::singleShot(0, this, [this, notice] { finish(*notice); });
    return;
  }
  const auto wait = context_.pace->reserve();
  if (wait.count() > 0) {
    tell(CheckStage::Pacing);
    // A window's status bar tells the seller; headless, a wait nobody is
    // told of looks like a hang.
    if (mode_ == Mode::Headless) {
      std::fprintf(stderr, "marrowfen: 两次搜索至少相隔 %.0f 秒，等待 %.1f 秒\n",
                   static_cast<double>(context_.options.pace.count()) / 1000.0,
                   static_cast<double>(wait.count()) / 1000.0);
    }
  }
  QTimer::singleShot(wait, this, &Lookup::begin);
}

void Lookup::begin() {
  const Marketplace& marketplace = context_.options.marketplace;
  address_ = marketplace.engineSearchAddress(itemName_);
  page_ = new QuietPage(context_.profile);
  page_->scripts().insert(
      mainWorldScript(QStringLiteral("marrowfen-settle"),
                      QString::fromStdU16String(std::u16string(SettleWatchScript))));
  // The interface's name is ours, plain ASCII: quoted, it is a JSON string.
  page_->scripts().insert(mainWorldScript(
      QStringLiteral("marrowfen-listings"),
      QString::fromStdU16String(std::u16string(ListingWatchScript))
          .arg(u'"' + QString::fromStdString(marketplace.listingInterface) + u'"')));
  connect(page_, &QWebEnginePage::loadingChanged, this, &Lookup::loadingChanged);
  connect(page_, &QWebEnginePage::urlChanged, this, [this] {
    lastNavigation_ = Clock::now();
    seenChanges_ = -2;
  });
  tell(CheckStage::Searching);
  if (mode_ == Mode::LogIn) {
    showToSeller(CheckStage::Login);
  } else {
    // Scripts run as in a shown page, though no one sees this one yet.
    page_->setVisible(true);
  }
  lastNavigation_ = Clock::now();
  page_->load(QUrl::fromEncoded(QByteArray::fromStdString(address_)));
  pollTimer_.start();
  capTimer_.start(context_.options.cap);
}

void Lookup::loadingChanged(const QWebEngineLoadingInfo& info) {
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

void Lookup::poll() {
  if (probing_ || finished_) return;
  probing_ = true;
  const QString probe = QString::fromStdU16String(std::u16string(SettleProbeScript))
                            .arg(seenChanges_)
                            .arg(seenAnswers_);
  page_->runJavaScript(probe, QWebEngineScript::MainWorld,
                       [self = QPointer<Lookup>(this)](const QVariant& result) {
                         if (self) self->probed(result);
                       });
}

void Lookup::probed(const QVariant& result) {
  probing_ = false;
  if (finished_) return;
  const QVariantList state = result.toList();
  if (state.size() != 7) return;  // between two documents
  const qint64 changes = state[0].toLongLong();
  const qint64 pending = state[1].toLongLong();
  const auto idle = std::chrono::milliseconds(state[2].toLongLong());
  const bool complete = state[3].toBool();
  for (const QVariant& answer : state[5].toList()) {
    ++seenAnswers_;
    listings_.take(answer.toString().toStdString());
  }
  reading_ = state[6].toLongLong();
  if (!state[4].isNull()) {
    seenChanges_ = changes;
    evaluate(state[4].toString());
  }
  if (!read_ || finished_) return;
  // A document without the watch (an error page) is judged by its loading alone.
  const bool watched = changes >= 0;
  const bool settled = !loading_ && complete && pending == 0 &&
                       (!watched || idle >= context_.options.quiet) &&
                       quietSince(lastNavigation_) && quietSince(context_.requests->lastStart());
  if (mode_ == Mode::LogIn) {
    if (settled) settleLogIn();
    return;
  }
  if (settled && loadError_) {
    finish(outcomeOf(itemName_, {Presence::Failed, loadFailureKind(loadErrorCode_),
                                 u"浏览器无法打开页面（" + loadError_->toStdU16String() + u"）"}));
    return;
  }
  conclude(settled);
}

bool Lookup::quietSince(Clock::time_point moment) const {
  return Clock::now() - moment >= context_.options.quiet;
}

PageFacts Lookup::facts() const {
  PageFacts facts;
  facts.httpStatus = httpStatus_ == 0 ? 200 : httpStatus_;
  facts.finalAddress = page_->url().toString(QUrl::FullyEncoded).toStdString();
  facts.finalHost = hostOf(facts.finalAddress);
  facts.finalPath = pathOf(facts.finalAddress);
  facts.finalQuery = queryOf(facts.finalAddress);
  return facts;
}

void Lookup::evaluate(const QString& html) {
  // Each reading is a page of its own: a fresh verdict, given a copy.
  const std::u16string id = mode_ == Mode::LogIn ? std::u16string() : wangwangId_;
  verdict_ = std::make_unique<PageVerdict>(itemName_, id, context_.options.marketplace);
  std::u16string text = html.toStdU16String();
  verdict_->take(text);
  read_ = true;
  misplaced_ = verdict_->placeFailure(facts());
  wordsNamed_ = verdict_->wordsNamed();
  if (mode_ != Mode::LogIn) return;
  if (isWall(misplaced_)) {
    meetWall(misplaced_->failure);
  } else if (onWall_ && !misplaced_) {
    onWall_ = false;
    capTimer_.start(context_.options.cap);
    tell(CheckStage::Searching);
  }
}

void Lookup::meetWall(FailureKind kind) {
  if (mode_ == Mode::Headless) {
    finish(outcomeOf(itemName_, {Presence::Failed, kind, std::u16string(LoginNeededReason)}));
    return;
  }
  // The seller takes as long as logging in takes.
  const CheckStage wall =
      kind == FailureKind::Blocked ? CheckStage::Verification : CheckStage::Login;
  if (!onWall_ || wall != wall_) {
    onWall_ = true;
    capTimer_.stop();
    showToSeller(wall);
  }
}

void Lookup::conclude(bool settled) {
  // Without listing data a quiet page may still be waiting to ask for it.
  const bool waited =
      listings_.hasListings() || Clock::now() - lastNavigation_ >= context_.options.listingWait;
  const ListingAnswer answer =
      listings_.decide(*verdict_, facts(), statusKnown_, settled && waited);
  if (isWall(answer.verdict)) {
    meetWall(answer.verdict->failure);
    return;
  }
  if (onWall_) {
    // Past the wall and back on the search: the page gets its full time again.
    onWall_ = false;
    capTimer_.start(context_.options.cap);
    tell(CheckStage::Searching);
  }
  if (!answer.verdict) return;
  // What the page drew from a body still being read is judged with it.
  if (!listings_.hasListings() && answer.verdict->presence == Presence::Found && reading_ > 0)
    return;
  QueryOutcome outcome = outcomeOf(itemName_, *answer.verdict);
  outcome.position = answer.position;
  outcome.ad = answer.ad;
  finish(std::move(outcome));
}

void Lookup::settleLogIn() {
  if (onWall_) return;  // the seller may still be finding the way
  if (!misplaced_ && wordsNamed_) finish(outcomeOf(itemName_, {Presence::Found, {}, {}}));
}

void Lookup::capReached() {
  if (mode_ == Mode::LogIn) {
    // A results page that keeps changing is still the results page.
    if (read_ && !misplaced_ && wordsNamed_) {
      finish(outcomeOf(itemName_, {Presence::Found, {}, {}}));
    } else {
      capTimer_.start(context_.options.cap);
    }
    return;
  }
  finish(outcomeOf(itemName_,
                   {Presence::Failed, FailureKind::Timeout, std::u16string(NeverSettledReason)}));
}

void Lookup::showToSeller(CheckStage wall) {
  wall_ = wall;
  if (!view_) {
    view_ = new SellerView;
    view_->setPage(page_);
    view_->placeNear(context_.near);
    connect(view_, &SellerView::closedBySeller, this, &Lookup::sellerClosed);
  }
  view_->showWall(wall);
  tell(wall);
  view_->show();
  raiseView();
  view_->setFocus(Qt::ActiveWindowFocusReason);
}

void Lookup::raiseView() {
  if (!view_ || !view_->isVisible()) return;
  view_->raise();
  view_->activateWindow();
}

void Lookup::tell(CheckStage stage) {
  if (context_.stage) context_.stage(stage);
}

void Lookup::sellerClosed() {
  if (finished_) return;
  const bool verification = wall_ == CheckStage::Verification;
  finish(outcomeOf(itemName_,
                   {Presence::Failed, verification ? FailureKind::Blocked : FailureKind::Login,
                    std::u16string(verification ? VerificationClosedReason : LoginClosedReason)}));
}

void Lookup::finish(QueryOutcome outcome) {
  if (finished_) return;
  finished_ = true;
  pollTimer_.stop();
  capTimer_.stop();
  if (view_) view_->dismiss();
  if (page_) page_->triggerAction(QWebEnginePage::Stop);
  if (!outcome.isNotice()) {
    outcome.address = address_;
    if (page_) outcome.finalAddress = page_->url().toString(QUrl::FullyEncoded).toStdString();
    outcome.httpStatus = httpStatus_;
  }
  auto done = std::move(done_);
  deleteLater();
  if (done) done(std::move(outcome));
}

}  // namespace marrowfen::browser
