// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <vector>

#include "marrowfen/check/Answer.h"
#include "marrowfen/history/TimeText.h"

namespace marrowfen::history {

// Where "[不存在]" is drawn: below the page's 48 listings (and the phone's 40).
inline constexpr int AbsentPlace = 49;

struct PlacePoint {
  TimePoint time;
  int place;  // 1 … 48, or AbsentPlace
};

// A search's place over time, as the chart draws it. A failed check breaks the
// line (a gap, never a drop), and so does an answer on the page whose place is
// not known: those are drawn as points of their own. The computer's first
// page and the phone's search are lines of their own: one's answer never
// breaks or joins the other's line.
struct PlaceSeries {
  std::vector<std::vector<PlacePoint>> lines;       // the computer's, oldest first, each unbroken
  std::vector<std::vector<PlacePoint>> phoneLines;  // the phone's, the same way
  std::vector<TimePoint> unplaced;             // on the page, place unknown
  std::vector<TimePoint> failures;
};

// From one search's answers in any order.
PlaceSeries placeSeries(std::vector<Answer> answers);

}  // namespace marrowfen::history
