// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <unistd.h>

#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "marrowfen/cli/LocaleText.h"

namespace marrowfen::cli {

// Standard output and error in the locale's charset. The first failed write to
// standard output is kept: from then on nothing more is written, on either
// stream, so the caller stops at its next step and reports it once. A script
// must not take a lost answer for a given one. Standard error is best effort.
class Console {
 public:
  // `brokenPipeEnds`: a reader that went away ends the program by SIGPIPE, as
  // the caller's setting at start said; otherwise it is a failed write.
  Console(std::string_view charset, bool brokenPipeEnds, int outFd = STDOUT_FILENO,
          int errFd = STDERR_FILENO)
      : text_(charset), brokenPipeEnds_(brokenPipeEnds), outFd_(outFd), errFd_(errFd) {}

  // The line as the locale shows it.
  std::error_code out(std::u16string_view line);
  // Bytes as they are (JSON is UTF-8 whatever the locale).
  std::error_code outBytes(std::string_view line);
  // Bytes as they are, with no line end added (a CSV record brings its own).
  std::error_code outRaw(std::string_view bytes);
  void err(std::u16string_view message, std::string_view raw = {});
  // `message`, `raw` as its bytes are, then why: a common system error in
  // Chinese, with the system's own words after it in brackets only when
  // they are kept for scripts; any other in the system's words.
  void err(std::u16string_view message, std::string_view raw, std::error_code why);
  // Keeps the system's own words beside the Chinese (for --json's scripts).
  void keepSystemWords(bool keep) { systemWords_ = keep; }

  // The failed write to standard output, if there was one.
  std::error_code outputError() const { return outputError_; }
  bool failed() const { return static_cast<bool>(outputError_); }
  // Says on standard error why standard output failed.
  void reportOutputError();

  std::optional<std::u16string> decode(std::string_view bytes) { return text_.decode(bytes); }
  const std::string& charset() const { return text_.name(); }

 private:
  std::error_code writeOut(const std::string& bytes);
  void writeErr(std::u16string_view message, std::string_view raw);
  void writeErr(std::u16string_view message, std::string_view raw, std::error_code why);

  CharsetText text_;
  bool brokenPipeEnds_;
  int outFd_;
  int errFd_;
  std::error_code outputError_;
  bool systemWords_ = false;
};

}  // namespace marrowfen::cli
