// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <nlohmann/json_fwd.hpp>
#include <optional>

#include "marrowfen/check/Answer.h"

namespace marrowfen::cli {

// One query's answer (or notice) as JSON, for scripts: the answer's JSON (history/HistoryFormat.h),
// and line_number for a line of a batch.
nlohmann::ordered_json outcomeJson(const Answer& answer, std::optional<long> lineNumber);

}  // namespace marrowfen::cli
