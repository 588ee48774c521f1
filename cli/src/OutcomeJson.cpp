// SPDX-License-Identifier: GPL-3.0-or-later
#include "OutcomeJson.h"

#include <nlohmann/json.hpp>

#include "marrowfen/check/FailureKind.h"
#include "marrowfen/check/TextDecoder.h"

namespace marrowfen {

namespace {

using Json = nlohmann::ordered_json;

std::string_view resultName(QueryOutcome::Kind kind) {
  switch (kind) {
    case QueryOutcome::Kind::Found:
      return "found";
    case QueryOutcome::Kind::NotFound:
      return "absent";
    case QueryOutcome::Kind::Failed:
      return "failed";
    case QueryOutcome::Kind::EmptyItemName:
    case QueryOutcome::Kind::EmptyWangwang:
      break;
  }
  return "notice";
}

Json textOrNull(std::string text) { return text.empty() ? Json() : Json(std::move(text)); }

}  // namespace

std::string outcomeJson(std::u16string_view itemName, std::u16string_view wangwangId,
                        const QueryOutcome& outcome, std::chrono::duration<double> seconds,
                        std::optional<long> lineNumber) {
  Json json;
  json["item"] = utf16ToUtf8(itemName);
  json["id"] = utf16ToUtf8(wangwangId);
  json["result"] = resultName(outcome.kind);
  // A notice is no result line: its text is the reason there is none.
  json["line"] = outcome.isNotice() ? Json() : textOrNull(utf16ToUtf8(outcome.text));
  json["reason"] = textOrNull(utf16ToUtf8(outcome.isNotice() ? outcome.text : outcome.reason));
  json["kind"] = textOrNull(std::string(failureKindName(outcome.failure)));
  json["http_status"] = outcome.httpStatus > 0 ? Json(outcome.httpStatus) : Json();
  json["address"] = textOrNull(outcome.address);
  // Without a response the search ended nowhere.
  json["final_address"] = outcome.httpStatus > 0 ? textOrNull(outcome.finalAddress) : Json();
  // Where the listing stands, known only from a browser's listing data.
  json["position"] = outcome.position ? Json(*outcome.position) : Json();
  json["ad"] = outcome.ad ? Json(*outcome.ad) : Json();
  json["seconds"] = seconds.count();
  if (lineNumber) json["line_number"] = *lineNumber;
  // Every string is valid UTF-8 here; replace rather than throw all the same.
  return json.dump(-1, ' ', false, Json::error_handler_t::replace);
}

}  // namespace marrowfen
