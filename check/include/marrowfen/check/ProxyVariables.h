// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace marrowfen {

// The proxy variable libcurl takes for `address`, as libcurl chooses it:
// http_proxy for http (lower case only), https_proxy or HTTPS_PROXY for
// https, else all_proxy or ALL_PROXY; none when it is unset or empty, or
// when no_proxy names the host.
struct ProxyVariable {
  std::string name;
  std::string value;
};
std::optional<ProxyVariable> proxyVariableFor(std::string_view address);

// Whether libcurl can use `value` as a proxy: it parses as an address (a
// missing scheme means http) with a host, and its scheme is one libcurl has
// a proxy for.
bool proxyValueUsable(std::string_view value);

// The reason for a proxy setting that cannot be used, naming its variable.
std::u16string unusableProxyReason(std::string_view variable);

}  // namespace marrowfen
