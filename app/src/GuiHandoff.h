// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "marrowfen/check/AnswerSubscriber.h"
#include "marrowfen/check/SecondLook.h"

namespace marrowfen::app {

// The window's side of the checker, which runs on a worker thread: the
// engine's look is handed to the window's thread (the engine lives in its
// event loop) and waited for, and each answer is handed over to the window's
// subscribers there (the history, whose SQLite connection and pages live on
// that thread, then the results). The window may go at any time; once
// detached, nothing reaches it.
class GuiHandoff : public marrowfen::SecondLook, public marrowfen::AnswerSubscriber {
 public:
  // Called on the window's thread with the search and a function that takes
  // what the engine saw; it must be called once, on any thread.
  using StartLook = std::function<void(std::u16string itemName, marrowfen::SellerKey seller,
                                       std::function<void(marrowfen::EngineLook)> finish)>;
  // Asked on the window's thread as an answer arrives there: an answer decided
  // just before the window stopped its query is no longer wanted.
  using Wanted = std::function<bool()>;

  GuiHandoff(QObject* window, StartLook startLook, Wanted wanted);

  // Told on the window's thread, in this order, of each answer still wanted.
  void setSubscribers(std::vector<marrowfen::AnswerSubscriber*> subscribers);

  // The window keeps no evidence: `evidence` stays as it is.
  marrowfen::EngineLook look(std::u16string_view itemName, const marrowfen::SellerKey& seller,
                             const std::stop_token& cancel,
                             marrowfen::LookEvidence* evidence) override;
  void answered(const marrowfen::Answer& answer) override;

  // Runs `work` on the window's thread, unless the window has gone by then.
  void post(std::function<void()> work);

  // Ends a look that is waiting, with nothing (the window stopped its check).
  void abandonLook();
  // For good: the window is going; looks end at once and answers are dropped.
  void detach();

 private:
  struct Waiter {
    std::mutex mutex;
    std::condition_variable done;
    std::optional<marrowfen::EngineLook> seen;
    void finish(marrowfen::EngineLook look);
  };

  std::mutex mutex_;
  QObject* window_;  // null once detached
  std::shared_ptr<Waiter> waiting_;
  StartLook startLook_;
  Wanted wanted_;
  std::vector<marrowfen::AnswerSubscriber*> subscribers_;  // the window's thread's alone
};

}  // namespace marrowfen::app
