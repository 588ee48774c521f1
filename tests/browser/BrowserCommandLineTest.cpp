// SPDX-License-Identifier: GPL-3.0-or-later
// marrowfen-check --browser end to end: the real program and its engine,
// headless, against the scripted marketplace on 127.0.0.1 (as the proxy).

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "BrowserTestEnvironment.h"
#include "ChildProcess.h"
#include "support/FixtureServer.h"
#include "support/ScriptedMarketplace.h"

namespace {

using marrowfen::testing::BrowserTestEnvironment;
using marrowfen::testing::ChildProcess;
using marrowfen::testing::ChildResult;
using marrowfen::testing::FixtureServer;
using marrowfen::testing::MarketplaceScript;
using marrowfen::testing::Request;
using marrowfen::testing::Response;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr char LoginNeeded[] = "需要登录：请先运行 marrowfen-check --login";

ChildResult check(const BrowserTestEnvironment& environment, std::vector<std::string> args,
                  const std::string& input = "") {
  args.insert(args.begin(), MARROWFEN_CHECK_PATH);
  // Generous: two cores shared with other builds, and an engine to start.
  return ChildProcess{args, environment.variables(), input, 120s, {}}.run();
}

TEST(BrowserCommandLine, AnswersFromTheRenderedPage) {
  struct Case {
    const char* name;
    MarketplaceScript script;
    std::vector<std::string> args;
    int status;
    std::string out;
    std::string errContains;
  };
  const Case cases[] = {
      // The listings arrive 2.5 s after the page: longer than the quiet period,
      // so only a wait for the request in flight sees them.
      {"found",
       {.sellers = {"shop-a", "店主乙"}, .listingsDelay = 2500ms},
       {"--browser", "连衣裙 夏", "店主乙"},
       0,
       "淘宝搜索第一页:连衣裙 夏[存在]\n",
       ""},
      {"absent",
       {.sellers = {"shop-a"}, .listingsDelay = 2500ms},
       {"--browser", "连衣裙", "shop-b"},
       1,
       "淘宝搜索第一页:连衣裙[不存在]\n",
       ""},
      {"login needed",
       {.sellers = {"shop-a"}, .loginRequired = true},
       {"--browser", "连衣裙", "shop-a"},
       2,
       "淘宝搜索第一页:连衣裙[查询失败]\n",
       LoginNeeded},
      {"captcha",
       {.sellers = {"shop-a"}, .captcha = true},
       {"--browser", "连衣裙", "shop-a"},
       2,
       "淘宝搜索第一页:连衣裙[查询失败]\n",
       LoginNeeded},
      {"never settles",
       {.sellers = {"shop-a"}, .neverSettles = true},
       {"--settle-for-tests=1000,4000", "--browser", "连衣裙", "shop-a"},
       2,
       "淘宝搜索第一页:连衣裙[查询失败]\n",
       "页面一直没有加载完"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FixtureServer server(marrowfen::testing::scriptedMarketplace(c.script));
    const BrowserTestEnvironment environment(server);
    const ChildResult r = check(environment, c.args);
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_EQ(r.out, c.out);
    if (!c.errContains.empty()) {
      EXPECT_NE(r.err.find(c.errContains), std::string::npos) << r.err;
    }
    // Everything went through the proxy, under the marketplace's names.
    const auto requests = server.requests();
    ASSERT_FALSE(requests.empty());
    EXPECT_TRUE(requests.front().target.starts_with("http://s.taobao.com/search?"))
        << requests.front().target;
    for (const Request& request : requests)
      EXPECT_TRUE(request.target.starts_with("http://")) << request.target;
  }
}

TEST(BrowserCommandLine, ThePlainCheckCannotSeeListingsDrawnByScript) {
  FixtureServer server(marrowfen::testing::scriptedMarketplace({.sellers = {"shop-a"}}));
  const BrowserTestEnvironment environment(server);
  EXPECT_EQ(check(environment, {"连衣裙", "shop-a"}).out, "淘宝搜索第一页:连衣裙[不存在]\n");
  EXPECT_EQ(check(environment, {"--browser", "连衣裙", "shop-a"}).out,
            "淘宝搜索第一页:连衣裙[存在]\n");
}

TEST(BrowserCommandLine, SearchesStartAPaceApartWithinARunAndAcrossRuns) {
  std::mutex mutex;
  std::vector<std::chrono::steady_clock::time_point> searches;
  FixtureServer server;
  server.setHandler([&, marketplace = marrowfen::testing::scriptedMarketplace(
                            {.sellers = {"shop-a"}, .listingsDelay = 0ms})](const Request& r) {
    if (r.target.starts_with("http://s.taobao.com/search?")) {
      const std::lock_guard lock(mutex);
      searches.push_back(std::chrono::steady_clock::now());
    }
    return marketplace(r);
  });
  const BrowserTestEnvironment environment(server);
  // A batch of two, then a run of its own straight after.
  const ChildResult batch =
      check(environment, {"--browser", "--batch", "-"}, "a\tshop-a\nb\tshop-a\n");
  EXPECT_EQ(batch.out, "淘宝搜索第一页:a[存在]\n淘宝搜索第一页:b[存在]\n");
  // A wait nobody is told of looks like a hang.
  EXPECT_NE(batch.err.find("两次搜索至少相隔 5 秒，等待"), std::string::npos) << batch.err;
  EXPECT_EQ(check(environment, {"--browser", "c", "shop-a"}).status, 0);
  const std::lock_guard lock(mutex);
  ASSERT_EQ(searches.size(), 3u);
  // The pace is 5 s between the starts; a search's request follows its start
  // by the engine's own latency, so the gaps may fall short of 5 s by that.
  for (std::size_t i = 1; i < searches.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_GE(searches[i] - searches[i - 1], 4500ms);
  }
}

TEST(BrowserCommandLine, ARedirectToFileIsKindRedirectsAsInThePlainCheck) {
  FixtureServer server([](const Request&) { return Response::redirect("file:///etc/passwd"); });
  const BrowserTestEnvironment environment(server);
  for (const bool browser : {false, true}) {
    SCOPED_TRACE(browser ? "--browser" : "plain");
    std::vector<std::string> args{"--json", "连衣裙", "shop-a"};
    if (browser) args.insert(args.begin(), "--browser");
    const ChildResult r = check(environment, args);
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.out.find("\"kind\":\"redirects\""), std::string::npos) << r.out << r.err;
  }
}

TEST(BrowserCommandLine, TheProfileIsPrivateAndNothingIsWrittenOutsideIt) {
  FixtureServer server(marrowfen::testing::scriptedMarketplace({.sellers = {"shop-a"}}));
  const BrowserTestEnvironment environment(server);
  EXPECT_EQ(check(environment, {"--browser", "连衣裙", "shop-a"}).status, 0);
  const fs::path profile = environment.home() / "data" / "marrowfen" / "browser";
  ASSERT_TRUE(fs::is_directory(profile));
  // The cookie files hold the seller's login: the folder is the owner's alone.
  EXPECT_EQ(fs::status(profile).permissions() & fs::perms::all, fs::perms::owner_all);
  // Everything the engine wrote lies inside the profile; beside it only the
  // tool's own history of answers.
  std::vector<fs::path> outside;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(environment.home())) {
    const fs::path& path = entry.path();
    const bool history = path.parent_path() == environment.home() / "data" / "marrowfen" &&
                         path.filename().string().starts_with("history.sqlite3");
    const bool onTheWay = history || path == environment.home() / "data" ||
                          path == environment.home() / "data" / "marrowfen";
    const auto [end, inProfile] =
        std::mismatch(profile.begin(), profile.end(), path.begin(), path.end());
    if (!onTheWay && end != profile.end()) outside.push_back(path);
  }
  EXPECT_TRUE(outside.empty()) << ::testing::PrintToString(outside);
}

TEST(BrowserCommandLine, TheEngineSaysNothingBesideOurOwnNotice) {
  FixtureServer server(marrowfen::testing::scriptedMarketplace({.sellers = {"shop-a"}}));
  const BrowserTestEnvironment environment(server);
  const ChildResult r = check(environment, {"--browser", "连衣裙", "shop-a"});
  EXPECT_EQ(r.status, 0);
  for (const char* engineNotice : {"Sandboxing disabled", "No suitable graphics backend"}) {
    EXPECT_EQ(r.err.find(engineNotice), std::string::npos) << r.err;
  }
}

TEST(BrowserCommandLine, UsageErrorsStartNoEngine) {
  const std::vector<std::string> cases[] = {
      {"--browser"},
      {"--browser", "only-one"},
      {"--browser", "a", "b", "c"},
      {"--browser", "--batch"},
      {"--login", "a", "b"},
      {"--settle-for-tests=soon", "--browser", "a", "b"},
  };
  FixtureServer server(marrowfen::testing::scriptedMarketplace({}));
  const BrowserTestEnvironment environment(server);
  for (const auto& args : cases) {
    SCOPED_TRACE(::testing::PrintToString(args));
    const ChildResult r = check(environment, args);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("--help"), std::string::npos) << r.err;
  }
  EXPECT_TRUE(server.requests().empty());
}

}  // namespace
