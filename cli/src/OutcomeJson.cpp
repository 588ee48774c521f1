// SPDX-License-Identifier: GPL-3.0-or-later
#include "OutcomeJson.h"

#include <chrono>
#include <nlohmann/json.hpp>

#include "marrowfen/history/HistoryFormat.h"
#include "marrowfen/check/FailureKind.h"
#include "marrowfen/check/TextDecoder.h"

namespace marrowfen {

namespace {

using Json = nlohmann::ordered_json;

Json textOrNull(std::string text) { return text.empty() ? Json() : Json(std::move(text)); }

}  // namespace

std::string outcomeJson(const Answer& answer, std::optional<long> lineNumber) {
  Json json;
  json["item"] = utf16ToUtf8(answer.words);
  json["id"] = utf16ToUtf8(answer.wangwangId);
  json["result"] = answerResultName(answer.result);
  json["line"] = textOrNull(utf16ToUtf8(answer.line));
  // A notice is no result line: its text is the reason there is none.
  json["reason"] = textOrNull(utf16ToUtf8(answer.isNotice() ? answer.notice : answer.reason));
  json["kind"] = textOrNull(std::string(failureKindName(answer.kind)));
  json["http_status"] = answer.httpStatus > 0 ? Json(answer.httpStatus) : Json();
  json["address"] = textOrNull(answer.address);
  // Without a response the search ended nowhere.
  json["final_address"] = answer.httpStatus > 0 ? textOrNull(answer.finalAddress) : Json();
  // Where the listing stands, known only from a browser's listing data.
  json["position"] = answer.place ? Json(*answer.place) : Json();
  json["organic_position"] = answer.organicPosition ? Json(*answer.organicPosition) : Json();
  json["ad"] = answer.ad ? Json(*answer.ad) : Json();
  json["listings"] =
      answer.listings.empty() ? Json() : Json::parse(history::listingsJson(answer.listings));
  json["seconds"] = std::chrono::duration<double>(answer.took).count();
  if (lineNumber) json["line_number"] = *lineNumber;
  // Every string is valid UTF-8 here; replace rather than throw all the same.
  return json.dump(-1, ' ', false, Json::error_handler_t::replace);
}

}  // namespace marrowfen
