// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "marrowfen/check/Answer.h"
#include "marrowfen/check/QueryFirstPage.h"

namespace marrowfen {

// One answer of the listing interface, as the page received it.
struct ReceivedListingAnswer {
  enum class Form {
    Text,  // the response's text, as the page read it
    // The page was handed an object (what a JSONP script passes its callback,
    // an XMLHttpRequest answered as JSON), written here as JSON: the text it
    // came as cannot be read from the page.
    Object,
  };
  std::string address;  // where the page asked for it
  std::string text;
  Form form = Form::Text;
  bool forTheseWords = false;  // asked for this search's words, on the first page
};

// What one look at a search saw, kept only when asked for: a seller who
// thinks an answer wrong can send what it was drawn from. It never holds a
// request's headers, so no cookie of the seller's login.
struct LookEvidence {
  enum class PageForm {
    // The final response's body: its bytes with the Content-Encoding undone,
    // in `charset`, up to the page-size limit.
    Bytes,
    // The main frame's document as the engine last read it, as mark-up (UTF-8).
    Document,
  };
  CheckWay way = CheckWay::Plain;
  std::string page;
  PageForm pageForm = PageForm::Bytes;
  std::string charset;       // what the bytes were read as; empty when none arrived
  bool pageComplete = true;  // the whole body arrived
  // Every listing answer the page received, in order (the engine's look only).
  std::vector<ReceivedListingAnswer> listingAnswers;
  // The one whose listings gave the answer, an index into listingAnswers.
  std::optional<std::size_t> answerRead;
  QueryOutcome outcome;  // what this look concluded on its own
};

}  // namespace marrowfen
