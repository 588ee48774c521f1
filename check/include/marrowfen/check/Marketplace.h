// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>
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

// The interface today's page asks for its listings: its name, where a
// request names its search, and the field names of its answer
// ({"ret":[…],"data":{"itemsArray":[{"item_id":…,"shopInfo":{"title":…}}]}}).
struct ListingInterface {
  // The `api` name, as today's page asks for it.
  std::string api;
  // The request's address parameter holding a JSON object, its member
  // holding the search's parameters (JSON text), and among those the words
  // and the page.
  std::string requestData;
  std::string requestParams;
  std::string requestWords;
  std::string requestPage;
  // The parameter naming which page asks (`m`: "pc", or the phone's "h5").
  std::string requestMode;
  // The answer: its codes, its data (which may nest a data of its own), the
  // listings in it, and the address a failure sends the visitor to.
  std::string ret;
  std::string data;
  std::string items;
  std::string failureAddress;
  // A listing's fields; the item is the first of `itemId` it carries.
  std::vector<std::string> itemId;
  std::string nick;
  std::string shop;  // an object holding the shop's `shopTitle`
  std::string shopTitle;
  // Where the phone's listings name their shop instead: a list, the shop's name first.
  std::string shopNames;
  std::string title;
  std::string ad;  // "true" or true for an ad
  // The phone's listings may mark an ad only in their log: an object whose
  // `adLogMark` is "1" (or true).
  std::string adLog;
  std::string adLogMark;
  // The answer's summary beside its listings, and in it how many listings
  // the search has in all.
  std::string summary;
  std::string totalResults;
  // `ret` codes.
  std::string retSuccess;                    // a leading part of ret[0]
  std::vector<std::string> retTokenExpired;  // the page asks again with a new token
  std::string retSessionExpired;             // the login is gone
};

// How today's page behaves while it loads, for the browser engine's look.
struct PageSettling {
  // A page has settled when neither its document nor its requests have
  // changed for `quiet`; one that has not settled after `cap` fails.
  std::chrono::milliseconds quiet{};
  std::chrono::milliseconds cap{};
  // Until listing data has come, a page has not settled before `listingWait`
  // after it loaded: today's page may sit on a timer before it asks for them.
  std::chrono::milliseconds listingWait{};
};

// The phone's search: the page a phone browser asks for, as a phone asks
// for it, and how far down a buyer is taken to look. The page asks the same
// listing interface, `pageSize` listings at a time, as it is scrolled.
struct PhoneSearch {
  std::string origin;
  std::string searchPath;  // "{words}" stands for the words as UTF-8 %XX
  std::string userAgent;   // a phone browser's, as the page expects it
  std::u16string lineHead;
  std::string requestMode;  // the `m` its requests carry
  int pageSize = 0;
  int listings = 0;  // how many listings are read before an answer
};

// Everything that is the marketplace's and not ours: where it answers
// searches, how it asks for them, and what its walls look like. The values
// come from data (data/marketplace.json, built in; see MarketplaceFile.h),
// never from code: a new host or a new marker is a change of that file.
struct Marketplace {
  // Scheme and host the plain check asks, and the rest of its address, where
  // "{words}" stands for the words as GB18030 %XX, as the server-drawn page
  // read them.
  std::string plainOrigin;
  std::string plainSearchPath;
  // The same for the browser engine, the words as UTF-8 %XX.
  std::string engineOrigin;
  std::string engineSearchPath;
  // The plain check's user-agent; the result line's head.
  std::string userAgent;
  std::u16string lineHead;
  // Pages that are a search's results.
  std::vector<SearchPlace> searchPlaces;
  // Hosts that start so are the marketplace's login.
  std::string loginHostPrefix;
  // Text every results page carries whoever is listed: the tail its title
  // puts after the words ("<words>_淘宝搜索"), and the rest (the site's name).
  // An ID inside it is always "on the page".
  std::u16string pageTitleTail;
  std::vector<std::u16string> pageFixedTexts;
  // What the marketplace puts on its captcha, deny and security pages (and
  // into the listing interface's `ret`) instead of results. One of them
  // anywhere on the page, or in the address it ended at, means the page is no
  // answer, whatever else it holds.
  std::vector<std::u16string> blockMarkers;
  // What a page drawn by the server holds where it shows a listing: a link to
  // an item, or inline listing data. A results page with none of them shows
  // no listing, and its lack of the seller proves nothing.
  std::vector<std::u16string> listingMarkers;
  ListingInterface listingInterface;
  PageSettling pageSettling;
  // The least time between the starts of two of the engine's searches, across
  // every process of the seller's: the engine searches with the seller's
  // login, and the marketplace penalises accounts that search faster than a
  // person would.
  std::chrono::milliseconds engineSearchGap{};
  PhoneSearch phone;

  std::string plainSearchAddress(std::u16string_view itemName) const;
  std::string engineSearchAddress(std::u16string_view itemName) const;

  // Whether an address's host, path and query are one of the search places.
  bool isSearchPlace(std::string_view host, std::string_view path, std::string_view query) const;
  bool isLoginHost(std::string_view host) const;

  // The same marketplace as the engine asks it on a phone: the phone's
  // address in place of the engine's, under the phone's line head.
  Marketplace onPhone() const;

  // The same marketplace asked at `origin` by both ways of looking (tests: a
  // local server), whose host is then a search place at the first place's path too.
  Marketplace servedAt(std::string origin) const;
};

// The marketplace as this release ships it (data/marketplace.json, built in).
const Marketplace& shippedMarketplace();

}  // namespace marrowfen
