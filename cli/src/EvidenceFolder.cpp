// SPDX-License-Identifier: GPL-3.0-or-later
#include "EvidenceFolder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <ctime>
#include <string_view>
#include <utility>

#include "AsciiText.h"
#include "EvidenceSummary.h"
#include "SystemErrorText.h"
#include "marrowfen/check/PrivateFolder.h"

namespace marrowfen::cli {

namespace {

std::error_code lastError() { return {errno, std::generic_category()}; }

// A second folder for the same line within the same second gets "-2", and so on.
constexpr int MaxNameTries = 100;

// "<n>-20260315T093012Z": sorts by line, then by time.
std::string folderName(long number, std::chrono::system_clock::time_point time) {
  const std::time_t seconds = std::chrono::system_clock::to_time_t(time);
  std::tm fields{};
  ::gmtime_r(&seconds, &fields);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%dT%H%M%SZ", &fields);
  return std::to_string(number) + "-" + stamp;
}

// A new file of the owner's alone: never one that was there, nor through a link.
std::error_code writeFile(int folder, const std::string& name, std::string_view bytes) {
  OwnedFd file(::openat(folder, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                        S_IRUSR | S_IWUSR));
  if (!file) return lastError();
  while (!bytes.empty()) {
    const ssize_t written = ::write(file.get(), bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return lastError();
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return file.close();
}

UsageError refusal(std::u16string_view why, const std::string& path) {
  return UsageError{u"--evidence 的目录" + std::u16string(why) + u"：", path};
}

UsageError refusal(std::error_code error, const std::string& path) {
  if (const auto chinese = chineseSystemError(error))
    return refusal(u"无法使用（" + std::u16string(*chinese) + u"）", path);
  return refusal(u"无法使用", path + ": " + error.message());
}

}  // namespace

EvidenceFolder::EvidenceFolder(std::string path, OwnedFd folder, Warn warn)
    : path_(std::move(path)), folder_(std::move(folder)), warn_(std::move(warn)) {}

std::variant<EvidenceFolder, UsageError> EvidenceFolder::open(const std::string& path, Warn warn) {
  if (path.empty()) return UsageError{u"--evidence 需要一个目录"};
  // A slash at the end would have a link followed as the folder it leads to.
  std::string name = path;
  while (name.size() > 1 && name.back() == '/') name.pop_back();
  struct stat there {};
  if (::lstat(name.c_str(), &there) == 0) {
    // A link could lead the seller's pages anywhere, and be changed to.
    if (S_ISLNK(there.st_mode)) return refusal(u"是符号链接", path);
    if (!S_ISDIR(there.st_mode)) return refusal(u"不是目录", path);
  } else if (const std::error_code error = makePrivateFolders(name)) {
    return refusal(error, path);
  }
  // Held open from here on, so that what is checked is what is written to.
  OwnedFd folder(::open(name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!folder) return refusal(lastError(), path);
  struct stat info {};
  if (::fstat(folder.get(), &info) != 0) return refusal(lastError(), path);
  // Another user's folder could be read, or its contents changed, by that user.
  if (info.st_uid != ::geteuid()) return refusal(u"不属于你", path);
  if (::faccessat(folder.get(), ".", W_OK | X_OK, AT_EACCESS) != 0)
    return refusal(lastError(), path);
  return EvidenceFolder(path, std::move(folder), std::move(warn));
}

void EvidenceFolder::keep(const Answer& answer, std::optional<long> lineNumber,
                          std::span<const LookEvidence> looks) {
  std::string where;
  std::error_code error;
  try {
    error = write(answer, lineNumber, looks, where);
  } catch (const std::bad_alloc&) {
    error = std::make_error_code(std::errc::not_enough_memory);
  }
  if (!error || warned_) return;
  warned_ = true;
  if (warn_) warn_(where.empty() ? path_ : path_ + "/" + where, error);
}

std::error_code EvidenceFolder::write(const Answer& answer, std::optional<long> lineNumber,
                                      std::span<const LookEvidence> looks, std::string& where) {
  const std::string name = folderName(lineNumber.value_or(1), answer.time);
  std::string made;
  for (int attempt = 1; made.empty(); ++attempt) {
    const std::string candidate = attempt == 1 ? name : name + "-" + std::to_string(attempt);
    if (::mkdirat(folder_.get(), candidate.c_str(), S_IRWXU) == 0) {
      made = candidate;
    } else if (errno != EEXIST || attempt == MaxNameTries) {
      where = candidate;
      return lastError();
    }
  }
  where = made;
  OwnedFd check(
      ::openat(folder_.get(), made.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!check) return lastError();
  const std::vector<LookFiles> files = evidenceFiles(looks);
  for (std::size_t i = 0; i < looks.size(); ++i) {
    if (!files[i].page.empty()) {
      where = made + "/" + files[i].page;
      if (auto error = writeFile(check.get(), files[i].page, looks[i].page)) return error;
    }
    for (std::size_t k = 0; k < files[i].listingAnswers.size(); ++k) {
      where = made + "/" + files[i].listingAnswers[k];
      if (auto error =
              writeFile(check.get(), files[i].listingAnswers[k], looks[i].listingAnswers[k].text))
        return error;
    }
  }
  where = made + "/summary.json";
  return writeFile(check.get(), "summary.json", evidenceSummary(answer, lineNumber, looks, files));
}

}  // namespace marrowfen::cli
