// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QLabel>

// One panel of the status bar. Its text is shown whole, or cut short with "…"
// where it is wider than the panel; text() and screen readers keep all of it.
class StatusPanel : public QLabel {
  Q_OBJECT

 public:
  using QLabel::QLabel;

  // The text as drawn: text(), elided to the panel's width.
  QString shownText() const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QRect textArea() const;
};

// `desktopFont`, shrunk where needed so that a line of it fits `lineHeight`
// pixels: the bar keeps its designed height at any desktop font size.
QFont fitStatusFont(const QFont& desktopFont, int lineHeight);
