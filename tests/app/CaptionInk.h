// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QImage>
#include <QRect>
#include <optional>
#include <utility>

// Reads a picture of the window the way a user looks at it: where the two
// input boxes are, and what is drawn in the gap between them.

// The white insides of the item-name box and the Wangwang box, found as two
// white runs side by side about 147 and 120 pixels wide (less their frames),
// spanning the same rows. Nothing when the picture shows no such pair.
std::optional<std::pair<QRect, QRect>> findInputBoxes(const QImage& image);

// The gap between the two boxes' insides, clear of their frames, on the rows
// of the boxes.
QRect gapBetween(const QRect& itemNameBox, const QRect& wangwangBox);

// The bounding rectangle of the ink in `area`: pixels clearly darker than the
// area's most common colour. Empty when nothing is drawn there.
QRect inkIn(const QImage& image, const QRect& area);
