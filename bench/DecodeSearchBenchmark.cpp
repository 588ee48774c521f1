// SPDX-License-Identifier: GPL-3.0-or-later
// The search of a page as a query makes it while the body arrives (64 KiB
// reads; the ID, the block markers and the words looked for in the bytes
// where that is exact, else in the decoded text), beside glibc's iconv
// decoding the same bytes to UTF-16 in one piece, and beside a search for the
// ID alone (no escaped form, no marker, no word). Run with
// --benchmark_counters_tabular=true; bench/run.sh turns the figures into
// ratios.

#include <benchmark/benchmark.h>
#include <iconv.h>

#include <cerrno>
#include <cstddef>
#include <string>
#include <string_view>

#include "BenchPages.h"
#include "BodyScanner.h"
#include "NeedleSearch.h"
#include "marrowfen/check/Charset.h"
#include "marrowfen/check/PageVerdict.h"
#include "marrowfen/check/TextDecoder.h"

namespace {

using marrowfen::bench::WangwangIdUtf8;

struct PageKind {
  const char* iconvName;  // glibc's name for the same code page
  std::string (*make)(std::size_t, std::string_view);
  std::string_view label;
  int index;
};
const PageKind Gbk{"CP936", marrowfen::bench::gbkPage, "gbk", 0};
const PageKind Utf8{"UTF-8", marrowfen::bench::utf8Page, "utf-8", 1};
const PageKind ChineseGbk{"CP936", marrowfen::bench::chineseGbkPage, "gbk", 2};

constexpr std::string_view Words = "search";  // what the pages' titles name

const std::string& cachedPage(const PageKind& kind, std::size_t bytes) {
  static std::string pages[3][2];
  std::string& page = pages[kind.index][bytes > (1u << 20)];
  if (page.empty()) page = kind.make(bytes, Words);
  return page;
}

// Hands the page to `search` as the transfer would, in its reads.
void scanPage(const std::string& page, marrowfen::Encoding encoding,
              marrowfen::NeedleSearch& search) {
  constexpr std::size_t ReadBytes = 65536;  // what one read of the transfer hands over
  marrowfen::BodyScanner scanner(encoding, search);
  for (std::size_t at = 0; at < page.size(); at += ReadBytes) {
    const std::string_view read = std::string_view(page).substr(at, ReadBytes);
    scanner.take(read, at + read.size() == page.size());
  }
}

void decodeAndSearch(benchmark::State& state, const PageKind& kind) {
  const std::string& page = cachedPage(kind, static_cast<std::size_t>(state.range(0)));
  const marrowfen::Encoding encoding = marrowfen::charsetForLabel(kind.label);
  const std::u16string id = marrowfen::utf8ToUtf16(WangwangIdUtf8);
  const std::u16string words = marrowfen::utf8ToUtf16(Words);
  for (auto _ : state) {
    marrowfen::PageVerdict verdict(words, marrowfen::SellerKey::read(id),
                                   marrowfen::shippedMarketplace());
    scanPage(page, encoding, verdict.search());
    if (!verdict.idFound()) state.SkipWithError("the ID is on the page but was not found");
    benchmark::DoNotOptimize(verdict.idFound());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(page.size()));
}

// The peer of decodeAndSearch: the ID as typed and nothing else, none of its
// escaped forms, no marker and no word, over the same bytes in the same reads.
void plainIdSearch(benchmark::State& state, const PageKind& kind) {
  const std::string& page = cachedPage(kind, static_cast<std::size_t>(state.range(0)));
  const marrowfen::Encoding encoding = marrowfen::charsetForLabel(kind.label);
  const std::u16string id = marrowfen::utf8ToUtf16(WangwangIdUtf8);
  for (auto _ : state) {
    marrowfen::NeedleSearch search(id);
    scanPage(page, encoding, search);
    if (!search.found(0)) state.SkipWithError("the ID is on the page but was not found");
    benchmark::DoNotOptimize(search.found(0));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(page.size()));
}

// The decoder alone, in the transfer's reads, on the mostly-Chinese page's
// bytes read as each double-byte encoding: a lead and a trail in 0xA1-0xFE
// are a character (or an error) in all of them, so each decoder's
// two-byte path is what the time goes to.
void decodeOnly(benchmark::State& state, marrowfen::Encoding encoding) {
  const std::string& page = cachedPage(ChineseGbk, static_cast<std::size_t>(state.range(0)));
  constexpr std::size_t ReadBytes = 65536;
  for (auto _ : state) {
    marrowfen::TextDecoder decoder(encoding);
    std::u16string text;
    for (std::size_t at = 0; at < page.size(); at += ReadBytes) {
      const std::string_view read = std::string_view(page).substr(at, ReadBytes);
      decoder.decode(read, at + read.size() == page.size(), text);
    }
    benchmark::DoNotOptimize(text.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(page.size()));
}

void iconvDecode(benchmark::State& state, const PageKind& kind) {
  const std::string& page = cachedPage(kind, static_cast<std::size_t>(state.range(0)));
  const iconv_t converter = iconv_open("UTF-16LE", kind.iconvName);
  if (converter == reinterpret_cast<iconv_t>(-1)) {
    state.SkipWithError("iconv cannot open the code page");
    return;
  }
  for (auto _ : state) {
    // Same output and sizing as decodeText: a fresh string, one unit per byte.
    std::u16string text(page.size(), u'\0');
    char* in = const_cast<char*>(page.data());
    std::size_t inLeft = page.size();
    char* out = reinterpret_cast<char*>(text.data());
    std::size_t outLeft = text.size() * sizeof(char16_t);
    iconv(converter, nullptr, nullptr, nullptr, nullptr);
    if (iconv(converter, &in, &inLeft, &out, &outLeft) == static_cast<std::size_t>(-1)) {
      state.SkipWithError("iconv stopped on the page");
      break;
    }
    text.resize(text.size() - outLeft / sizeof(char16_t));
    benchmark::DoNotOptimize(text.data());
  }
  iconv_close(converter);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(page.size()));
}

constexpr int64_t OneMiB = int64_t{1} << 20;

}  // namespace

BENCHMARK_CAPTURE(decodeAndSearch, gbk, Gbk)
    ->Arg(OneMiB)
    ->Arg(16 * OneMiB)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(plainIdSearch, gbk, Gbk)
    ->Arg(OneMiB)
    ->Arg(16 * OneMiB)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(iconvDecode, gbk, Gbk)
    ->Arg(OneMiB)
    ->Arg(16 * OneMiB)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(decodeAndSearch, gbk_chinese, ChineseGbk)
    ->Arg(OneMiB)
    ->Arg(16 * OneMiB)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(plainIdSearch, gbk_chinese, ChineseGbk)
    ->Arg(OneMiB)
    ->Arg(16 * OneMiB)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(iconvDecode, gbk_chinese, ChineseGbk)
    ->Arg(OneMiB)
    ->Arg(16 * OneMiB)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(decodeAndSearch, utf8, Utf8)
    ->Arg(OneMiB)
    ->Arg(16 * OneMiB)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(plainIdSearch, utf8, Utf8)
    ->Arg(OneMiB)
    ->Arg(16 * OneMiB)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(iconvDecode, utf8, Utf8)
    ->Arg(OneMiB)
    ->Arg(16 * OneMiB)
    ->Unit(benchmark::kMillisecond);

BENCHMARK_CAPTURE(decodeOnly, gbk, marrowfen::Encoding::Gbk)
    ->Arg(OneMiB)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(decodeOnly, big5, marrowfen::Encoding::Big5)
    ->Arg(OneMiB)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(decodeOnly, euc_kr, marrowfen::Encoding::EucKr)
    ->Arg(OneMiB)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(decodeOnly, euc_jp, marrowfen::Encoding::EucJp)
    ->Arg(OneMiB)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(decodeOnly, shift_jis, marrowfen::Encoding::ShiftJis)
    ->Arg(OneMiB)
    ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
