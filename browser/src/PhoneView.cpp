// SPDX-License-Identifier: GPL-3.0-or-later
#include "PhoneView.h"

#include <QVariant>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineView>

namespace marrowfen::browser {

namespace {

// A common phone's screen, in CSS pixels.
constexpr int ScreenWidth = 412;
constexpr int ScreenHeight = 915;

// What a touch screen shows a page, before the page's own scripts ask.
constexpr char16_t TouchScript[] = uR"js(
(function () {
  try {
    Object.defineProperty(Navigator.prototype, 'maxTouchPoints',
                          { configurable: true, get: function () { return 5; } });
    if (!('ontouchstart' in window)) window.ontouchstart = null;
  } catch (e) {}
})();
)js";

constexpr char16_t ScrollScript[] = uR"js(
(function () {
  window.scrollBy(0, window.innerHeight);
  var end = document.documentElement.scrollHeight;
  return window.scrollY + window.innerHeight >= end - 2;
})();
)js";

}  // namespace

PhoneView::PhoneView(QWebEngineProfile* profile, QWebEnginePage* page,
                     const std::string& userAgent)
    : profile_(profile),
      page_(page),
      ownUserAgent_(profile->httpUserAgent()),
      view_(new QWebEngineView) {
  profile_->setHttpUserAgent(QString::fromStdString(userAgent));
  QWebEngineScript touch;
  touch.setName(QStringLiteral("marrowfen-touch"));
  touch.setSourceCode(QString::fromUtf16(TouchScript));
  touch.setInjectionPoint(QWebEngineScript::DocumentCreation);
  touch.setWorldId(QWebEngineScript::MainWorld);
  touch.setRunsOnSubFrames(true);
  page_->scripts().insert(touch);
  // Laid out at a phone's size, and drawn, though never on a screen.
  view_->setAttribute(Qt::WA_DontShowOnScreen);
  view_->resize(ScreenWidth, ScreenHeight);
  view_->setPage(page_);
  view_->show();
}

PhoneView::~PhoneView() {
  delete view_;
  profile_->setHttpUserAgent(ownUserAgent_);
}

void PhoneView::scrollOneScreen(std::function<void(bool atEnd)> scrolled) {
  page_->runJavaScript(QString::fromUtf16(ScrollScript), QWebEngineScript::MainWorld,
                       [scrolled = std::move(scrolled)](const QVariant& atEnd) {
                         scrolled(atEnd.toBool());
                       });
}

}  // namespace marrowfen::browser
