// SPDX-License-Identifier: GPL-3.0-or-later
#include "SpreadCaption.h"

#include <QPainter>
#include <QStyle>

void SpreadCaption::paintEvent(QPaintEvent*) {
  const QString caption = text();
  const qsizetype firstBlank = caption.indexOf(QLatin1Char(' '));
  const qsizetype lastBlank = caption.lastIndexOf(QLatin1Char(' '));
  QPainter painter(this);
  const QRect area = contentsRect();
  const auto draw = [&](Qt::Alignment alignment, const QString& words) {
    style()->drawItemText(&painter, area, static_cast<int>(alignment | Qt::AlignVCenter), palette(),
                          isEnabled(),
                          words, foregroundRole());
  };
  if (firstBlank < 0) {
    draw(Qt::AlignLeft, caption);
    return;
  }
  draw(Qt::AlignLeft, caption.left(firstBlank));
  draw(Qt::AlignRight, caption.mid(lastBlank + 1));
}
