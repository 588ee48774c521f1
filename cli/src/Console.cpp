// SPDX-License-Identifier: GPL-3.0-or-later
#include "Console.h"

#include <cerrno>

#include "StandardStreams.h"
#include "SystemErrorText.h"

namespace marrowfen::cli {

namespace {

// All of `bytes`, or the error that stopped it.
std::error_code writeAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return {errno, std::generic_category()};
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return {};
}

}  // namespace

std::error_code Console::out(std::u16string_view line) {
  if (failed()) return outputError_;
  return writeOut(text_.encode(line) + '\n');
}

std::error_code Console::outBytes(std::string_view line) {
  if (failed()) return outputError_;
  return writeOut(std::string(line) + '\n');
}

std::error_code Console::outRaw(std::string_view bytes) {
  if (failed()) return outputError_;
  return writeOut(std::string(bytes));
}

std::error_code Console::writeOut(const std::string& bytes) {
  outputError_ = writeAll(outFd_, bytes);
  // The engine sets SIGPIPE aside; the caller's choice still holds.
  if (outputError_ == std::errc::broken_pipe && brokenPipeEnds_) endAsBrokenPipe();
  return outputError_;
}

void Console::err(std::u16string_view message, std::string_view raw) {
  if (!failed()) writeErr(message, raw);
}

void Console::err(std::u16string_view message, std::string_view raw, std::error_code why) {
  if (!failed()) writeErr(message, raw, why);
}

void Console::reportOutputError() {
  if (failed()) writeErr(u"marrowfen-check: 无法写入标准输出：", {}, outputError_);
}

void Console::writeErr(std::u16string_view message, std::string_view raw, std::error_code why) {
  std::string bytes = text_.encode(message);
  bytes.append(raw);
  if (const auto chinese = chineseSystemError(why)) {
    bytes += text_.encode(*chinese);
    if (systemWords_) bytes += text_.encode(u"（") + why.message() + text_.encode(u"）");
  } else {
    bytes += why.message();
  }
  bytes.push_back('\n');
  [[maybe_unused]] const auto ignored = writeAll(errFd_, bytes);
}

void Console::writeErr(std::u16string_view message, std::string_view raw) {
  std::string bytes = text_.encode(message);
  bytes.append(raw).push_back('\n');
  [[maybe_unused]] const auto ignored = writeAll(errFd_, bytes);
}

}  // namespace marrowfen::cli
