// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string_view>

namespace marrowfen::testing {

// A folder of its own per test, /tmp/PREFIX-PID-TEST, made anew before it
// and removed after it, even where the test took its permissions away.
class TestFolder : public ::testing::Test {
 protected:
  explicit TestFolder(std::string_view prefix);
  void SetUp() override;
  void TearDown() override;

  const std::filesystem::path dir;
};

}  // namespace marrowfen::testing
