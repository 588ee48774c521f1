// SPDX-License-Identifier: GPL-3.0-or-later
// Takes a picture of the running program's window on the X display and looks
// for the ink of "旺旺" between the item-name box and the Wangwang box: all
// of it, clear of both boxes.
//
//   CaptionScreenshot WINDOW_ID PICTURE.png
//
// Retries for a few seconds while the window draws its first frame. Writes the
// last picture taken to PICTURE.png. Exit status 0 when 旺旺 shows whole, 1
// otherwise (with what was found on stderr).
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QThread>
#include <cstdio>

#include "CaptionInk.h"
#include "marrowfen/app/FormFont.h"

int main(int argc, char** argv) {
  QGuiApplication application(argc, argv);
  if (argc != 3) {
    std::fputs("usage: CaptionScreenshot WINDOW_ID PICTURE.png\n", stderr);
    return 2;
  }
  const WId window = QString::fromLocal8Bit(argv[1]).toULongLong();
  const QString picturePath = QString::fromLocal8Bit(argv[2]);
  // The program picks its font by the same rule, from the same fonts.
  const QRectF glyphs = QFontMetricsF(chooseFormFont()).tightBoundingRect(QStringLiteral("旺旺"));

  QImage picture;
  QString found = QStringLiteral("no picture");
  for (int attempt = 0; attempt < 50; ++attempt) {
    if (attempt > 0) {
      QThread::msleep(100);
    }
    picture = application.primaryScreen()->grabWindow(window).toImage();
    const auto boxes = findInputBoxes(picture);
    if (!boxes) {
      found = QStringLiteral("the input boxes were not found");
      continue;
    }
    const QRect gap = gapBetween(boxes->first, boxes->second);
    const QRect ink = inkIn(picture, gap);
    found = QStringLiteral("gap %1,%2 %3x%4; ink %5,%6 %7x%8; 旺旺 is %9x%10")
                .arg(gap.x())
                .arg(gap.y())
                .arg(gap.width())
                .arg(gap.height())
                .arg(ink.x())
                .arg(ink.y())
                .arg(ink.width())
                .arg(ink.height())
                .arg(glyphs.width())
                .arg(glyphs.height());
    if (!ink.isEmpty() && ink.width() >= glyphs.width() - 2 &&
        ink.height() >= glyphs.height() - 2 && ink.left() > gap.left() &&
        ink.right() < gap.right()) {
      picture.save(picturePath);
      std::printf("旺旺 shows whole between the boxes: %s\n", qPrintable(found));
      return 0;
    }
  }
  picture.save(picturePath);
  std::fprintf(stderr, "旺旺 does not show whole between the boxes: %s\n", qPrintable(found));
  return 1;
}
