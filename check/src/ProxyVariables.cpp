// SPDX-License-Identifier: GPL-3.0-or-later
#include "marrowfen/check/ProxyVariables.h"

#include <algorithm>
#include <cstdlib>

#include "AsciiCase.h"
#include "CHandles.h"
#include "marrowfen/check/SearchAddress.h"
#include "marrowfen/check/TextDecoder.h"

namespace marrowfen {

namespace {

std::optional<std::string> variable(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || *value == '\0') return std::nullopt;
  return std::string(value);
}

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// libcurl's no_proxy: "*", or entries that name a host and the hosts under it.
bool bypassed(std::string_view host) {
  std::optional<std::string> list = variable("no_proxy");
  if (!list) list = variable("NO_PROXY");
  if (!list) return false;
  std::string_view rest = *list;
  if (trimmed(rest) == "*") return true;
  while (!rest.empty()) {
    const std::size_t comma = rest.find(',');
    std::string_view entry = trimmed(rest.substr(0, comma));
    rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
    while (!entry.empty() && entry.front() == '.') entry.remove_prefix(1);
    if (entry.empty()) continue;
    if (equalsIgnoringAsciiCase(host, entry)) return true;
    if (host.size() > entry.size() && host[host.size() - entry.size() - 1] == '.' &&
        equalsIgnoringAsciiCase(host.substr(host.size() - entry.size()), entry))
      return true;
  }
  return false;
}

std::u16string widened(std::string_view ascii) { return {ascii.begin(), ascii.end()}; }

// host:port as the value names them; the value as set when it does not parse.
std::string proxyHostAndPort(std::string_view value) {
  CurlUrl url(libcurl().url());
  const std::string text(value);
  if (!url || libcurl().urlSet(url.get(), CURLUPART_URL, text.c_str(),
                           CURLU_NON_SUPPORT_SCHEME | CURLU_GUESS_SCHEME) != CURLUE_OK)
    return text;
  char* part = nullptr;
  if (libcurl().urlGet(url.get(), CURLUPART_HOST, &part, 0) != CURLUE_OK) return text;
  const CurlText host(part);
  std::string named(host.get());
  part = nullptr;
  if (libcurl().urlGet(url.get(), CURLUPART_PORT, &part, 0) == CURLUE_OK) {
    const CurlText port(part);
    named.append(":").append(port.get());
  }
  return named;
}

}  // namespace

std::optional<ProxyVariable> proxyVariableFor(std::string_view address) {
  const std::string scheme = schemeOf(address);
  if (scheme.empty() || bypassed(hostOf(address))) return std::nullopt;
  // A CGI program's HTTP_PROXY comes from a request header, so libcurl reads
  // only the lower-case name for http.
  const std::string lower = scheme + "_proxy";
  std::string upper = lower;
  std::transform(upper.begin(), upper.end(), upper.begin(), upperAscii<char>);
  const char* names[] = {lower.c_str(), scheme == "http" ? nullptr : upper.c_str(), "all_proxy",
                         "ALL_PROXY"};
  for (const char* name : names) {
    if (name == nullptr) continue;
    if (auto value = variable(name)) return ProxyVariable{name, std::move(*value)};
  }
  return std::nullopt;
}

bool proxyValueUsable(std::string_view value) {
  CurlUrl url(libcurl().url());
  if (!url) return true;  // nothing to judge with; libcurl will say what it finds
  const std::string text(value);
  if (libcurl().urlSet(url.get(), CURLUPART_URL, text.c_str(),
                   CURLU_NON_SUPPORT_SCHEME | CURLU_GUESS_SCHEME) != CURLUE_OK)
    return false;
  char* part = nullptr;
  if (libcurl().urlGet(url.get(), CURLUPART_SCHEME, &part, 0) != CURLUE_OK) return false;
  const CurlText scheme(part);
  std::string name(scheme.get());
  lowerAsciiInPlace(name);
  const bool known = name == "http" || name == "https" || name == "socks4" || name == "socks4a" ||
                     name == "socks5" || name == "socks5h";
  if (!known) return false;
  part = nullptr;
  if (libcurl().urlGet(url.get(), CURLUPART_HOST, &part, 0) != CURLUE_OK) return false;
  const CurlText host(part);
  return host && *host.get() != '\0';
}

std::u16string unusableProxyReason(std::string_view variable) {
  return u"代理设置无法使用，请检查环境变量 " + widened(variable);
}

std::u16string proxyFailureReason(std::u16string_view what, const ProxyVariable& proxy) {
  // A host name is ASCII once libcurl has parsed it; the fallback may not be.
  return std::u16string(what) + u' ' + utf8ToUtf16(proxyHostAndPort(proxy.value)) + u"（环境变量 " +
         widened(proxy.name) + u"）";
}

}  // namespace marrowfen
