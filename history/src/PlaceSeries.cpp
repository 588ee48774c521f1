// SPDX-License-Identifier: GPL-3.0-or-later
#include "marrowfen/history/PlaceSeries.h"

#include <algorithm>

namespace marrowfen::history {

PlaceSeries placeSeries(std::vector<Answer> answers) {
  std::stable_sort(answers.begin(), answers.end(),
                   [](const Answer& a, const Answer& b) { return a.time < b.time; });
  PlaceSeries series;
  bool pcLineOpen = false;
  bool phoneLineOpen = false;
  for (const Answer& answer : answers) {
    const bool phone = answer.where == Where::Phone;
    bool& lineOpen = phone ? phoneLineOpen : pcLineOpen;
    auto& lines = phone ? series.phoneLines : series.lines;
    std::optional<int> place;
    if (answer.result == AnswerResult::Absent) {
      place = AbsentPlace;
    } else if (answer.result == AnswerResult::Found && answer.position) {
      place = std::clamp(*answer.position, 1, AbsentPlace - 1);
    }
    if (!place) {
      (answer.result == AnswerResult::Failed ? series.failures : series.unplaced)
          .push_back(answer.time);
      lineOpen = false;
      continue;
    }
    if (!lineOpen) lines.emplace_back();
    lineOpen = true;
    lines.back().push_back({answer.time, *place});
  }
  return series;
}

}  // namespace marrowfen::history
