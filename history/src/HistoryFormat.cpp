// SPDX-License-Identifier: GPL-3.0-or-later
#include "marrowfen/history/HistoryFormat.h"

#include <nlohmann/json.hpp>

#include "marrowfen/history/TimeText.h"
#include "marrowfen/check/Json.h"
#include "marrowfen/check/TextDecoder.h"

namespace marrowfen::history {

namespace {

using Json = nlohmann::ordered_json;

std::u16string ascii(std::string_view text) { return {text.begin(), text.end()}; }

std::string textOf(std::u16string_view text) { return utf16ToUtf8(text); }

Json textOrNull(std::string text) { return text.empty() ? Json() : Json(std::move(text)); }

template <typename T>
Json optional(const std::optional<T>& value) {
  return value ? Json(*value) : Json();
}

std::u16string listingPositionText(int position, std::optional<int> organicPosition, bool ad) {
  std::u16string text = positionText(position);
  if (ad) {
    text += u"（广告）";
  } else if (organicPosition) {
    text += u"（自然" + positionText(*organicPosition) + u"）";
  }
  return text;
}

// What JSON holds at `key`, when it is there and not null.
const Json* field(const Json& json, const char* key) {
  const auto found = json.find(key);
  return found == json.end() || found->is_null() ? nullptr : &*found;
}

}  // namespace

std::u16string positionText(int position) {
  return u"第 " + ascii(std::to_string(position)) + u" 位";
}

std::u16string positionsText(const Answer& answer) {
  if (answer.result != AnswerResult::Found) return {};
  if (answer.listings.empty()) {
    if (!answer.position) return {};
    return listingPositionText(*answer.position, answer.organicPosition, answer.ad.value_or(false));
  }
  std::u16string text;
  for (const ListingPlace& listing : answer.listings) {
    if (!text.empty()) text += u"、";
    text += listingPositionText(listing.position, listing.organicPosition, listing.ad);
  }
  return text;
}

std::string listingsJson(const std::vector<ListingPlace>& listings) {
  return jsonLine(Json(listings));
}

std::vector<ListingPlace> listingsOfJson(std::string_view json) {
  std::vector<ListingPlace> listings;
  const Json array = Json::parse(json, nullptr, false);
  if (!array.is_array()) return listings;
  for (const Json& entry : array) {
    try {
      listings.push_back(entry.get<ListingPlace>());
    } catch (const Json::exception&) {
      // A listing that cannot be read is left out; the others are shown.
    }
  }
  return listings;
}

std::u16string resultText(const Answer& answer) {
  switch (answer.result) {
    case AnswerResult::Found: {
      std::u16string text(FoundMark);
      if (const std::u16string positions = positionsText(answer); !positions.empty())
        text += u" " + positions;
      return text;
    }
    case AnswerResult::Absent:
      return std::u16string(NotFoundMark);
    case AnswerResult::Notice:
      return answer.notice;  // never stored; shown as it was
    case AnswerResult::Failed:
      break;
  }
  std::u16string text(FailedMark);
  if (!answer.reason.empty()) text += u" " + answer.reason;
  return text;
}

namespace {

// C0 controls, DEL and the C1 controls, which some terminals obey too.
bool isControl(char16_t c) { return c < 0x20 || (c >= 0x7f && c < 0xa0); }

std::u16string controlsEscaped(std::u16string_view text) {
  std::u16string shown;
  shown.reserve(text.size());
  for (const char16_t c : text) {
    if (!isControl(c)) {
      shown += c;
      continue;
    }
    static constexpr char Hex[] = "0123456789abcdef";
    shown += u"\\x";
    shown += static_cast<char16_t>(Hex[(c >> 4) & 0xf]);
    shown += static_cast<char16_t>(Hex[c & 0xf]);
  }
  return shown;
}

bool spreadsheetFormula(std::string_view field) {
  return !field.empty() &&
         std::string_view("=+-@\t\r").find(field.front()) != std::string_view::npos;
}

constexpr std::string_view CsvLineEnd = "\r\n";

}  // namespace

std::u16string whereText(Where where) {
  return where == Where::Phone ? std::u16string(PhoneWhereText) : std::u16string();
}

std::u16string historyLine(const Answer& answer) {
  std::u16string where = whereText(answer.where);
  if (!where.empty()) where += u"  ";
  return ascii(localMinute(answer.time)) + u"  " + controlsEscaped(answer.words) + u"  " +
         controlsEscaped(answer.wangwangId) + u"  " + where + controlsEscaped(resultText(answer));
}

std::string csvRecord(const std::vector<std::string>& fields) {
  std::string record;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (i > 0) record += ',';
    std::string field = fields[i];
    if (spreadsheetFormula(field)) field.insert(0, 1, '\'');
    if (field.find_first_of(",\"\r\n") == std::string::npos) {
      record += field;
      continue;
    }
    record += '"';
    for (const char c : field) {
      if (c == '"') record += '"';
      record += c;
    }
    record += '"';
  }
  return record;
}

std::string historyCsvStart() {
  return "\xEF\xBB\xBF" +
         csvRecord({"time", "words", "id", "result", "position", "ad", "reason", "failure", "way",
                    "http_status", "address", "organic_position", "positions", "where"}) +
         std::string(CsvLineEnd);
}

std::string historyCsvRecord(const Answer& answer) {
  return csvRecord({isoUtc(answer.time), textOf(answer.words), textOf(answer.wangwangId),
                    std::string(answerResultName(answer.result)),
                    answer.position ? std::to_string(*answer.position) : "",
                    answer.ad ? (*answer.ad ? "1" : "0") : "", textOf(answer.reason),
                    std::string(failureKindName(answer.failure)),
                    std::string(checkWayName(answer.way)),
                    answer.httpStatus > 0 ? std::to_string(answer.httpStatus) : "", answer.address,
                    answer.organicPosition ? std::to_string(*answer.organicPosition) : "",
                    textOf(positionsText(answer)), std::string(whereName(answer.where))}) +
         std::string(CsvLineEnd);
}

std::string historyJson(const Answer& answer) { return jsonLine(Json(answer)); }

}  // namespace marrowfen::history

namespace marrowfen {

void to_json(nlohmann::ordered_json& json, const Answer& answer) {
  using history::isoUtc;
  using history::Json;
  using history::textOf;
  using history::textOrNull;
  json = Json{
      {"time", isoUtc(answer.time)},
      {"item", textOf(answer.words)},
      {"id", textOf(answer.wangwangId)},
      {"result", answer.result},
      {"line", textOrNull(textOf(answer.line))},
      // A notice is no result line: its text is the reason there is none.
      {"reason", textOrNull(textOf(answer.isNotice() ? answer.notice : answer.reason))},
      {"failure", answer.failure},
      {"way", answer.way},
      {"where", answer.where},
      {"http_status", answer.httpStatus > 0 ? Json(answer.httpStatus) : Json()},
      {"address", textOrNull(answer.address)},
      // Without a response the search ended nowhere.
      {"final_address", answer.httpStatus > 0 ? textOrNull(answer.finalAddress) : Json()},
      {"position", history::optional(answer.position)},
      {"organic_position", history::optional(answer.organicPosition)},
      {"ad", history::optional(answer.ad)},
      {"listings", answer.listings.empty() ? Json() : Json(answer.listings)},
      // How long the look took; a notice looked at nothing, and the history
      // does not keep it.
      {"seconds", answer.took > std::chrono::steady_clock::duration::zero()
                      ? Json(std::chrono::duration<double>(answer.took).count())
                      : Json()},
  };
}

void from_json(const nlohmann::ordered_json& json, Answer& answer) {
  using history::field;
  using history::Json;
  answer = Answer{};
  const auto time = history::parseIsoUtc(json.at("time").get<std::string>());
  if (!time) throw Json::other_error::create(501, "not a time: " + json["time"].dump(), &json);
  answer.time = *time;
  answer.words = utf8ToUtf16(json.at("item").get<std::string>());
  answer.wangwangId = utf8ToUtf16(json.at("id").get<std::string>());
  answer.result = json.at("result").get<AnswerResult>();
  answer.way = json.at("way").get<CheckWay>();
  // Answers printed before there was a phone's search were the computer's.
  if (const Json* where = field(json, "where")) answer.where = where->get<Where>();
  answer.failure = json.value("failure", Json()).get<FailureKind>();
  const auto text = [&](const char* key) {
    const Json* value = field(json, key);
    return value ? value->get<std::string>() : std::string();
  };
  answer.line = utf8ToUtf16(text("line"));
  (answer.isNotice() ? answer.notice : answer.reason) = utf8ToUtf16(text("reason"));
  answer.address = text("address");
  answer.finalAddress = text("final_address");
  if (const Json* status = field(json, "http_status")) answer.httpStatus = status->get<long>();
  if (const Json* position = field(json, "position")) answer.position = position->get<int>();
  if (const Json* organic = field(json, "organic_position"))
    answer.organicPosition = organic->get<int>();
  if (const Json* ad = field(json, "ad")) answer.ad = ad->get<bool>();
  if (const Json* listings = field(json, "listings"))
    answer.listings = listings->get<std::vector<ListingPlace>>();
  if (const Json* seconds = field(json, "seconds"))
    answer.took = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
        std::chrono::duration<double>(seconds->get<double>()));
}

}  // namespace marrowfen
