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

// The reason for a proxy that failed, `what` followed by the proxy's host and
// port as set (never its credentials) and the variable that set it:
// "无法连接代理服务器 127.0.0.1:9（环境变量 http_proxy）".
std::u16string proxyFailureReason(std::u16string_view what, const ProxyVariable& proxy);

}  // namespace marrowfen
