// SPDX-License-Identifier: GPL-3.0-or-later
#include "marrowfen/app/DoubleClickLineEdit.h"

#include <QMouseEvent>

void DoubleClickLineEdit::mouseDoubleClickEvent(QMouseEvent* event) {
  QLineEdit::mouseDoubleClickEvent(event);
  if (event->button() == Qt::LeftButton) {
    emit doubleClicked();
  }
}
