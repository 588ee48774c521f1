// SPDX-License-Identifier: GPL-3.0-or-later
#include "marrowfen/check/MarketplaceFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "marrowfen/check/OwnedFd.h"

namespace marrowfen {

namespace {

// Far more than any marketplace's facts take; a larger file is a mistake.
constexpr off_t MaxFileBytes = off_t{1} << 20;

}  // namespace

MarketplaceRead loadMarketplace(const std::optional<std::filesystem::path>& file) {
  if (!file) return shippedMarketplace();
  const std::string name = file->string();
  const auto unreadable = [&](std::string problem) {
    return MarketplaceFileError{name, {}, std::move(problem)};
  };
  // Not blocking: a FIFO there must not hold the program before its first answer.
  const OwnedFd fd(::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (fd.get() < 0) {
    if (errno == ENOENT) return shippedMarketplace();
    return unreadable("无法读取（" + std::generic_category().message(errno) + "）");
  }
  struct stat status {};
  if (::fstat(fd.get(), &status) != 0)
    return unreadable("无法读取（" + std::generic_category().message(errno) + "）");
  if (!S_ISREG(status.st_mode)) return unreadable("不是普通文件");
  if (status.st_size > MaxFileBytes) return unreadable("文件过大");
  std::string text;
  char chunk[8192];
  for (;;) {
    const ssize_t count = ::read(fd.get(), chunk, sizeof chunk);
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) return unreadable("无法读取（" + std::generic_category().message(errno) + "）");
    if (count == 0) break;
    text.append(chunk, static_cast<std::size_t>(count));
    if (text.size() > static_cast<std::size_t>(MaxFileBytes)) return unreadable("文件过大");
  }
  return readMarketplace(text, name);
}

}  // namespace marrowfen
