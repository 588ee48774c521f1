// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "AsciiCase.h"
#include "FingerprintScan.h"

namespace marrowfen {
namespace {

using Match = std::pair<std::size_t, std::size_t>;  // offset, pattern

// Every place a pattern stands, compared byte by byte.
std::vector<Match> naiveMatches(const std::vector<ScanPattern>& patterns, std::string_view haystack,
                                std::size_t from) {
  std::vector<Match> matches;
  for (std::size_t at = from; at < haystack.size(); ++at) {
    for (std::size_t i = 0; i < patterns.size(); ++i) {
      const ScanPattern& pattern = patterns[i];
      if (haystack.size() - at < pattern.bytes.size()) continue;
      bool same = true;
      for (std::size_t k = 0; k < pattern.bytes.size() && same; ++k) {
        const char byte = haystack[at + k];
        same = (pattern.ignoreAsciiCase ? lowerAscii(byte) : byte) == pattern.bytes[k];
      }
      if (same) matches.emplace_back(at, i);
    }
  }
  return matches;
}

std::vector<Match> scanMatches(const std::vector<ScanPattern>& patterns, std::string_view haystack,
                               std::size_t from, FingerprintScan::Kernel kernel) {
  std::vector<Match> matches;
  FingerprintScan(patterns, kernel).scan(haystack, from, [&](std::size_t pattern, std::size_t at) {
    matches.emplace_back(at, pattern);
  });
  EXPECT_TRUE(std::is_sorted(matches.begin(), matches.end(), [](const Match& a, const Match& b) {
    return a.first < b.first;
  })) << "matches come by increasing offset";
  std::sort(matches.begin(), matches.end());
  return matches;
}

std::string kernelName(FingerprintScan::Kernel kernel) {
  switch (kernel) {
    case FingerprintScan::Kernel::Scalar:
      return "scalar";
    case FingerprintScan::Kernel::Ssse3:
      return "ssse3";
    case FingerprintScan::Kernel::Avx2:
      return "avx2";
  }
  return "?";
}

void expectNaiveMatches(const std::vector<ScanPattern>& patterns, std::string_view haystack,
                        std::size_t from = 0) {
  const std::vector<Match> expected = naiveMatches(patterns, haystack, from);
  for (FingerprintScan::Kernel kernel : FingerprintScan::availableKernels()) {
    EXPECT_EQ(scanMatches(patterns, haystack, from, kernel), expected)
        << kernelName(kernel) << " kernel, " << haystack.size() << " bytes from " << from;
  }
}

struct Case {
  const char* name;
  std::vector<ScanPattern> patterns;
  std::string haystack;
  std::size_t expectedMatches;  // how many the haystack holds, so the case shows what it tests
};

TEST(FingerprintScan, FindsWhatAByteByByteComparisonFinds) {
  const std::string filler(40, '.');
  const Case cases[] = {
      {"overlapping occurrences", {{"aaa"}}, "aaaaa", 3},
      {"exact case only", {{"search"}}, "Search SEARCH search", 1},
      {"ASCII case ignored", {{"search", true}}, "Search SEARCH search sEaRcH", 4},
      // 0x40 and 0x60 differ as A and a do, but are not letters.
      {"only letters fold", {{"`[x", true}}, "@[x `{x `[X", 1},
      {"high bytes, GBK",
       {{"\xcd\xfa\xb5\xea\xd2\xd2"}},
       "\xcd\xfa\xb5\xea\xd2\xcd\xfa\xb5\xea\xd2\xd2",
       1},
      {"bytes 0x00, 0x7f, 0x80 and 0xff",
       {{std::string("\x00\x7f\x80\xff", 4)}},
       std::string("\xff\x00\x7f\x80\xff\x00", 6),
       1},
      // Patterns deal into eight groups; the ninth and tenth share one.
      {"more patterns than groups",
       {{"p0x"}, {"p1x"}, {"p2x"}, {"p3x"}, {"p4x"}, {"p5x"}, {"p6x"}, {"p7x"}, {"p8x"}, {"p9x"}},
       filler + "p9x p8x p1x p0y p8y" + filler + "p7x",
       4},
      // In a shared group the nibble tables allow mixes of the two patterns.
      {"mixed fingerprints of one group",
       {{"ab!"}, {"zz1"}, {"zz2"}, {"zz3"}, {"zz4"}, {"zz5"}, {"zz6"}, {"zz7"}, {"cd?"}},
       "ad! cb? ab! cd?",
       2},
      {"one-byte pattern", {{"x"}, {"abc"}}, filler + "xabcx" + filler, 3},
      {"two-byte pattern", {{"\xd2\xd2"}}, "\xd2\xd2\xd2", 2},
      {"pattern longer than the haystack", {{"abcdef"}}, "abcde", 0},
      {"empty haystack", {{"abc"}}, "", 0},
      {"patterns that end where the haystack ends",
       {{"tail-end"}, {"end"}},
       filler + filler + "tail-end",
       2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(naiveMatches(c.patterns, c.haystack, 0).size(), c.expectedMatches)
        << "the case itself is wrong";
    expectNaiveMatches(c.patterns, c.haystack);
  }
}

// The vector kernels work in blocks of 16 or 32 positions and leave the rest
// to the scalar one: a match must be found wherever it falls against them,
// and `from` may fall anywhere too. "dle?" is known by its last three bytes,
// the rarer ones, so its fingerprint stands a byte after its start.
TEST(FingerprintScan, FindsAMatchAtEveryPlaceAgainstTheBlocks) {
  const std::vector<ScanPattern> patterns{{"needle"}, {"ID", true}, {"dle?"}};
  for (std::size_t size = 0; size <= 80; ++size) {
    for (std::size_t at = 0; at + 7 <= size; ++at) {
      std::string haystack(size, '-');
      haystack.replace(at, 7, "needle?");
      expectNaiveMatches(patterns, haystack);
      expectNaiveMatches(patterns, haystack, at);
      expectNaiveMatches(patterns, haystack, at + 1);
    }
  }
}

// Random bytes over a small alphabet make near-misses and shared nibbles
// common; a fixed seed keeps the run the same each time.
TEST(FingerprintScan, AgreesWithAByteByByteComparisonOnRandomBytes) {
  const std::string alphabet = "aAbB`@\xcd\xfa\xb5\xea";
  std::mt19937 random(20261215);
  auto pick = [&](std::size_t length) {
    std::string bytes;
    for (std::size_t i = 0; i < length; ++i) bytes += alphabet[random() % alphabet.size()];
    return bytes;
  };
  for (int round = 0; round < 300; ++round) {
    std::vector<ScanPattern> patterns(1 + random() % 12);
    for (ScanPattern& pattern : patterns) {
      pattern.ignoreAsciiCase = random() % 2 == 0;
      pattern.bytes = pick(1 + random() % 5);
      if (pattern.ignoreAsciiCase) {
        std::transform(pattern.bytes.begin(), pattern.bytes.end(), pattern.bytes.begin(),
                       [](char c) { return lowerAscii(c); });
      }
    }
    const std::string haystack = pick(random() % 120);
    expectNaiveMatches(patterns, haystack, random() % 8);
  }
}

}  // namespace
}  // namespace marrowfen
