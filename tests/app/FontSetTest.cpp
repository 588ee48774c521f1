// SPDX-License-Identifier: GPL-3.0-or-later
// The window under one font set, named on the command line; the font set
// itself comes from FONTCONFIG_FILE (see font_sets.sh). Without a name it
// checks the machine's own fonts.
#include <QFontInfo>
#include <QFontMetricsF>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "CaptionInk.h"
#include "MainWindowFixture.h"
#include "marrowfen/app/ClickableLabel.h"
#include "marrowfen/app/DoubleClickLineEdit.h"
#include "marrowfen/app/FormFont.h"

namespace {

QString fontSetName;

// Which font each set ends up with: Tahoma wherever it fits, otherwise the
// first CJK font that fits, at the largest size that does.
struct ChosenFont {
  const char* fontSet;
  const char* family;
  int pixelSize;
};
const ChosenFont ChosenFonts[] = {
    {"tahoma-wqy", "Tahoma", 11},
    // Noto's tall line would clip the label's glyphs at 11 pixels.
    {"noto", "Noto Sans CJK SC", 10},
    {"droid", "Droid Sans Fallback", 11},
    {"uming", "AR PL UMing CN", 11},
};

using FontSet = MainWindowFixture;

TEST_F(FontSet, TheDesignFontIsKeptWhereItFitsElseTheFirstThatFits) {
  const ChosenFont* expected = nullptr;
  for (const ChosenFont& chosen : ChosenFonts) {
    if (fontSetName == QString::fromLatin1(chosen.fontSet)) {
      expected = &chosen;
    }
  }
  if (!expected) {
    GTEST_SKIP() << "the machine's own fonts: no expected font";
  }
  const QFontInfo info(form->font());
  EXPECT_EQ(info.family(), QString::fromLatin1(expected->family));
  EXPECT_EQ(info.pixelSize(), expected->pixelSize);
}

TEST_F(FontSet, TheCaptionPutsEachPartInItsPlace) {
  // Measured in the font the label draws with: "宝贝名称" from its left edge,
  // "旺旺" up to its right edge, where the design ends the caption.
  const QLabel& label = *boxesCaption(*form);
  const QFontMetricsF metrics(label.font());
  const qreal itemNameEnd = label.x() + metrics.horizontalAdvance(QStringLiteral("宝贝名称"));
  const qreal captionEnd = label.geometry().right() + 1;
  const qreal wangwangStart = captionEnd - metrics.horizontalAdvance(QStringLiteral("旺旺"));
  const QRect itemNameArea = itemNameBox(*form)->geometry();
  const QRect wangwangArea = wangwangBox(*form)->geometry();

  EXPECT_EQ(label.text(), inputBoxesCaption());
  EXPECT_LE(itemNameEnd, itemNameArea.left());
  EXPECT_GE(wangwangStart, itemNameArea.right() + 1) << "旺旺 starts under the item-name box";
  EXPECT_LE(captionEnd, wangwangArea.left());

  // The label centres its line; every glyph stays inside its height.
  const qreal baseline = (label.height() - metrics.height()) / 2 + metrics.ascent();
  const QRectF ink =
      metrics.tightBoundingRect(QStringLiteral("宝贝名称旺旺")).translated(0, baseline);
  EXPECT_GE(ink.top(), 0);
  EXPECT_LE(ink.bottom(), label.height());
  EXPECT_TRUE(captionsFitDesign(form->font()));
}

TEST_F(FontSet, WangwangIsDrawnWholeBetweenTheTwoBoxes) {
  const QImage window = form->grab().toImage();
  const auto boxes = findInputBoxes(window);
  ASSERT_TRUE(boxes.has_value()) << "the input boxes were not found in the picture";
  // The picture's boxes are the window's boxes.
  const QPoint itemNameAt = itemNameBox(*form)->mapTo(form.get(), QPoint(0, 0));
  EXPECT_NEAR(boxes->first.left(), itemNameAt.x(), 3);
  EXPECT_NEAR(boxes->second.left(), wangwangBox(*form)->mapTo(form.get(), QPoint(0, 0)).x(), 3);

  const QRect gap = gapBetween(boxes->first, boxes->second);
  const QRect ink = inkIn(window, gap);
  const QRectF glyphs =
      QFontMetricsF(boxesCaption(*form)->font()).tightBoundingRect(QStringLiteral("旺旺"));
  ASSERT_FALSE(ink.isEmpty()) << "nothing is drawn between the boxes";
  EXPECT_GE(ink.width(), glyphs.width() - 2) << "only part of 旺旺 shows";
  EXPECT_GE(ink.height(), glyphs.height() - 2);
  // Cut by neither box: the ink keeps clear of the gap's edges.
  EXPECT_GT(ink.left(), gap.left());
  EXPECT_LT(ink.right(), gap.right());
  // At its design position, just left of the Wangwang box.
  EXPECT_GE(ink.right(), gap.right() - 6);
}

TEST_F(FontSet, EveryOtherTextFitsItsControl) { expectButtonsAndLinkFit(*form); }

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  if (argc > 1) {
    fontSetName = QString::fromLocal8Bit(argv[1]);
  }
  return RUN_ALL_TESTS();
}
