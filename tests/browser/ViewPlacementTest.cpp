// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <QMargins>
#include <QRect>
#include <ostream>

#include "ViewPlacement.h"

QT_BEGIN_NAMESPACE
inline void PrintTo(const QRect& rect, std::ostream* out) {
  *out << rect.width() << "x" << rect.height() << "+" << rect.left() << "+" << rect.top();
}
QT_END_NAMESPACE

namespace {

using marrowfen::browser::placeSellerView;

// The seller's window asks for 1000 × 790 here.
TEST(SellerViewPlacement, FitsAndCentresOnTheAvailableArea) {
  struct Case {
    const char* name;
    QRect available;
    QMargins frame;
    QRect expected;  // inner geometry
  };
  const QSize preferred(1000, 790);
  const Case cases[] = {
      // Room enough: the preferred size, centred with its frame.
      {"large screen", QRect(0, 0, 1920, 1050), QMargins(1, 30, 1, 1), QRect(460, 144, 1000, 790)},
      // 1366 × 768 with a 40 px panel at the bottom: the height gives way.
      {"short screen", QRect(0, 0, 1366, 728), QMargins(1, 30, 1, 1), QRect(183, 30, 1000, 697)},
      // 1280 × 900 at 2× is 640 × 450 logical pixels: both give way.
      {"scaled twice", QRect(0, 0, 640, 450), QMargins(0, 15, 0, 0), QRect(0, 15, 640, 435)},
      // A second screen to the right, with a panel on its left edge.
      {"second screen", QRect(1980, 0, 1860, 1080), QMargins(), QRect(2410, 145, 1000, 790)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QRect placed = placeSellerView(preferred, c.available, c.frame);
    EXPECT_EQ(placed, c.expected);
    EXPECT_TRUE(c.available.contains(placed.marginsAdded(c.frame)));
  }
}

TEST(SellerViewPlacement, AFrameLargerThanTheAreaStillLeavesTheTitleBarOnScreen) {
  const QRect available(100, 50, 200, 20);
  const QMargins frame(2, 30, 2, 2);
  const QRect placed = placeSellerView(QSize(1000, 760), available, frame);
  EXPECT_GE(placed.top() - frame.top(), available.top());
  EXPECT_GE(placed.left() - frame.left(), available.left());
  EXPECT_GE(placed.height(), 1);
}

}  // namespace
