// SPDX-License-Identifier: GPL-3.0-or-later
#include "marrowfen/app/FormFont.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QStringList>

namespace {

constexpr int DesignPixelSize = 11;
constexpr int SmallestPixelSize = 8;
// Where the caption label and the two boxes stand in their group box.
constexpr qreal CaptionLeft = 24;
constexpr qreal CaptionWidth = 237;
constexpr qreal CaptionHeight = 13;
constexpr qreal ItemNameBoxLeft = 78;
constexpr qreal ItemNameBoxRight = 78 + 147;
constexpr int CaptionBlanks = 55;

// The design font first, then the CJK fonts Debian and Chinese desktops ship.
const char* const CandidateFamilies[] = {
    "Tahoma",           "WenQuanYi Micro Hei", "WenQuanYi Zen Hei",
    "Noto Sans CJK SC", "Droid Sans Fallback", "AR PL UMing CN"};

QFont pixelFont(const QString& family, int pixelSize) {
  QFont font(family);
  font.setPixelSize(pixelSize);
  return font;
}

}  // namespace

QString inputBoxesCaption() {
  return QStringLiteral("宝贝名称") + QString(CaptionBlanks, QLatin1Char(' ')) +
         QStringLiteral("旺旺");
}

bool captionsFitDesign(const QFont& font) {
  const QFontMetricsF metrics(font);
  const qreal itemNameEnd = CaptionLeft + metrics.horizontalAdvance(QStringLiteral("宝贝名称"));
  const qreal wangwangStart =
      CaptionLeft + CaptionWidth - metrics.horizontalAdvance(QStringLiteral("旺旺"));
  // A label centres its line vertically; the glyphs must stay inside it.
  const qreal baseline = (CaptionHeight - metrics.height()) / 2 + metrics.ascent();
  const QRectF ink =
      metrics.tightBoundingRect(QStringLiteral("宝贝名称旺旺")).translated(0, baseline);
  return itemNameEnd <= ItemNameBoxLeft && wangwangStart >= ItemNameBoxRight && ink.top() >= 0 &&
         ink.bottom() <= CaptionHeight;
}

QFont chooseFormFont() {
  QStringList families;
  for (const char* family : CandidateFamilies) {
    const QString name = QString::fromLatin1(family);
    if (QFontDatabase::hasFamily(name)) {
      families << name;
    }
  }
  // Last, whatever the desktop uses: no font we know may be installed.
  families << QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
  // The design size in any font beats the design font at a smaller size.
  for (int size = DesignPixelSize; size >= SmallestPixelSize; --size) {
    for (const QString& family : families) {
      const QFont font = pixelFont(family, size);
      if (captionsFitDesign(font)) {
        return font;
      }
    }
  }
  return pixelFont(families.front(), SmallestPixelSize);
}
