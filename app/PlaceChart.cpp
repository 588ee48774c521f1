// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/PlaceChart.h"

#include <QCategoryAxis>
#include <QDateTime>
#include <QDateTimeAxis>
#include <QGraphicsLayout>
#include <QLineSeries>
#include <QScatterSeries>

namespace {

qreal msecs(marrowfen::history::TimePoint time) {
  return static_cast<qreal>(
      std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count());
}

}  // namespace

PlaceChart::PlaceChart(QWidget* parent) : QChartView(parent) {
  auto* chart = new QChart;
  chart->legend()->hide();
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
  place->append(QString(), UnplacedRow);
  for (const int row : {1, 24}) place->append(QString::number(row), row);
  place->append(QStringLiteral("[不存在]"), marrowfen::history::AbsentPlace);
  place->setRange(UnplacedRow, marrowfen::history::AbsentPlace);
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
  // Each unbroken run is a line of its own: a failure between two runs leaves a gap.
  for (const auto& line : series.lines) {
    auto* drawn = new QLineSeries;
    drawn->setColor(QColor(0x1f, 0x6f, 0xb4));
    drawn->setPointsVisible(true);
    for (const auto& point : line) {
      drawn->append(msecs(point.time), point.place);
      widen(msecs(point.time));
    }
    attach(drawn);
  }
  if (!series.unplaced.empty()) {
    auto* drawn = new QScatterSeries;
    drawn->setMarkerSize(6);
    drawn->setColor(QColor(0x2e, 0x8b, 0x57));
    for (const auto time : series.unplaced) {
      drawn->append(msecs(time), UnplacedRow);
      widen(msecs(time));
    }
    attach(drawn);
  }
  for (const auto time : series.failures) widen(msecs(time));
  if (any) {
    // A single day still gets a span to stand in.
    const qreal day = 24.0 * 3600 * 1000;
    if (last - first < day) last = first + day;
    timeAxis->setRange(QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(first)),
                       QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(last)));
  }
}
