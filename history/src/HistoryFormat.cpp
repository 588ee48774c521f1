// SPDX-License-Identifier: GPL-3.0-or-later
#include "marrowfen/history/HistoryFormat.h"

#include <nlohmann/json.hpp>

#include "marrowfen/history/TimeText.h"
#include "marrowfen/check/TextDecoder.h"

namespace marrowfen::history {

namespace {

using Json = nlohmann::ordered_json;

std::u16string ascii(std::string_view text) { return {text.begin(), text.end()}; }

std::string textOf(std::u16string_view text) { return utf16ToUtf8(text); }

Json textOrNull(std::string text) { return text.empty() ? Json() : Json(std::move(text)); }

std::u16string placeText(int position, std::optional<int> organicPosition, bool ad) {
  std::u16string text = u"第 " + ascii(std::to_string(position)) + u" 位";
  if (ad) {
    text += u"（广告）";
  } else if (organicPosition) {
    text += u"（自然第 " + ascii(std::to_string(*organicPosition)) + u" 位）";
  }
  return text;
}

}  // namespace

std::u16string placesText(const Answer& answer) {
  if (answer.result != AnswerResult::Found) return {};
  if (answer.listings.empty()) {
    if (!answer.place) return {};
    return placeText(*answer.place, answer.organicPosition, answer.ad.value_or(false));
  }
  std::u16string text;
  for (const ListingPlace& listing : answer.listings) {
    if (!text.empty()) text += u"、";
    text += placeText(listing.position, listing.organicPosition, listing.ad);
  }
  return text;
}

std::string listingsJson(const std::vector<ListingPlace>& listings) {
  Json array = Json::array();
  for (const ListingPlace& listing : listings) {
    Json entry;
    entry["position"] = listing.position;
    entry["organic_position"] = listing.organicPosition ? Json(*listing.organicPosition) : Json();
    entry["ad"] = listing.ad;
    entry["item_id"] = textOf(listing.itemId);
    entry["title"] = textOf(listing.title);
    array.push_back(std::move(entry));
  }
  return array.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::vector<ListingPlace> listingsOfJson(std::string_view json) {
  std::vector<ListingPlace> listings;
  const Json array = Json::parse(json, nullptr, false);
  if (!array.is_array()) return listings;
  for (const Json& entry : array) {
    if (!entry.is_object() || !entry.value("position", Json()).is_number_integer()) continue;
    ListingPlace listing;
    listing.position = entry["position"].get<int>();
    if (const auto organic = entry.value("organic_position", Json()); organic.is_number_integer())
      listing.organicPosition = organic.get<int>();
    listing.ad = entry.value("ad", false);
    listing.itemId = utf8ToUtf16(entry.value("item_id", std::string()));
    listing.title = utf8ToUtf16(entry.value("title", std::string()));
    listings.push_back(std::move(listing));
  }
  return listings;
}

std::u16string resultText(const Answer& answer) {
  switch (answer.result) {
    case AnswerResult::Found: {
      std::u16string text(FoundMark);
      if (const std::u16string places = placesText(answer); !places.empty()) text += u" " + places;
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

std::u16string historyLine(const Answer& answer) {
  return ascii(localMinute(answer.time)) + u"  " + controlsEscaped(answer.words) + u"  " +
         controlsEscaped(answer.wangwangId) + u"  " + controlsEscaped(resultText(answer));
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
         csvRecord({"time", "words", "id", "result", "place", "ad", "reason", "kind", "way",
                    "http_status", "address", "organic_position", "places"}) +
         std::string(CsvLineEnd);
}

std::string historyCsvRecord(const Answer& answer) {
  return csvRecord({isoUtc(answer.time), textOf(answer.words), textOf(answer.wangwangId),
                    std::string(answerResultName(answer.result)),
                    answer.place ? std::to_string(*answer.place) : "",
                    answer.ad ? (*answer.ad ? "1" : "0") : "", textOf(answer.reason),
                    std::string(failureKindName(answer.kind)),
                    std::string(checkWayName(answer.way)),
                    answer.httpStatus > 0 ? std::to_string(answer.httpStatus) : "", answer.address,
                    answer.organicPosition ? std::to_string(*answer.organicPosition) : "",
                    textOf(placesText(answer))}) +
         std::string(CsvLineEnd);
}

std::string historyJson(const Answer& answer) {
  Json json;
  json["time"] = isoUtc(answer.time);
  json["item"] = textOf(answer.words);
  json["id"] = textOf(answer.wangwangId);
  json["result"] = answerResultName(answer.result);
  json["line"] = textOrNull(textOf(answer.line));
  json["place"] = answer.place ? Json(*answer.place) : Json();
  json["organic_position"] = answer.organicPosition ? Json(*answer.organicPosition) : Json();
  json["ad"] = answer.ad ? Json(*answer.ad) : Json();
  json["listings"] = answer.listings.empty() ? Json() : Json::parse(listingsJson(answer.listings));
  json["reason"] = textOrNull(textOf(answer.reason));
  json["kind"] = textOrNull(std::string(failureKindName(answer.kind)));
  json["way"] = checkWayName(answer.way);
  json["http_status"] = answer.httpStatus > 0 ? Json(answer.httpStatus) : Json();
  json["address"] = textOrNull(answer.address);
  json["final_address"] = answer.httpStatus > 0 ? textOrNull(answer.finalAddress) : Json();
  return json.dump(-1, ' ', false, Json::error_handler_t::replace);
}

}  // namespace marrowfen::history
