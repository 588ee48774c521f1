// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <functional>
#include <string>

class QWebEnginePage;
class QWebEngineProfile;
class QWebEngineView;

namespace marrowfen::browser {

// A page seen as a phone sees it: a phone-sized view that no one sees, a
// touch screen, and the phone browser's user-agent on the profile (the
// seller's own, with its login) while the view lives; the profile's own
// user-agent comes back after it.
class PhoneView {
 public:
  PhoneView(QWebEngineProfile* profile, QWebEnginePage* page, const std::string& userAgent);
  ~PhoneView();
  PhoneView(const PhoneView&) = delete;
  PhoneView& operator=(const PhoneView&) = delete;

  // Scrolls the page down by one screen, as a thumb does, and tells whether
  // the screen then reaches the page's end.
  void scrollOneScreen(std::function<void(bool atEnd)> scrolled);

 private:
  QWebEngineProfile* profile_;
  QWebEnginePage* page_;
  QString ownUserAgent_;
  QWebEngineView* view_;
};

}  // namespace marrowfen::browser
