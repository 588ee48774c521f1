// SPDX-License-Identifier: GPL-3.0-or-later
#include "marrowfen/check/FetchSession.h"

#include "CurlLibrary.h"
#include "CurlStart.h"

namespace marrowfen {

void FetchSession::Cleanup::operator()(void* curl) const noexcept {
  libcurl().easyCleanup(curl);
}

FetchSession::FetchSession() = default;

FetchSession::~FetchSession() = default;
FetchSession::FetchSession(FetchSession&&) noexcept = default;
FetchSession& FetchSession::operator=(FetchSession&&) noexcept = default;

// Made for the first fetch, not with the session: a window holds a session
// from its start, and loading libcurl then would slow the start. A null
// handle (libcurl did not start, or could not allocate one) is reported by
// the fetch as a failure rather than thrown from here.
void* FetchSession::handle() noexcept {
  if (!curl_ && startCurl() == CURLE_OK) curl_.reset(libcurl().easyInit());
  return curl_.get();
}

void FetchSession::renew() noexcept { curl_.reset(); }

}  // namespace marrowfen
