// SPDX-License-Identifier: GPL-3.0-or-later
#include "marrowfen/check/Json.h"

#include <array>
#include <nlohmann/json.hpp>
#include <utility>

#include "marrowfen/check/TextDecoder.h"

namespace marrowfen {

namespace {

using Json = nlohmann::ordered_json;

// Turns a query's outcome and its listings into JSON and back. The JSON library picks each to_json
// and from_json by argument type, so writing or reading a QueryOutcome also runs the ones for its
// enums and its listings. Enums travel as names, UTF-16 text as UTF-8, and an optional without a
// value as null. Reading throws at the first value it can't take. Keys come out in the order they
// are listed here, because Json is ordered_json.
constexpr std::array<std::pair<QueryOutcome::Result, std::string_view>, 5> QueryResultNames{{
    {QueryOutcome::Result::EmptyItemName, "empty-item-name"},
    {QueryOutcome::Result::EmptyWangwang, "empty-wangwang"},
    {QueryOutcome::Result::Found, "found"},
    {QueryOutcome::Result::NotFound, "absent"},  // as an answer says it
    {QueryOutcome::Result::Failed, "failed"},
}};

// An enum read by its name: anything else is an error the reader sees.
template <typename Enum>
Enum named(const Json& json, std::optional<Enum> (*byName)(std::string_view), const char* what) {
  // A number, null or other non-string skips byName and goes straight to the throw.
  if (json.is_string()) {
    if (const auto value = byName(json.get_ref<const std::string&>())) return *value;
  }
  // The message quotes the value as JSON text: a result of "fund" ends in: not a query result:
  // "fund".
  throw Json::other_error::create(501, std::string("not a ") + what + ": " + json.dump(), &json);
}

std::optional<QueryOutcome::Result> queryResultNamed(std::string_view name) {
  for (const auto& [result, resultName] : QueryResultNames)
    if (resultName == name) return result;
  return std::nullopt;
}

// None is written as null, never as its empty name.
std::optional<FailureKind> namedFailure(std::string_view name) {
  if (name.empty()) return std::nullopt;
  return failureKindNamed(name);
}

Json text(std::u16string_view value) { return utf16ToUtf8(value); }
std::u16string textOf(const Json& json) { return utf8ToUtf16(json.get<std::string>()); }

template <typename T>
Json optional(const std::optional<T>& value) {
  // A default Json is null, so a position without a value is written as null, not as 0 and not
  // left out.
  return value ? Json(*value) : Json();
}

template <typename T>
std::optional<T> optionalOf(const Json& json, const char* key) {
  const auto found = json.find(key);
  // A missing key and a null both mean no value. Anything else goes on to get, which throws if it
  // doesn't fit T.
  if (found == json.end() || found->is_null()) return std::nullopt;
  return found->template get<T>();
}

}  // namespace

std::string jsonLine(const Json& json) {
  // An indent of -1 adds no line breaks, and those inside strings are escaped, so the result is
  // one line. Bytes that aren't valid UTF-8 become U+FFFD, where the default handler would throw.
  return json.dump(-1, ' ', false, Json::error_handler_t::replace);
}

void to_json(Json& json, FailureKind kind) {
  json = kind == FailureKind::None ? Json() : Json(failureKindName(kind));
}

void from_json(const Json& json, FailureKind& kind) {
  kind = json.is_null() ? FailureKind::None : named(json, namedFailure, "failure kind");
}

void to_json(Json& json, AnswerResult result) { json = answerResultName(result); }

void from_json(const Json& json, AnswerResult& result) {
  result = named(json, answerResultNamed, "result");
}

void to_json(Json& json, CheckWay way) { json = checkWayName(way); }

void from_json(const Json& json, CheckWay& way) { way = named(json, checkWayNamed, "way"); }

void to_json(Json& json, Where where) { json = whereName(where); }

void from_json(const Json& json, Where& where) { where = named(json, whereNamed, "where"); }

void to_json(Json& json, QueryOutcome::Result result) {
  // json is set only on a match, so a new Result needs its entry in QueryResultNames.
  for (const auto& [value, name] : QueryResultNames)
    if (value == result) json = name;
}

void from_json(const Json& json, QueryOutcome::Result& result) {
  result = named(json, queryResultNamed, "query result");
}

// If the first listing is an ad and the second isn't, they give position 1 with organic_position
// null, then position 2 with organic_position 1.
void to_json(Json& json, const ListingPlace& listing) {
  json = Json{{"position", listing.position},
              {"organic_position", optional(listing.organicPosition)},
              {"ad", listing.ad},
              {"item_id", text(listing.itemId)},
              {"title", text(listing.title)},
              {"shop_title", text(listing.shopTitle)},
              {"by_nick", listing.byNick},
              {"by_known", listing.byKnown}};
}

void from_json(const Json& json, ListingPlace& listing) {
  // Start afresh, so a key the JSON lacks can't leave an old value behind.
  listing = ListingPlace{};
  // Only position is required. The other keys may be absent, but one present with the wrong type
  // still throws.
  listing.position = json.at("position").get<int>();
  listing.organicPosition = optionalOf<int>(json, "organic_position");
  listing.ad = json.value("ad", false);
  listing.itemId = utf8ToUtf16(json.value("item_id", std::string()));
  listing.title = utf8ToUtf16(json.value("title", std::string()));
  listing.shopTitle = utf8ToUtf16(json.value("shop_title", std::string()));
  listing.byNick = json.value("by_nick", false);
  listing.byKnown = json.value("by_known", false);
}

void to_json(Json& json, const QueryOutcome& outcome) {
  json = Json{{"result", outcome.result},
              {"line", text(outcome.line)},
              {"notice", text(outcome.notice)},
              {"reason", text(outcome.reason)},
              {"failure", outcome.failure},
              {"address", outcome.address},
              {"final_address", outcome.finalAddress},
              {"http_status", outcome.httpStatus},
              {"position", optional(outcome.position)},
              {"organic_position", optional(outcome.organicPosition)},
              {"ad", optional(outcome.ad)},
              {"listings", outcome.listings}};
}

void from_json(const Json& json, QueryOutcome& outcome) {
  outcome = QueryOutcome{};
  // at() throws on a missing key, so an outcome needs its keys even where the text is empty. Only
  // position, organic_position and ad may be absent.
  outcome.result = json.at("result").get<QueryOutcome::Result>();
  outcome.line = textOf(json.at("line"));
  outcome.notice = textOf(json.at("notice"));
  outcome.reason = textOf(json.at("reason"));
  outcome.failure = json.at("failure").get<FailureKind>();
  outcome.address = json.at("address").get<std::string>();
  outcome.finalAddress = json.at("final_address").get<std::string>();
  outcome.httpStatus = json.at("http_status").get<long>();
  outcome.position = optionalOf<int>(json, "position");
  outcome.organicPosition = optionalOf<int>(json, "organic_position");
  outcome.ad = optionalOf<bool>(json, "ad");
  // Each element goes through from_json for ListingPlace, so one bad listing fails the whole
  // outcome.
  outcome.listings = json.at("listings").get<std::vector<ListingPlace>>();
}

}  // namespace marrowfen
