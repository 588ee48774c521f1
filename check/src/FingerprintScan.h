// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace marrowfen {

struct ScanPattern {
  std::string bytes;  // not empty; ASCII lowered when ignoreAsciiCase
  bool ignoreAsciiCase = false;
};

// Finds several byte strings in one pass over a buffer, where memmem would
// read it once per string. Three bytes of each pattern (the three a page is
// least likely to hold) are its fingerprint: the patterns are dealt into
// eight groups, and for every
// position two nibble look-ups per fingerprint byte (sixteen or thirty-two
// positions at a time with SSSE3 or AVX2 shuffles) tell which groups may
// start there. Only those patterns are compared in full.
class FingerprintScan {
 public:
  // How the positions are sifted; every kernel finds the same matches.
  enum class Kernel { Scalar, Ssse3, Avx2 };
  static Kernel fastestKernel();
  static std::vector<Kernel> availableKernels();

  explicit FingerprintScan(std::vector<ScanPattern> patterns, Kernel kernel = fastestKernel());

  using OnMatch = std::function<void(std::size_t pattern, std::size_t at)>;
  // Calls onMatch for each place at or after `from` where a whole pattern
  // stands in `haystack` (ASCII case ignored where the pattern asks), by
  // increasing offset.
  void scan(std::string_view haystack, std::size_t from, const OnMatch& onMatch) const;

  static constexpr std::size_t MaxFingerprintBytes = 3;

 private:
  static constexpr std::size_t Groups = 8;
  // Per fingerprint byte, per nibble value: the groups that allow it.
  using NibbleTable = std::array<std::uint8_t, 16>;

  // A pattern's first bytes as one little-endian word, to turn most places
  // away with one compare.
  struct Head {
    std::uint64_t bytes = 0;
    std::uint64_t mask = 0;
  };
  static Head headOf(const ScanPattern& pattern);

  // Matches as (offset, pattern), in the order found.
  using Found = std::vector<std::pair<std::size_t, std::size_t>>;
  // Compares the patterns of `groups` whose fingerprint may stand at
  // `fingerprintAt`, keeping those that start at or after `from`.
  void matchAt(std::string_view haystack, std::size_t fingerprintAt, std::uint8_t groups,
               std::size_t from, Found& found) const;
  std::size_t scanScalar(std::string_view haystack, std::size_t from, std::size_t to,
                         std::size_t firstStart, Found& found) const;
  std::size_t scanSsse3(std::string_view haystack, std::size_t from, Found& found) const;
  std::size_t scanAvx2(std::string_view haystack, std::size_t from, Found& found) const;

  std::vector<ScanPattern> patterns_;
  Kernel kernel_;
  std::size_t fingerprintBytes_ = MaxFingerprintBytes;  // the shortest pattern's length, at most 3
  std::array<NibbleTable, MaxFingerprintBytes> low_{};
  std::array<NibbleTable, MaxFingerprintBytes> high_{};
  std::array<std::vector<std::size_t>, Groups> groups_;
  std::vector<Head> heads_;            // one per pattern
  std::vector<std::size_t> offsets_;  // where each pattern's fingerprint stands in it
};

}  // namespace marrowfen
