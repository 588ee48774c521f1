// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include <vector>

#include "marrowfen/check/Where.h"
#include "marrowfen/cli/Iconv.h"

namespace marrowfen::cli {

// One non-empty line of a batch: "item name<TAB>Wangwang ID", and where to
// look as an optional third column: "pc", "phone" or "both".
struct BatchLine {
  enum class Problem {
    None,
    NoTab,        // no tab to separate the name from the ID
    ExtraTab,     // more than two tabs: which part is the ID is anyone's guess
    NoSuchWhere,  // a third column that is none of pc, phone and both
    Undecodable,  // a byte that is no character in the input's charset
    LineBreak,    // a carriage return or other line break inside the line
    TooLong,      // over MaxLineUnits; the rest of the line is skipped
  };
  long lineNumber = 0;  // 1-based, as an editor shows it
  Problem problem = Problem::None;
  std::u16string itemName;  // empty unless problem is None
  std::u16string wangwangId;
  // The searches the third column names, the computer's first; empty
  // without one (the run's own default then).
  std::vector<Where> wheres{};
};

// A batch line's third column for `wheres` ("phone", "both"); empty for the
// computer's page alone, which a line without one is.
std::u16string_view whereColumnOf(const std::vector<Where>& wheres);

// Reads a batch line by line from a file descriptor, as its lines arrive, so a
// slow producer sees each answer before it writes the next line and memory
// does not grow with the input.
//
// Without a charset the input is UTF-8, or UTF-16 when it starts with a
// UTF-16 byte-order mark; a byte-order mark at the start is dropped in every
// charset. All carriage returns at the end of a line are dropped, so files
// saved on Windows read the same; empty lines are skipped.
class BatchInput {
 public:
  static constexpr std::size_t MaxLineUnits = 64 * 1024;

  // `charset`: a charset as the C library's iconv names it, or empty for
  // UTF-8/UTF-16 by the byte-order mark. Nothing for a charset that is not known.
  static std::optional<BatchInput> open(int fd, std::string_view charset = {});
  ~BatchInput();
  BatchInput(BatchInput&&) noexcept;
  BatchInput& operator=(BatchInput&&) noexcept;

  // The next non-empty line; nothing at the end of the input, or when reading
  // failed (readError() says why).
  std::optional<BatchLine> next();
  std::error_code readError() const { return readError_; }

  // The charset the input is read in, once the first bytes decided it.
  const std::string& charset() const { return charset_; }

 private:
  explicit BatchInput(int fd) : fd_(fd) {}
  bool fill();  // reads and decodes more input; false at its end
  bool openConverter(std::string_view charset);
  void decode(std::string_view bytes, bool flush);
  BatchLine parse(std::u16string_view line) const;

  int fd_;
  std::string charset_;
  std::optional<CharsetDecoder> decoder_;
  std::string sniffed_;            // the first bytes, until the byte-order mark is known
  std::u16string text_;            // decoded text not yet handed out as lines
  std::size_t head_ = 0;           // where in text_ the next line starts
  std::size_t scanned_ = 0;        // text_[head_, scanned_) holds no line feed
  std::deque<std::size_t> badAt_;  // where in text_ bytes failed to decode, ascending
  bool atStart_ = true;            // no text handed out yet: a leading BOM is still to drop
  bool ended_ = false;
  std::error_code readError_;
  bool skipping_ = false;  // within a line too long, up to its line feed
  long lineNumber_ = 0;
};

}  // namespace marrowfen::cli
