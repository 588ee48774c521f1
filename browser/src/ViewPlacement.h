// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QMargins>
#include <QRect>
#include <QSize>

namespace marrowfen::browser {

// Where the seller's window goes on a screen whose usable area (without
// panels and task bars) is `available`, in logical pixels at any scaling:
// `preferred` in size where that fits, smaller where not, so that the window
// and its `frame` stay inside the area; centred on it. The result is the
// window's inner geometry, as QWidget::setGeometry takes it.
QRect placeSellerView(QSize preferred, const QRect& available, const QMargins& frame);

}  // namespace marrowfen::browser
