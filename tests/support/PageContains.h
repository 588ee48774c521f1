// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Fetches for the transfer's tests: one that only looks for one text on the
// page, asked whether a page arrived whole enough to answer; and one that
// keeps the page and gives its text.

#include <string>
#include <string_view>

#include "CurlTransfer.h"
#include "marrowfen/check/FetchSession.h"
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

// The page kept as a seller's evidence keeps it (FetchOptions::keepBody), and
// its text: the bytes decoded in the charset the fetch chose for them.
struct KeptPage : FetchResult {
  std::u16string text;
};
KeptPage FetchKept(std::string_view address, const FetchOptions& options = {});
KeptPage FetchKept(FetchSession& session, std::string_view address,
                   const FetchOptions& options = {});

}  // namespace marrowfen::testing
