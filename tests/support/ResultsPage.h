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

// A UTF-8 results page for the request's words as the server drew it:
// "<words>_淘宝搜索" as title, the words in the search box (HTML-escaped), and
// `listings` (UTF-8 mark-up) inside a listing card that links an item
// (ListedItemId) of nobody the tests name.
std::string resultsPage(const Request& request, std::string_view listings);

// The same page as a 200 text/html response.
Response resultsResponse(const Request& request, std::string_view listings);

// A results page that shows no listing of its own: `body` (a script that
// draws them, say) after the words.
std::string resultsPageWithoutListings(const Request& request, std::string_view body);

inline constexpr char ListedItemId[] = "900000000001";

}  // namespace marrowfen::testing
