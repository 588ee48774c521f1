// SPDX-License-Identifier: GPL-3.0-or-later
#include "marrowfen/app/StatusPanel.h"

#include <QFontInfo>
#include <QFontMetricsF>
#include <QPainter>
#include <QStyle>

namespace {
constexpr int SmallestPixelSize = 6;
}  // namespace

QRect StatusPanel::textArea() const {
  // As QLabel places it: a framed label without an indent of its own is
  // indented by half an "x" on its aligned side.
  int indent = this->indent();
  if (indent < 0) {
    indent = frameWidth() > 0 ? fontMetrics().horizontalAdvance(QLatin1Char('x')) / 2 : 0;
  }
  return contentsRect().adjusted(margin() + indent, margin(), -margin() - indent, -margin());
}

QString StatusPanel::shownText() const {
  return fontMetrics().elidedText(text(), Qt::ElideRight, textArea().width());
}

QSize StatusPanel::sizeHint() const {
  // The width is the bar's to give; the text adapts by eliding.
  return {0, QLabel::sizeHint().height()};
}

QSize StatusPanel::minimumSizeHint() const { return {0, QLabel::minimumSizeHint().height()}; }

void StatusPanel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  drawFrame(&painter);
  style()->drawItemText(&painter, textArea(),
                        static_cast<int>(QStyle::visualAlignment(layoutDirection(), alignment())), palette(),
                        isEnabled(), shownText(), foregroundRole());
}

QFont fitStatusFont(const QFont& desktopFont, int lineHeight) {
  if (QFontMetricsF(desktopFont).height() <= lineHeight) {
    return desktopFont;
  }
  QFont font = desktopFont;
  for (int size = QFontInfo(desktopFont).pixelSize() - 1; size >= SmallestPixelSize; --size) {
    font.setPixelSize(size);
    if (QFontMetricsF(font).height() <= lineHeight) {
      break;
    }
  }
  return font;
}
