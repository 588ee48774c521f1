// SPDX-License-Identifier: GPL-3.0-or-later
// The query against servers that are slow rather than broken, with the
// time-outs shortened so each case takes seconds: the stall limit ends a
// server that goes quiet, the total limit one that never stops dripping, and
// whatever arrived before still decides the line when it holds the ID.

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "marrowfen/check/QueryFirstPage.h"
#include "marrowfen/check/TextDecoder.h"
#include "support/FixtureServer.h"
#include "support/ProxyFreeEnvironment.h"

namespace marrowfen {
namespace {

using namespace std::chrono_literals;
using testing::Request;
using testing::Response;

struct SlowCase {
  const char* name;
  std::chrono::milliseconds pieceDelay;
  bool endless;  // the drip never ends: only the total limit stops it
  std::u16string wangwangId;
  QueryOutcome::Result kind;
  std::u16string reason;
};

TEST(QueryUnderSlowServers, TimeOutsEndTheQueryAndWhatArrivedStillCounts) {
  testing::ProxyFreeEnvironment environment;
  const SlowCase cases[] = {
      {"endless drip, ID already arrived", 100ms, true, u"shop-a", QueryOutcome::Result::Found, u""},
      {"endless drip, ID never comes", 100ms, true, u"shop-b", QueryOutcome::Result::Failed,
       u"连接超时"},
      {"quieter than the stall limit", 2500ms, false, u"shop-b", QueryOutcome::Result::Failed,
       u"连接超时"},
      {"slow but within the stall limit", 300ms, false, u"shop-b", QueryOutcome::Result::NotFound,
       u""},
  };
  for (const SlowCase& c : cases) {
    SCOPED_TRACE(c.name);
    testing::FixtureServer server([&](const Request&) {
      Response response = Response::html("", "text/html; charset=utf-8");
      response.framing = Response::Framing::Chunked;
      response.pieces = {"<title>裙</title><p>shop-a</p>",
                         "<a href=\"//item.taobao.com/item.htm?id=7\">", "more", "</a>"};
      response.pieceDelay = c.pieceDelay;
      if (c.endless) response.generator = [](std::size_t) { return std::string("."); };
      return response;
    });
    QueryOptions options;
    options.marketplace = marrowfen::shippedMarketplace().servedAt(server.address(""));
    options.fetch.timeouts.connect = 1000ms;
    options.fetch.timeouts.stall = 2000ms;
    options.fetch.timeouts.total = 3000ms;

    const auto start = std::chrono::steady_clock::now();
    const QueryOutcome outcome = QueryFirstPage(u"裙", c.wangwangId, options);
    // Far above the injected 3 s, far below the real limits of 30 s and 120 s.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 15s);
    EXPECT_EQ(outcome.result, c.kind) << utf16ToUtf8(outcome.line);
    EXPECT_EQ(outcome.reason, c.reason) << utf16ToUtf8(outcome.reason);
  }
}

// The stall rule counts the page's bytes one by one, but the response head's
// only by whole lines (libcurl hands the head over a line at a time): a head
// trickled slower than a line in the stall time is cut.
TEST(QueryUnderSlowServers, AResponseHeadTrickledSlowerThanALineInTheStallTimeIsCut) {
  testing::ProxyFreeEnvironment environment;
  struct Case {
    const char* name;
    std::chrono::milliseconds byteDelay;
    QueryOutcome::Result kind;
  };
  // The head's longest line is under 40 bytes.
  const Case cases[] = {
      {"a line in well under the stall time", 10ms, QueryOutcome::Result::Found},
      {"a byte in well under, a line over the stall time", 150ms, QueryOutcome::Result::Failed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::FixtureServer server([&](const Request&) {
      Response response =
          Response::html("<title>裙</title><p>shop-a</p>", "text/html; charset=utf-8");
      response.headByteDelay = c.byteDelay;
      return response;
    });
    QueryOptions options;
    options.marketplace = marrowfen::shippedMarketplace().servedAt(server.address(""));
    options.fetch.timeouts.connect = 1000ms;
    options.fetch.timeouts.stall = 1500ms;
    options.fetch.timeouts.total = 10'000ms;
    const QueryOutcome outcome = QueryFirstPage(u"裙", u"shop-a", options);
    EXPECT_EQ(outcome.result, c.kind) << utf16ToUtf8(outcome.reason);
    if (c.kind == QueryOutcome::Result::Failed) {
      EXPECT_EQ(outcome.failure, FailureKind::Timeout);
    }
  }
}

}  // namespace
}  // namespace marrowfen
