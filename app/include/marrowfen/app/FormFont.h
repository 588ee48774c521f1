// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QFont>
#include <QString>

// The window's font: Tahoma at 11 pixels as designed where it fits, otherwise
// the first font, at the largest size, in which the designed captions fit
// their places. Every candidate, Tahoma included, passes the same check.
QFont chooseFormFont();

// Whether the captions laid out for Tahoma fit in `font`: in the caption of
// the input boxes (a SpreadCaption), "宝贝名称" ends left of the item-name box
// and "旺旺", ending at the label's right edge, starts right of it; the glyphs
// stay inside the label's height.
bool captionsFitDesign(const QFont& font);

// "宝贝名称", 55 blanks, "旺旺": the padding places "旺旺" beside its box.
QString inputBoxesCaption();
