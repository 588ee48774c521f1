#include "app/FormFont.h"

#include <QFontDatabase>
#include <QFontMetricsF>

namespace {

constexpr int DesignPixelSize = 11;
constexpr int DesignLineHeight = 13;
// Where the caption label and the two boxes stand in their group box.
constexpr qreal CaptionLeft = 24;
constexpr qreal ItemNameBoxLeft = 78;
constexpr qreal WangwangBoxLeft = 264;

const char* const FallbackFamilies[] = {"WenQuanYi Micro Hei", "Noto Sans CJK SC",
                                        "Droid Sans Fallback", "AR PL UMing CN"};

QFont pixelFont(const QString& family, int pixelSize) {
  QFont font(family);
  font.setPixelSize(pixelSize);
  return font;
}

}  // namespace

QString inputBoxesCaption() {
  return QStringLiteral("宝贝名称") + QString(55, QLatin1Char(' ')) + QStringLiteral("旺旺");
}

bool captionsFitDesign(const QFont& font) {
  const QFontMetricsF metrics(font);
  return metrics.height() <= DesignLineHeight + 1 &&
         CaptionLeft + metrics.horizontalAdvance(QStringLiteral("宝贝名称")) <= ItemNameBoxLeft &&
         CaptionLeft + metrics.horizontalAdvance(inputBoxesCaption()) <= WangwangBoxLeft;
}

QFont chooseFormFont() {
  if (QFontDatabase::hasFamily(QStringLiteral("Tahoma"))) {
    return pixelFont(QStringLiteral("Tahoma"), DesignPixelSize);
  }
  for (const char* family : FallbackFamilies) {
    const QString name = QString::fromLatin1(family);
    if (QFontDatabase::hasFamily(name)) {
      const QFont font = pixelFont(name, DesignPixelSize);
      if (captionsFitDesign(font)) {
        return font;
      }
    }
  }
  // No CJK font we know: shrink the default one until the captions fit.
  QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
  for (int size = DesignPixelSize; size > 8; --size) {
    font.setPixelSize(size);
    if (captionsFitDesign(font)) {
      break;
    }
  }
  return font;
}
