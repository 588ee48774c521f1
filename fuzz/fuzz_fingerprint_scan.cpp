// SPDX-License-Identifier: GPL-3.0-or-later
// Every kernel of the one-pass scan finds exactly the places a byte-by-byte
// comparison finds, for any bytes, any set of patterns (more than the scan
// has groups too) and any starting point.

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "AsciiCase.h"
#include "FingerprintScan.h"

namespace {

using marrowfen::FingerprintScan;
using marrowfen::ScanPattern;
using Match = std::pair<std::size_t, std::size_t>;  // offset, pattern

void require(bool condition, const char* what) {
  if (condition) return;
  std::fprintf(stderr, "invariant broken: %s\n", what);
  std::abort();
}

bool standsAt(const ScanPattern& pattern, const std::string& haystack, std::size_t at) {
  if (haystack.size() - at < pattern.bytes.size()) return false;
  for (std::size_t k = 0; k < pattern.bytes.size(); ++k) {
    const char byte = haystack[at + k];
    if ((pattern.ignoreAsciiCase ? marrowfen::lowerAscii(byte) : byte) != pattern.bytes[k]) {
      return false;
    }
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  std::vector<ScanPattern> patterns(input.ConsumeIntegralInRange<std::size_t>(1, 20));
  for (ScanPattern& pattern : patterns) {
    pattern.ignoreAsciiCase = input.ConsumeBool();
    pattern.bytes = input.ConsumeRandomLengthString(12);
    if (pattern.bytes.empty()) pattern.bytes = "a";
    if (pattern.ignoreAsciiCase) {
      for (char& c : pattern.bytes) c = marrowfen::lowerAscii(c);
    }
  }
  const std::size_t from = input.ConsumeIntegralInRange<std::size_t>(0, 64);
  const std::string haystack = input.ConsumeRemainingBytesAsString();

  std::vector<Match> expected;
  for (std::size_t at = from; at < haystack.size(); ++at) {
    for (std::size_t i = 0; i < patterns.size(); ++i) {
      if (standsAt(patterns[i], haystack, at)) expected.emplace_back(at, i);
    }
  }
  for (FingerprintScan::Kernel kernel : FingerprintScan::availableKernels()) {
    std::vector<Match> found;
    FingerprintScan(patterns, kernel).scan(haystack, from, [&](std::size_t i, std::size_t at) {
      require(found.empty() || found.back().first <= at, "matches come by increasing offset");
      found.emplace_back(at, i);
    });
    std::sort(found.begin(), found.end());
    require(found == expected, "the scan finds exactly what a byte-by-byte comparison finds");
  }
  return 0;
}
