// SPDX-License-Identifier: GPL-3.0-or-later
#include "ViewPlacement.h"

#include <algorithm>

namespace marrowfen::browser {

// Shrinks the preferred size to what the frame leaves of the area, centres the framed outer
// rectangle, then steps in by the frame to return the inner one.
QRect placeSellerView(QSize preferred, const QRect& available, const QMargins& frame) {
  const int frameWidth = frame.left() + frame.right();
  const int frameHeight = frame.top() + frame.bottom();
  // The outer max keeps each side at least 1 when the frame alone fills the area.
  const QSize inner(std::max(1, std::min(preferred.width(), available.width() - frameWidth)),
                    std::max(1, std::min(preferred.height(), available.height() - frameHeight)));
  const QSize outer(inner.width() + frameWidth, inner.height() + frameHeight);
  // The title bar stays reachable even where nothing else fits.
  const int left = available.left() + std::max(0, (available.width() - outer.width()) / 2);
  const int top = available.top() + std::max(0, (available.height() - outer.height()) / 2);
  return {QPoint(left + frame.left(), top + frame.top()), inner};
}

}  // namespace marrowfen::browser
