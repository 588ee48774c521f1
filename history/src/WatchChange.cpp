// SPDX-License-Identifier: GPL-3.0-or-later
#include "marrowfen/history/WatchChange.h"

#include <nlohmann/json.hpp>
#include <variant>

#include "marrowfen/history/HistoryFormat.h"
#include "marrowfen/history/HistoryStore.h"
#include "marrowfen/check/TextDecoder.h"

namespace marrowfen::history {

namespace {
// The change as told of the page the answer looked at.
WatchChange changeOnItsPage(const std::optional<Answer>& last,
                            const std::optional<Answer>& lastWorked, const Answer& now);
}  // namespace

WatchChange watchChange(const std::optional<Answer>& last, const std::optional<Answer>& lastWorked,
                        const Answer& now) {
  WatchChange change = changeOnItsPage(last, lastWorked, now);
  // The phone's search is no page: its changes say which search they are.
  if (now.where == Where::Phone && change.kind != WatchChange::Kind::None)
    change.text = std::u16string(PhoneWhereText) + u"：" + change.text;
  return change;
}

namespace {
WatchChange changeOnItsPage(const std::optional<Answer>& last,
                            const std::optional<Answer>& lastWorked, const Answer& now) {
  using Kind = WatchChange::Kind;
  const std::u16string_view page = now.where == Where::Phone ? u"搜索结果" : u"第一页";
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
    change.to = now.position;
    change.text = u"首次查询：" + resultText(now);
    return change;
  }
  const bool wasFound = lastWorked->result == AnswerResult::Found;
  const bool isFound = now.result == AnswerResult::Found;
  if (!wasFound && isFound) {
    change.kind = Kind::Entered;
    change.text = u"进入" + std::u16string(page);
    if (now.position) change.text += u"（" + positionText(*now.position) + u"）";
  } else if (wasFound && !isFound) {
    change.kind = Kind::Left;
    change.text = u"离开" + std::u16string(page);
  } else if (wasFound && lastWorked->position && now.position &&
             *lastWorked->position != *now.position) {
    change.kind = Kind::Moved;
    change.text = positionText(*lastWorked->position) + u" → " + positionText(*now.position);
  } else {
    return change;
  }
  change.from = lastWorked->position;
  change.to = now.position;
  return change;
}
}  // namespace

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

void to_json(nlohmann::ordered_json& json, const WatchChange& change) {
  using Json = nlohmann::ordered_json;
  json = Json{{"change", watchChangeName(change.kind)},
              {"text", utf16ToUtf8(change.text)},
              {"from_position", change.from ? Json(*change.from) : Json()},
              {"to_position", change.to ? Json(*change.to) : Json()}};
}

WatchChanges::WatchChanges(HistoryStore& store, Tell tell, Fail fail)
    : store_(store), tell_(std::move(tell)), fail_(std::move(fail)) {}

void WatchChanges::answered(const Answer& answer) {
  auto last = store_.last(answer.words, answer.wangwangId, false, answer.where);
  auto worked = store_.last(answer.words, answer.wangwangId, true, answer.where);
  for (const auto* stored : {&last, &worked}) {
    if (const auto* error = std::get_if<HistoryError>(stored)) return fail_(error->message);
  }
  const WatchChange change = watchChange(std::get<std::optional<Answer>>(last),
                                         std::get<std::optional<Answer>>(worked), answer);
  if (change.kind != WatchChange::Kind::None) tell_(answer, change);
}

}  // namespace marrowfen::history
