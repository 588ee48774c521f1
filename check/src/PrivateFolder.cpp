// SPDX-License-Identifier: GPL-3.0-or-later
#include "marrowfen/check/PrivateFolder.h"

#include <sys/stat.h>

#include <cerrno>

namespace marrowfen {

std::error_code makePrivateFolders(const std::filesystem::path& folder) {
  struct stat info {};
  if (::stat(folder.c_str(), &info) == 0) {
    if (S_ISDIR(info.st_mode)) return {};
    return std::make_error_code(std::errc::not_a_directory);
  }
  if (folder.has_parent_path() && folder.parent_path() != folder) {
    if (auto error = makePrivateFolders(folder.parent_path())) return error;
  }
  // mkdir's mode, not a chmod after it: the folder is never open to others,
  // not even for a moment.
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
    return {errno, std::generic_category()};
  return {};
}

}  // namespace marrowfen
