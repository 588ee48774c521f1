// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "cli/LocaleText.h"

namespace marrowfen::cli {

// Standard output and error in the locale's charset. A failed write to
// standard output ends the program: a script must not take a lost answer for
// a given one. Standard error is best effort.
class Console {
 public:
  struct WriteFailed {
    int error;
  };

  // `brokenPipeEnds`: a reader that went away ends the program by SIGPIPE, as
  // the caller's setting at start said; otherwise it is a failed write.
  Console(std::string charset, bool brokenPipeEnds)
      : text_(std::move(charset)), brokenPipeEnds_(brokenPipeEnds) {}

  // The line as the locale shows it.
  void out(std::u16string_view line);
  // Bytes as they are (JSON is UTF-8 whatever the locale).
  void outBytes(std::string line);
  void err(std::u16string_view message, std::string_view raw = {});
  std::optional<std::u16string> decode(std::string_view bytes) { return text_.decode(bytes); }
  const std::string& charset() const { return text_.name(); }

 private:
  void write(int fd, std::string_view bytes) const;

  CharsetText text_;
  bool brokenPipeEnds_;
};

}  // namespace marrowfen::cli
