// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "marrowfen/check/SearchPace.h"

namespace {

namespace fs = std::filesystem;
using marrowfen::SearchPace;
using namespace std::chrono_literals;

class Pace : public ::testing::Test {
 protected:
  fs::path dir = fs::temp_directory_path() / ("marrowfen-pace-" + std::to_string(::getpid()));
  fs::path file = dir / "profile" / "last-search";
  void TearDown() override { fs::remove_all(dir); }

  static long long nowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
  }
};

TEST_F(Pace, TheFirstSearchStartsAtOnceAndEachNextOneAPaceLater) {
  SearchPace pace(file, 5000ms);
  EXPECT_EQ(pace.reserve(), 0ms);  // the folder is made on the way
  EXPECT_GT(pace.reserve(), 4900ms);
  // Booked before the second has even started: the third comes after it.
  EXPECT_GT(pace.reserve(), 9800ms);
}

TEST_F(Pace, WithoutAFileToShareThePaceIsKeptWithinTheProcess) {
  fs::create_directories(dir);
  std::ofstream(dir / "not-a-folder") << "x";
  for (const fs::path& unusable : {fs::path(), dir / "not-a-folder" / "last-search"}) {
    SCOPED_TRACE(unusable);
    SearchPace pace(unusable, 5000ms);
    EXPECT_EQ(pace.reserve(), 0ms);
    EXPECT_GT(pace.reserve(), 4900ms);
  }
}

TEST_F(Pace, TheBookingIsSharedThroughTheFile) {
  // Two owners, as two processes would hold it.
  SearchPace first(file, 5000ms), second(file, 5000ms);
  EXPECT_EQ(first.reserve(), 0ms);
  EXPECT_GT(second.reserve(), 4900ms);
}

TEST_F(Pace, WhatTheFileHoldsCannotHoldSearchesOffForLong) {
  struct Case {
    const char* name;
    std::string content;
    std::chrono::milliseconds atLeast, atMost;
  };
  const long long now = nowMs();
  const Case cases[] = {
      {"a search a second ago", std::to_string(now - 1000), 3500ms, 4100ms},
      {"one long ago", std::to_string(now - 100'000), 0ms, 0ms},
      {"garbage", "not a time", 0ms, 0ms},
      {"just booked by another process", std::to_string(now + 5000), 9500ms, 10'000ms},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::trunc) << c.content;
    const auto wait = SearchPace(file, 5000ms).reserve();
    EXPECT_GE(wait, c.atLeast);
    EXPECT_LE(wait, c.atMost);
  }
}

TEST_F(Pace, APaceFileFromTheFutureHoldsASearchTwoPacesAtMost) {
  // A clock stepped back, or a damaged file: the last search may have been a
  // moment ago, so a pace is kept, but no minute-long wait.
  const long long now = nowMs();
  for (long long ahead : {5'001LL, 80'000LL, 3'600'000LL, 1'000'000'000'000LL}) {
    SCOPED_TRACE(ahead);
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::trunc) << std::to_string(now + ahead);
    const auto wait = SearchPace(file, 5000ms).reserve();
    EXPECT_GE(wait, 9500ms);
    EXPECT_LE(wait, 10'000ms);
  }
}

}  // namespace
