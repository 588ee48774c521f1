// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "marrowfen/check/FailureKind.h"
#include "marrowfen/check/ListingPlace.h"
#include "marrowfen/check/QueryFirstPage.h"
#include "marrowfen/check/Where.h"

namespace marrowfen {

// What a check said about one search. A notice (an empty field) is no answer
// to keep: nothing was looked at.
enum class AnswerResult { Found, Absent, Failed, Notice };

// How the page was looked at: fetched plainly, or through the browser engine.
enum class CheckWay { Plain, Engine };

struct Answer {
  std::u16string words;       // the item name as typed
  std::u16string wangwangId;  // the seller's ID as typed
  AnswerResult result = AnswerResult::Failed;
  std::u16string line;    // the result line the seller reads; empty for a notice
  std::u16string notice;  // why nothing was checked (an empty field); empty otherwise
  std::u16string reason;  // why the check failed; empty otherwise
  FailureKind failure = FailureKind::None;  // the same, for scripts
  std::optional<int> position;              // 1-based among the page's listings, when known
  std::optional<int> organicPosition;       // among the listings that are no ads
  std::optional<bool> ad;
  std::vector<ListingPlace> listings;  // every listing of the seller's; the first is `position`
  CheckWay way = CheckWay::Plain;
  Where where = Where::Pc;
  long httpStatus = 0;  // 0 when no response arrived
  std::string address;
  std::string finalAddress;
  std::chrono::system_clock::time_point time;
  std::chrono::steady_clock::duration took{};  // the look itself, without the pace

  bool isNotice() const { return result == AnswerResult::Notice; }
  bool operator==(const Answer&) const = default;
};

// The answer an outcome gives (a notice included).
Answer answerOf(std::u16string_view words, std::u16string_view wangwangId,
                const QueryOutcome& outcome, CheckWay way,
                std::chrono::system_clock::time_point time);

// Stable English names, as stored and as scripts read them.
std::string_view answerResultName(AnswerResult result);
std::optional<AnswerResult> answerResultNamed(std::string_view name);
std::string_view checkWayName(CheckWay way);
std::optional<CheckWay> checkWayNamed(std::string_view name);
std::optional<FailureKind> failureKindNamed(std::string_view name);

}  // namespace marrowfen
