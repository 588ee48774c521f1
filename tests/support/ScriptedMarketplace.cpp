// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/ScriptedMarketplace.h"

#include <curl/curl.h>

#include <atomic>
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

std::string schemeOf(const Request& request) {
  return request.target.starts_with("https://") ? "https" : "http";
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

Response loginWall(const Request& request) {
  return Response::redirect(schemeOf(request) +
                            "://login.taobao.com/havanaone/login/login.htm?redirectURL=" +
                            escape(absoluteAddress(request)));
}

Response searchPage(const MarketplaceScript& script, const Request& request) {
  if (script.loginRequired && !loggedIn(request)) return loginWall(request);
  const char* body = script.captcha        ? CaptchaScript
                     : script.neverSettles ? RestlessScript
                                           : ListingsScript;
  return html(resultsPageWithoutListings(request, body));
}

Response items(const MarketplaceScript& script, const Request& request) {
  std::this_thread::sleep_for(script.listingsDelay);
  nlohmann::json list = nlohmann::json::array();
  const std::string words = searchedWords(request);
  for (const StandInListing& listing : script.listings)
    list.push_back({{"title", words + " " + listing.title}, {"nick", listing.nick}});
  Response response = Response::html(nlohmann::json{{"items", list}}.dump(), "application/json");
  response.headers.emplace_back("Cache-Control", "no-store");
  return response;
}

std::string htmlEscaped(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '&') {
      out += "&amp;";
    } else if (c == '<') {
      out += "&lt;";
    } else if (c == '>') {
      out += "&gt;";
    } else if (c == '"') {
      out += "&quot;";
    } else {
      out += c;
    }
  }
  return out;
}

Response loginPage(const Request& request) {
  const std::string back = unescape(request.queryParameter("redirectURL").value_or(""));
  return html(
      "<html><head><meta charset=\"utf-8\"><title>淘宝网 - 登录</title></head><body>"
      "<form method=\"get\" action=\"/havanaone/login/submit\">"
      "<input name=\"account\" autofocus>"
      "<input type=\"hidden\" name=\"redirectURL\" value=\"" +
      htmlEscaped(back) + "\"></form></body></html>");
}

Response submitLogin(const Request& request) {
  const std::string account = unescape(request.queryParameter("account").value_or(""));
  const std::string back = unescape(request.queryParameter("redirectURL").value_or(""));
  if (account.empty() ||
      !(back.starts_with("http://s.taobao.com/") || back.starts_with("https://s.taobao.com/"))) {
    Response refused = html("<p>登录失败</p>");
    refused.status = 403;
    return refused;
  }
  Response response = Response::redirect(back);
  response.headers.emplace_back("Set-Cookie", std::string(SessionCookie) + "=" + escape(account) +
                                                  "; Domain=.taobao.com; Path=/");
  return response;
}

// Today's page: cards drawn from the listing interface's JSONP answer, with
// the shop's title and never the nick. It asks again on a token failure, as
// the real page does with the token from its cookie.
constexpr char TodaysScript[] = R"js(
<div id="cards"></div>
<script>
(function () {
  var words = new URLSearchParams(location.search).get('q') || '';
  var asked = 0;
  function draw(items) {
    var cards = document.getElementById('cards');
    items.forEach(function (item) {
      if (!item.item_id) return;
      var card = document.createElement('a');
      card.className = 'Card--doubleCardWrapper';
      card.href = '//item.taobao.com/item.htm?id=' + item.item_id;
      card.innerHTML = '<div class="Title--title">' + item.title + '</div>' +
          '<span class="ShopInfo--shopNameText"></span>';
      card.lastChild.textContent = item.shopInfo.title;
      cards.appendChild(card);
    });
  }
  function askFeed() {
    var data = JSON.stringify({ appId: '29859', params: JSON.stringify({ m: 'h5', n: 10, tab: 'guess' }) });
    window.mtopjsonpfeed = function (answer) {
      delete window.mtopjsonpfeed;
      ask();
    };
    var script = document.createElement('script');
    script.src = 'https://h5api.m.taobao.com/h5/mtop.relationrecommend.wirelessrecommend.recommend/2.0/' +
        '?jsv=2.7.2&appKey=12574478&t=' + Date.now() +
        '&api=mtop.relationrecommend.WirelessRecommend.recommend&v=2.0&type=jsonp&dataType=jsonp' +
        '&callback=mtopjsonpfeed&data=' + encodeURIComponent(data);
    document.head.appendChild(script);
  }
  function ask() {
    asked++;
    var name = 'mtopjsonp' + asked;
    var data = JSON.stringify({ appId: '34385', params: JSON.stringify({ m: 'pc', n: 48, q: words }) });
    var script = document.createElement('script');
    var address = 'https://h5api.m.taobao.com/h5/mtop.relationrecommend.wirelessrecommend.recommend/2.0/' +
        '?jsv=2.7.2&appKey=12574478&t=' + Date.now() +
        '&api=mtop.relationrecommend.WirelessRecommend.recommend&v=2.0&type=jsonp&dataType=jsonp' +
        '&callback=' + name + '&data=' + encodeURIComponent(data);
    function answered(answer) {
      delete window[name];
      var ret = answer.ret[0];
      if (ret.indexOf('FAIL_SYS_TOKEN_') === 0) return ask();
      if (ret.indexOf('SUCCESS') === 0) draw(answer.data.itemsArray);
    }
    if (ASKING === 'fetch' || ASKING === 'xhr') {
      var plain = address.replace('type=jsonp&dataType=jsonp&callback=' + name, 'type=json&dataType=json');
      if (ASKING === 'fetch') {
        fetch(plain).then(function (r) { return r.json(); }).then(answered);
      } else {
        var request = new XMLHttpRequest();
        request.onreadystatechange = function () {
          if (request.readyState === 4) answered(JSON.parse(request.responseText));
        };
        request.open('GET', plain);
        request.send();
      }
      return;
    }
    if (LATE) {
      script.src = address;
      window[name] = answered;
    } else {
      window[name] = answered;
      script.src = address;
    }
    document.head.appendChild(script);
  }
  if (NEVER) return;
  var ticks = 0;
  var timer = setInterval(function () {
    if (++ticks < TICKS) return;
    clearInterval(timer);
    if (FEED) askFeed(); else ask();
  }, 100);
})();
</script>)js";

// The phone's page: ten cards a request, each taller than a tenth of a
// phone's screen, and the next ten asked for only near the end of the page.
constexpr char PhoneScript[] = R"js(
<div id="cards"></div>
<script>
(function () {
  var words = new URLSearchParams(location.search).get('q') || '';
  var page = 0, asking = false, done = false;
  var cards = document.getElementById('cards');
  function ask() {
    if (asking || done || (STOP > 0 && page >= STOP)) return;
    asking = true;
    page++;
    var name = 'mtopjsonp' + page;
    var data = JSON.stringify({ appId: '29859',
                                params: JSON.stringify({ m: 'h5', n: 10, q: words, page: page }) });
    window[name] = function (answer) {
      delete window[name];
      asking = false;
      var items = answer.data.itemsArray || [];
      items.forEach(function (item) {
        var card = document.createElement('div');
        card.className = 'card';
        card.style.height = '160px';
        card.textContent = item.title.replace(/<[^>]*>/g, '') + ' ' + item.shopInfo.shopInfoList[0];
        cards.appendChild(card);
      });
      if (!items.length || cards.children.length >= answer.data.mainInfo.totalResults) done = true;
    };
    var script = document.createElement('script');
    script.src = 'https://h5api.m.taobao.com/h5/mtop.relationrecommend.wirelessrecommend.recommend/2.0/' +
        '?jsv=2.7.2&appKey=12574478&t=' + Date.now() +
        '&api=mtop.relationrecommend.WirelessRecommend.recommend&v=2.0&type=jsonp&dataType=jsonp' +
        '&callback=' + name + '&data=' + encodeURIComponent(data);
    document.head.appendChild(script);
  }
  window.addEventListener('scroll', function () {
    if (window.innerHeight + window.scrollY >= document.documentElement.scrollHeight - 300) ask();
  });
  ask();
})();
</script>)js";

// The words of today's search: q as UTF-8, as the page reads it.
std::string todaysWords(const Request& request) {
  return unescape(request.queryParameter("q").value_or(""));
}

std::string replaced(std::string text, std::string_view name, std::string_view value) {
  for (auto at = text.find(name); at != std::string::npos; at = text.find(name, at + value.size()))
    text.replace(at, name.size(), value);
  return text;
}

Response todaysPage(const MarketplaceScript& script, const Request& request) {
  if (script.loginRequired && !loggedIn(request)) return loginWall(request);
  const std::string words = htmlEscaped(todaysWords(request));
  std::string body;
  if (script.captcha) {
    body = CaptchaScript;
  } else if (script.neverSettles) {
    body = RestlessScript;
  } else {
    body = replaced(TodaysScript, "LATE", script.callbackDefinedLate ? "true" : "false");
    body = replaced(body, "NEVER", script.neverAsks ? "true" : "false");
    body = replaced(body, "TICKS", std::to_string(script.askAfter.count() / 100));
    const char* asking = script.asking == MarketplaceScript::Asking::Fetch ? "'fetch'"
                         : script.asking == MarketplaceScript::Asking::Xhr ? "'xhr'"
                                                                           : "'jsonp'";
    body = replaced(body, "ASKING", asking);
    body = replaced(body, "FEED", script.feedFirst ? "true" : "false");
  }
  if (script.status != 200) {
    for (const StandInListing& listing : script.listings) body += "<p>" + listing.nick + "</p>";
  }
  Response response = html("<html><head><meta charset=\"utf-8\"><title>" + words +
                           "_淘宝搜索</title></head><body><input name=\"q\" value=\"" + words +
                           "\">" + body + "</body></html>");
  response.status = script.status;
  return response;
}

Response phonePage(const MarketplaceScript& script, const Request& request) {
  if (script.loginRequired && !loggedIn(request)) return loginWall(request);
  const std::string words = htmlEscaped(todaysWords(request));
  return html("<html><head><meta charset=\"utf-8\"><meta name=\"viewport\" "
              "content=\"width=device-width,initial-scale=1\"><title>" +
              words + "_淘宝搜索</title></head><body><input name=\"q\" value=\"" + words +
              "\">" + replaced(PhoneScript, "STOP", std::to_string(script.phoneRequests)) +
              "</body></html>");
}

// The phone's answer for page `page` (from 1): ten of the listings.
nlohmann::json phoneListingData(const MarketplaceScript& script, const std::string& words,
                                int page) {
  nlohmann::json items = nlohmann::json::array();
  const auto count = static_cast<int>(script.listings.size());
  for (int n = (page - 1) * 10; n >= 0 && n < std::min(count, page * 10); ++n) {
    const StandInListing& listing = script.listings[static_cast<std::size_t>(n)];
    nlohmann::json item{
        {"item_id", standInItemId(n + 1)},
        {"title", "<span class=H>" + words + "</span> " + listing.title},
        {"shopInfo",
         {{"shopInfoList",
           {listing.shopTitle.empty() ? listing.nick + "的店" : listing.shopTitle, "回头客 1 万"}}}},
        {"isP4p", "false"},
        {"utLogMap", {{"x_ad", listing.ad ? "1" : "0"}}},
    };
    items.push_back(std::move(item));
  }
  return {{"itemsArray", items}, {"mainInfo", {{"totalResults", count}}}};
}

nlohmann::json listingData(const MarketplaceScript& script,
                           const std::vector<StandInListing>& listings, const std::string& words,
                           int firstItem) {
  // A banner first: an entry without an item, which is no listing.
  nlohmann::json items = nlohmann::json::array({{{"tItemType", "banner"}, {"title", "活动"}}});
  int n = firstItem;
  for (const StandInListing& listing : listings) {
    const std::string shop = listing.shopTitle.empty() ? listing.nick + "的店" : listing.shopTitle;
    const std::string id = standInItemId(n++);
    nlohmann::json item{
        {"item_id", script.numericItemIds ? nlohmann::json(std::stoll(id)) : nlohmann::json(id)},
        {"title", "<span class=H>" + words + "</span> " + listing.title},
        {"price", "99.00"},
        {"shopInfo",
         {{"title", shop}, {"url", "//store.taobao.com/shop/view_shop.htm?appUid=RAzN8"}}},
        {"isP4p", listing.ad ? "true" : "false"},
    };
    if (listing.nickListed) item["nick"] = listing.nick;
    items.push_back(std::move(item));
  }
  return {{"itemsArray", items}, {"mainInfo", {{"totalResults", listings.size()}}}};
}

Response listingInterface(const MarketplaceScript& script, std::atomic<int>& answered,
                          const Request& request) {
  std::this_thread::sleep_for(script.listingsDelay);
  const std::optional<std::string> callback = request.queryParameter("callback");
  std::string words;
  std::optional<int> phonePage;  // the phone's page number, when the phone asks
  const auto data =
      nlohmann::json::parse(unescape(request.queryParameter("data").value_or("")), nullptr, false);
  if (data.is_object() && data.contains("params") && data["params"].is_string()) {
    const auto params = nlohmann::json::parse(data["params"].get<std::string>(), nullptr, false);
    if (params.is_object() && params.contains("q") && params["q"].is_string())
      words = params["q"].get<std::string>();
    if (params.is_object() && params.value("m", "") == "h5" && params.contains("page") &&
        params["page"].is_number_integer())
      phonePage = params["page"].get<int>();
  }
  nlohmann::json answer{{"api", "mtop.relationrecommend.wirelessrecommend.recommend"},
                        {"v", "2.0"}};
  if (!(words.empty() && script.feedFirst) && answered++ < script.tokenFailures) {
    answer["ret"] = {"FAIL_SYS_TOKEN_EXOIRED::令牌过期"};
    answer["data"] = nlohmann::json::object();
  } else if (script.verify) {
    answer["ret"] = {"FAIL_SYS_USER_VALIDATE", "RGV587_ERROR::SM::哎哟喂,被挤爆啦,请稍后重试"};
    answer["data"] = {{"url", "https://s.taobao.com//_____tmd_____/punish?x5secdata=fixture"}};
  } else if (phonePage) {
    answer["ret"] = {"SUCCESS::调用成功"};
    answer["data"] = phoneListingData(script, words, *phonePage);
  } else if (words.empty() && script.feedFirst) {
    // The recommendation feed: items of its own, numbered after the search's.
    answer["ret"] = {"SUCCESS::调用成功"};
    answer["data"] = listingData(script, *script.feedFirst, "猜你喜欢", 900);
  } else {
    answer["ret"] = {"SUCCESS::调用成功"};
    answer["data"] = listingData(script, script.listings, words, 1);
  }
  // JSONP when asked with a callback, plain JSON otherwise.
  Response response = callback ? Response::html(*callback + "(" + answer.dump() + ")",
                                                "application/javascript; charset=utf-8")
                               : Response::html(answer.dump(), "application/json; charset=utf-8");
  response.headers.emplace_back("Cache-Control", "no-store");
  // Asked across origins from the search page, as the interface allows.
  if (const auto origin = request.header("Origin")) {
    response.headers.emplace_back("Access-Control-Allow-Origin", *origin);
    response.headers.emplace_back("Access-Control-Allow-Credentials", "true");
  }
  return response;
}

}  // namespace

Handler scriptedMarketplace(MarketplaceScript script) {
  auto answered = std::make_shared<std::atomic<int>>(0);
  return [script = std::move(script), answered](const Request& request) {
    const Target target = targetOf(request);
    const bool secure = schemeOf(request) == "https";
    if (secure && target.host == "s.taobao.com" && target.path == "/search") {
      if (script.redirectToNewSearch) {
        return Response::redirect(
            "https://new-s.taobao.com/?q=" + request.queryParameter("q").value_or("") + "&tab=all");
      }
      return todaysPage(script, request);
    }
    if (secure && target.host == "new-s.taobao.com" && target.path == "/")
      return todaysPage(script, request);
    if (secure && target.host == "main.m.taobao.com" && target.path == "/search/index.html")
      return phonePage(script, request);
    if (secure && target.host == "h5api.m.taobao.com" &&
        target.path == "/h5/mtop.relationrecommend.wirelessrecommend.recommend/2.0/")
      return listingInterface(script, *answered, request);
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

std::string standInItemId(int n) { return std::to_string(600000000000LL + n); }

void serveOverTls(FixtureServer& server) {
  server.interceptTunnels(MARROWFEN_TEST_TLS_DIR "/marketplace.pem",
                          MARROWFEN_TEST_TLS_DIR "/marketplace-key.pem");
}

std::string testAuthorityFile() { return MARROWFEN_TEST_TLS_DIR "/ca.pem"; }

}  // namespace marrowfen::testing
