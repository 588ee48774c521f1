// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QWebEngineUrlRequestInterceptor>
#include <atomic>
#include <chrono>

namespace marrowfen::browser {

// Notes when the profile's pages last started a request, of any kind: a page
// that has just asked for something has not settled, whether or not its
// scripts can see the request.
class RequestClock : public QWebEngineUrlRequestInterceptor {
 public:
  using Clock = std::chrono::steady_clock;

  void interceptRequest(QWebEngineUrlRequestInfo&) override {
    last_.store(Clock::now().time_since_epoch().count(), std::memory_order_relaxed);
  }
  Clock::time_point lastStart() const {
    return Clock::time_point(Clock::duration(last_.load(std::memory_order_relaxed)));
  }

 private:
  std::atomic<Clock::rep> last_{0};
};

}  // namespace marrowfen::browser
