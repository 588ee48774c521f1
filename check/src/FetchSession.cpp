// SPDX-License-Identifier: GPL-3.0-or-later
#include "marrowfen/check/FetchSession.h"

#include <curl/curl.h>

#include <mutex>

namespace marrowfen {

namespace {

// curl_global_init is not thread-safe on every build, and a session may be
// first opened from the window's worker thread, so it runs exactly once.
void initialiseCurlOnce() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

}  // namespace

void FetchSession::Cleanup::operator()(void* curl) const noexcept {
  curl_easy_cleanup(static_cast<CURL*>(curl));
}

// A null handle (libcurl could not allocate one) is reported by the fetch as
// running out of memory rather than thrown from here.
FetchSession::FetchSession() {
  initialiseCurlOnce();
  curl_.reset(curl_easy_init());
}

FetchSession::~FetchSession() = default;
FetchSession::FetchSession(FetchSession&&) noexcept = default;
FetchSession& FetchSession::operator=(FetchSession&&) noexcept = default;

void* FetchSession::handle() const noexcept { return curl_.get(); }

}  // namespace marrowfen
