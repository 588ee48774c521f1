// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What every engine test's child process gets: the fixture as its only way
// out (as http_proxy), and a data folder of its own so that no login or pace
// leaks between tests or into the user's.

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "support/FixtureServer.h"

namespace marrowfen::testing {

class BrowserTestEnvironment {
 public:
  explicit BrowserTestEnvironment(const FixtureServer& server) : server_(server) {
    char pattern[] = "/tmp/marrowfen-browser-XXXXXX";
    home_ = ::mkdtemp(pattern);
  }
  ~BrowserTestEnvironment() {
    std::error_code ignored;
    std::filesystem::remove_all(home_, ignored);
  }
  BrowserTestEnvironment(const BrowserTestEnvironment&) = delete;
  BrowserTestEnvironment& operator=(const BrowserTestEnvironment&) = delete;

  const std::filesystem::path& home() const { return home_; }

  // The whole environment of a child; `display` passes this process's on.
  std::vector<std::string> variables(bool display = false) const {
    std::vector<std::string> env{
        "LANG=C.UTF-8",
        "HOME=" + home_.string(),
        "XDG_DATA_HOME=" + (home_ / "data").string(),
        "XDG_CACHE_HOME=" + (home_ / "cache").string(),
        "XDG_CONFIG_HOME=" + (home_ / "config").string(),
        "XDG_RUNTIME_DIR=" + home_.string(),
        "http_proxy=" + server_.address(""),
        "https_proxy=" + server_.address(""),
        "no_proxy=",
    };
    if (const char* path = std::getenv("PATH")) env.push_back(std::string("PATH=") + path);
    if (display) {
      for (const char* name : {"DISPLAY", "XAUTHORITY"}) {
        if (const char* value = std::getenv(name)) env.push_back(std::string(name) + "=" + value);
      }
    }
    return env;
  }

 private:
  const FixtureServer& server_;
  std::filesystem::path home_;
};

}  // namespace marrowfen::testing
