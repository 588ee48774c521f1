#pragma once

#include <QFont>
#include <QString>

// The window's font: Tahoma at 11 pixels as designed, or, where Tahoma is
// missing, a font in which the designed captions still fit their places.
QFont chooseFormFont();

// Whether the captions laid out for Tahoma fit in `font`; in particular the
// one label that captions both input boxes must put "宝贝名称" left of the
// item-name box and end "旺旺" left of the Wangwang box.
bool captionsFitDesign(const QFont& font);

// "宝贝名称", 55 blanks, "旺旺": the padding places "旺旺" beside its box.
QString inputBoxesCaption();
