// SPDX-License-Identifier: GPL-3.0-or-later
#include "SearchPace.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <string>
#include <system_error>

#include "marrowfen/check/OwnedFd.h"

namespace marrowfen::browser {

namespace {

using Clock = std::chrono::system_clock;

std::chrono::milliseconds nowSinceEpoch() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch());
}

}  // namespace

SearchPace::SearchPace(std::filesystem::path file, std::chrono::milliseconds pace)
    : file_(std::move(file)), pace_(pace) {}

std::chrono::milliseconds SearchPace::reserve() {
  const auto now = nowSinceEpoch();
  std::error_code ignored;
  std::filesystem::create_directories(file_.parent_path(), ignored);
  const OwnedFd fd(::open(file_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
  // Without the file the pace cannot be shared; this process still waits its own.
  if (fd.get() < 0) return pace_;
  while (::flock(fd.get(), LOCK_EX) != 0) {
    if (errno != EINTR) return pace_;
  }
  char text[32] = {};
  const ssize_t length = ::pread(fd.get(), text, sizeof text - 1, 0);
  long long last = 0;
  if (length > 0) std::from_chars(text, text + length, last);
  // Another process may have booked the next moment, a pace ahead at most;
  // a booking further ahead is a clock that went back or a damaged file, and
  // counts as that next moment, so it holds a search off for two paces at most.
  const auto booked = std::min(std::chrono::milliseconds(last), now + pace_);
  const auto start = std::max(now, booked + pace_);
  const std::string stamp = std::to_string(start.count()) + "\n";
  if (::ftruncate(fd.get(), 0) == 0) {
    [[maybe_unused]] const ssize_t written = ::pwrite(fd.get(), stamp.data(), stamp.size(), 0);
  }
  ::flock(fd.get(), LOCK_UN);
  return start - now;
}

}  // namespace marrowfen::browser
