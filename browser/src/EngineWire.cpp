// SPDX-License-Identifier: GPL-3.0-or-later
#include "marrowfen/browser/EngineWire.h"

#include <array>
#include <nlohmann/json.hpp>

#include "marrowfen/check/Json.h"
#include "marrowfen/check/TextDecoder.h"

namespace marrowfen::browser::wire {

namespace {

using json = nlohmann::ordered_json;

constexpr std::array<std::pair<CheckStage, std::string_view>, 3> StageNames{{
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

std::string line(const json& object) { return jsonLine(object) + "\n"; }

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
  return line({{"outcome", std::get<QueryOutcome>(message)}});
}

std::optional<Request> decodeRequest(std::string_view text) {
  const json object = json::parse(text, nullptr, false);
  if (!object.is_object()) return std::nullopt;
  try {
    if (object.contains("check")) {
      const json& check = object["check"];
      return CheckRequest{utf16(check.at("item")),
                          utf16(check.at("id")),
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
    if (object.contains("outcome")) return object["outcome"].get<QueryOutcome>();
  } catch (const json::exception&) {
  }
  return std::nullopt;
}

}  // namespace marrowfen::browser::wire
