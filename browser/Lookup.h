// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "browser/BrowserEngine.h"
#include "marrowfen/check/ListingVerdict.h"
#include "marrowfen/check/PageVerdict.h"

class QWebEngineLoadingInfo;
class QWebEnginePage;
class QWebEngineProfile;

namespace marrowfen::browser {

class RequestClock;
class SearchPace;
class SellerView;

// One search in the engine, from the paced start to its answer: loads
// today's search address, reads the rendered document whenever it changes
// and the listing interface's answers as they come, and answers once the
// listing data or the ID shows, the page has settled, or the cap is reached.
class Lookup : public QObject {
  Q_OBJECT

 public:
  enum class Mode {
    Headless,    // no window: a login or block page fails
    WithSeller,  // a login or block page is shown to the seller, who may get past it
    LogIn,       // shown from the start; done once it is a results page for the words
  };

  struct Context {
    QWebEngineProfile* profile;
    const RequestClock* requests;
    SearchPace* pace;
    EngineOptions options;
    WindowPlace near{};                       // where the seller's window opens
    std::function<void(CheckStage)> stage{};  // told of each change of stage
  };

  // `done` is called once, from the event loop, unless the lookup is deleted
  // first; the lookup deletes itself afterwards. In LogIn mode the outcome is
  // Found when the page arrived and Failed when the seller closed it.
  Lookup(const Context& context, Mode mode, std::u16string itemName, std::u16string wangwangId,
         std::function<void(QueryOutcome)> done);
  ~Lookup() override;

  void start();
  // Brings the seller's window to the front, if it is shown.
  void raiseView();

 private:
  void begin();
  void poll();
  void probed(const QVariant& result);
  void evaluate(const QString& html);
  void conclude(bool settled);
  void settleLogIn();
  void capReached();
  void loadingChanged(const QWebEngineLoadingInfo& info);
  void showToSeller(CheckStage wall);
  void tell(CheckStage stage);
  void sellerClosed();
  void finish(QueryOutcome outcome);
  PageFacts facts() const;
  bool quietSince(std::chrono::steady_clock::time_point moment) const;
  void meetWall(FailureKind kind);

  Context context_;
  Mode mode_;
  std::u16string itemName_;
  std::u16string wangwangId_;
  std::function<void(QueryOutcome)> done_;
  std::string address_;

  QWebEnginePage* page_ = nullptr;
  SellerView* view_ = nullptr;
  QTimer pollTimer_;
  QTimer capTimer_;
  bool probing_ = false;
  bool finished_ = false;

  // What the page has done so far.
  bool loading_ = false;
  bool statusKnown_ = false;  // the main document has loaded: httpStatus_ is its status
  long httpStatus_ = 0;
  std::optional<QString> loadError_;
  int loadErrorCode_ = 0;  // Chromium's net error, with loadError_
  std::chrono::steady_clock::time_point lastNavigation_;
  qint64 seenChanges_ = -2;  // the change count of the last document read; -2 none yet
  qint64 seenAnswers_ = 0;   // listing answers of this document taken so far
  qint64 reading_ = 0;       // bodies the listing watch is still reading

  // What the last reading of the document said.
  bool read_ = false;
  bool onWall_ = false;
  std::unique_ptr<PageVerdict> verdict_;
  CheckStage wall_ = CheckStage::Login;  // the last wall shown to the seller
  std::optional<Verdict> misplaced_;
  bool wordsNamed_ = false;
  ListingVerdict listings_;
};

}  // namespace marrowfen::browser
