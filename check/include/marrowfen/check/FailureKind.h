// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string_view>

namespace marrowfen {

// Why a check gave no answer. Each kind has a stable English name for
// scripts (the command line's JSON output); the seller reads the reason text.
enum class FailureKind {
  None,
  Unreachable,  // no connection: name not resolved, refused
  Proxy,        // the proxy set is unusable, unreachable, silent, or refused the search
  Timeout,
  HttpStatus,  // the server answered 400 or more
  Redirects,   // too many, or to something that is not a web page
  Elsewhere,   // the search ended on another host or path
  Login,       // the search was sent to the marketplace's login page
  TooLarge,
  HeaderTooLarge,
  BrokenOff,
  Tls,
  Blocked,      // a captcha, deny or security page
  NotResults,   // a page that does not name the search words
  NotAPage,     // a final status other than 200
  AmbiguousId,  // the page's own text holds the ID whoever is listed
  NoListings,   // a browser saw the page but no listing data
  NoNicks,      // listings without nicks cannot show a name absent
  ListingsCut,  // the phone's page stopped giving listings before it had given enough
  Cancelled,
  OutOfMemory,
  Error,  // anything else
};

std::string_view failureKindName(FailureKind kind);

// A login or captcha page stood between the search and its results: a person
// may get past it where a program may not.
constexpr bool isWall(FailureKind kind) {
  return kind == FailureKind::Login || kind == FailureKind::Blocked;
}

}  // namespace marrowfen
