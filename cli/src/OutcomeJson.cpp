// SPDX-License-Identifier: GPL-3.0-or-later
#include "OutcomeJson.h"

#include <nlohmann/json.hpp>

#include "marrowfen/history/HistoryFormat.h"

namespace marrowfen::cli {

nlohmann::ordered_json outcomeJson(const Answer& answer, std::optional<long> lineNumber) {
  nlohmann::ordered_json json = answer;
  if (lineNumber) json["line_number"] = *lineNumber;
  return json;
}

}  // namespace marrowfen::cli
