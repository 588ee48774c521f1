// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QString>
#include <QTimer>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "marrowfen/browser/BrowserEngine.h"
#include "marrowfen/check/PageVerdict.h"

class QWebEngineLoadingInfo;
class QWebEnginePage;
class QWebEngineProfile;

namespace marrowfen::browser {

class RequestClock;

// What a search page has done: its loads and their status, the document's
// changes, the listing interface's answers it received, and whether it has
// been quiet long enough to be judged. It owns the page, looks at it every
// so often, and hands each look to `read`; `capReached` hears when the page
// has had its full time. What the page means is for its owner to judge.
class SettleWatch : public QObject {
  Q_OBJECT

 public:
  using Clock = std::chrono::steady_clock;

  // One answer of the listing interface the page received.
  struct ListingExchange {
    std::string address;  // where it was asked
    std::string json;     // the answer, as JSON text
    // Its text as the page received it; nothing where the page was handed an
    // object (a JSONP callback's argument, an XMLHttpRequest's JSON).
    std::optional<std::string> received;
  };

  // One look at the page.
  struct Look {
    std::vector<ListingExchange> answers;  // new since the last look
    std::optional<QString> document;       // the mark-up, when it changed since the last look
  };

  SettleWatch(QWebEngineProfile* profile, const RequestClock* requests,
              const EngineOptions& options, std::function<void(const Look&)> read,
              std::function<void()> capReached);
  ~SettleWatch() override;
  SettleWatch(const SettleWatch&) = delete;
  SettleWatch& operator=(const SettleWatch&) = delete;

  QWebEnginePage* page() const { return page_; }
  // Loads `address` and starts looking, and the cap's clock.
  void load(const std::string& address);
  // The page gets its full time again, or no limit at all until then.
  void restartCap();
  void stopCap();
  // Stops looking, and the page's loading.
  void stop();

  // Whether the last look found the page quiet: loaded, no request in
  // flight, and nothing changed or navigated for the quiet time.
  bool settled() const;
  // The main document has loaded: httpStatus() is its status.
  bool statusKnown() const { return statusKnown_; }
  long httpStatus() const { return httpStatus_; }
  // Why the engine could not open the page, and Chromium's net error.
  const std::optional<QString>& loadError() const { return loadError_; }
  int loadErrorCode() const { return loadErrorCode_; }
  Clock::time_point lastNavigation() const { return lastNavigation_; }
  // Bodies the listing watch is still reading.
  qint64 reading() const { return reading_; }
  PageFacts facts() const;
  std::string finalAddress() const;

 private:
  void poll();
  void probed(const QVariant& result);
  void loadingChanged(const QWebEngineLoadingInfo& info);
  bool quietSince(Clock::time_point moment) const;

  const RequestClock* requests_;
  EngineOptions options_;
  std::function<void(const Look&)> read_;
  QWebEnginePage* page_;
  QTimer pollTimer_;
  QTimer capTimer_;
  bool probing_ = false;
  bool stopped_ = false;

  bool loading_ = false;
  bool statusKnown_ = false;
  long httpStatus_ = 0;
  std::optional<QString> loadError_;
  int loadErrorCode_ = 0;
  Clock::time_point lastNavigation_;
  qint64 seenChanges_ = -2;  // the change count of the last document read; -2 none yet
  qint64 seenAnswers_ = 0;   // listing answers of this document taken so far
  qint64 reading_ = 0;

  // The last look's state of the document.
  bool watched_ = false;  // a document without the watch (an error page) has only its loading
  bool complete_ = false;
  qint64 pending_ = 0;
  std::chrono::milliseconds idle_{0};
};

}  // namespace marrowfen::browser
