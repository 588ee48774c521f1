// SPDX-License-Identifier: GPL-3.0-or-later
#include "marrowfen/check/FetchSession.h"

#include <curl/curl.h>

#include "CurlStart.h"

namespace marrowfen {

void FetchSession::Cleanup::operator()(void* curl) const noexcept {
  curl_easy_cleanup(curl);
}

// A null handle (libcurl did not start, or could not allocate one) is
// reported by the fetch as a failure rather than thrown from here.
FetchSession::FetchSession() {
  if (startCurl() == CURLE_OK) curl_.reset(curl_easy_init());
}

FetchSession::~FetchSession() = default;
FetchSession::FetchSession(FetchSession&&) noexcept = default;
FetchSession& FetchSession::operator=(FetchSession&&) noexcept = default;

void* FetchSession::handle() const noexcept { return curl_.get(); }

void FetchSession::renew() noexcept {
  curl_.reset();
  if (startCurl() == CURLE_OK) curl_.reset(curl_easy_init());
}

}  // namespace marrowfen
