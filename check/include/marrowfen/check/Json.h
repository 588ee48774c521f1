// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <nlohmann/json_fwd.hpp>

#include "marrowfen/check/Answer.h"
#include "marrowfen/check/FailureKind.h"
#include "marrowfen/check/ListingPlace.h"
#include "marrowfen/check/QueryFirstPage.h"

namespace marrowfen {

// The one JSON form of each of the core's types, wherever it travels: the
// command line's --json, the history's JSON, the watch and the engine's wire
// all go through these (nlohmann's ADL serialisers: `json(listing)`,
// `json.get<QueryOutcome>()`). Fields are snake_case; an enum is its stable
// English name, and a name that is none of them is an error
// (nlohmann::json::exception), never taken for a default.

// Null for FailureKind::None.
void to_json(nlohmann::ordered_json& json, FailureKind kind);
void from_json(const nlohmann::ordered_json& json, FailureKind& kind);

void to_json(nlohmann::ordered_json& json, AnswerResult result);
void from_json(const nlohmann::ordered_json& json, AnswerResult& result);

void to_json(nlohmann::ordered_json& json, CheckWay way);
void from_json(const nlohmann::ordered_json& json, CheckWay& way);

void to_json(nlohmann::ordered_json& json, Where where);
void from_json(const nlohmann::ordered_json& json, Where& where);

void to_json(nlohmann::ordered_json& json, QueryOutcome::Result result);
void from_json(const nlohmann::ordered_json& json, QueryOutcome::Result& result);

// position, organic_position (null for an ad), ad, item_id, title,
// shop_title, by_nick, by_known. Only position is required: what a listing
// did not say is its default.
void to_json(nlohmann::ordered_json& json, const ListingPlace& listing);
void from_json(const nlohmann::ordered_json& json, ListingPlace& listing);

// result, line, notice, reason, failure, address, final_address,
// http_status, position, organic_position, ad, listings; null where it does
// not apply.
void to_json(nlohmann::ordered_json& json, const QueryOutcome& outcome);
void from_json(const nlohmann::ordered_json& json, QueryOutcome& outcome);

// One line of JSON (UTF-8, no line break); invalid text is replaced, never
// thrown about, so that the reader gets what can be read.
std::string jsonLine(const nlohmann::ordered_json& json);

}  // namespace marrowfen
