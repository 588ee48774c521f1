// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <string>

#include "marrowfen/check/Answer.h"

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
  std::optional<int> from;  // the places, for Moved
  std::optional<int> to;
  std::u16string text;  // what the seller reads; empty for None
};

// `last` is the newest stored answer for the search, `lastWorked` the newest
// that was not a failure. A failed check is a failure, never a departure from
// the page; one failure after another is told once.
WatchChange watchChange(const std::optional<Answer>& last, const std::optional<Answer>& lastWorked,
                        const Answer& now);

std::string_view watchChangeName(WatchChange::Kind kind);

}  // namespace marrowfen::history
