// SPDX-License-Identifier: GPL-3.0-or-later
#include "marrowfen/check/Answer.h"

#include "marrowfen/check/AnswerSubscriber.h"

namespace marrowfen {

void AnswerSubscriber::answeredAll(std::span<const Answer> answers) {
  for (const Answer& answer : answers) answered(answer);
}

Answer answerOf(std::u16string_view words, std::u16string_view wangwangId,
                const QueryOutcome& outcome, CheckWay way,
                std::chrono::system_clock::time_point time) {
  Answer answer;
  answer.words = words;
  answer.wangwangId = wangwangId;
  answer.result = outcome.isNotice()                                 ? AnswerResult::Notice
                  : outcome.result == QueryOutcome::Result::Found    ? AnswerResult::Found
                  : outcome.result == QueryOutcome::Result::NotFound ? AnswerResult::Absent
                                                                     : AnswerResult::Failed;
  answer.line = outcome.line;
  answer.notice = outcome.notice;
  answer.reason = outcome.reason;
  answer.failure = outcome.failure;
  answer.position = outcome.position;
  answer.organicPosition = outcome.organicPosition;
  answer.ad = outcome.ad;
  answer.listings = outcome.listings;
  answer.way = way;
  answer.httpStatus = outcome.httpStatus;
  answer.address = outcome.address;
  answer.finalAddress = outcome.finalAddress;
  answer.time = time;
  return answer;
}

std::string_view answerResultName(AnswerResult result) {
  switch (result) {
    case AnswerResult::Found:
      return "found";
    case AnswerResult::Absent:
      return "absent";
    case AnswerResult::Notice:
      return "notice";
    case AnswerResult::Failed:
      break;
  }
  return "failed";
}

std::optional<AnswerResult> answerResultNamed(std::string_view name) {
  for (const auto result :
       {AnswerResult::Found, AnswerResult::Absent, AnswerResult::Failed, AnswerResult::Notice})
    if (answerResultName(result) == name) return result;
  return std::nullopt;
}

std::string_view checkWayName(CheckWay way) { return way == CheckWay::Engine ? "engine" : "plain"; }

std::optional<CheckWay> checkWayNamed(std::string_view name) {
  for (const auto way : {CheckWay::Plain, CheckWay::Engine})
    if (checkWayName(way) == name) return way;
  return std::nullopt;
}

std::string_view whereName(Where where) { return where == Where::Phone ? "phone" : "pc"; }

std::optional<Where> whereNamed(std::string_view name) {
  for (const auto where : {Where::Pc, Where::Phone})
    if (whereName(where) == name) return where;
  return std::nullopt;
}

std::optional<FailureKind> failureKindNamed(std::string_view name) {
  for (int value = static_cast<int>(FailureKind::None);
       value <= static_cast<int>(FailureKind::Error); ++value) {
    const auto kind = static_cast<FailureKind>(value);
    if (failureKindName(kind) == name) return kind;
  }
  return std::nullopt;
}

}  // namespace marrowfen
