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

// Chromium's switches that route the engine like libcurl routes the plain
// check. Every value is rebuilt from its parsed parts, so nothing from the
// environment reaches the engine's command line as it was written: a value
// that does not parse as a proxy is dropped, and so are credentials, which
// the switch cannot carry.
std::vector<std::string> proxySwitches(const ProxyEnvironment& environment);

// Every switch the engine starts with.
std::vector<std::string> engineSwitches(const ProxyEnvironment& environment, bool runningAsRoot);

}  // namespace marrowfen::browser
