// SPDX-License-Identifier: GPL-3.0-or-later
#include "StandardStreams.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

namespace marrowfen::cli {

namespace {

bool closed(int fd) { return ::fcntl(fd, F_GETFD) < 0 && errno == EBADF; }

// The lowest free number is `fd` itself, as the streams are taken in order.
void reopen(int fd) {
  const int opened = ::open("/dev/null", (fd == STDIN_FILENO ? O_RDONLY : O_WRONLY));
  if (opened >= 0 && opened != fd) {
    ::dup2(opened, fd);
    ::close(opened);
  }
}

}  // namespace

ClosedStreams reopenClosedStandardStreams() noexcept {
  ClosedStreams streams;
  bool* flags[] = {&streams.input, &streams.output, &streams.error};
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (!closed(fd)) continue;
    *flags[fd] = true;
    reopen(fd);
  }
  return streams;
}

bool brokenPipeEndsProgram() noexcept {
  struct sigaction current {};
  return ::sigaction(SIGPIPE, nullptr, &current) == 0 && current.sa_handler == SIG_DFL;
}

void endAsBrokenPipe() noexcept {
  std::signal(SIGPIPE, SIG_DFL);
  sigset_t pipe;
  sigemptyset(&pipe);
  sigaddset(&pipe, SIGPIPE);
  ::sigprocmask(SIG_UNBLOCK, &pipe, nullptr);
  ::raise(SIGPIPE);
}

}  // namespace marrowfen::cli
