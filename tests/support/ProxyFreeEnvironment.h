// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace marrowfen::testing {

// Clears the proxy variables libcurl reads for as long as it lives, so that
// requests to a fixture on 127.0.0.1 go straight to it on any machine; puts
// the old values back afterwards. Not thread-safe: make it in a fixture.
class ProxyFreeEnvironment {
 public:
  ProxyFreeEnvironment() {
    for (const char* name : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy",
                             "ALL_PROXY", "no_proxy", "NO_PROXY"}) {
      const char* value = std::getenv(name);
      saved_.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
      ::unsetenv(name);
    }
  }
  ~ProxyFreeEnvironment() {
    for (const auto& [name, value] : saved_) {
      if (value) {
        ::setenv(name.c_str(), value->c_str(), 1);
      } else {
        ::unsetenv(name.c_str());
      }
    }
  }
  ProxyFreeEnvironment(const ProxyFreeEnvironment&) = delete;
  ProxyFreeEnvironment& operator=(const ProxyFreeEnvironment&) = delete;

 private:
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

}  // namespace marrowfen::testing
