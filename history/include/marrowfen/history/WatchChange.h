// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>

#include "marrowfen/check/Answer.h"
#include "marrowfen/check/AnswerSubscriber.h"

namespace marrowfen::history {

// What a new answer for a watched search says against the stored ones.
struct WatchChange {
  enum class Kind {
    None,     // as before
    First,    // the search had no answer yet
    Entered,  // "进入第一页"
    Left,     // "离开第一页"
    Moved,    // "第 7 位 → 第 15 位"
    Failed,   // "查询失败（原因）": the check failed where the last one worked
  };
  Kind kind = Kind::None;
  std::optional<int> from;  // the positions, for Moved
  std::optional<int> to;
  std::u16string text;  // what the seller reads; empty for None
};

// `last` is the newest stored answer for the search, `lastWorked` the newest
// that was not a failure. A failed check is a failure, never a departure from
// the page; one failure after another is told once.
WatchChange watchChange(const std::optional<Answer>& last, const std::optional<Answer>& lastWorked,
                        const Answer& now);

std::string_view watchChangeName(WatchChange::Kind kind);

// change (watchChangeName), text, from_position, to_position.
void to_json(nlohmann::ordered_json& json, const WatchChange& change);

class HistoryStore;

// The watch's "did it change": compares each answer with the ones the
// history kept for its search before it, and tells each change. Subscribed
// before the history keeps the answer, which would be the last one after.
class WatchChanges : public AnswerSubscriber {
 public:
  using Tell = std::function<void(const Answer& answer, const WatchChange& change)>;
  using Fail = std::function<void(const std::string& message)>;

  // `store` must outlive this. `fail` hears why the history could not be read;
  // that answer is then told no change.
  WatchChanges(HistoryStore& store, Tell tell, Fail fail);

  void answered(const Answer& answer) override;

 private:
  HistoryStore& store_;
  Tell tell_;
  Fail fail_;
};

}  // namespace marrowfen::history
