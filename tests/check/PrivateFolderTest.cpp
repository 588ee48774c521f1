// SPDX-License-Identifier: GPL-3.0-or-later
// The data folders: whichever program makes them, only their owner may list them.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "marrowfen/check/PrivateFolder.h"

namespace {

namespace fs = std::filesystem;

mode_t modeOf(const fs::path& path) {
  struct stat info {};
  EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
  return info.st_mode & 07777;
}

TEST(PrivateFolder, EveryFolderItMakesIsTheOwnersAloneAndOthersKeepTheirMode) {
  const fs::path dir =
      fs::temp_directory_path() / ("marrowfen-private-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir / "shared");
  fs::permissions(dir / "shared", fs::perms(0755));
  const mode_t previous = ::umask(022);

  // The browser's profile asked for first: the data folder above it is made too.
  const fs::path profile = dir / "shared" / "data" / "marrowfen" / "browser";
  EXPECT_FALSE(marrowfen::makePrivateFolders(profile));
  for (const fs::path& made : {profile, profile.parent_path(), profile.parent_path().parent_path()})
    EXPECT_EQ(modeOf(made), 0700u) << made;
  EXPECT_EQ(modeOf(dir / "shared"), 0755u);
  // Asked again, nothing changes and nothing fails.
  EXPECT_FALSE(marrowfen::makePrivateFolders(profile));

  std::ofstream(dir / "file") << "x";
  EXPECT_EQ(marrowfen::makePrivateFolders(dir / "file" / "sub"),
            std::make_error_code(std::errc::not_a_directory));
  EXPECT_EQ(marrowfen::makePrivateFolders(dir / "file"),
            std::make_error_code(std::errc::not_a_directory));

  ::umask(previous);
  fs::remove_all(dir);
}

}  // namespace
