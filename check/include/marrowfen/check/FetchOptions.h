// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>
#include <cstddef>
#include <stop_token>
#include <string>


namespace marrowfen {

struct FetchTimeouts {
  std::chrono::milliseconds connect{15'000};
  std::chrono::milliseconds stall{30'000};  // no byte arrives for this long
  std::chrono::milliseconds total{120'000};
};

inline constexpr std::size_t DefaultMaxBodyBytes = std::size_t{32} << 20;

// How one page is fetched: the limits it runs under, and whom it trusts.
struct FetchOptions {
  FetchTimeouts timeouts;
  std::size_t maxBodyBytes = DefaultMaxBodyBytes;  // decompressed
  long maxRedirects = 10;
  // Once cancelled, a running fetch stops and fails as cancelled.
  std::stop_token cancel;
  // Certificates to trust instead of the system's store (PEM file); empty
  // uses the system's. Verification itself is always on.
  std::string trustedCertificates;
  // The user-agent the request names (the marketplace's, Marketplace::userAgent);
  // empty names none.
  std::string userAgent;
  // Keep the final response's body as well as searching it (FetchResult::body):
  // only for a seller who asked to keep what the check saw.
  bool keepBody = false;
};

}  // namespace marrowfen
