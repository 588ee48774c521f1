// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <string>

#include "marrowfen/check/Answer.h"

namespace marrowfen {

// One query's answer (or notice) as a single line of JSON (UTF-8, no line
// break inside), for scripts: item, id, result ("found", "absent", "failed",
// "notice"), line, reason, kind, http_status, address, final_address,
// position, organic_position, ad, listings (every listing of the seller's:
// position, organic_position, ad, item_id, title), seconds, and line_number
// for a line of a batch. Fields that do not apply are null.
std::string outcomeJson(const Answer& answer, std::optional<long> lineNumber);

}  // namespace marrowfen
