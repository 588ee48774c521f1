// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/ScriptedMarketplace.h"

#include <curl/curl.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <thread>

#include "support/ResultsPage.h"

namespace marrowfen::testing {

namespace {

struct Target {
  std::string host;
  std::string path;  // without the query
};

// Through the proxy the target is an absolute address; directly, a path.
Target targetOf(const Request& request) {
  std::string_view rest(request.target);
  Target target;
  if (const auto scheme = rest.find("://"); scheme != std::string_view::npos) {
    rest.remove_prefix(scheme + 3);
    const auto slash = rest.find('/');
    target.host = std::string(rest.substr(0, slash));
    rest = slash == std::string_view::npos ? std::string_view("/") : rest.substr(slash);
  } else {
    target.host = request.header("Host").value_or("");
  }
  target.path = std::string(rest.substr(0, rest.find('?')));
  return target;
}

std::string absoluteAddress(const Request& request) {
  if (request.target.find("://") != std::string::npos) return request.target;
  return "http://" + request.header("Host").value_or("") + request.target;
}

std::string unescape(std::string_view text) {
  int length = 0;
  const std::unique_ptr<char, decltype(&curl_free)> bytes(
      curl_easy_unescape(nullptr, text.data(), static_cast<int>(text.size()), &length), &curl_free);
  return bytes ? std::string(bytes.get(), static_cast<std::size_t>(length)) : std::string();
}

std::string escape(std::string_view text) {
  const std::unique_ptr<char, decltype(&curl_free)> bytes(
      curl_easy_escape(nullptr, text.data(), static_cast<int>(text.size())), &curl_free);
  return bytes ? std::string(bytes.get()) : std::string();
}

bool loggedIn(const Request& request) {
  const auto cookie = request.header("Cookie");
  return cookie && cookie->find(std::string(SessionCookie) + "=") != std::string::npos;
}

Response html(std::string body) {
  Response response = Response::html(std::move(body), "text/html; charset=utf-8");
  response.headers.emplace_back("Cache-Control", "no-store");
  return response;
}

// The listings come from a JSON request once the page has loaded, as the
// marketplace's do; the page's own mark-up names the words but no seller.
constexpr char ListingsScript[] = R"js(
<div id="listings"></div>
<script>
fetch('/api/items' + location.search).then(function (r) { return r.json(); }).then(function (data) {
  var list = document.getElementById('listings');
  data.items.forEach(function (item) {
    var row = document.createElement('div');
    row.className = 'item';
    var title = document.createElement('span');
    title.textContent = item.title;
    var nick = document.createElement('a');
    nick.className = 'shopname';
    nick.textContent = item.nick;
    row.appendChild(title);
    row.appendChild(nick);
    list.appendChild(row);
  });
});
</script>)js";

constexpr char CaptchaScript[] = R"js(
<script>
setTimeout(function () {
  document.body.innerHTML =
    '<div id="baxia-dialog" data-x5secdata="fixture">请拖动下方滑块完成验证</div>';
}, 300);
</script>)js";

// A clock that ticks, and a long poll the server never answers.
constexpr char RestlessScript[] = R"js(
<p id="clock"></p>
<script>
setInterval(function () { document.getElementById('clock').textContent = Date.now(); }, 150);
fetch('/api/poll');
</script>)js";

Response searchPage(const MarketplaceScript& script, const Request& request) {
  if (script.loginRequired && !loggedIn(request)) {
    return Response::redirect("http://login.taobao.com/havanaone/login/login.htm?redirectURL=" +
                              escape(absoluteAddress(request)));
  }
  const char* body = script.captcha        ? CaptchaScript
                     : script.neverSettles ? RestlessScript
                                           : ListingsScript;
  return html(resultsPage(request, body));
}

Response items(const MarketplaceScript& script, const Request& request) {
  std::this_thread::sleep_for(script.listingsDelay);
  nlohmann::json list = nlohmann::json::array();
  const std::string words = searchedWords(request);
  for (const std::string& seller : script.sellers)
    list.push_back({{"title", words + " 新款"}, {"nick", seller}});
  Response response = Response::html(nlohmann::json{{"items", list}}.dump(), "application/json");
  response.headers.emplace_back("Cache-Control", "no-store");
  return response;
}

Response loginPage(const Request& request) {
  const std::string back = unescape(request.queryParameter("redirectURL").value_or(""));
  // Into an attribute: escaped for the characters an address may hold.
  std::string attribute;
  for (char c : back) {
    if (c == '&') {
      attribute += "&amp;";
    } else if (c == '"') {
      attribute += "&quot;";
    } else if (c == '<') {
      attribute += "&lt;";
    } else {
      attribute += c;
    }
  }
  return html(
      "<html><head><meta charset=\"utf-8\"><title>淘宝网 - 登录</title></head><body>"
      "<form method=\"get\" action=\"/havanaone/login/submit\">"
      "<input name=\"account\" autofocus>"
      "<input type=\"hidden\" name=\"redirectURL\" value=\"" +
      attribute + "\"></form></body></html>");
}

Response submitLogin(const Request& request) {
  const std::string account = unescape(request.queryParameter("account").value_or(""));
  const std::string back = unescape(request.queryParameter("redirectURL").value_or(""));
  if (account.empty() || !back.starts_with("http://s.taobao.com/")) {
    Response refused = html("<p>登录失败</p>");
    refused.status = 403;
    return refused;
  }
  Response response = Response::redirect(back);
  response.headers.emplace_back("Set-Cookie", std::string(SessionCookie) + "=" + escape(account) +
                                                  "; Domain=.taobao.com; Path=/");
  return response;
}

}  // namespace

Handler scriptedMarketplace(MarketplaceScript script) {
  return [script = std::move(script)](const Request& request) {
    const Target target = targetOf(request);
    if (target.host == "s.taobao.com" && target.path == "/search")
      return searchPage(script, request);
    if (target.host == "s.taobao.com" && target.path == "/api/items") return items(script, request);
    if (target.host == "s.taobao.com" && target.path == "/api/poll") {
      Response silence = html("");
      silence.fault = Response::Fault::StallBeforeHead;
      return silence;
    }
    if (target.host == "login.taobao.com" && target.path == "/havanaone/login/login.htm")
      return loginPage(request);
    if (target.host == "login.taobao.com" && target.path == "/havanaone/login/submit")
      return submitLogin(request);
    Response missing = html("<p>not here</p>");
    missing.status = 404;
    return missing;
  };
}

}  // namespace marrowfen::testing
