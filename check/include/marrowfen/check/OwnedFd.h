// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <utility>

namespace marrowfen {

// A file descriptor of ours, closed when it goes.
class OwnedFd {
 public:
  OwnedFd() = default;
  explicit OwnedFd(int fd) : fd_(fd) {}
  ~OwnedFd() { static_cast<void>(close()); }
  OwnedFd(OwnedFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  OwnedFd& operator=(OwnedFd&& other) noexcept {
    if (this != &other) {
      static_cast<void>(close());
      fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
  }
  OwnedFd(const OwnedFd&) = delete;
  OwnedFd& operator=(const OwnedFd&) = delete;

  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }

  // Closes it now: on some file systems a write that did not reach the disk
  // is told only here.
  [[nodiscard]] std::error_code close() {
    if (fd_ < 0) return {};
    const int closing = std::exchange(fd_, -1);
    if (::close(closing) != 0 && errno != EINTR) return {errno, std::generic_category()};
    return {};
  }

 private:
  int fd_ = -1;
};

}  // namespace marrowfen
