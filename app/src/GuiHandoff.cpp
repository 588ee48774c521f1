// SPDX-License-Identifier: GPL-3.0-or-later
#include "GuiHandoff.h"

#include <QMetaObject>
#include <utility>

#include "marrowfen/check/Answer.h"

namespace marrowfen::app {

GuiHandoff::GuiHandoff(QObject* window, StartLook startLook, Wanted wanted)
    : window_(window), startLook_(std::move(startLook)), wanted_(std::move(wanted)) {}

void GuiHandoff::setSubscribers(std::vector<marrowfen::AnswerSubscriber*> subscribers) {
  subscribers_ = std::move(subscribers);
}

void GuiHandoff::Waiter::finish(marrowfen::EngineLook look) {
  const std::lock_guard lock(mutex);
  if (seen) return;  // abandoned before the engine answered
  seen = std::move(look);
  done.notify_all();
}

marrowfen::EngineLook GuiHandoff::look(std::u16string_view itemName,
                                       const marrowfen::SellerKey& seller, const std::stop_token&,
                                       marrowfen::LookEvidence*) {
  auto waiter = std::make_shared<Waiter>();
  {
    // Posting under the lock: the window cannot go between the check and the post.
    const std::lock_guard lock(mutex_);
    if (window_ == nullptr) return {};
    waiting_ = waiter;
    QMetaObject::invokeMethod(
        window_,
        [start = startLook_, waiter, item = std::u16string(itemName), seller] {
          start(item, seller,
                [waiter](marrowfen::EngineLook seen) { waiter->finish(std::move(seen)); });
        },
        Qt::QueuedConnection);
  }
  std::unique_lock lock(waiter->mutex);
  waiter->done.wait(lock, [&] { return waiter->seen.has_value(); });
  return std::move(*waiter->seen);
}

void GuiHandoff::answered(const marrowfen::Answer& answer) {
  const std::lock_guard lock(mutex_);
  if (window_ == nullptr) return;
  // Runs only while the window does: its going drops what was posted to it,
  // and the window holds this handoff.
  QMetaObject::invokeMethod(
      window_,
      [this, answer] {
        if (!wanted_()) return;
        for (marrowfen::AnswerSubscriber* subscriber : subscribers_) subscriber->answered(answer);
      },
      Qt::QueuedConnection);
}

void GuiHandoff::post(std::function<void()> work) {
  const std::lock_guard lock(mutex_);
  if (window_ != nullptr) QMetaObject::invokeMethod(window_, std::move(work), Qt::QueuedConnection);
}

void GuiHandoff::abandonLook() {
  const std::lock_guard lock(mutex_);
  if (waiting_) waiting_->finish({});
  waiting_.reset();
}

void GuiHandoff::detach() {
  const std::lock_guard lock(mutex_);
  window_ = nullptr;
  if (waiting_) waiting_->finish({});
  waiting_.reset();
}

}  // namespace marrowfen::app
