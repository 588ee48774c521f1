// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Private: it speaks libcurl's codes, so only the check's own sources and
// tests include it.

#include <curl/curl.h>

#include <cstddef>
#include <string>
#include <string_view>

#include "marrowfen/check/FailureKind.h"
#include "marrowfen/check/FetchOptions.h"

namespace marrowfen {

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
  ProxyUnreachable,     // no connection to the proxy: refused, no route
  ProxyTimedOut,        // the proxy gave no answer at all in time
  HeaderTooLarge,       // a response header line or the whole head exceeded the limits
  Cancelled,
  OutOfMemory,
  Setup,  // libcurl could not start, or refused one of the fetch's options
  Other,
};

// What the fetch's own callbacks saw when they stopped libcurl, which
// reports every such stop alike, and what the transfer learnt on its way.
struct TransferStop {
  bool outOfMemory = false;
  bool tooLarge = false;
  bool cancelled = false;
  bool headerTooLarge = false;
  bool timedOut = false;    // the stall or total limit, timed by the fetch itself
  bool inHead = false;      // a status line arrived, its head has not ended yet
  long connectStatus = 0;   // the proxy's answer to CONNECT, once known
  bool redirected = false;  // at least one redirect was followed
  bool viaProxy = false;    // the request went to a proxy from the environment
  bool answered = false;    // any response line arrived, the proxy's own included
};

// The failure behind what curl_easy_perform returned.
FetchError fetchErrorOf(CURLcode code, const TransferStop& stop);

// The failure when libcurl would not start or took no option: memory, or setup.
FetchError setupErrorOf(CURLcode code);

// What arrived before the connection broke off or went silent is still a
// page: an ID on it is there. Its absence proves nothing.
bool keepsPartialPage(FetchError error, bool bodyStarted);

FailureKind failureKindOf(FetchError error);

// The reason for a failure in words a seller understands, e.g. "无法连接服务器";
// a page too large names the limit it was over, and a failure of the secure
// connection or of libcurl itself carries libcurl's `detail` in brackets.
std::u16string describeFetchError(FetchError error, long httpStatus,
                                  std::size_t maxBodyBytes = DefaultMaxBodyBytes,
                                  std::string_view detail = {});

// The reason's fixed part; never allocates, so it serves when nothing else can be built.
std::u16string_view fetchErrorReason(FetchError error);

}  // namespace marrowfen
