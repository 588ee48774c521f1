// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "marrowfen/check/QueryFirstPage.h"

namespace marrowfen {

// One query's outcome as a single line of JSON (UTF-8, no line break inside),
// for scripts: item, id, result ("found", "absent", "failed", "notice"),
// line, reason, kind, http_status, address, final_address, seconds, and
// line_number for a line of a batch. Fields that do not apply are null.
std::string outcomeJson(std::u16string_view itemName, std::u16string_view wangwangId,
                        const QueryOutcome& outcome, std::chrono::duration<double> seconds,
                        std::optional<long> lineNumber);

}  // namespace marrowfen
