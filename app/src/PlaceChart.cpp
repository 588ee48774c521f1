// SPDX-License-Identifier: GPL-3.0-or-later
#include "marrowfen/app/PlaceChart.h"

#include <QCategoryAxis>
#include <QDateTime>
#include <QDateTimeAxis>
#include <QGraphicsLayout>
#include <QLegend>
#include <QLegendMarker>
#include <QLineSeries>
#include <QScatterSeries>

namespace marrowfen::app {

namespace {

qreal msecs(marrowfen::history::TimePoint time) {
  return static_cast<qreal>(
      std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count());
}

}  // namespace

PlaceChart::PlaceChart(QWidget* parent) : QChartView(parent) {
  auto* chart = new QChart;
  chart->legend()->setAlignment(Qt::AlignRight);
  QFont legendFont = chart->legend()->font();
  legendFont.setPointSizeF(legendFont.pointSizeF() * 0.85);
  chart->legend()->setFont(legendFont);
  chart->setMargins(QMargins(2, 2, 2, 2));
  chart->setBackgroundRoundness(0);
  setChart(chart);
  setRenderHint(QPainter::Antialiasing);

  auto* time = new QDateTimeAxis;
  time->setTruncateLabels(false);
  time->setFormat(QStringLiteral("MM-dd"));
  time->setTickCount(3);
  // A range of a day from the start: an axis whose range is empty makes no
  // labels, is laid out with no room for them, and makes none later either.
  const QDateTime today(QDate::currentDate(), QTime());
  time->setRange(today.addDays(-1), today);
  chart->addAxis(time, Qt::AlignBottom);

  auto* place = new QCategoryAxis;
  place->setTruncateLabels(false);
  place->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
  // Few labels: the chart is small, and neighbours would overlap.
  place->setStartValue(TopRow);
  for (const int row : {1, 24, 48}) place->append(QString::number(row), row);
  place->append(QStringLiteral("[不存在]"), AbsentRow);
  place->setRange(TopRow, BottomRow);
  place->setReverse(true);  // place 1 at the top
  chart->addAxis(place, Qt::AlignLeft);
}

void PlaceChart::showSeries(const marrowfen::history::PlaceSeries& series) {
  QChart* chart = this->chart();
  chart->removeAllSeries();
  auto* timeAxis = chart->axes(Qt::Horizontal).value(0);
  auto* placeAxis = chart->axes(Qt::Vertical).value(0);
  qreal first = 0, last = 0;
  bool any = false;
  const auto widen = [&](qreal x) {
    first = any ? std::min(first, x) : x;
    last = any ? std::max(last, x) : x;
    any = true;
  };
  const auto attach = [&](QXYSeries* drawn) {
    chart->addSeries(drawn);
    drawn->attachAxis(timeAxis);
    drawn->attachAxis(placeAxis);
  };
  // Each unbroken run is a line of its own: a failure between two runs leaves
  // a gap. The phone's places are a line of another colour.
  const auto runs = [](bool phone, const auto& lines) {
    std::vector<std::pair<bool, const std::vector<marrowfen::history::PlacePoint>*>> all;
    for (const auto& line : lines) all.emplace_back(phone, &line);
    return all;
  };
  auto lines = runs(false, series.lines);
  for (const auto& run : runs(true, series.phoneLines)) lines.push_back(run);
  for (const auto& [phone, line] : lines) {
    auto* drawn = new QLineSeries;
    drawn->setName(phone ? QStringLiteral("手机名次") : QStringLiteral("名次"));
    drawn->setColor(phone ? QColor(0xd9, 0x5f, 0x02) : QColor(0x1f, 0x6f, 0xb4));
    drawn->setPointsVisible(true);
    drawn->setMarkerSize(7);  // a run of one answer is a point of its own
    for (const auto& point : *line) {
      const bool absent = point.place == marrowfen::history::AbsentPlace;
      drawn->append(msecs(point.time), absent ? AbsentRow : point.place);
      widen(msecs(point.time));
    }
    attach(drawn);
  }
  if (!series.unplaced.empty()) {
    auto* drawn = new QScatterSeries;
    drawn->setName(QStringLiteral("[存在]，名次未知"));
    drawn->setMarkerShape(QScatterSeries::MarkerShapeRectangle);
    drawn->setMarkerSize(9);
    drawn->setColor(QColor(0x2e, 0x8b, 0x57));
    for (const auto time : series.unplaced) {
      drawn->append(msecs(time), UnplacedRow);
      widen(msecs(time));
    }
    attach(drawn);
  }
  // The legend names each kind of mark once; the runs after the first are the same line.
  QStringList named;
  for (QLegendMarker* marker : chart->legend()->markers()) {
    marker->setVisible(!named.contains(marker->label()));
    named << marker->label();
  }
  for (const auto time : series.failures) widen(msecs(time));
  if (any) {
    // At least a day, with the answers in its middle: a search checked only
    // today stands in the chart, not on its left edge.
    const qreal day = 24.0 * 3600 * 1000;
    if (last - first < day) {
      const qreal room = (day - (last - first)) / 2;
      first -= room;
      last += room;
    }
    // A margin at both ends, so the first and last marks are drawn whole.
    const qreal margin = (last - first) / 25;
    first -= margin;
    last += margin;
    // Under three days the ticks would repeat a date: they name the hour too.
    if (auto* dates = qobject_cast<QDateTimeAxis*>(timeAxis))
      dates->setFormat(last - first < 3 * day ? QStringLiteral("MM-dd hh:mm")
                                              : QStringLiteral("MM-dd"));
    timeAxis->setRange(QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(first)),
                       QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(last)));
  }
}

}  // namespace marrowfen::app
