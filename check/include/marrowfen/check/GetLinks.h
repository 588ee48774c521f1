// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

#include "marrowfen/check/Presence.h"

namespace marrowfen {

class FetchSession;
class NeedleSearch;

// Why a page could not be fetched, or not whole.
enum class FetchError {
  None,
  CouldNotResolve,
  CouldNotConnect,
  TimedOut,   // connect, stall or total time-out
  HttpError,  // the server answered with status 400 or more
  TooManyRedirects,
  UnsupportedRedirect,  // a redirect to anything but http or https
  TooLarge,             // the body exceeded FetchOptions::maxBodyBytes
  BrokenOff,            // the connection ended before the body was complete
  TlsFailure,           // handshake or certificate verification failed
  ProxyRefused,         // the proxy answered with an error status (a tunnel refused, 407)
  ProxyNotFound,        // the proxy's name could not be resolved
  HeaderTooLarge,       // a response header line or the whole head exceeded the limits
  Cancelled,
  OutOfMemory,
  Other,
};

struct FetchTimeouts {
  std::chrono::milliseconds connect{15'000};
  std::chrono::milliseconds stall{30'000};  // no byte arrives for this long
  std::chrono::milliseconds total{120'000};
};

struct FetchOptions {
  FetchTimeouts timeouts;
  std::size_t maxBodyBytes = std::size_t{32} << 20;
  long maxRedirects = 10;
  // When it becomes true, a running fetch stops with FetchError::Cancelled.
  const std::atomic<bool>* cancel = nullptr;
  // Certificates to trust instead of the system's store (PEM file); empty
  // uses the system's. Verification itself is always on.
  std::string trustedCertificates;
};

struct PageText {
  std::u16string text;  // the body decoded; only what arrived when the fetch failed part-way
  FetchError error = FetchError::None;
  std::string detail;   // libcurl's own words on the failure, for diagnostics
  long httpStatus = 0;  // of the last response (the proxy's when it refused); 0 when none arrived
  std::string finalAddress;  // where the redirects ended, or the address a redirect was refused to
  bool bodyStarted = false;  // some body bytes arrived before a failure
  bool ok() const { return error == FetchError::None; }
};

// One GET of `address`: user-agent "Internet Explorer 8.0", proxy from the
// environment, redirects followed to http and https only, no request headers
// of our own. The body is decoded as it arrives, with the charset it declares
// (see sniffCharset); a character cut between two reads decodes as one.
// Never throws.
PageText FetchPageText(std::string_view address, const FetchOptions& options = {});
PageText FetchPageText(FetchSession& session, std::string_view address,
                       const FetchOptions& options = {});
// The same fetch, looking for the needles of `sink` as the body arrives (in
// its bytes where that is exact, else in its text) instead of keeping it: the
// result's text stays empty. Once the search is settled the rest of the body
// is read but no longer searched.
PageText FetchPageInto(FetchSession& session, std::string_view address, NeedleSearch& sink,
                       const FetchOptions& options = {});

struct PageCheck {
  Presence presence = Presence::Failed;
  FetchError error = FetchError::None;  // why it Failed
  std::string detail;
  long httpStatus = 0;
  std::string finalAddress;
};

// Whether the page at `address` contains `needle`, code unit by code unit.
// An empty needle is never found. A fetch that failed is Failed, not
// NotFound; a body that broke off part-way is Found when the needle is in
// what arrived and Failed otherwise. An error status (400 or more) is Failed
// even when the error page contains the needle. The text is searched as it
// arrives and not kept, so memory stays small whatever the page's size.
PageCheck PageContains(std::string_view address, std::u16string_view needle,
                       const FetchOptions& options = {});
PageCheck PageContains(FetchSession& session, std::string_view address, std::u16string_view needle,
                       const FetchOptions& options = {});

// The reason for a failure in words a seller understands, e.g. "无法连接服务器".
std::u16string describeFetchError(FetchError error, long httpStatus);

}  // namespace marrowfen
