// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <atomic>

namespace marrowfen {

class Cancellation;

// What a running check looks at to know it should stop: a pointer to its
// owner's flag, copied freely. The default one is never cancelled. It must
// not outlive the Cancellation it came from.
class CancelToken {
 public:
  CancelToken() = default;
  bool cancelled() const noexcept {
    return flag_ != nullptr && flag_->load(std::memory_order_relaxed);
  }

 private:
  friend class Cancellation;
  explicit CancelToken(const std::atomic<bool>* flag) : flag_(flag) {}
  const std::atomic<bool>* flag_ = nullptr;
};

// Held by whoever may stop a check (a window being closed); any thread may
// cancel, once and for good.
class Cancellation {
 public:
  Cancellation() = default;
  Cancellation(const Cancellation&) = delete;
  Cancellation& operator=(const Cancellation&) = delete;

  void cancel() noexcept { flag_.store(true, std::memory_order_relaxed); }
  bool cancelled() const noexcept { return flag_.load(std::memory_order_relaxed); }
  CancelToken token() const noexcept { return CancelToken(&flag_); }

 private:
  std::atomic<bool> flag_{false};
};

}  // namespace marrowfen
