// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/BatchInput.h"

#include <unicode/ucnv.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <new>
#include <stdexcept>
#include <system_error>

#include "cli/LocaleText.h"

namespace marrowfen {

namespace {

constexpr std::size_t ReadBytes = 64 * 1024;

bool isDecodeError(UErrorCode status) {
  return status == U_ILLEGAL_CHAR_FOUND || status == U_INVALID_CHAR_FOUND ||
         status == U_TRUNCATED_CHAR_FOUND;
}

}  // namespace

void BatchInput::Closer::operator()(UConverter* converter) const noexcept { ucnv_close(converter); }

std::optional<BatchInput> BatchInput::open(int fd, std::string_view charset) {
  BatchInput input(fd);
  if (!charset.empty() && !input.openConverter(charset)) return std::nullopt;
  return input;
}

BatchInput::~BatchInput() = default;
BatchInput::BatchInput(BatchInput&&) noexcept = default;
BatchInput& BatchInput::operator=(BatchInput&&) noexcept = default;

bool BatchInput::openConverter(std::string_view charset) {
  charset_ = std::string(charset);
  UErrorCode status = U_ZERO_ERROR;
  converter_.reset(ucnv_open(charset_.c_str(), &status));
  if (U_FAILURE(status) || !converter_) return false;
  // A byte that does not decode makes its line an error; nothing is substituted.
  status = U_ZERO_ERROR;
  ucnv_setToUCallBack(converter_.get(), UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr,
                      &status);
  return true;
}

void BatchInput::decode(std::string_view bytes, bool flush) {
  const char* source = bytes.data();
  const char* const end = source + bytes.size();
  int flushes = 0;  // a flush that stopped at bad bytes may still hold bytes read ahead
  for (;;) {
    const std::size_t before = text_.size();
    // No charset gives more UTF-16 units than bytes; the margin holds a
    // character carried over from the previous read.
    text_.resize(before + static_cast<std::size_t>(end - source) + 16);
    UChar* target = text_.data() + before;
    UErrorCode status = U_ZERO_ERROR;
    ucnv_toUnicode(converter_.get(), &target, text_.data() + text_.size(), &source, end, nullptr,
                   flush, &status);
    text_.resize(static_cast<std::size_t>(target - text_.data()));
    if (status == U_BUFFER_OVERFLOW_ERROR) continue;
    if (isDecodeError(status)) {
      // ICU stopped just past the bad bytes; the line they belong to is the one
      // being built. Decoding goes on where it stopped: the converter keeps any
      // byte it read ahead for the next call.
      badAt_.push_back(text_.size());
      if (source < end || (flush && ++flushes < 4)) continue;
    } else if (status == U_MEMORY_ALLOCATION_ERROR) {
      throw std::bad_alloc();
    }
    break;
  }
  if (atStart_ && !text_.empty()) {
    atStart_ = false;
    if (text_.front() == u'\uFEFF') {
      text_.erase(0, 1);
      for (auto& at : badAt_) at -= at > 0 ? 1 : 0;
    }
  }
}

void BatchInput::fill() {
  char buffer[ReadBytes];
  ssize_t got;
  do {
    got = ::read(fd_, buffer, sizeof buffer);
  } while (got < 0 && errno == EINTR);
  if (got < 0) {
    readError_ = std::error_code(errno, std::generic_category());
    ended_ = true;
    return;
  }
  std::string_view bytes(buffer, static_cast<std::size_t>(got));
  if (got == 0) ended_ = true;

  if (!converter_) {
    // The byte-order mark decides between UTF-8 and UTF-16; as soon as the
    // first bytes cannot start one, the input is UTF-8.
    sniffed_.append(bytes);
    const std::string_view head(sniffed_);
    const bool maybeUtf8Bom = std::string_view("\xEF\xBB\xBF").starts_with(head.substr(0, 3));
    const bool maybeUtf16Bom =
        head.size() < 2 && (head.empty() || head[0] == '\xFF' || head[0] == '\xFE');
    if (!ended_ && head.size() < 3 && (maybeUtf8Bom || maybeUtf16Bom)) return;
    if (head.starts_with("\xFF\xFE")) {
      openConverter("UTF-16LE");
    } else if (head.starts_with("\xFE\xFF")) {
      openConverter("UTF-16BE");
    } else {
      openConverter("UTF-8");
    }
    const std::string held = std::move(sniffed_);
    sniffed_.clear();
    decode(held, ended_);
    return;
  }
  decode(bytes, ended_);
}

BatchLine BatchInput::parse(std::u16string_view line) const {
  BatchLine parsed;
  parsed.lineNumber = lineNumber_;
  const auto tab = line.find(u'\t');
  if (tab == std::u16string_view::npos) {
    parsed.problem = BatchLine::Problem::NoTab;
    return parsed;
  }
  if (line.find(u'\t', tab + 1) != std::u16string_view::npos) {
    parsed.problem = BatchLine::Problem::ExtraTab;
    return parsed;
  }
  const std::u16string_view name = line.substr(0, tab), id = line.substr(tab + 1);
  if (holdsLineBreakOrTab(name) || holdsLineBreakOrTab(id)) {
    parsed.problem = BatchLine::Problem::LineBreak;
    return parsed;
  }
  parsed.itemName = name;
  parsed.wangwangId = id;
  return parsed;
}

std::optional<BatchLine> BatchInput::next() {
  for (;;) {
    std::size_t end = text_.find(u'\n', std::max(scanned_, head_));
    if (end == std::u16string::npos) {
      if (!skipping_ && text_.size() - head_ > MaxLineUnits) skipping_ = true;
      if (skipping_) {
        // Only the line feed that ends it matters now.
        text_.clear();
        badAt_.clear();
        head_ = 0;
      } else {
        // The lines handed out go, once per read rather than once per line.
        text_.erase(0, head_);
        for (auto& at : badAt_) at -= head_;
        head_ = 0;
      }
      scanned_ = text_.size();
      if (!ended_) {
        fill();
        continue;
      }
      if (readError_) return std::nullopt;
      if (head_ == text_.size() && !skipping_ && badAt_.empty()) return std::nullopt;
      end = text_.size();  // the last line has no line feed
    }

    ++lineNumber_;
    const bool bad = !badAt_.empty() && badAt_.front() <= end;
    std::u16string_view line(text_.data() + head_, end - head_);
    while (line.ends_with(u'\r')) line.remove_suffix(1);

    std::optional<BatchLine> result;
    if (skipping_ || line.size() > MaxLineUnits) {
      result = BatchLine{lineNumber_, BatchLine::Problem::TooLong, {}, {}};
    } else if (bad) {
      result = BatchLine{lineNumber_, BatchLine::Problem::Undecodable, {}, {}};
    } else if (!line.empty()) {
      result = parse(line);
    }
    skipping_ = false;
    head_ = std::min(end + 1, text_.size());
    while (!badAt_.empty() && badAt_.front() <= end) badAt_.pop_front();
    if (result) return result;
  }
}

}  // namespace marrowfen
