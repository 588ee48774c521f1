// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The marketplace as a browser sees it today, on the fixture server (reached
// through it as a proxy, under the real host names):
//
// - s.taobao.com/search draws its listings by script, from a JSON request
//   that is answered after a delay;
// - with `loginRequired`, a search without the session cookie is sent to
//   login.taobao.com/havanaone/login/login.htm?redirectURL=<the search>;
// - the login page has a form (one text box, focused): submitting it with
//   any account sets the session cookie for .taobao.com and sends the
//   browser back to redirectURL;
// - with `captcha`, the search page draws a captcha by script instead;
// - with `neverSettles`, the search page keeps changing, holds a request
//   open that is never answered, and never lists.

#include <chrono>
#include <string>
#include <vector>

#include "support/FixtureServer.h"

namespace marrowfen::testing {

struct MarketplaceScript {
  std::vector<std::string> sellers{};  // the listings' Wangwang IDs
  std::chrono::milliseconds listingsDelay{600};
  bool loginRequired = false;
  bool captcha = false;
  bool neverSettles = false;
};

inline constexpr char SessionCookie[] = "marrowfen_fixture_session";

Handler scriptedMarketplace(MarketplaceScript script);

}  // namespace marrowfen::testing
