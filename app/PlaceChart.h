#pragma once

#include <QChartView>

#include "history/PlaceSeries.h"

// One search's place over time: place 1 at the top, "[不存在]" below place
// 48, a failed check a gap in the line, never a drop.
class PlaceChart : public QChartView {
  Q_OBJECT

 public:
  explicit PlaceChart(QWidget* parent = nullptr);

  void showSeries(const marrowfen::history::PlaceSeries& series);

  // Where an answer on the page whose place is not known is drawn: above place 1.
  static constexpr int UnplacedRow = 0;
};
