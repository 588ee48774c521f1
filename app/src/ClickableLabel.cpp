// SPDX-License-Identifier: GPL-3.0-or-later
#include "marrowfen/app/ClickableLabel.h"

#include <QEnterEvent>
#include <QMouseEvent>

ClickableLabel::ClickableLabel(QWidget* parent) : QLabel(parent) {
  setCursor(Qt::PointingHandCursor);
}

void ClickableLabel::mouseReleaseEvent(QMouseEvent* event) {
  QLabel::mouseReleaseEvent(event);
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
    emit clicked();
  }
}

void ClickableLabel::enterEvent(QEnterEvent* event) {
  QLabel::enterEvent(event);
  underline(true);
}

void ClickableLabel::leaveEvent(QEvent* event) {
  QLabel::leaveEvent(event);
  underline(false);
}

// Underlining changes neither the text's width nor its height, so the label
// keeps its size and place. Only the underline is set here: the rest of the
// font still comes from the window.
void ClickableLabel::underline(bool on) {
  QFont underlineOnly;
  underlineOnly.setUnderline(on);
  setFont(underlineOnly);
}
