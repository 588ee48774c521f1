// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A fetch that only looks for one text on the page: the transfer's tests ask
// it whether a page arrived whole enough to answer.

#include <string>
#include <string_view>

#include "CurlTransfer.h"
#include "marrowfen/check/Presence.h"

namespace marrowfen::testing {

struct PageCheck {
  Presence presence = Presence::Failed;
  FetchError error = FetchError::None;  // why it Failed
  std::string detail;
  long httpStatus = 0;
  std::string finalAddress;
};

// Whether the page at `address` contains `needle`, code unit by code unit.
// An empty needle is never found. A fetch that failed is Failed, not
// NotFound; a page cut short (see keepsPartialPage) is Found when the needle
// is in what arrived and Failed otherwise. An error status (400 or more) is
// Failed even when the error page contains the needle. The text is searched
// as it arrives and not kept. Never throws.
PageCheck PageContains(std::string_view address, std::u16string_view needle,
                       const FetchOptions& options = {});
PageCheck PageContains(FetchSession& session, std::string_view address, std::u16string_view needle,
                       const FetchOptions& options = {});

}  // namespace marrowfen::testing
