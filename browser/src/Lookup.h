// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <functional>
#include <optional>
#include <string>

#include "SettleWatch.h"
#include "marrowfen/browser/BrowserEngine.h"
#include "marrowfen/check/SellerKey.h"

class QWebEngineProfile;

namespace marrowfen::browser {

class RequestClock;
class SellerView;

// One visit to today's search address, from its start to its end: the
// page and its settle watch, the seller's window when the page needs the
// seller, and the outcome handed over once. What the page means, and when it
// is done, is for each kind of visit to say.
class Lookup : public QObject {
  Q_OBJECT

 public:
  struct Context {
    QWebEngineProfile* profile;
    const RequestClock* requests;
    EngineOptions options;
    WindowPlace near{};                       // where the seller's window opens
    std::function<void(CheckStage)> stage{};  // told of each change of stage
  };

  // `done` is called once, from the event loop, unless the lookup is deleted
  // first; the lookup deletes itself afterwards.
  Lookup(const Context& context, std::u16string itemName, SellerKey seller,
         std::function<void(QueryOutcome)> done);
  ~Lookup() override;

  void start();
  // Brings the seller's window to the front, if it is shown.
  void raiseView();

 protected:
  // Whether the seller can see this lookup's progress in a window of ours.
  virtual bool sellerWatches() const = 0;
  // Why the fields cannot be searched for, if they cannot.
  virtual std::optional<QueryOutcome> fieldProblem() const;
  // The page is made and about to load.
  virtual void pageMade() = 0;
  // One look at the page, from the settle watch.
  virtual void read(const SettleWatch::Look& look) = 0;
  // The page has had its full time.
  virtual void capReached() = 0;

  // Shows the page to the seller, for the wall CheckStage::Login or
  // Verification.
  void showToSeller(CheckStage wall);
  // The page is a login (FailureKind::Login) or captcha page: the seller is
  // shown it, and takes as long as that takes.
  void meetWall(FailureKind kind);
  // Past the wall, and back on the search: the page gets its full time again.
  void leaveWall();
  bool onWall() const { return onWall_; }
  void tell(CheckStage stage);
  void finish(QueryOutcome outcome);

  const Context& context() const { return context_; }
  const std::u16string& itemName() const { return itemName_; }
  const SellerKey& seller() const { return seller_; }
  const std::string& address() const { return address_; }
  SettleWatch& watch() { return *watch_; }
  const SettleWatch& watch() const { return *watch_; }

 private:
  void begin();
  void sellerClosed();

  Context context_;
  std::u16string itemName_;
  SellerKey seller_;  // the ID field, read once
  std::function<void(QueryOutcome)> done_;
  std::string address_;

  SettleWatch* watch_ = nullptr;
  SellerView* view_ = nullptr;
  bool finished_ = false;
  bool onWall_ = false;
  CheckStage wall_ = CheckStage::Login;  // the last wall shown to the seller
};

}  // namespace marrowfen::browser
