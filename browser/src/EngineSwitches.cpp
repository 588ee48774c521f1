// SPDX-License-Identifier: GPL-3.0-or-later
#include "EngineSwitches.h"

#include <QString>
#include <QStringList>
#include <QUrl>
#include <algorithm>
#include <cstdlib>

namespace marrowfen::browser {

namespace {

std::optional<std::string> variable(const char* name) {
  const char* value = std::getenv(name);
  if (!value) return std::nullopt;
  return std::string(value);
}

std::optional<std::string> firstOf(const char* lower, const char* upper) {
  auto value = variable(lower);
  return value ? value : variable(upper);
}

bool isEmptyOrBlank(const std::optional<std::string>& value) {
  return !value || std::all_of(value->begin(), value->end(), [](char c) { return c == ' '; });
}

bool onlyHostCharacters(const QString& text) {
  return !text.isEmpty() && std::all_of(text.begin(), text.end(), [](QChar c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') ||
           c == u'.' || c == u'-' || c == u':' || c == u'[' || c == u']' || c == u'*' ||
           c == u'/' || c == u'_';
  });
}

// "scheme://host:port" for a proxy as libcurl reads it (no scheme means
// http), or nothing.
std::optional<std::string> proxyServer(const std::string& value) {
  QString text = QString::fromStdString(value).trimmed();
  if (!text.contains(QStringLiteral("://"))) text.prepend(QStringLiteral("http://"));
  const QUrl url(text, QUrl::StrictMode);
  if (!url.isValid()) return std::nullopt;
  const QString scheme = url.scheme().toLower();
  int defaultPort = 0;
  if (scheme == u"http") {
    defaultPort = 80;
  } else if (scheme == u"https") {
    defaultPort = 443;
  } else if (scheme == u"socks4" || scheme == u"socks5" || scheme == u"socks5h") {
    defaultPort = 1080;
  } else {
    return std::nullopt;
  }
  QString host = url.host(QUrl::FullyEncoded);
  if (host.contains(u':')) host = u'[' + host + u']';
  if (!onlyHostCharacters(host) || host.contains(u'/') || host.contains(u'*')) return std::nullopt;
  const QString chromiumScheme = scheme == u"socks5h" ? QStringLiteral("socks5") : scheme;
  return (chromiumScheme + QStringLiteral("://") + host + u':' +
          QString::number(url.port(defaultPort)))
      .toStdString();
}

// libcurl's no_proxy entries name a host and every host under it.
std::vector<std::string> bypassRules(const std::string& noProxy) {
  std::vector<std::string> rules;
  for (QString entry : QString::fromStdString(noProxy).split(u',', Qt::SkipEmptyParts)) {
    entry = entry.trimmed();
    while (entry.startsWith(u'.')) entry.remove(0, 1);
    if (!onlyHostCharacters(entry)) continue;
    rules.push_back(entry.toStdString());
    const bool address =
        entry.contains(u'/') || entry.contains(u':') ||
        std::all_of(entry.begin(), entry.end(), [](QChar c) { return c.isDigit() || c == u'.'; });
    if (!address && !entry.startsWith(u'*')) rules.push_back("*." + entry.toStdString());
  }
  return rules;
}

}  // namespace

ProxyEnvironment proxyEnvironment() {
  // libcurl reads http_proxy only in lower case (a CGI program's HTTP_PROXY
  // comes from a request header).
  return {variable("http_proxy"), firstOf("https_proxy", "HTTPS_PROXY"),
          firstOf("no_proxy", "NO_PROXY")};
}

std::optional<std::string> unusableProxyVariable(const ProxyEnvironment& environment) {
  const std::pair<const char*, const std::optional<std::string>*> variables[] = {
      {"http_proxy", &environment.http}, {"https_proxy", &environment.https}};
  for (const auto& [name, value] : variables) {
    if (!isEmptyOrBlank(*value) && !proxyServer(**value)) return std::string(name);
  }
  return std::nullopt;
}

std::vector<std::string> proxySwitches(const ProxyEnvironment& environment) {
  if (unusableProxyVariable(environment)) return {};
  if (environment.noProxy && QString::fromStdString(*environment.noProxy).trimmed() == u"*") {
    return {"--no-proxy-server"};
  }
  std::string servers;
  const std::pair<const char*, const std::optional<std::string>*> schemes[] = {
      {"http", &environment.http}, {"https", &environment.https}};
  for (const auto& [scheme, value] : schemes) {
    if (isEmptyOrBlank(*value)) continue;
    if (const auto server = proxyServer(**value)) {
      if (!servers.empty()) servers += ';';
      servers += std::string(scheme) + "=" + *server;
    }
  }
  // Without a proxy of its own the engine would take the desktop's settings.
  if (servers.empty()) return {"--no-proxy-server"};
  std::vector<std::string> switches{"--proxy-server=" + servers};
  if (environment.noProxy) {
    std::string list;
    for (const std::string& rule : bypassRules(*environment.noProxy)) {
      if (!list.empty()) list += ';';
      list += rule;
    }
    if (!list.empty()) switches.push_back("--proxy-bypass-list=" + list);
  }
  return switches;
}

std::vector<std::string> engineSwitches(const ProxyEnvironment& environment, bool runningAsRoot) {
  // No GPU is needed to read a results page or show a login form, and many
  // machines the tool runs on have none.
  std::vector<std::string> switches{"--disable-gpu"};
  // A search's page is never shown, yet its timers must run as in a visible
  // tab: throttled to once a second, a page that changes every 300 ms looks
  // settled.
  for (const char* unthrottled :
       {"--disable-background-timer-throttling", "--disable-renderer-backgrounding",
        "--disable-backgrounding-occluded-windows"})
    switches.emplace_back(unthrottled);
  // Chromium's sandbox cannot start as root.
  if (runningAsRoot) switches.push_back("--no-sandbox");
  for (std::string& s : proxySwitches(environment)) switches.push_back(std::move(s));
  return switches;
}

}  // namespace marrowfen::browser
