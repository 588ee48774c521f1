// SPDX-License-Identifier: GPL-3.0-or-later
#include "marrowfen/browser/EngineWire.h"

#include <array>
#include <nlohmann/json.hpp>

#include "marrowfen/check/TextDecoder.h"

namespace marrowfen::browser::wire {

namespace {

using nlohmann::json;

constexpr std::array<std::pair<CheckStage, std::string_view>, 4> StageNames{{
    {CheckStage::Pacing, "pacing"},
    {CheckStage::Searching, "searching"},
    {CheckStage::Login, "login"},
    {CheckStage::Verification, "verification"},
}};

std::string utf8(std::u16string_view text) { return utf16ToUtf8(text); }
std::u16string utf16(const json& value) { return utf8ToUtf16(value.get<std::string>()); }

json utf8List(const std::vector<std::u16string>& texts) {
  json list = json::array();
  for (const std::u16string& text : texts) list.push_back(utf8(text));
  return list;
}

std::vector<std::u16string> utf16List(const json& list) {
  std::vector<std::u16string> texts;
  for (const json& text : list.get_ref<const json::array_t&>()) texts.push_back(utf16(text));
  return texts;
}

std::string line(const json& object) {
  // Invalid text is replaced, not thrown about: the other side reads what it can.
  return object.dump(-1, ' ', false, json::error_handler_t::replace) + "\n";
}

json placeArray(const WindowPlace& p) {
  return json::array(
      {p.left, p.top, p.width, p.height, p.frameLeft, p.frameTop, p.frameRight, p.frameBottom});
}

WindowPlace placeOf(const json& array) {
  WindowPlace p;
  if (!array.is_array() || array.size() != 8) return p;
  int* const fields[] = {&p.left,      &p.top,      &p.width,      &p.height,
                         &p.frameLeft, &p.frameTop, &p.frameRight, &p.frameBottom};
  for (std::size_t i = 0; i < 8; ++i) *fields[i] = array[i].get<int>();
  return p;
}

json outcomeObject(const QueryOutcome& o) {
  json object{{"kind", static_cast<int>(o.kind)},
              {"line", utf8(o.line)},
              {"notice", utf8(o.notice)},
              {"reason", utf8(o.reason)},
              {"failure", static_cast<int>(o.failure)},
              {"address", o.address},
              {"finalAddress", o.finalAddress},
              {"httpStatus", o.httpStatus}};
  if (o.position) object["position"] = *o.position;
  if (o.organicPosition) object["organicPosition"] = *o.organicPosition;
  if (o.ad) object["ad"] = *o.ad;
  if (!o.listings.empty()) {
    json listings = json::array();
    for (const ListingPlace& place : o.listings) {
      json entry{{"position", place.position},
                 {"ad", place.ad},
                 {"itemId", utf8(place.itemId)},
                 {"title", utf8(place.title)},
                 {"shopTitle", utf8(place.shopTitle)},
                 {"byNick", place.byNick},
                 {"byKnown", place.byKnown}};
      if (place.organicPosition) entry["organicPosition"] = *place.organicPosition;
      listings.push_back(std::move(entry));
    }
    object["listings"] = std::move(listings);
  }
  return object;
}

QueryOutcome outcomeOf(const json& object) {
  QueryOutcome o;
  o.kind = static_cast<QueryOutcome::Kind>(object.at("kind").get<int>());
  o.line = utf16(object.at("line"));
  o.notice = utf16(object.at("notice"));
  o.reason = utf16(object.at("reason"));
  o.failure = static_cast<FailureKind>(object.at("failure").get<int>());
  o.address = object.at("address").get<std::string>();
  o.finalAddress = object.at("finalAddress").get<std::string>();
  o.httpStatus = object.at("httpStatus").get<long>();
  if (object.contains("position")) o.position = object["position"].get<int>();
  if (object.contains("organicPosition")) o.organicPosition = object["organicPosition"].get<int>();
  if (object.contains("ad")) o.ad = object["ad"].get<bool>();
  if (const auto listings = object.find("listings"); listings != object.end()) {
    for (const json& entry : listings->get_ref<const json::array_t&>()) {
      ListingPlace place;
      place.position = entry.at("position").get<int>();
      place.ad = entry.at("ad").get<bool>();
      place.itemId = utf16(entry.at("itemId"));
      place.title = utf16(entry.at("title"));
      place.shopTitle = utf16(entry.value("shopTitle", json("")));
      place.byNick = entry.value("byNick", false);
      place.byKnown = entry.value("byKnown", false);
      if (entry.contains("organicPosition"))
        place.organicPosition = entry["organicPosition"].get<int>();
      o.listings.push_back(std::move(place));
    }
  }
  return o;
}

bool knownKind(int kind) {
  return kind >= static_cast<int>(QueryOutcome::Kind::EmptyItemName) &&
         kind <= static_cast<int>(QueryOutcome::Kind::Failed);
}

bool knownFailure(int failure) {
  return failure >= static_cast<int>(FailureKind::None) &&
         failure <= static_cast<int>(FailureKind::Error);
}

}  // namespace

std::string encode(const Request& request) {
  if (const auto* check = std::get_if<CheckRequest>(&request)) {
    return line({{"check",
                  {{"item", utf8(check->itemName)},
                   {"id", utf8(check->wangwangId)},
                   {"near", placeArray(check->near)},
                   {"known_shop_titles", utf8List(check->known.shopTitles)},
                   {"known_item_ids", utf8List(check->known.itemIds)}}}});
  }
  return line({{"raise", true}});
}

std::string encode(const Message& message) {
  if (const auto* stage = std::get_if<CheckStage>(&message)) {
    for (const auto& [value, name] : StageNames)
      if (value == *stage) return line({{"stage", name}});
  }
  if (const auto* unavailable = std::get_if<Unavailable>(&message)) {
    return line({{"unavailable", unavailable->reason}});
  }
  return line({{"outcome", outcomeObject(std::get<QueryOutcome>(message))}});
}

std::optional<Request> decodeRequest(std::string_view text) {
  const json object = json::parse(text, nullptr, false);
  if (!object.is_object()) return std::nullopt;
  try {
    if (object.contains("check")) {
      const json& check = object["check"];
      return CheckRequest{utf16(check.at("item")), utf16(check.at("id")),
                          placeOf(check.value("near", json())),
                          {utf16List(check.value("known_shop_titles", json::array())),
                           utf16List(check.value("known_item_ids", json::array()))}};
    }
    if (object.contains("raise")) return RaiseRequest{};
  } catch (const json::exception&) {
  }
  return std::nullopt;
}

std::optional<Message> decodeMessage(std::string_view text) {
  const json object = json::parse(text, nullptr, false);
  if (!object.is_object()) return std::nullopt;
  try {
    if (object.contains("stage")) {
      const std::string name = object["stage"].get<std::string>();
      for (const auto& [value, stageName] : StageNames)
        if (stageName == name) return value;
      return std::nullopt;
    }
    if (object.contains("unavailable"))
      return Unavailable{object["unavailable"].get<std::string>()};
    if (object.contains("outcome")) {
      const json& outcome = object["outcome"];
      if (!knownKind(outcome.at("kind").get<int>()) ||
          !knownFailure(outcome.at("failure").get<int>()))
        return std::nullopt;
      return outcomeOf(outcome);
    }
  } catch (const json::exception&) {
  }
  return std::nullopt;
}

}  // namespace marrowfen::browser::wire
