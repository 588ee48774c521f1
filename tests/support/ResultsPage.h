// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Pages shaped like the marketplace's search results, built from the request
// so that they name the words that were searched for, as the real page does
// in its title and search box.

#include <string>
#include <string_view>

#include "support/FixtureServer.h"

namespace marrowfen::testing {

// The q= parameter of a search request as the search page reads it
// (percent-decoded GB18030), in UTF-8; empty when there is none.
std::string searchedWords(const Request& request);

// A UTF-8 results page for the request's words with `listings` (UTF-8 mark-up)
// as its body: "<words>_淘宝搜索" as title and the words in the search box,
// HTML-escaped.
std::string resultsPage(const Request& request, std::string_view listings);

// The same page as a 200 text/html response.
Response resultsResponse(const Request& request, std::string_view listings);

}  // namespace marrowfen::testing
