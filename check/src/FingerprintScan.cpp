// SPDX-License-Identifier: GPL-3.0-or-later
#include "FingerprintScan.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cassert>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "AsciiCase.h"

#if defined(__x86_64__) || defined(__i386__)
#define MARROWFEN_X86 1
#include <immintrin.h>
#endif

namespace marrowfen {

namespace {

bool sameBytes(std::string_view at, const ScanPattern& pattern) {
  if (!pattern.ignoreAsciiCase) return at == pattern.bytes;
  return std::equal(at.begin(), at.end(), pattern.bytes.begin(),
                    [](char a, char b) { return lowerAscii(a) == b; });
}

// How often a byte stands in a page's mark-up and text, roughly: lower-case
// letters, digits and the mark-up's own signs at every turn, bytes of
// characters beyond ASCII often, upper case and the signs of escapes and
// references seldom. A table, as every place of every pattern asks it.
constexpr std::array<std::uint8_t, 256> Commonness = [] {
  std::array<std::uint8_t, 256> table{};
  for (std::size_t byte = 0x80; byte < 256; ++byte) table[byte] = 1;
  for (char c = 'a'; c <= 'z'; ++c) table[static_cast<unsigned char>(c)] = 2;
  for (char c = '0'; c <= '9'; ++c) table[static_cast<unsigned char>(c)] = 2;
  for (char c : std::string_view(" \t\n<>\"'=/-.:")) table[static_cast<unsigned char>(c)] = 2;
  return table;
}();

// Where in a pattern its fingerprint is taken: the run of `bytes` bytes that
// a page holds least often, so that a page full of what the pattern starts
// with (say "item" before "item.htm?id=") wakes it seldom.
std::size_t fingerprintOffset(const ScanPattern& pattern, std::size_t bytes) {
  std::size_t best = 0;
  int bestScore = 1 << 30;
  for (std::size_t at = 0; at + bytes <= pattern.bytes.size(); ++at) {
    int score = 0;
    for (std::size_t k = 0; k < bytes; ++k)
      score += Commonness[static_cast<unsigned char>(pattern.bytes[at + k])];
    if (score < bestScore) {
      best = at;
      bestScore = score;
    }
  }
  return best;
}

}  // namespace

// The pattern's first eight bytes (fewer when shorter) as a masked word, as
// a little-endian load reads them; a
// pattern that ignores ASCII case is compared with its letters' case bit
// masked off, which lets through some non-letters that sameBytes then turns
// away.
FingerprintScan::Head FingerprintScan::headOf(const ScanPattern& pattern) {
  Head head;
  const std::size_t size = std::min(pattern.bytes.size(), sizeof(std::uint64_t));
  for (std::size_t k = 0; k < size; ++k) {
    const auto byte = static_cast<unsigned char>(pattern.bytes[k]);
    const bool letter = pattern.ignoreAsciiCase && byte >= 'a' && byte <= 'z';
    const std::uint64_t mask = letter ? 0xDF : 0xFF;
    head.bytes |= (byte & mask) << (8 * k);
    head.mask |= mask << (8 * k);
  }
  return head;
}

// The processor does not change while the program runs: ask it once.
FingerprintScan::Kernel FingerprintScan::fastestKernel() {
  static const Kernel fastest = availableKernels().back();
  return fastest;
}

std::vector<FingerprintScan::Kernel> FingerprintScan::availableKernels() {
  std::vector<Kernel> kernels{Kernel::Scalar};
#ifdef MARROWFEN_X86
  if (__builtin_cpu_supports("ssse3")) kernels.push_back(Kernel::Ssse3);
  if (__builtin_cpu_supports("avx2")) kernels.push_back(Kernel::Avx2);
#endif
  return kernels;
}

FingerprintScan::FingerprintScan(std::vector<ScanPattern> patterns, Kernel kernel)
    : patterns_(std::move(patterns)), kernel_(kernel) {
  for (const ScanPattern& pattern : patterns_) {
    assert(!pattern.bytes.empty());
    fingerprintBytes_ = std::min(fingerprintBytes_, pattern.bytes.size());
  }
  // Past the fingerprint every group passes, so a kernel may always look at
  // three bytes.
  for (std::size_t k = fingerprintBytes_; k < MaxFingerprintBytes; ++k) {
    low_[k].fill(0xFF);
    high_[k].fill(0xFF);
  }
  // Patterns that share a fingerprint share a group: a place that looks like
  // one of them then wakes one group, not several, and the nibbles of
  // different fingerprints mix in fewer groups' tables.
  // A fingerprint as a number: its bytes, and whether it folds case (which
  // wakes more places). A scan is made again as needles are found, so this
  // allocates nothing per pattern.
  std::vector<std::uint32_t> fingerprints;
  fingerprints.reserve(patterns_.size());
  offsets_.reserve(patterns_.size());
  heads_.reserve(patterns_.size());
  for (std::size_t i = 0; i < patterns_.size(); ++i) {
    const ScanPattern& pattern = patterns_[i];
    const std::size_t offset = fingerprintOffset(pattern, fingerprintBytes_);
    offsets_.push_back(offset);
    std::uint32_t fingerprint = pattern.ignoreAsciiCase ? 1u << 24 : 0u;
    for (std::size_t k = 0; k < fingerprintBytes_; ++k)
      fingerprint |= std::uint32_t{static_cast<unsigned char>(pattern.bytes[offset + k])} << (8 * k);
    auto known = std::find(fingerprints.begin(), fingerprints.end(), fingerprint);
    if (known == fingerprints.end()) known = fingerprints.insert(known, fingerprint);
    const auto group = static_cast<std::size_t>(known - fingerprints.begin()) % Groups;
    const auto bit = static_cast<std::uint8_t>(1u << group);
    groups_[group].push_back(i);
    heads_.push_back(headOf(pattern));
    for (std::size_t k = 0; k < fingerprintBytes_; ++k) {
      const auto byte = static_cast<unsigned char>(pattern.bytes[offset + k]);
      low_[k][byte & 0x0F] |= bit;
      high_[k][byte >> 4] |= bit;
      if (pattern.ignoreAsciiCase && byte >= 'a' && byte <= 'z') {
        high_[k][static_cast<unsigned>(byte - 'a' + 'A') >> 4] |= bit;  // same low nibble
      }
    }
  }
}

void FingerprintScan::scan(std::string_view haystack, std::size_t from,
                           const OnMatch& onMatch) const {
  if (patterns_.empty()) return;
  // A pattern's fingerprint stands some bytes into it, so matches are found
  // by where their fingerprints stand, and put in order here.
  Found found;
  std::size_t next = from;
  if (kernel_ == Kernel::Avx2) next = scanAvx2(haystack, from, found);
  if (kernel_ == Kernel::Ssse3) next = scanSsse3(haystack, from, found);
  if (haystack.size() >= fingerprintBytes_)
    scanScalar(haystack, next, haystack.size() - fingerprintBytes_ + 1, from, found);
  std::sort(found.begin(), found.end());
  for (const auto& [at, pattern] : found) onMatch(pattern, at);
}

void FingerprintScan::matchAt(std::string_view haystack, std::size_t fingerprintAt,
                              std::uint8_t groups, std::size_t from, Found& found) const {
  for (std::size_t group = 0; groups != 0; ++group, groups >>= 1) {
    if ((groups & 1) == 0) continue;
    for (std::size_t i : groups_[group]) {
      const ScanPattern& pattern = patterns_[i];
      if (fingerprintAt < from + offsets_[i]) continue;
      const std::size_t at = fingerprintAt - offsets_[i];
      if (haystack.size() - at < pattern.bytes.size()) continue;
      // Most places a fingerprint wakes differ within the first eight bytes:
      // one load and compare turns them away without a call.
      if (std::endian::native == std::endian::little &&
          haystack.size() - at >= sizeof(std::uint64_t)) {
        std::uint64_t bytes;
        std::memcpy(&bytes, haystack.data() + at, sizeof bytes);
        if ((bytes & heads_[i].mask) != heads_[i].bytes) continue;
      }
      if (sameBytes(haystack.substr(at, pattern.bytes.size()), pattern)) found.emplace_back(at, i);
    }
  }
}

std::size_t FingerprintScan::scanScalar(std::string_view haystack, std::size_t from, std::size_t to,
                                        std::size_t firstStart, Found& found) const {
  const auto* bytes = reinterpret_cast<const unsigned char*>(haystack.data());
  for (std::size_t at = from; at < to; ++at) {
    std::uint8_t groups = 0xFF;
    for (std::size_t k = 0; k < fingerprintBytes_ && groups != 0; ++k) {
      const unsigned char byte = bytes[at + k];
      groups &= static_cast<std::uint8_t>(low_[k][byte & 0x0F] & high_[k][byte >> 4]);
    }
    if (groups != 0) matchAt(haystack, at, groups, firstStart, found);
  }
  return std::max(from, to);
}

#ifdef MARROWFEN_X86

// Both kernels sift whole blocks only, and only where all three fingerprint
// bytes of each position are in the haystack; the scalar kernel does the rest.
// The sifting loop is written once, in FingerprintSift.inc, and compiled once
// per instruction set below, each time with that set's vector operations.
// GCC and clang inline an intrinsic only into a function of its own target,
// so the loop cannot be one template over the two sets.

namespace ssse3 {
#define MARROWFEN_SIFT_TARGET __attribute__((target("ssse3")))
using Vector = __m128i;
MARROWFEN_SIFT_TARGET inline Vector lookUp(Vector table, Vector nibbles) {
  return _mm_shuffle_epi8(table, nibbles);
}
MARROWFEN_SIFT_TARGET inline unsigned nonZeroBytes(Vector v) {
  return ~static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, Vector{}))) & 0xFFFFu;
}
#include "FingerprintSift.inc"
#undef MARROWFEN_SIFT_TARGET
}  // namespace ssse3

namespace avx2 {
#define MARROWFEN_SIFT_TARGET __attribute__((target("avx2")))
using Vector = __m256i;
// Looks up within each 16-byte lane.
MARROWFEN_SIFT_TARGET inline Vector lookUp(Vector table, Vector nibbles) {
  return _mm256_shuffle_epi8(table, nibbles);
}
MARROWFEN_SIFT_TARGET inline unsigned nonZeroBytes(Vector v) {
  return ~static_cast<unsigned>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(v, Vector{})));
}
#include "FingerprintSift.inc"
#undef MARROWFEN_SIFT_TARGET
}  // namespace avx2

std::size_t FingerprintScan::scanSsse3(std::string_view haystack, std::size_t from,
                                       Found& found) const {
  return ssse3::sift(haystack, from, low_, high_, [&](std::size_t at, std::uint8_t groups) {
    matchAt(haystack, at, groups, from, found);
  });
}

std::size_t FingerprintScan::scanAvx2(std::string_view haystack, std::size_t from,
                                      Found& found) const {
  return avx2::sift(haystack, from, low_, high_, [&](std::size_t at, std::uint8_t groups) {
    matchAt(haystack, at, groups, from, found);
  });
}

#else

std::size_t FingerprintScan::scanSsse3(std::string_view, std::size_t from, Found&) const {
  return from;
}
std::size_t FingerprintScan::scanAvx2(std::string_view, std::size_t from, Found&) const {
  return from;
}

#endif

}  // namespace marrowfen
