// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QLabel>

// A one-line caption whose first word stands at its left edge and whose last
// word ends at its right edge, each above the box it names. The blanks between
// them are the design's padding: drawn as wide as the gap is, not as wide as
// the current font makes a blank (a quarter to half an em, font by font).
// text() and screen readers keep the whole text.
class SpreadCaption : public QLabel {
  Q_OBJECT

 public:
  using QLabel::QLabel;

 protected:
  void paintEvent(QPaintEvent* event) override;
};
