// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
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
  // When it becomes true, a running fetch stops and fails as cancelled.
  const std::atomic<bool>* cancel = nullptr;
  // Certificates to trust instead of the system's store (PEM file); empty
  // uses the system's. Verification itself is always on.
  std::string trustedCertificates;
};

}  // namespace marrowfen
