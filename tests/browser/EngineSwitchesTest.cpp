// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "EngineSwitches.h"

namespace {

using marrowfen::browser::ProxyEnvironment;
using marrowfen::browser::proxySwitches;

TEST(EngineSwitches, ProxyVariablesBecomeChromiumsSwitches) {
  struct Case {
    const char* name;
    ProxyEnvironment environment;
    std::vector<std::string> switches;
  };
  const Case cases[] = {
      {"nothing set: no proxy, not the desktop's", {}, {"--no-proxy-server"}},
      {"both, libcurl's form without a scheme",
       {"127.0.0.1:3128", "http://127.0.0.1:3129/", std::nullopt},
       {"--proxy-server=http=http://127.0.0.1:3128;https=http://127.0.0.1:3129"}},
      {"default ports by scheme",
       {"http://proxy.example", "socks5h://proxy.example", std::nullopt},
       {"--proxy-server=http=http://proxy.example:80;https=socks5://proxy.example:1080"}},
      {"credentials are dropped, not passed on",
       {"http://user:secret@proxy.example:8080", std::nullopt, std::nullopt},
       {"--proxy-server=http=http://proxy.example:8080"}},
      {"IPv6",
       {"http://[::1]:3128", std::nullopt, std::nullopt},
       {"--proxy-server=http=http://[::1]:3128"}},
      {"no_proxy names hosts and the hosts under them",
       {"http://p:1", std::nullopt, std::string(".example.com, 10.0.0.0/8,localhost")},
       {"--proxy-server=http=http://p:1",
        "--proxy-bypass-list=example.com;*.example.com;10.0.0.0/8;localhost;*.localhost"}},
      {"no_proxy=* turns the proxy off",
       {"http://p:1", "http://p:1", std::string("*")},
       {"--no-proxy-server"}},
      {"an empty no_proxy adds no list",
       {"http://p:1", std::nullopt, std::string("")},
       {"--proxy-server=http=http://p:1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(proxySwitches(c.environment), c.switches);
  }
}

TEST(EngineSwitches, NothingFromTheEnvironmentReachesTheCommandLineUnparsed) {
  // The switches travel in one space-separated variable: a value that could
  // add a switch of its own must not get through.
  const ProxyEnvironment environment{"http://p:1", std::nullopt,
                                     std::string("good.example, --no-sandbox x,ok")};
  EXPECT_EQ(proxySwitches(environment),
            (std::vector<std::string>{"--proxy-server=http=http://p:1",
                                      "--proxy-bypass-list=good.example;*.good.example;ok;*.ok"}));
}

TEST(EngineSwitches, AProxyThatCannotBeParsedIsNeverGoneAround) {
  struct Case {
    const char* name;
    ProxyEnvironment environment;
    std::optional<std::string> unusable;
  };
  const Case cases[] = {
      {"a blank and a switch in the proxy",
       {"http://p:1 --renderer-cmd-prefix=/tmp/x", std::nullopt, std::nullopt},
       "http_proxy"},
      {"a scheme Chromium has no proxy for",
       {"ftp://p:21", std::nullopt, std::nullopt},
       "http_proxy"},
      {"a semicolon cannot add a scheme",
       {"http://p:1;https=evil:2", std::nullopt, std::nullopt},
       "http_proxy"},
      {"a good http_proxy beside a bad https_proxy",
       {"http://p:1", "http://[::1", std::nullopt},
       "https_proxy"},
      {"blank is unset", {"  ", std::nullopt, std::nullopt}, std::nullopt},
      {"both usable", {"http://p:1", "p:2", std::nullopt}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(marrowfen::browser::unusableProxyVariable(c.environment), c.unusable);
    const auto switches = proxySwitches(c.environment);
    if (c.unusable) {
      // Not one switch: above all not --no-proxy-server, which goes direct.
      EXPECT_EQ(switches, std::vector<std::string>{});
    } else {
      EXPECT_FALSE(switches.empty());
    }
  }
}

TEST(EngineSwitches, TheSandboxIsOffOnlyForRoot) {
  const auto asUser = marrowfen::browser::engineSwitches({}, false);
  const auto asRoot = marrowfen::browser::engineSwitches({}, true);
  EXPECT_EQ(std::count(asUser.begin(), asUser.end(), "--no-sandbox"), 0);
  EXPECT_EQ(std::count(asRoot.begin(), asRoot.end(), "--no-sandbox"), 1);
}

}  // namespace
