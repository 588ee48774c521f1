// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace marrowfen::browser {

// The proxy variables the plain check reads (through libcurl), as found.
struct ProxyEnvironment {
  std::optional<std::string> http;     // http_proxy
  std::optional<std::string> https;    // https_proxy, else HTTPS_PROXY
  std::optional<std::string> noProxy;  // no_proxy, else NO_PROXY
};

ProxyEnvironment proxyEnvironment();

// The first proxy variable that is set (not blank) but does not parse as a
// proxy the engine can use; nothing when every one set does. The engine must
// not start with such a setting: dropping it would send it around the proxy,
// straight to the marketplace with the seller's login.
std::optional<std::string> unusableProxyVariable(const ProxyEnvironment& environment);

// Chromium's switches that route the engine like libcurl routes the plain
// check. Every value is rebuilt from its parsed parts, so nothing from the
// environment reaches the engine's command line as it was written;
// credentials, which the switch cannot carry, are dropped. An environment
// with an unusable proxy variable gets no switch at all, and never
// --no-proxy-server.
std::vector<std::string> proxySwitches(const ProxyEnvironment& environment);

// Every switch the engine starts with.
std::vector<std::string> engineSwitches(const ProxyEnvironment& environment, bool runningAsRoot);

}  // namespace marrowfen::browser
