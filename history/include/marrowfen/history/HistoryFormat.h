// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "marrowfen/check/Answer.h"

namespace marrowfen {

// An answer's one JSON form, for --json, the history's JSON and the watch:
// time (UTC), item, id, result, line, reason (a notice's text for a notice),
// failure, way, where, http_status, address, final_address, position,
// organic_position, ad, listings (Json.h), seconds; null where it does not
// apply. Reading it back, a field left out is what does not apply.
void to_json(nlohmann::ordered_json& json, const Answer& answer);
void from_json(const nlohmann::ordered_json& json, Answer& answer);

}  // namespace marrowfen

namespace marrowfen::history {

// "第 7 位": where a listing stands, as the seller reads it everywhere.
std::u16string positionText(int position);

// Every position of the seller's listings: "第 6 位（自然第 4 位）、第 32 位（广告）";
// "第 7 位" when only the first one's is known; empty when none is.
std::u16string positionsText(const Answer& answer);

// "[存在] 第 7 位", "[存在]" when the place is not known, "[不存在]",
// "[查询失败] reason".
std::u16string resultText(const Answer& answer);

// The seller's listings as JSON text (Json.h); and back, leaving out what
// it cannot read.
std::string listingsJson(const std::vector<ListingPlace>& listings);
std::vector<ListingPlace> listingsOfJson(std::string_view json);

// How the seller reads where an answer looked: "手机" for the phone's
// search; nothing for the computer's first page, which every answer looked
// at before there was another.
inline constexpr std::u16string_view PhoneWhereText = u"手机";
std::u16string whereText(Where where);

// "2026-12-15 09:30  连衣裙 夏  myshop  [存在] 第 7 位" (local time); an
// answer of the phone's search has "手机  " before its result.
// Control characters in the words and the ID are shown escaped (\x1b), so a
// terminal never takes a stored text for a command.
std::u16string historyLine(const Answer& answer);

// One CSV record (RFC 4180: quoted where needed), UTF-8, without its line end.
// A field a spreadsheet would take for a formula (it starts with =, +, -, @,
// a tab or a carriage return) gets a leading apostrophe, so it shows as the
// text it is: the words and the ID are whatever someone typed.
std::string csvRecord(const std::vector<std::string>& fields);

// The history as CSV, the one form both front ends write: UTF-8 with a
// byte-order mark and CRLF line ends, as spreadsheets expect, and every
// stored field, the time in UTC. The start is the mark and the header row;
// each answer is one record with its line end.
std::string historyCsvStart();
std::string historyCsvRecord(const Answer& answer);

// One answer as one line of its JSON (UTF-8).
std::string historyJson(const Answer& answer);

}  // namespace marrowfen::history
