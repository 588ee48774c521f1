// SPDX-License-Identifier: GPL-3.0-or-later
// Pages the marketplace sends instead of results, and genuine results pages,
// served by the fixture server and checked end to end.

#include <gtest/gtest.h>
#include <unicode/ucnv.h>

#include <chrono>
#include <functional>
#include <string>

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

std::string gbk(std::u16string_view text) {
  UErrorCode status = U_ZERO_ERROR;
  std::string bytes(text.size() * 2 + 8, '\0');
  const int32_t length = ucnv_convert(
      "gbk", "utf-16le", bytes.data(), static_cast<int32_t>(bytes.size()),
      reinterpret_cast<const char*>(text.data()), static_cast<int32_t>(text.size() * 2), &status);
  EXPECT_TRUE(U_SUCCESS(status)) << u_errorName(status);
  bytes.resize(static_cast<std::size_t>(length));
  return bytes;
}

Response utf8(std::string body, std::string type = "text/html; charset=utf-8") {
  return Response::html(std::move(body), std::move(type));
}

const std::string CaptchaPage =
    "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>验证码拦截</title></head><body>"
    "<!--rgv587_flag:sm--><punish-component></punish-component><script>window._config_ = "
    "{\"action\": \"captcha\", \"HOST\": \"s.taobao.com:443\", \"FORMACTIOIN\": "
    "\"/_____tmd_____/verify/\", \"url\": "
    "\"https://s.taobao.com/search/_____tmd_____/punish?x5secdata=q1w2e3\"};</script>"
    "</body></html>";

const std::string DenyPage =
    "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>连衣裙</title></head><body>"
    "<!--rgv587_flag:sm--><p>亲，访问被拒绝</p><punish-component></punish-component>"
    "<script>window._config_ = {\"action\": \"deny\", \"url\": "
    "\"https://bixi.alicdn.com/punish/punish:resource:template:sm:default.html?x5secdata=z9\"};"
    "</script></body></html>";

struct Shape {
  const char* name;
  std::u16string itemName;
  std::u16string id;
  std::function<Response(const Request&)> respond;
  QueryOutcome::Result kind;
  FailureKind failure;
};

class ResultsPageRecognition : public ::testing::Test {
 protected:
  testing::ProxyFreeEnvironment environment_;
  testing::FixtureServer server_;

  QueryOutcome ask(const Shape& shape) {
    server_.setHandler(shape.respond);
    QueryOptions options;
    options.marketplace = marrowfen::shippedMarketplace().servedAt(server_.address(""));
    options.fetch.timeouts.connect = 1000ms;
    options.fetch.timeouts.stall = 2000ms;
    options.fetch.timeouts.total = 10'000ms;
    return QueryFirstPage(shape.itemName, shape.id, options);
  }

  void expectOutcomes(const std::vector<Shape>& shapes) {
    for (const Shape& shape : shapes) {
      SCOPED_TRACE(shape.name);
      const QueryOutcome outcome = ask(shape);
      EXPECT_EQ(outcome.result, shape.kind) << utf16ToUtf8(outcome.reason);
      EXPECT_EQ(outcome.failure, shape.failure) << utf16ToUtf8(outcome.reason);
      EXPECT_EQ(outcome.reason.empty(), shape.kind != QueryOutcome::Result::Failed);
    }
  }
};

TEST_F(ResultsPageRecognition, PagesThatAreNoResultsFail) {
  using Kind = QueryOutcome::Result;
  const std::vector<Shape> shapes = {
      {"captcha on the search path", u"连衣裙", u"shop_a",
       [](const Request&) { return utf8(CaptchaPage); }, Kind::Failed, FailureKind::Blocked},
      {"captcha that lists the ID", u"连衣裙", u"shop_a",
       [](const Request&) { return utf8(CaptchaPage + "<a>shop_a</a> 连衣裙"); }, Kind::Failed,
       FailureKind::Blocked},
      {"captcha behind a redirect to the punish path", u"连衣裙", u"shop_a",
       [](const Request& request) {
         return request.target.starts_with("/search?")
                    ? Response::redirect("/search/_____tmd_____/punish?x5secdata=q1w2e3")
                    : utf8("<title>验证码拦截</title>");
       },
       Kind::Failed, FailureKind::Blocked},
      {"deny page naming the words", u"连衣裙", u"shop_a",
       [](const Request&) { return utf8(DenyPage); }, Kind::Failed, FailureKind::Blocked},
      {"bare script hop", u"连衣裙", u"shop_a",
       [](const Request&) {
         return utf8(
             "<script>window.location.href='https://sec.taobao.com/query.htm?smApp=s&smPolicy="
             "p';</script>");
       },
       Kind::Failed, FailureKind::Blocked},
      {"JSON refusal", u"连衣裙", u"shop_a",
       [](const Request&) {
         return utf8(
             "{\"ret\":[\"FAIL_SYS_USER_VALIDATE\",\"RGV587_ERROR::SM::哎哟喂,被挤爆啦,"
             "请稍后重试\"],"
             "\"data\":{\"url\":\"https://s.taobao.com/_____tmd_____/punish?x=1\"}}",
             "application/json");
       },
       Kind::Failed, FailureKind::Blocked},
      {"busy page", u"连衣裙", u"shop_a",
       [](const Request&) { return utf8("<html><body><p>系统正忙，请稍后再试</p></body></html>"); },
       Kind::Failed, FailureKind::NotResults},
      {"empty body", u"连衣裙", u"shop_a", [](const Request&) { return utf8(""); }, Kind::Failed,
       FailureKind::NotResults},
      {"another path on the search host", u"连衣裙", u"shop_a",
       [](const Request& request) {
         return request.target.starts_with("/search?")
                    ? Response::redirect("/list?q=x")
                    : testing::resultsResponse(request, "<a>shop_a</a> 连衣裙");
       },
       Kind::Failed, FailureKind::Elsewhere},
  };
  expectOutcomes(shapes);
}

TEST_F(ResultsPageRecognition, GenuineResultsPagesStillAnswer) {
  using Kind = QueryOutcome::Result;
  // A GBK page as the marketplace served it, words in the title and search box.
  auto gbkPage = [](std::u16string_view listings) {
    return [body = gbk(u"<html><head><title>连衣裙 夏_淘宝搜索</title></head><body><input "
                       u"value=\"连衣裙 夏\">" +
                       std::u16string(listings) + u"</body></html>")](const Request&) {
      return Response::html(body, "text/html; charset=gbk");
    };
  };
  const std::u16string TwoListings =
      u"<a href=\"//item.taobao.com/item.htm?id=11\">店主甲</a>"
      u"<a href=\"//item.taobao.com/item.htm?id=12\">店主乙</a>";
  // Listings carried inline as JSON: Chinese literal, HTML-sensitive ASCII escaped.
  auto inlineJson = [](const std::string& nick) {
    return [nick](const Request&) {
      return utf8(
          "<html><head><title>A&amp;B 裙_淘宝搜索</title></head><body><script>g_page_config = "
          "{\"pageName\":\"mainsrp\",\"mods\":{\"sortbar\":{\"q\":\"A\\u0026B 裙\"},\"itemlist\":"
          "{\"data\":{\"auctions\":[{\"raw_title\":\"\\u003cspan\\u003eA\\u0026B\\u003c/span\\u003e"
          " 裙\",\"nick\":\"" +
          nick + "\"}]}}}};</script></body></html>");
    };
  };
  const std::vector<Shape> shapes = {
      {"GBK page listing the ID", u"连衣裙 夏", u"店主乙", gbkPage(TwoListings), Kind::Found,
       FailureKind::None},
      {"GBK page without the ID", u"连衣裙 夏", u"店主丙", gbkPage(TwoListings), Kind::NotFound,
       FailureKind::None},
      {"GBK page naming the words without a listing", u"连衣裙 夏", u"店主丙",
       gbkPage(u"<div id=\"list\"></div>"), Kind::Failed, FailureKind::NoListings},
      {"inline JSON with the nick", u"A&B 裙", u"旺旺小店", inlineJson("旺旺小店"), Kind::Found,
       FailureKind::None},
      {"inline JSON with another nick", u"A&B 裙", u"旺旺小店", inlineJson("别家小店"),
       Kind::NotFound, FailureKind::None},
      {"name with & # + and blanks, HTML-escaped in the title", u"A&B #1 e+f 裙", u"shop_a",
       [](const Request& request) { return testing::resultsResponse(request, "<a>shop_b</a>"); },
       Kind::NotFound, FailureKind::None},
      {"the same name listing the ID", u"A&B #1 e+f 裙", u"shop_a",
       [](const Request& request) { return testing::resultsResponse(request, "<a>shop_a</a>"); },
       Kind::Found, FailureKind::None},
  };
  expectOutcomes(shapes);
}

// Only a final 200 can be a results page, even one that lists the ID.
TEST_F(ResultsPageRecognition, StatusesOtherThan200AreNoPage) {
  const int statuses[] = {201, 202, 203, 204, 205, 206, 300, 302, 304};
  for (int status : statuses) {
    SCOPED_TRACE(status);
    const Shape shape{"",
                      u"连衣裙",
                      u"shop_a",
                      [status](const Request& request) {
                        Response response = testing::resultsResponse(request, "<a>shop_a</a>");
                        response.status = status;  // a 3xx here carries no Location
                        if (status == 204 || status == 304) response.pieces.clear();
                        return response;
                      },
                      QueryOutcome::Result::Failed,
                      FailureKind::NotAPage};
    const QueryOutcome outcome = ask(shape);
    EXPECT_EQ(outcome.result, QueryOutcome::Result::Failed) << utf16ToUtf8(outcome.reason);
    EXPECT_EQ(outcome.failure, FailureKind::NotAPage) << utf16ToUtf8(outcome.reason);
    EXPECT_EQ(outcome.httpStatus, status);
    EXPECT_NE(outcome.reason.find(utf8ToUtf16(std::to_string(status))), std::u16string::npos)
        << utf16ToUtf8(outcome.reason);
  }
}

}  // namespace
}  // namespace marrowfen
