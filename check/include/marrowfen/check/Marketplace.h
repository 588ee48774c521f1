// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace marrowfen {

// A page the marketplace answers a search on: its host and path, and the
// query parameter that must carry the words when the path alone does not say
// it is a search (new-s.taobao.com/ without `q` is the home page).
struct SearchPlace {
  std::string host;  // lower case
  std::string path;
  std::string wordsParameter;  // empty: the path is enough
};

// Everything that is the marketplace's and not ours: where it answers
// searches, how it asks for them, and what its walls look like. A new host or
// a new marker is a change of data in Marketplace.cpp.
struct Marketplace {
  // Scheme and host the plain check asks, fixed when the project is configured.
  std::string plainOrigin;
  // Scheme and host the browser engine asks.
  std::string engineOrigin;
  // Pages that are a search's results; the first is where both addresses go.
  std::vector<SearchPlace> searchPlaces;
  // Hosts that start so are the marketplace's login.
  std::string loginHostPrefix;
  // What the marketplace puts on its captcha, deny and security pages (and
  // into the listing interface's `ret`) instead of results. One of them
  // anywhere on the page, or in the address it ended at, means the page is no
  // answer, whatever else it holds.
  std::vector<std::u16string> blockMarkers;
  // What a page drawn by the server holds where it shows a listing: a link to
  // an item, or inline listing data. A results page with none of them shows
  // no listing, and its lack of the seller proves nothing.
  std::vector<std::u16string> listingMarkers;
  // The listing interface's `api` name, as today's page asks for it.
  std::string listingInterface;
  // Where a request of the listing interface names its search: the address's
  // parameter holding a JSON object, its member holding the search's
  // parameters (JSON text), and among those the words and the page.
  std::string listingRequestData;
  std::string listingRequestParams;
  std::string listingRequestWords;
  std::string listingRequestPage;
  // `ret` codes of the listing interface.
  std::string retSuccess;                    // a leading part of ret[0]
  std::vector<std::string> retTokenExpired;  // the page asks again with a new token
  std::string retSessionExpired;             // the login is gone
  // The result line's head; the plain check's user-agent.
  std::u16string lineHead;
  std::string userAgent;

  // The plain check's search address: plainOrigin + "/search?…&q=" + the
  // words as GB18030 %XX, as the server-drawn page read them.
  std::string plainSearchAddress(std::u16string_view itemName) const;
  // The engine's, as today's page is asked: engineOrigin +
  // "/search?page=1&q=" + the words as UTF-8 %XX + "&tab=all&ie=utf8".
  std::string engineSearchAddress(std::u16string_view itemName) const;

  // Whether an address's host, path and query are one of the search places.
  bool isSearchPlace(std::string_view host, std::string_view path, std::string_view query) const;
  bool isLoginHost(std::string_view host) const;

  // The same marketplace asked at `origin` by both ways of looking (tests: a
  // local server), whose host is then a search place at /search too.
  Marketplace servedAt(std::string origin) const;
};

// Taobao as it is today.
const Marketplace& taobao();

}  // namespace marrowfen
