// SPDX-License-Identifier: GPL-3.0-or-later
#include "CaptionInk.h"

#include <QColor>
#include <QHash>
#include <cstdlib>
#include <vector>

namespace {

// The insides are the boxes' widths less a frame of one or two pixels a side.
constexpr int ItemNameInside = 147 - 3;
constexpr int WangwangInside = 120 - 3;
constexpr int WidthTolerance = 4;
// Frames and focus lines stay out of the gap this far from the insides.
constexpr int FrameAllowance = 3;
constexpr int InkContrast = 60;

struct Run {
  int left;
  int right;  // inclusive
  int width() const { return right - left + 1; }
};

std::vector<Run> whiteRuns(const QImage& image, int y) {
  std::vector<Run> runs;
  int start = -1;
  for (int x = 0; x <= image.width(); ++x) {
    const bool white = x < image.width() && (image.pixel(x, y) & 0xffffff) == 0xffffff;
    if (white && start < 0) {
      start = x;
    } else if (!white && start >= 0) {
      runs.push_back({start, x - 1});
      start = -1;
    }
  }
  return runs;
}

bool near(int width, int expected) { return std::abs(width - expected) <= WidthTolerance; }

bool whiteAt(const QImage& image, int x, int y) {
  return x >= 0 && x < image.width() && (image.pixel(x, y) & 0xffffff) == 0xffffff;
}

// The row still crosses the inside `run` of a box: white at its two edges,
// its frame just outside them. What the box shows inside (an empty box's
// example) may break the row's white in between.
bool crossesInside(const QImage& image, const Run& run, int y) {
  return whiteAt(image, run.left, y) && whiteAt(image, run.right, y) &&
         !whiteAt(image, run.left - 1, y) && !whiteAt(image, run.right + 1, y);
}

}  // namespace

std::optional<std::pair<QRect, QRect>> findInputBoxes(const QImage& image) {
  for (int y = 0; y < image.height(); ++y) {
    const std::vector<Run> runs = whiteRuns(image, y);
    for (std::size_t i = 0; i + 1 < runs.size(); ++i) {
      const Run left = runs[i];
      const Run right = runs[i + 1];
      if (!near(left.width(), ItemNameInside) || !near(right.width(), WangwangInside)) {
        continue;
      }
      // The first row of both insides: follow them down to their frames.
      int bottom = y;
      while (bottom + 1 < image.height() && crossesInside(image, left, bottom + 1) &&
             crossesInside(image, right, bottom + 1)) {
        ++bottom;
      }
      return std::pair{QRect(QPoint(left.left, y), QPoint(left.right, bottom)),
                       QRect(QPoint(right.left, y), QPoint(right.right, bottom))};
    }
  }
  return std::nullopt;
}

QRect gapBetween(const QRect& itemNameBox, const QRect& wangwangBox) {
  return QRect(QPoint(itemNameBox.right() + 1 + FrameAllowance, itemNameBox.top()),
               QPoint(wangwangBox.left() - 1 - FrameAllowance, itemNameBox.bottom()));
}

QRect inkIn(const QImage& image, const QRect& area) {
  const QRect inside = area & image.rect();
  QHash<QRgb, int> counts;
  for (int y = inside.top(); y <= inside.bottom(); ++y) {
    for (int x = inside.left(); x <= inside.right(); ++x) {
      ++counts[image.pixel(x, y)];
    }
  }
  QRgb background = 0;
  int most = -1;
  for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
    if (it.value() > most) {
      most = it.value();
      background = it.key();
    }
  }
  QRect ink;
  for (int y = inside.top(); y <= inside.bottom(); ++y) {
    for (int x = inside.left(); x <= inside.right(); ++x) {
      if (qGray(background) - qGray(image.pixel(x, y)) > InkContrast) {
        ink |= QRect(x, y, 1, 1);
      }
    }
  }
  return ink;
}
