// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QWidget>
#include <QtGlobal>

#include "marrowfen/app/ClickableLabel.h"
#include "marrowfen/app/DeferredPage.h"
#include "marrowfen/app/DoubleClickLineEdit.h"
#include "marrowfen/app/HistoryPage.h"
#include "marrowfen/app/StatusPanel.h"
#include "marrowfen/app/WatchPage.h"

namespace marrowfen::app {

// The main window's controls, found by the object names that say their roles,
// as a tool outside the program finds them. A missing one ends the test run.
template <typename Control = QWidget>
Control* findControl(const QWidget& window, const char* name) {
  auto* control = window.findChild<Control*>(QString::fromLatin1(name));
  if (!control)
    qFatal("the window has no %s named %s", Control::staticMetaObject.className(), name);
  return control;
}

inline QPushButton* quitButton(const QWidget& w) {
  return findControl<QPushButton>(w, "quitButton");
}
inline QPushButton* updateButton(const QWidget& w) {
  return findControl<QPushButton>(w, "updateButton");
}
inline QPushButton* groupButton(const QWidget& w) {
  return findControl<QPushButton>(w, "groupButton");
}
inline QPushButton* queryButton(const QWidget& w) {
  return findControl<QPushButton>(w, "queryButton");
}
inline QPushButton* clearButton(const QWidget& w) {
  return findControl<QPushButton>(w, "clearButton");
}
inline ClickableLabel* siteLink(const QWidget& w) {
  return findControl<ClickableLabel>(w, "siteLink");
}
inline QTabWidget* pages(const QWidget& w) { return findControl<QTabWidget>(w, "pages"); }
inline QWidget* searchPage(const QWidget& w) { return findControl(w, "searchPage"); }
inline QWidget* aboutPage(const QWidget& w) { return findControl(w, "aboutPage"); }
// The 历史 and 关注 pages are made the first time their tabs are opened or
// they are asked for; these ask.
inline HistoryPage* historyPage(const QWidget& w) {
  findControl<DeferredPage>(w, "historyTab")->contents();
  return findControl<HistoryPage>(w, "historyPage");
}
inline WatchPage* watchPage(const QWidget& w) {
  findControl<DeferredPage>(w, "watchTab")->contents();
  return findControl<WatchPage>(w, "watchPage");
}
inline QGroupBox* searchGroup(const QWidget& w) { return findControl<QGroupBox>(w, "searchGroup"); }
inline QGroupBox* resultsGroup(const QWidget& w) {
  return findControl<QGroupBox>(w, "resultsGroup");
}
inline QLabel* boxesCaption(const QWidget& w) { return findControl<QLabel>(w, "boxesCaption"); }
inline DoubleClickLineEdit* itemNameBox(const QWidget& w) {
  return findControl<DoubleClickLineEdit>(w, "itemNameBox");
}
inline QLineEdit* wangwangBox(const QWidget& w) { return findControl<QLineEdit>(w, "wangwangBox"); }
inline QPlainTextEdit* resultsBox(const QWidget& w) {
  return findControl<QPlainTextEdit>(w, "resultsBox");
}
inline QLabel* aboutLabel(const QWidget& w) { return findControl<QLabel>(w, "aboutLabel"); }
inline QStatusBar* statusBar(const QWidget& w) { return findControl<QStatusBar>(w, "statusBar"); }
inline StatusPanel* queryPanel(const QWidget& w) {
  return findControl<StatusPanel>(w, "queryPanel");
}
inline StatusPanel* messagePanel(const QWidget& w) {
  return findControl<StatusPanel>(w, "messagePanel");
}

}  // namespace marrowfen::app
