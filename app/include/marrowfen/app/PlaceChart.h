// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QChartView>

#include "marrowfen/history/PlaceSeries.h"

// One search's place over time: place 1 at the top, "[不存在]" below place
// 48, a failed check a gap in the line, never a drop; a legend names the
// line and the mark for "[存在]" without a known place.
class PlaceChart : public QChartView {
  Q_OBJECT

 public:
  explicit PlaceChart(QWidget* parent = nullptr);

  void showSeries(const marrowfen::history::PlaceSeries& series);

  // Where an answer on the page whose place is not known is drawn: above
  // place 1, clear of the chart's top edge, as a mark the legend explains.
  static constexpr qreal UnplacedRow = -3;
  // Where "[不存在]" is drawn: well below place 48, so neither hides the other.
  static constexpr qreal AbsentRow = 56;
  // The place axis's ends, with room for the marks at both rows.
  static constexpr qreal TopRow = -7;
  static constexpr qreal BottomRow = 59;
};
