// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <optional>
#include <string>

#include "marrowfen/check/ProxyVariables.h"

namespace marrowfen {
namespace {

// Sets the proxy variables for one test and puts back what was there.
class ProxyEnvironment : public testing::Test {
 protected:
  static constexpr std::array<const char*, 6> Names{"http_proxy", "https_proxy", "HTTPS_PROXY",
                                                    "all_proxy",  "ALL_PROXY",   "NO_PROXY"};

  void SetUp() override {
    saved_.emplace_back("no_proxy", read("no_proxy"));
    for (const char* name : Names) saved_.emplace_back(name, read(name));
    for (const auto& [name, value] : saved_) unsetenv(name.c_str());
  }
  void TearDown() override {
    for (const auto& [name, value] : saved_) {
      if (value) {
        setenv(name.c_str(), value->c_str(), 1);
      } else {
        unsetenv(name.c_str());
      }
    }
  }

 private:
  static std::optional<std::string> read(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::optional<std::string>(value) : std::nullopt;
  }
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// no_proxy names hosts as libcurl reads it: ASCII letters in any case, every
// other byte as it stands. A byte that differs from the host's only in bit
// 0x20 (DEL for '_', '`' for '@') names another host, and libcurl would go
// through the proxy for it.
TEST_F(ProxyEnvironment, NoProxyIgnoresTheCaseOfLettersOnly) {
  const struct {
    const char* noProxy;
    bool bypassed;
  } cases[] = {
      {"a_b.test", true},
      {"A_B.TEST", true},
      {".b.test", false},
      {"test", true},
      {"TEST", true},
      {"a\x7f"
       "b.test",
       false},
      {"a_b.tesT,other", true},
      {"a_b.tes", false},
  };
  setenv("http_proxy", "http://127.0.0.1:9", 1);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.noProxy);
    setenv("no_proxy", c.noProxy, 1);
    const std::optional<ProxyVariable> proxy = proxyVariableFor("http://a_b.test/search");
    EXPECT_EQ(!proxy.has_value(), c.bypassed);
  }
}

}  // namespace
}  // namespace marrowfen
