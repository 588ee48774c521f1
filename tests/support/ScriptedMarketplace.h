// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The marketplace as a browser sees it, on the fixture server (reached
// through it as a proxy, under the real host names):
//
// - over https (CONNECT, taken over with a certificate of the test
//   authority: see serveOverTls), today's page: s.taobao.com/search, or
//   new-s.taobao.com/?q=… after a redirect, reads `q` as UTF-8 and asks the
//   listing interface at h5api.m.taobao.com by JSONP once it has loaded (or
//   after a timer that ticks every 100 ms); it draws cards with the items'
//   titles and the shops' titles only, never a seller's nick; with
//   `feedFirst` it asks the same interface for a recommendation feed first;
// - over http, the older page: s.taobao.com/search draws its listings, with
//   the sellers' nicks, from a JSON request that is answered after a delay;
// - with `loginRequired`, a search without the session cookie is sent to
//   login.taobao.com/havanaone/login/login.htm?redirectURL=<the search>, on
//   the same scheme; the login page has a form (one text box, focused):
//   submitting it with any account sets the session cookie for .taobao.com
//   and sends the browser back to redirectURL;
// - with `captcha`, the search page draws a captcha by script instead;
// - with `neverSettles`, the search page keeps changing, holds a request
//   open that is never answered, and never lists;
// - over https, the phone's page: main.m.taobao.com/search/index.html asks
//   the listing interface as a phone does (`m` "h5", ten listings a
//   request, `page` counting from 1) for its first ten listings, and for the
//   next ten only when it is scrolled near its end; its listings name their
//   shop in `shopInfo.shopInfoList` and mark an ad in `utLogMap.x_ad` only.

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "support/FixtureServer.h"

namespace marrowfen::testing {

struct StandInListing {
  std::string nick;         // the seller's Wangwang ID, only in the listing data
  std::string shopTitle{};  // what the card shows; "<nick>的店" when empty
  bool ad = false;
  std::string title{"新款"};  // after the searched words
  bool nickListed = true;     // false: the entry has no nick, as today's mostly do
};

// The n-th listing's item ID (1-based, counting the stand-in's listings only).
std::string standInItemId(int n);

struct MarketplaceScript {
  std::vector<StandInListing> listings{};
  std::chrono::milliseconds listingsDelay{600};  // before the listing data is answered
  bool loginRequired = false;
  bool captcha = false;
  bool neverSettles = false;
  // Today's page: how long its timer runs (in 100 ms ticks) before it asks
  // for the listings; whether it never asks; whether it defines its JSONP
  // callback only after it has set the script's address.
  std::chrono::milliseconds askAfter{0};
  bool neverAsks = false;
  bool callbackDefinedLate = false;
  // How today's page asks the listing interface: by JSONP, or for plain JSON
  // by fetch or XMLHttpRequest.
  enum class Asking { Jsonp, Fetch, Xhr };
  Asking asking = Asking::Jsonp;
  // The listing interface answers a token failure this many times first, or
  // asks to verify the visitor.
  int tokenFailures = 0;
  bool verify = false;
  // s.taobao.com/search sends today's search on to new-s.taobao.com/.
  bool redirectToNewSearch = false;
  // Today's search page's status; the page names the words and, for a status
  // other than 200, every listing's nick too.
  int status = 200;
  // Item IDs in the listing data as numbers rather than strings.
  bool numericItemIds = false;
  // Before the search, today's page asks the same interface for a
  // recommendation feed (another appId, no words), answered with these.
  std::optional<std::vector<StandInListing>> feedFirst{};
  // The phone's page stops asking after this many requests (0: never stops).
  int phoneRequests = 0;
};

inline constexpr char SessionCookie[] = "marrowfen_fixture_session";

Handler scriptedMarketplace(MarketplaceScript script);

// Makes `server` the far end of https tunnels with the marketplace's test
// certificate, made at build time by the test authority.
void serveOverTls(FixtureServer& server);
// The test authority's certificate (PEM), for a client to trust.
std::string testAuthorityFile();

}  // namespace marrowfen::testing
