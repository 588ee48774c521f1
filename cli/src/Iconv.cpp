// SPDX-License-Identifier: GPL-3.0-or-later
#include "marrowfen/cli/Iconv.h"

#include <iconv.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <new>
#include <string>
#include <utility>

namespace marrowfen {
namespace {

// The C library's name for UTF-16 in this machine's byte order, which is how
// a std::u16string holds it.
constexpr const char* NativeUtf16 =
    std::endian::native == std::endian::little ? "UTF-16LE" : "UTF-16BE";

// One run of iconv from `in` (or, with `flush`, its shift state back to the
// initial one) onto the end of `out`, which grows as needed. Stops at the end
// of the input or at the first sequence that does not convert; returns 0 or
// iconv's errno: EILSEQ (no character, or none the charset has) or EINVAL (a
// character the input ends inside).
template <typename String>
int convert(void* handle, const char*& in, std::size_t& inLeft, String& out, bool flush = false) {
  using Unit = typename String::value_type;
  for (;;) {
    const std::size_t before = out.size();
    const std::size_t room = inLeft + 16;  // units; a tight guess grows below
    out.resize(before + room);
    char* target = reinterpret_cast<char*>(out.data() + before);
    std::size_t targetLeft = room * sizeof(Unit);
    // iconv's prototype takes char** for input it never writes.
    char* source = const_cast<char*>(in);
    const std::size_t result = ::iconv(static_cast<iconv_t>(handle), flush ? nullptr : &source,
                                       flush ? nullptr : &inLeft, &target, &targetLeft);
    const int error = result == static_cast<std::size_t>(-1) ? errno : 0;
    in = source;
    out.resize(before + room - targetLeft / sizeof(Unit));
    if (error != E2BIG) return error;
  }
}

void resetState(void* handle) {
  ::iconv(static_cast<iconv_t>(handle), nullptr, nullptr, nullptr, nullptr);
}

}  // namespace

void IconvHandle::Close::operator()(void* handle) const noexcept {
  ::iconv_close(static_cast<iconv_t>(handle));
}

std::optional<IconvHandle> IconvHandle::open(std::string_view to, std::string_view from) {
  for (std::string_view name : {to, from}) {
    if (name.empty() || name.find_first_of(std::string_view("/\0", 2)) != std::string_view::npos)
      return std::nullopt;
  }
  const iconv_t handle = ::iconv_open(std::string(to).c_str(), std::string(from).c_str());
  if (handle == reinterpret_cast<iconv_t>(-1)) {
    if (errno == ENOMEM) throw std::bad_alloc();
    return std::nullopt;
  }
  return IconvHandle(handle);
}

std::optional<CharsetDecoder> CharsetDecoder::open(std::string_view charset) {
  auto handle = IconvHandle::open(NativeUtf16, charset);
  auto encoder = CharsetEncoder::open(charset);
  if (!handle || !encoder) return std::nullopt;
  // A charset's smallest unit is what one more line feed takes (a byte-order
  // mark the encoder may write comes once). Past a sequence that does not
  // decode, that much is skipped, so UTF-16 and UTF-32 stay in step.
  const std::size_t one = encoder->encode(u"\n").size();
  const std::size_t two = encoder->encode(u"\n\n").size();
  return CharsetDecoder(std::move(*handle), two > one ? two - one : 1);
}

std::vector<std::size_t> CharsetDecoder::decode(std::string_view bytes, bool last,
                                                std::u16string& out) {
  std::vector<std::size_t> badAt;
  std::string joined;
  if (!held_.empty()) {
    joined = std::exchange(held_, {});
    joined += bytes;
    bytes = joined;
  }
  const char* in = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    const int error = convert(handle_.get(), in, left, out);
    if (error == EINVAL) {
      held_.assign(in, left);
      break;
    }
    if (error != 0) {
      badAt.push_back(out.size());
      const std::size_t skip = std::min(unitBytes_, left);
      in += skip;
      left -= skip;
    }
  }
  if (last) {
    if (!held_.empty()) badAt.push_back(out.size());
    held_.clear();
    resetState(handle_.get());
  }
  return badAt;
}

std::optional<CharsetEncoder> CharsetEncoder::open(std::string_view charset) {
  auto handle = IconvHandle::open(charset, NativeUtf16);
  if (!handle) return std::nullopt;
  return CharsetEncoder(std::move(*handle));
}

std::string CharsetEncoder::encode(std::u16string_view text) {
  void* const handle = handle_.get();
  resetState(handle);
  std::string bytes;
  const char* const start = reinterpret_cast<const char*>(text.data());
  const char* in = start;
  std::size_t left = text.size() * sizeof(char16_t);
  while (left > 0) {
    if (convert(handle, in, left, bytes) == 0) break;
    // Stopped at a character the charset lacks, or at a lone surrogate: it
    // goes, a substitute in its place, written in the same shift state.
    const std::size_t at = static_cast<std::size_t>(in - start) / sizeof(char16_t);
    const bool pair = text[at] >= 0xD800 && text[at] <= 0xDBFF && at + 1 < text.size() &&
                      text[at + 1] >= 0xDC00 && text[at + 1] <= 0xDFFF;
    const std::size_t skip = (pair ? 2 : 1) * sizeof(char16_t);
    in += skip;
    left -= skip;
    for (const char16_t substitute : {u'\uFFFD', u'?'}) {
      const char* substituteIn = reinterpret_cast<const char*>(&substitute);
      std::size_t substituteLeft = sizeof substitute;
      if (convert(handle, substituteIn, substituteLeft, bytes) == 0) break;
    }
  }
  // Back to the initial shift state, as a stateful charset's text must end.
  const char* none = nullptr;
  std::size_t noneLeft = 0;
  convert(handle, none, noneLeft, bytes, true);
  return bytes;
}

}  // namespace marrowfen
