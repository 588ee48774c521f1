// SPDX-License-Identifier: GPL-3.0-or-later
#include <curl/curl.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

#include "marrowfen/check/FetchSession.h"
#include "marrowfen/check/LookEvidence.h"
#include "marrowfen/check/QueryFirstPage.h"
#include "marrowfen/check/TextDecoder.h"
#include "support/FixtureServer.h"
#include "support/ProxyFreeEnvironment.h"
#include "support/ResultsPage.h"

namespace marrowfen {
namespace {

using namespace std::chrono_literals;
using testing::Request;
using testing::Response;

// The listings of a result page, as the marketplace serves it: two sellers,
// each with an item linked.
const std::string Listings =
    "<a href=\"//item.taobao.com/item.htm?id=600000000001&amp;ns=1\">裙</a><a>shop_alice</a> "
    "<a href='//item.taobao.com/item.htm?id=600000000002'>裙</a><a>旺旺小店</a>";

Response resultPage(const Request& request) { return testing::resultsResponse(request, Listings); }

std::u16string line(std::u16string_view itemName, std::u16string_view mark) {
  return shippedMarketplace().lineHead + std::u16string(itemName) + std::u16string(mark);
}

// The q= parameter as the search page reads it: percent-decoded GB18030.
std::u16string searchedName(const Request& request) {
  const auto q = request.queryParameter("q");
  if (!q) return u"<no q>";
  int length = 0;
  std::unique_ptr<char, decltype(&curl_free)> bytes(
      curl_easy_unescape(nullptr, q->data(), static_cast<int>(q->size()), &length), &curl_free);
  return decodeText(std::string_view(bytes.get(), static_cast<std::size_t>(length)),
                    Encoding::Gb18030);
}

class QueryTest : public ::testing::Test {
 protected:
  testing::ProxyFreeEnvironment environment_;
  testing::FixtureServer server_{resultPage};

  QueryOptions options() const {
    QueryOptions options;
    options.marketplace = marrowfen::shippedMarketplace().servedAt(server_.address(""));
    options.fetch.timeouts.connect = 1000ms;
    options.fetch.timeouts.stall = 1000ms;
    options.fetch.timeouts.total = 10'000ms;
    return options;
  }
};

TEST_F(QueryTest, EmptyFieldsGiveTheirNoticeAndNoRequest) {
  struct Case {
    std::u16string itemName;
    std::u16string wangwangId;
    QueryOutcome::Result kind;
    std::u16string_view notice;
  };
  const Case cases[] = {
      {u"", u"", QueryOutcome::Result::EmptyItemName, EmptyItemNameNotice},
      {u"", u"shop_alice", QueryOutcome::Result::EmptyItemName, EmptyItemNameNotice},
      {u"连衣裙", u"", QueryOutcome::Result::EmptyWangwang, EmptyWangwangNotice},
      // Blanks name no word and make no ID: every page would "name every
      // word", and a blank ID is on every page.
      {u" ", u" ", QueryOutcome::Result::EmptyItemName, EmptyItemNameNotice},
      {u"\u3000 ", u"shop_alice", QueryOutcome::Result::EmptyItemName, EmptyItemNameNotice},
      {u"连衣裙", u" \t\u3000\u00a0", QueryOutcome::Result::EmptyWangwang, EmptyWangwangNotice},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(utf16ToUtf8(c.itemName) + " / " + utf16ToUtf8(c.wangwangId));
    const QueryOutcome outcome = QueryFirstPage(c.itemName, c.wangwangId, options());
    EXPECT_EQ(outcome.result, c.kind);
    EXPECT_TRUE(outcome.isNotice());
    EXPECT_EQ(outcome.notice, c.notice);
    EXPECT_TRUE(outcome.line.empty());
    EXPECT_TRUE(outcome.reason.empty());
  }
  EXPECT_TRUE(server_.requests().empty());
}

TEST_F(QueryTest, ResultLineSaysWhetherTheIdIsOnThePage) {
  struct Case {
    std::u16string itemName;
    std::u16string wangwangId;
    QueryOutcome::Result kind;
    std::u16string_view mark;
  };
  const Case cases[] = {
      {u"连衣裙", u"shop_alice", QueryOutcome::Result::Found, FoundMark},
      {u"连衣裙", u"旺旺小店", QueryOutcome::Result::Found, FoundMark},
      {u"连衣裙", u"Shop_alice", QueryOutcome::Result::NotFound, NotFoundMark},
      {u"连衣裙", u"shop_bob", QueryOutcome::Result::NotFound, NotFoundMark},
      // Blanks at the ends of an ID, as a spreadsheet leaves them, are no part of it.
      {u"连衣裙", u"shop_alice ", QueryOutcome::Result::Found, FoundMark},
      {u"连衣裙", u"\u3000旺旺小店\t", QueryOutcome::Result::Found, FoundMark},
      // An item, by its link or its ID: found where the page links it.
      {u"连衣裙", u"item:600000000002", QueryOutcome::Result::Found, FoundMark},
      {u"连衣裙", u"https://detail.tmall.com/item.htm?spm=a.b&id=600000000001&skuId=3",
       QueryOutcome::Result::Found, FoundMark},
      {u"连衣裙", u"item:60000000000", QueryOutcome::Result::NotFound, NotFoundMark},
      {u"连衣裙", u"item:6000000000011", QueryOutcome::Result::NotFound, NotFoundMark},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(utf16ToUtf8(c.itemName) + " / " + utf16ToUtf8(c.wangwangId));
    const QueryOutcome outcome = QueryFirstPage(c.itemName, c.wangwangId, options());
    EXPECT_EQ(outcome.result, c.kind) << utf16ToUtf8(outcome.reason);
    EXPECT_EQ(outcome.line, line(c.itemName, c.mark));
    EXPECT_TRUE(outcome.reason.empty());
  }
  EXPECT_EQ(server_.requests().size(), std::size(cases));
}

// Characters that would split or cut the query string reach the search page
// as the name typed, and the line shows the name unchanged.
TEST_F(QueryTest, ItemNameReachesTheSearchPageIntact) {
  const std::u16string names[] = {u"a&b=c",     u"c#d",         u"e+f",   u"100%",          u"%41",
                                  u"two words", u"连衣裙 女装", u"€5 𠀀", u"A&B #1+2% 中文"};
  for (const std::u16string& name : names) {
    SCOPED_TRACE(utf16ToUtf8(name));
    const std::size_t before = server_.requests().size();
    const QueryOutcome outcome = QueryFirstPage(name, u"shop_alice", options());
    EXPECT_EQ(outcome.line, line(name, FoundMark)) << utf16ToUtf8(outcome.reason);

    const auto requests = server_.requests();
    ASSERT_EQ(requests.size(), before + 1);
    const Request& request = requests.back();
    EXPECT_EQ(searchedName(request), name);
    EXPECT_TRUE(request.target.starts_with("/search?initiative_id=staobaoz_&js=1&q="))
        << request.target;
    EXPECT_EQ(request.queryParameter("stats_click"), "search_radio_all%3A1") << request.target;
  }
}

TEST_F(QueryTest, RedirectsOnTheSearchHostAreFollowed) {
  testing::FixtureServer otherPort(resultPage);
  struct Case {
    const char* name;
    std::string host;
  };
  const Case cases[] = {{"SamePort", ""},
                        // Another port of the same host, as an upgrade to https would be.
                        {"OtherPort", otherPort.address("")}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    server_.setHandler([&](const Request& request) {
      return request.target.ends_with("&again")
                 ? resultPage(request)
                 : Response::redirect(c.host + request.target + "&again");
    });
    const QueryOutcome outcome = QueryFirstPage(u"连衣裙", u"shop_alice", options());
    EXPECT_EQ(outcome.result, QueryOutcome::Result::Found) << utf16ToUtf8(outcome.reason);
    EXPECT_EQ(outcome.line, line(u"连衣裙", FoundMark));
  }
}

TEST_F(QueryTest, ChecksThatCouldNotBeMadeYieldTheFailedLineWithAReason) {
  struct Case {
    const char* name;
    std::function<Response(const Request&)> respond;
    std::u16string reason;
  };
  const std::string loginAddress =
      "http://localhost:" + std::to_string(server_.port()) + "/member/login.jhtml";
  auto withStatus = [](int status) {
    return [status](const Request& request) {
      Response response = resultPage(request);  // the ID is there, yet no result page
      response.status = status;
      return response;
    };
  };
  Response silent;
  silent.fault = Response::Fault::StallBeforeHead;
  const Case cases[] = {
      {"NotFoundStatus", withStatus(404), u"服务器返回错误 404"},
      {"ServerErrorStatus", withStatus(500), u"服务器返回错误 500"},
      {"SentToAnotherHost",
       [&](const Request& request) {
         // The login page even lists the ID: it must not count as a result.
         return request.target.starts_with("/search") ? Response::redirect(loginAddress)
                                                      : resultPage(request);
       },
       u"搜索被转到 localhost，可能需要登录"},
      {"SilentServer", [&](const Request&) { return silent; }, u"连接超时"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    server_.setHandler(c.respond);
    const QueryOutcome outcome = QueryFirstPage(u"连衣裙", u"shop_alice", options());
    EXPECT_EQ(outcome.result, QueryOutcome::Result::Failed);
    EXPECT_EQ(outcome.line, line(u"连衣裙", FailedMark));
    EXPECT_EQ(outcome.reason, c.reason) << utf16ToUtf8(outcome.reason);
  }
}

// Failures that come of the query's own options: the reason says what the
// seller set, and a setting libcurl will not take is no fault of the server.
TEST_F(QueryTest, FailuresOfTheOptionsSayWhatWasSet) {
  struct Case {
    const char* name;
    std::function<void(FetchOptions&)> set;
    FailureKind failure;
    std::u16string reason;
    std::size_t requests;
  };
  const Case cases[] = {
      {"PageOverItsSizeLimit", [](FetchOptions& fetch) { fetch.maxBodyBytes = 100; },
       FailureKind::TooLarge, u"页面过大（超过 100 字节）", 1},
      {"PageOverAWholeKibibyteLimit", [](FetchOptions& fetch) { fetch.maxBodyBytes = 1024; },
       FailureKind::TooLarge, u"页面过大（超过 1 KB）", 1},
      // libcurl takes no text option longer than 8,000,000 bytes.
      {"TrustedCertificatesRefused",
       [](FetchOptions& fetch) { fetch.trustedCertificates = std::string(8'000'001, 'a'); },
       FailureKind::Error, u"网络组件无法启动查询（libcurl refused CURLOPT_CAINFO: ", 0},
  };
  // Listings enough that the page is over a kibibyte.
  server_.setHandler([](const Request& request) {
    return testing::resultsResponse(request, Listings + std::string(2000, ' '));
  });
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::size_t before = server_.requests().size();
    QueryOptions query = options();
    c.set(query.fetch);
    const QueryOutcome outcome = QueryFirstPage(u"连衣裙", u"shop_alice", query);
    EXPECT_EQ(outcome.line, line(u"连衣裙", FailedMark));
    EXPECT_EQ(outcome.failure, c.failure);
    // A refused option's reason goes on in libcurl's words for the refusal.
    EXPECT_TRUE(outcome.reason == c.reason ||
                (c.reason.ends_with(u": ") && outcome.reason.starts_with(c.reason)))
        << utf16ToUtf8(outcome.reason);
    EXPECT_EQ(server_.requests().size(), before + c.requests);
  }
}

TEST_F(QueryTest, RefusedConnectionIsAFailureNotAnAbsence) {
  QueryOptions refused = options();
  refused.marketplace = shippedMarketplace().servedAt(
      "http://127.0.0.1:" + std::to_string(testing::FixtureServer::refusedPort()));
  const QueryOutcome outcome = QueryFirstPage(u"连衣裙", u"shop_alice", refused);
  EXPECT_EQ(outcome.result, QueryOutcome::Result::Failed);
  EXPECT_EQ(outcome.line, line(u"连衣裙", FailedMark));
  EXPECT_EQ(outcome.reason, u"无法连接服务器");
}

// Everything goes through a proxy that is set, so a proxy that cannot be
// reached or says nothing is the proxy's failure, not the marketplace's: the
// reason names the proxy (never its credentials) and the variable that set it.
TEST_F(QueryTest, AProxyThatFailsIsNamedAndKindProxy) {
  Response nothing;
  nothing.fault = Response::Fault::StallBeforeHead;
  testing::FixtureServer silentProxy([&](const Request&) { return nothing; });
  // A head, then a body that never comes.
  Response headThenNothing = Response::html("");
  headThenNothing.framing = Response::Framing::Close;
  headThenNothing.fault = Response::Fault::StallAfterBody;
  testing::FixtureServer stallingProxy([&](const Request&) { return headThenNothing; });
  const std::string refused = "127.0.0.1:" + std::to_string(testing::FixtureServer::refusedPort());
  // A label too long for a name server: the look-up fails with no question sent.
  const std::string unresolvable = std::string(64, 'x') + ".invalid:3128";
  const std::string silent = "127.0.0.1:" + std::to_string(silentProxy.port());
  struct Case {
    const char* name;
    const char* variable;
    std::string proxy;
    FailureKind failure;
    std::u16string reason;
  };
  const Case cases[] = {
      {"refused", "http_proxy", "http://" + refused, FailureKind::Proxy,
       u"无法连接代理服务器 " + utf8ToUtf16(refused) + u"（环境变量 http_proxy）"},
      {"unresolvable", "all_proxy", unresolvable, FailureKind::Proxy,
       u"无法解析代理服务器地址 " + utf8ToUtf16(unresolvable) + u"（环境变量 all_proxy）"},
      {"silent", "http_proxy", "http://seller:secret@" + silent, FailureKind::Proxy,
       u"连接代理服务器超时 " + utf8ToUtf16(silent) + u"（环境变量 http_proxy）"},
      // Once the proxy has answered, a silence may be the server's behind it.
      {"silent after its head", "http_proxy", stallingProxy.address(""), FailureKind::Timeout,
       u"连接超时"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ::setenv(c.variable, c.proxy.c_str(), 1);
    const QueryOutcome outcome = QueryFirstPage(u"连衣裙", u"shop_alice", options());
    ::unsetenv(c.variable);
    EXPECT_EQ(outcome.line, line(u"连衣裙", FailedMark));
    EXPECT_EQ(outcome.failure, c.failure);
    EXPECT_EQ(outcome.reason, c.reason) << utf16ToUtf8(outcome.reason);
  }
  EXPECT_TRUE(server_.requests().empty());
}

TEST_F(QueryTest, SharedSessionKeepsOneConnectionAcrossQueries) {
  FetchSession session;
  QueryOptions shared = options();
  shared.session = &session;
  const QueryOutcome first = QueryFirstPage(u"连衣裙", u"shop_alice", shared);
  const QueryOutcome second = QueryFirstPage(u"连衣裙", u"shop_alice", shared);
  EXPECT_EQ(first.line, line(u"连衣裙", FoundMark));
  EXPECT_EQ(second.line, first.line);
  EXPECT_EQ(server_.requests().size(), 2u);
  EXPECT_EQ(server_.connectionCount(), 1u);
}

// Asked to, the query keeps the page as it arrived: its bytes in their own
// charset, the Content-Encoding undone, whole even where the search stopped
// reading early, and no more than the page-size limit.
TEST_F(QueryTest, KeepsThePageAsItArrivedWhenAsked) {
  // "连衣裙 shop_alice" in GBK.
  const std::string gbkPage = "<p>\xC1\xAC\xD2\xC2\xC8\xB9 shop_alice</p>";
  // A captcha page settles the search at its marker; the rest is still kept.
  const std::string captcha = "<!--rgv587_flag:sm--><punish-component></punish-component>" +
                              std::string(5000, 'x') + "<p>the end</p>";
  const std::string large(8192, 'y');
  struct Case {
    const char* name;
    Response response;
    std::size_t maxBodyBytes;
    std::string page;  // incomplete: what was kept starts it
    std::string charset;
    bool complete;
  };
  const Case cases[] = {
      {"GBK, compressed, in pieces",
       {.headers = {{"Content-Type", "text/html; charset=gbk"}},
        .pieces = Response::split(gbkPage, {3, 8}),
        .gzip = true},
       DefaultMaxBodyBytes,
       gbkPage,
       "GBK",
       true},
      {"a captcha page the search stopped reading at its marker",
       Response::html(captcha, "text/html; charset=utf-8"), DefaultMaxBodyBytes, captcha, "UTF-8",
       true},
      {"an error status, with its body",
       {.status = 500, .headers = {{"Content-Type", "text/html"}}, .pieces = {"<p>busy</p>"}},
       DefaultMaxBodyBytes,
       "<p>busy</p>",
       "GBK",
       true},
      {"broken off",
       {.headers = {{"Content-Type", "text/html; charset=utf-8"}},
        .pieces = {"<p>first half", " second half</p>"},
        .closeAfterBytes = 13},
       DefaultMaxBodyBytes,
       "<p>first half",
       "UTF-8",
       false},
      {"over the size limit",
       {.headers = {{"Content-Type", "text/html; charset=utf-8"}},
        .pieces = Response::split(large, {1024, 2048, 3072, 4096, 5120}),
        .pieceDelay = 20ms},
       4096,
       large,
       "UTF-8",
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    server_.setHandler([&](const Request&) { return c.response; });
    LookEvidence evidence;
    QueryOptions asked = options();
    asked.fetch.maxBodyBytes = c.maxBodyBytes;
    asked.evidence = &evidence;
    const QueryOutcome outcome = QueryFirstPage(u"连衣裙", u"shop_alice", asked);
    EXPECT_EQ(evidence.pageForm, LookEvidence::PageForm::Bytes);
    if (c.complete) {
      EXPECT_EQ(evidence.page, c.page);
    } else {
      EXPECT_FALSE(evidence.page.empty());
      EXPECT_LE(evidence.page.size(), c.maxBodyBytes);
      EXPECT_TRUE(c.page.starts_with(evidence.page));
    }
    EXPECT_EQ(evidence.charset, c.charset);
    EXPECT_EQ(evidence.pageComplete, c.complete);
    // Keeping the page changes nothing about the answer.
    EXPECT_EQ(QueryFirstPage(u"连衣裙", u"shop_alice", options()).line, outcome.line);
  }
}

}  // namespace
}  // namespace marrowfen
