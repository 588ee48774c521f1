// SPDX-License-Identifier: GPL-3.0-or-later
#include "marrowfen/check/SearchPace.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <string>

#include "marrowfen/check/OwnedFd.h"
#include "marrowfen/check/PrivateFolder.h"

namespace marrowfen {

namespace {

std::chrono::milliseconds nowSinceEpoch() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::system_clock::now().time_since_epoch());
}

// The file, open and locked for this booking; closing it lets the lock go.
OwnedFd lockedBookings(const std::filesystem::path& file) {
  if (file.empty()) return {};
  // Its folder may be the engine's profile, which holds the seller's login:
  // private, whoever makes it first.
  static_cast<void>(makePrivateFolders(file.parent_path()));
  OwnedFd fd(::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
  if (!fd) return fd;
  while (::flock(fd.get(), LOCK_EX) != 0) {
    if (errno != EINTR) return {};
  }
  return fd;
}

std::chrono::milliseconds bookedIn(const OwnedFd& fd) {
  char text[32] = {};
  const ssize_t length = ::pread(fd.get(), text, sizeof text - 1, 0);
  long long last = 0;
  if (length > 0) std::from_chars(text, text + length, last);
  return std::chrono::milliseconds(last);
}

}  // namespace

SearchPace::SearchPace(std::filesystem::path file, std::chrono::milliseconds pace)
    : file_(std::move(file)), pace_(pace) {}

std::chrono::milliseconds SearchPace::reserve() {
  const auto now = nowSinceEpoch();
  const OwnedFd fd = lockedBookings(file_);
  auto last = lastBooked_;
  if (fd) last = std::max(last, bookedIn(fd));
  // Another process may have booked the next moment, a pace ahead at most;
  // a booking further ahead is a clock that went back or a damaged file, and
  // counts as that next moment, so it holds a search off for two paces at most.
  const auto booked = std::min(last, now + pace_);
  const auto start = std::max(now, booked + pace_);
  lastBooked_ = start;
  if (fd) {
    const std::string stamp = std::to_string(start.count()) + "\n";
    if (::ftruncate(fd.get(), 0) == 0) {
      [[maybe_unused]] const ssize_t written = ::pwrite(fd.get(), stamp.data(), stamp.size(), 0);
    }
  }
  return start - now;
}

}  // namespace marrowfen
