// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/TestFolder.h"

#include <unistd.h>

#include <string>
#include <system_error>

namespace marrowfen::testing {

namespace fs = std::filesystem;

TestFolder::TestFolder(std::string_view prefix)
    : dir(fs::temp_directory_path() /
          (std::string(prefix) + "-" + std::to_string(::getpid()) + "-" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name())) {}

void TestFolder::SetUp() {
  fs::remove_all(dir);
  fs::create_directories(dir);
}

void TestFolder::TearDown() {
  std::error_code ignored;
  fs::permissions(dir, fs::perms::owner_all, ignored);
  fs::remove_all(dir, ignored);
}

}  // namespace marrowfen::testing
