// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace marrowfen::history {

using TimePoint = std::chrono::system_clock::time_point;

// "2026-12-15T09:30:12.345Z": fixed width, so text order is time order.
std::string isoUtc(TimePoint time);
std::optional<TimePoint> parseIsoUtc(std::string_view text);

// "2026-12-15 09:30" on the machine's clock (TZ), as the seller reads it.
std::string localMinute(TimePoint time);

}  // namespace marrowfen::history
