// SPDX-License-Identifier: GPL-3.0-or-later
#include "marrowfen/history/WatchChange.h"

#include "marrowfen/history/HistoryFormat.h"

namespace marrowfen::history {

namespace {

std::u16string placeText(int place) {
  const std::string number = std::to_string(place);
  return u"第 " + std::u16string(number.begin(), number.end()) + u" 位";
}

}  // namespace

WatchChange watchChange(const std::optional<Answer>& last, const std::optional<Answer>& lastWorked,
                        const Answer& now) {
  using Kind = WatchChange::Kind;
  WatchChange change;
  if (now.result == AnswerResult::Failed) {
    if (last && last->result == AnswerResult::Failed) return change;
    change.kind = Kind::Failed;
    change.text =
        u"查询失败（" + (now.reason.empty() ? std::u16string(u"原因不明") : now.reason) + u"）";
    return change;
  }
  if (!lastWorked) {
    change.kind = Kind::First;
    change.to = now.place;
    change.text = u"首次查询：" + resultText(now);
    return change;
  }
  const bool wasFound = lastWorked->result == AnswerResult::Found;
  const bool isFound = now.result == AnswerResult::Found;
  if (!wasFound && isFound) {
    change.kind = Kind::Entered;
    change.text = u"进入第一页";
    if (now.place) change.text += u"（" + placeText(*now.place) + u"）";
  } else if (wasFound && !isFound) {
    change.kind = Kind::Left;
    change.text = u"离开第一页";
  } else if (wasFound && lastWorked->place && now.place && *lastWorked->place != *now.place) {
    change.kind = Kind::Moved;
    change.text = placeText(*lastWorked->place) + u" → " + placeText(*now.place);
  } else {
    return change;
  }
  change.from = lastWorked->place;
  change.to = now.place;
  return change;
}

std::string_view watchChangeName(WatchChange::Kind kind) {
  switch (kind) {
    case WatchChange::Kind::None:
      return "none";
    case WatchChange::Kind::First:
      return "first";
    case WatchChange::Kind::Entered:
      return "entered";
    case WatchChange::Kind::Left:
      return "left";
    case WatchChange::Kind::Moved:
      return "moved";
    case WatchChange::Kind::Failed:
      break;
  }
  return "failed";
}

}  // namespace marrowfen::history
