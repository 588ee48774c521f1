// SPDX-License-Identifier: GPL-3.0-or-later
#include "EvidenceSummary.h"

#include <nlohmann/json.hpp>

#include "AsciiText.h"
#include "OutcomeJson.h"
#include "marrowfen/history/HistoryFormat.h"
#include "marrowfen/check/Json.h"
#include "marrowfen/check/TextDecoder.h"

namespace marrowfen::cli {

namespace {

using Json = nlohmann::ordered_json;

Json textOrNull(std::string text) { return text.empty() ? Json() : Json(std::move(text)); }

std::string_view resultName(QueryOutcome::Result kind) {
  switch (kind) {
    case QueryOutcome::Result::Found:
      return answerResultName(AnswerResult::Found);
    case QueryOutcome::Result::NotFound:
      return answerResultName(AnswerResult::Absent);
    case QueryOutcome::Result::Failed:
      return answerResultName(AnswerResult::Failed);
    default:
      return answerResultName(AnswerResult::Notice);
  }
}

// Why this look's verdict is what it is, in the seller's words.
std::u16string whyOf(const LookEvidence& look, const LookFiles& files) {
  const QueryOutcome& outcome = look.outcome;
  const bool fromListings = look.answerRead && *look.answerRead < files.listingAnswers.size();
  const std::u16string listing =
      fromListings ? ascii(files.listingAnswers[*look.answerRead]) : std::u16string();
  switch (outcome.result) {
    case QueryOutcome::Result::Failed:
      return outcome.reason;
    case QueryOutcome::Result::Found:
      if (fromListings) {
        const std::u16string position =
            outcome.position ? u"（" + history::positionText(*outcome.position) + u"）"
                             : std::u16string();
        return u"宝贝列表 " + listing + u" 列出了要找的卖家" + position;
      }
      return look.way == CheckWay::Plain
                 ? u"页面中有要找的旺旺 ID 或宝贝"
                 : u"浏览器看到的页面中有要找的旺旺 ID 或宝贝（没有读到宝贝列表）";
    case QueryOutcome::Result::NotFound:
      if (fromListings) return u"宝贝列表 " + listing + u" 中没有要找的卖家";
      return u"页面有全部搜索词，但没有要找的旺旺 ID 或宝贝";
    default:
      return {};
  }
}

// The look whose own verdict the answer is: the last one that concluded it.
std::optional<std::size_t> answeringLook(const Answer& answer,
                                         std::span<const LookEvidence> looks) {
  for (std::size_t i = looks.size(); i-- > 0;) {
    const QueryOutcome& outcome = looks[i].outcome;
    if (outcome.line == answer.line && outcome.failure == answer.failure &&
        outcome.reason == answer.reason)
      return i;
  }
  return std::nullopt;
}

Json pageJson(const LookEvidence& look, const std::string& file) {
  if (file.empty()) return Json();
  Json page;
  page["file"] = file;
  const bool bytes = look.pageForm == LookEvidence::PageForm::Bytes;
  page["form"] = bytes ? "bytes" : "document";
  page["charset"] = textOrNull(look.charset);
  page["bytes"] = look.page.size();
  page["complete"] = bytes ? Json(look.pageComplete) : Json();
  return page;
}

Json lookJson(const LookEvidence& look, const LookFiles& files) {
  const QueryOutcome& outcome = look.outcome;
  Json json;
  json["way"] = checkWayName(look.way);
  json["address"] = textOrNull(outcome.address);
  json["final_address"] = outcome.httpStatus > 0 ? textOrNull(outcome.finalAddress) : Json();
  json["http_status"] = outcome.httpStatus > 0 ? Json(outcome.httpStatus) : Json();
  json["result"] = resultName(outcome.result);
  json["failure"] = outcome.failure;
  json["reason"] = textOrNull(utf16ToUtf8(outcome.reason));
  json["why"] = utf16ToUtf8(whyOf(look, files));
  json["page"] = pageJson(look, files.page);
  Json answers = Json::array();
  for (std::size_t i = 0; i < look.listingAnswers.size() && i < files.listingAnswers.size(); ++i) {
    const ReceivedListingAnswer& received = look.listingAnswers[i];
    answers.push_back({
        {"file", files.listingAnswers[i]},
        {"address", received.address},
        {"form", received.form == ReceivedListingAnswer::Form::Text ? "text" : "object"},
        {"for_these_words", received.forTheseWords},
    });
  }
  json["listing_answers"] = std::move(answers);
  json["listing_answer_read"] = look.answerRead && *look.answerRead < files.listingAnswers.size()
                                    ? Json(files.listingAnswers[*look.answerRead])
                                    : Json();
  return json;
}

}  // namespace

std::vector<LookFiles> evidenceFiles(std::span<const LookEvidence> looks) {
  std::vector<LookFiles> files;
  std::size_t listing = 0;
  for (const LookEvidence& look : looks) {
    LookFiles& kept = files.emplace_back();
    if (!look.page.empty()) kept.page = std::string(checkWayName(look.way)) + "-page.html";
    for (const ReceivedListingAnswer& received : look.listingAnswers) {
      const bool text = received.form == ReceivedListingAnswer::Form::Text;
      kept.listingAnswers.push_back("listing-" + std::to_string(++listing) +
                                    (text ? ".js" : ".json"));
    }
  }
  return files;
}

std::string evidenceSummary(const Answer& answer, std::optional<long> lineNumber,
                            std::span<const LookEvidence> looks,
                            const std::vector<LookFiles>& files) {
  Json json = outcomeJson(answer, lineNumber);
  const std::optional<std::size_t> answering = answeringLook(answer, looks);
  json["answered_by"] = answering ? Json(checkWayName(looks[*answering].way)) : Json();
  std::u16string why = answer.isNotice() ? answer.notice : answer.reason;
  if (answering) {
    why = whyOf(looks[*answering], files[*answering]);
    // A later look that could not overturn the answer says why not.
    if (*answering + 1 < looks.size()) {
      const std::size_t later = looks.size() - 1;
      const std::u16string_view lookedAgain =
          looks[later].way == CheckWay::Engine ? u"浏览器引擎" : u"普通查询";
      why += u"；" + std::u16string(lookedAgain) + u"不能推翻这个答案：" +
             whyOf(looks[later], files[later]);
    }
  }
  json["why"] = utf16ToUtf8(why);
  Json kept = Json::array();
  for (std::size_t i = 0; i < looks.size() && i < files.size(); ++i)
    kept.push_back(lookJson(looks[i], files[i]));
  json["looks"] = std::move(kept);
  // Every string is valid UTF-8 but a page's addresses; replace rather than throw.
  return json.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
}

}  // namespace marrowfen::cli
