// SPDX-License-Identifier: GPL-3.0-or-later
#include "marrowfen/cli/BatchInput.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <iterator>
#include <new>
#include <system_error>

#include "marrowfen/cli/LocaleText.h"

namespace marrowfen::cli {

namespace {

constexpr std::size_t ReadBytes = 64 * 1024;

}  // namespace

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
  // A byte that does not decode makes its line an error; nothing is substituted.
  decoder_ = CharsetDecoder::open(charset_);
  return decoder_.has_value();
}

void BatchInput::decode(std::string_view bytes, bool flush) {
  // The decoder keeps a character cut off at the end of a read for the next.
  for (const std::size_t at : decoder_->decode(bytes, flush, text_)) badAt_.push_back(at);
  if (atStart_ && !text_.empty()) {
    atStart_ = false;
    if (text_.front() == u'\uFEFF') {
      text_.erase(0, 1);
      for (auto& at : badAt_) at -= at > 0 ? 1 : 0;
    }
  }
}

bool BatchInput::fill() {
  if (ended_) return false;
  char buffer[ReadBytes];
  ssize_t got;
  do {
    got = ::read(fd_, buffer, sizeof buffer);
  } while (got < 0 && errno == EINTR);
  if (got < 0) {
    readError_ = std::error_code(errno, std::generic_category());
    ended_ = true;
    return false;
  }
  std::string_view bytes(buffer, static_cast<std::size_t>(got));
  if (got == 0) ended_ = true;

  if (!decoder_) {
    // The byte-order mark decides between UTF-8 and UTF-16; as soon as the
    // first bytes cannot start one, the input is UTF-8.
    sniffed_.append(bytes);
    const std::string_view head(sniffed_);
    const bool maybeUtf8Bom = std::string_view("\xEF\xBB\xBF").starts_with(head.substr(0, 3));
    const bool maybeUtf16Bom =
        head.size() < 2 && (head.empty() || head[0] == '\xFF' || head[0] == '\xFE');
    if (!ended_ && head.size() < 3 && (maybeUtf8Bom || maybeUtf16Bom)) return true;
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
    return true;
  }
  decode(bytes, ended_);
  return true;
}

namespace {

struct WhereColumn {
  std::u16string_view name;
  std::vector<Where> wheres;
};

const WhereColumn WhereColumns[] = {
    {u"pc", {Where::Pc}},
    {u"phone", {Where::Phone}},
    {u"both", {Where::Pc, Where::Phone}},
};

}  // namespace

std::u16string_view whereColumnOf(const std::vector<Where>& wheres) {
  if (wheres.empty() || wheres == std::vector<Where>{Where::Pc}) return {};
  for (const WhereColumn& column : WhereColumns)
    if (column.wheres == wheres) return column.name;
  return {};
}

BatchLine BatchInput::parse(std::u16string_view line) const {
  BatchLine parsed;
  parsed.lineNumber = lineNumber_;
  const auto tab = line.find(u'\t');
  if (tab == std::u16string_view::npos) {
    parsed.problem = BatchLine::Problem::NoTab;
    return parsed;
  }
  const auto second = line.find(u'\t', tab + 1);
  if (second != std::u16string_view::npos &&
      line.find(u'\t', second + 1) != std::u16string_view::npos) {
    parsed.problem = BatchLine::Problem::ExtraTab;
    return parsed;
  }
  if (second != std::u16string_view::npos) {
    const std::u16string_view where = line.substr(second + 1);
    const auto named = std::find_if(std::begin(WhereColumns), std::end(WhereColumns),
                                    [&](const WhereColumn& column) { return column.name == where; });
    if (named == std::end(WhereColumns)) {
      parsed.problem = BatchLine::Problem::NoSuchWhere;
      return parsed;
    }
    parsed.wheres = named->wheres;
  }
  const std::u16string_view name = line.substr(0, tab),
                            id = line.substr(tab + 1, second == std::u16string_view::npos
                                                          ? std::u16string_view::npos
                                                          : second - tab - 1);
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

}  // namespace marrowfen::cli
