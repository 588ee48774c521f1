// SPDX-License-Identifier: GPL-3.0-or-later
#include "Console.h"

#include <unistd.h>

#include <cerrno>

#include "cli/StandardStreams.h"

namespace marrowfen::cli {

void Console::out(std::u16string_view line) { write(STDOUT_FILENO, text_.encode(line) + '\n'); }

void Console::outBytes(std::string line) { write(STDOUT_FILENO, line + '\n'); }

void Console::err(std::u16string_view message, std::string_view raw) {
  std::string bytes = text_.encode(message);
  bytes.append(raw).push_back('\n');
  try {
    write(STDERR_FILENO, bytes);
  } catch (const WriteFailed&) {
  }
}

void Console::write(int fd, std::string_view bytes) const {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      // The engine sets SIGPIPE aside; the caller's choice still holds.
      if (errno == EPIPE && fd == STDOUT_FILENO && brokenPipeEnds_) endAsBrokenPipe();
      throw WriteFailed{errno};
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
}

}  // namespace marrowfen::cli
