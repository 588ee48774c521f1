// SPDX-License-Identifier: GPL-3.0-or-later
#include "marrowfen/check/FailureKind.h"

namespace marrowfen {

std::string_view failureKindName(FailureKind kind) {
  switch (kind) {
    case FailureKind::None:
      return "";
    case FailureKind::Unreachable:
      return "unreachable";
    case FailureKind::Proxy:
      return "proxy";
    case FailureKind::Timeout:
      return "timeout";
    case FailureKind::HttpStatus:
      return "http-status";
    case FailureKind::Redirects:
      return "redirects";
    case FailureKind::Elsewhere:
      return "elsewhere";
    case FailureKind::Login:
      return "login";
    case FailureKind::TooLarge:
      return "too-large";
    case FailureKind::HeaderTooLarge:
      return "header-too-large";
    case FailureKind::BrokenOff:
      return "broken-off";
    case FailureKind::Tls:
      return "tls";
    case FailureKind::Blocked:
      return "blocked";
    case FailureKind::NotResults:
      return "not-results";
    case FailureKind::NotAPage:
      return "not-a-page";
    case FailureKind::NoListings:
      return "no-listings";
    case FailureKind::NoNicks:
      return "no-nicks";
    case FailureKind::ListingsCut:
      return "listings-cut";
    case FailureKind::AmbiguousId:
      return "ambiguous-id";
    case FailureKind::Cancelled:
      return "cancelled";
    case FailureKind::OutOfMemory:
      return "out-of-memory";
    case FailureKind::Error:
      break;
  }
  return "error";
}

}  // namespace marrowfen
