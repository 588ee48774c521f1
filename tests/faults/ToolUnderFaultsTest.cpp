// SPDX-License-Identifier: GPL-3.0-or-later
// marrowfen-check end to end against servers that misbehave: each run must end
// on its own, within the tool's time-outs, with the right line and exit status,
// and with its memory bounded whatever the server sends.

#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "support/FixtureServer.h"
#include "support/ToolTest.h"

namespace {

using namespace std::chrono_literals;
using marrowfen::testing::FixtureServer;
using marrowfen::testing::Request;
using marrowfen::testing::Response;

// The tool gives up after 120 s in all; a run that takes longer has hung.
constexpr auto ToolTotalTimeout = 120s;
// A query may hold the body (at most 32 MiB) and its UTF-16 text at once; the
// rest is libraries and slack.
constexpr long PeakMemoryBoundKiB = (3 * 32 + 64) * 1024;

using ToolRun = marrowfen::testing::ToolResult;

class ToolUnderFaults : public marrowfen::testing::ToolTest {
 protected:
  FixtureServer server;

  ToolUnderFaults() : ToolTest("marrowfen-faults") { defaults.proxy = server.address(""); }

  // One query, the search reaching the fixture through http_proxy.
  ToolRun check(const std::string& itemName, const std::string& wangwangId) {
    return run({itemName, wangwangId});
  }

  void expectBoundedMemory(const ToolRun& run) {
#ifdef MARROWFEN_UNDER_ASAN
    // Shadow memory and the quarantine make the figure meaningless here.
    (void)run;
#else
    EXPECT_LT(run.peakMemoryKiB, PeakMemoryBoundKiB) << "peak resident set in KiB";
#endif
  }
};

struct FaultCase {
  const char* name;
  std::function<Response(const Request&)> respond;
  std::string wangwangId;
  int status;
  std::string line;
  std::string reason;  // on standard error; empty: nothing there
};

// A result page of 40 KB with the ID in its first half.
const std::string Page =
    "<html><head><meta charset=\"utf-8\"><title>裙_淘宝搜索</title></head><body>" +
    std::string(20'000, '.') + "<p>shop-a</p>" + std::string(20'000, '.') + "</body></html>";

Response cutHalfway(Response::Fault fault) {
  Response response = Response::html(Page);
  response.pieces = Response::split(Page, {10'000, 30'000});
  response.closeAfterBytes = 30'000;
  response.fault = fault;
  return response;
}

TEST_F(ToolUnderFaults, EachRunEndsWithTheRightLineAndStatus) {
  const FaultCase cases[] = {
      {"reset after the ID arrived",
       [](const Request&) { return cutHalfway(Response::Fault::Reset); }, "shop-a", 0,
       "淘宝搜索第一页:裙[存在]\n", ""},
      {"reset before the end, ID not seen",
       [](const Request&) { return cutHalfway(Response::Fault::Reset); }, "shop-b", 2,
       "淘宝搜索第一页:裙[查询失败]\n", "页面未完整接收"},
      {"closed early under a Content-Length",
       [](const Request&) { return cutHalfway(Response::Fault::None); }, "shop-b", 2,
       "淘宝搜索第一页:裙[查询失败]\n", "页面未完整接收"},
      {"invalid UTF-8 before the ID",
       [](const Request&) {
         return Response::html("<p>裙\x80\xff\xc0\xaf\xed\xa0\x80\xf4\x90 shop-a</p>",
                               "text/html; charset=utf-8");
       },
       "shop-a", 0, "淘宝搜索第一页:裙[存在]\n", ""},
      {"invalid GBK bytes before a Chinese ID",
       [](const Request&) {
         // 裙, then 0xFF and 0x80 that start no GBK character, then 店主乙 in GBK.
         return Response::html("<p>\xc8\xb9\xff\x80\xff \xb5\xea\xd6\xf7\xd2\xd2</p>");
       },
       "店主乙", 0, "淘宝搜索第一页:裙[存在]\n", ""},
      {"nothing but invalid bytes",
       [](const Request&) {
         std::string noise;
         for (int i = 0; i < 70'000; ++i) noise += static_cast<char>(0x80 | (i * 37 % 128));
         // The word searched and another seller's listing, so only the ID decides.
         noise += "裙<a href=\"//item.taobao.com/item.htm?id=7\">";
         return Response::html(noise, "text/html; charset=utf-8");
       },
       "shop-a", 1, "淘宝搜索第一页:裙[不存在]\n", ""},
  };
  for (const FaultCase& c : cases) {
    SCOPED_TRACE(c.name);
    server.setHandler(c.respond);
    const ToolRun run = check("裙", c.wangwangId);
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(run.out, c.line);
    if (c.reason.empty()) {
      EXPECT_EQ(run.err, "");
    } else {
      EXPECT_NE(run.err.find(c.reason), std::string::npos) << run.err;
    }
    EXPECT_LT(run.elapsed, ToolTotalTimeout);
    expectBoundedMemory(run);
  }
}

// Each failure says what happened, then where the search went, for the
// seller to look at in a browser.
TEST_F(ToolUnderFaults, EachFailureGivesItsTrueReason) {
  struct Case {
    const char* name;
    std::function<Response(const Request&)> respond;
    std::string reason;
  };
  const Case cases[] = {
      {"a header line over 100 KiB",
       [](const Request&) {
         Response response = Response::html(Page);
         response.headers.emplace_back("X-Padding", std::string(100 * 1024, 'a'));
         return response;
       },
       "服务器响应头过大"},
      {"a proxy that refuses the tunnel to the secure search",
       [](const Request& request) {
         if (request.method == "CONNECT") return Response{.status = 403};
         return Response::redirect("https://s.taobao.com" + request.target.substr(19), 301);
       },
       "代理服务器拒绝连接 403"},
      {"a redirect to a file",
       [](const Request&) { return Response::redirect("file:///etc/passwd"); },
       "被重定向到不支持的地址（file）"},
      {"a redirect to a mail address",
       [](const Request&) { return Response::redirect("mailto:shop@example.com"); },
       "被重定向到不支持的地址（mailto）"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::size_t before = server.requests().size();
    server.setHandler(c.respond);
    const ToolRun run = check("裙", "shop-a");
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "淘宝搜索第一页:裙[查询失败]\n");
    ASSERT_GT(server.requests().size(), before);
    const std::string searched = server.requests()[before].target;
    EXPECT_EQ(run.err, c.reason + "\n搜索地址: " + searched + "\n");
  }
}

// Every hop stays on the search host, so only the redirect limit can end it.
TEST_F(ToolUnderFaults, RedirectLoopStopsAfterTenRedirects) {
  server.setHandler(
      [](const Request& request) { return Response::redirect(request.target + "x"); });
  const ToolRun run = check("裙", "shop-a");
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.out, "淘宝搜索第一页:裙[查询失败]\n");
  EXPECT_NE(run.err.find("重定向次数过多"), std::string::npos) << run.err;
  EXPECT_EQ(server.requests().size(), 11u);  // the search and ten redirects
}

// An endless body is cut at 32 MiB: the run ends, and the tool never holds
// more than the body and its text.
TEST_F(ToolUnderFaults, EndlessBodyIsCutAndMemoryStaysBounded) {
  struct Case {
    const char* name;
    Response::Framing framing;
  };
  const Case cases[] = {{"chunked", Response::Framing::Chunked},
                        {"until the connection closes", Response::Framing::Close}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    server.setHandler([&](const Request&) {
      Response response = Response::html("<html><body>");
      response.framing = c.framing;
      response.generator = [](std::size_t) { return std::string(64 * 1024, 'y'); };
      return response;
    });
    const ToolRun run = check("裙", "shop-a");
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "淘宝搜索第一页:裙[查询失败]\n");
    EXPECT_NE(run.err.find("页面过大"), std::string::npos) << run.err;
    EXPECT_LT(run.elapsed, ToolTotalTimeout);
    expectBoundedMemory(run);
  }
}

// One byte a second is slow but alive: the tool must wait for the page rather
// than mistake it for a stalled server, and give the page's own answer.
TEST_F(ToolUnderFaults, DripOfOneByteASecondIsReadToTheEnd) {
  const std::string page = "shop-a";
  server.setHandler([&](const Request&) {
    Response response = Response::html(page);
    response.pieces = Response::split(page, {1, 2, 3, 4, 5});
    response.pieceDelay = 1s;
    return response;
  });
  const ToolRun run = check("裙", "shop-a");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, "淘宝搜索第一页:裙[存在]\n");
  EXPECT_GE(run.elapsed, 5s);  // it really waited for every byte
  EXPECT_LT(run.elapsed, ToolTotalTimeout);
}

}  // namespace
