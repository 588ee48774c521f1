// SPDX-License-Identifier: GPL-3.0-or-later
// marrowfen-check --browser end to end: the real program and its engine,
// headless, against the scripted marketplace on 127.0.0.1 (as the proxy).

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "BrowserTestEnvironment.h"
#include "support/FixtureServer.h"
#include "support/ScriptedMarketplace.h"

namespace {

using marrowfen::testing::BrowserTestEnvironment;
using marrowfen::testing::ChildResult;
using marrowfen::testing::FixtureServer;
using marrowfen::testing::MarketplaceScript;
using marrowfen::testing::Request;
using Json = nlohmann::json;
using marrowfen::testing::Response;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr char LoginNeeded[] = "需要登录：请先运行 marrowfen-check --login";

// The first request for a search page, through the proxy.
const Request* searchRequest(const std::vector<Request>& requests) {
  for (const Request& request : requests) {
    if (request.target.starts_with("https://s.taobao.com/search?")) return &request;
  }
  return nullptr;
}

std::size_t countRequests(const std::vector<Request>& requests, std::string_view part) {
  return static_cast<std::size_t>(std::count_if(
      requests.begin(), requests.end(),
      [&](const Request& request) { return request.target.find(part) != std::string::npos; }));
}

constexpr char ListingInterface[] = "h5api.m.taobao.com/h5/mtop.relationrecommend";

TEST(BrowserCommandLine, AnswersFromTheListingData) {
  struct Case {
    const char* name;
    MarketplaceScript script;
    std::string item;
    std::string id;
    std::string result;  // found, absent or failed
    Json position;
    Json ad;
    Json kind;
    int listingRequests = 1;
  };
  const Case cases[] = {
      {"found by nick, after a banner and two listings",
       {.listings = {{"shop-a"}, {"shop-b"}, {"店主乙"}}},
       "连衣裙",
       "店主乙",
       "found",
       3,
       false,
       nullptr},
      {"absent",
       {.listings = {{"shop-a"}}},
       "连衣裙",
       "shop-b",
       "absent",
       nullptr,
       nullptr,
       nullptr},
      {"found as an ad",
       {.listings = {{"shop-a"}, {"广告店主", "", true}}},
       "连衣裙",
       "广告店主",
       "found",
       2,
       true,
       nullptr},
      {"found by the shop's title",
       {.listings = {{"tb_8830", "某某旗舰店"}}},
       "连衣裙",
       "某某旗舰店",
       "found",
       1,
       false,
       nullptr},
      // The card shows a title that holds the ID: only the listing data counts.
      {"a longer nick and an item title hold the ID",
       {.listings = {{"小王的店铺"}, {"shop-c", "", false, "小王的店 同款"}}},
       "连衣裙",
       "小王的店",
       "absent",
       nullptr,
       nullptr,
       nullptr},
      {"the token expired once, then the page asked again",
       {.listings = {{"shop-a"}}, .tokenFailures = 1},
       "连衣裙",
       "shop-a",
       "found",
       1,
       false,
       nullptr,
       2},
      {"the listing interface asks to verify the visitor",
       {.listings = {{"shop-a"}}, .verify = true},
       "连衣裙",
       "shop-a",
       "failed",
       nullptr,
       nullptr,
       "blocked"},
      {"no listing data at all",
       {.listings = {{"shop-a"}}, .neverAsks = true},
       "连衣裙",
       "shop-a",
       "failed",
       nullptr,
       nullptr,
       "no-listings",
       0},
      // A 100 ms timer: throttled to once a second it would ask after 25 s.
      {"asked only after a 2.5 s timer, nothing in flight meanwhile",
       {.listings = {{"shop-a"}}, .listingsDelay = 0ms, .askAfter = 2500ms},
       "连衣裙",
       "shop-a",
       "found",
       1,
       false,
       nullptr},
      {"the callback defined after the script's address is set",
       {.listings = {{"shop-a"}, {"shop-b"}}, .callbackDefinedLate = true},
       "连衣裙",
       "shop-b",
       "found",
       2,
       false,
       nullptr},
      {"plain JSON by fetch",
       {.listings = {{"shop-a"}, {"店主乙", "", true}}, .asking = MarketplaceScript::Asking::Fetch},
       "连衣裙",
       "店主乙",
       "found",
       2,
       true,
       nullptr},
      {"plain JSON by XMLHttpRequest, a title holding the ID",
       {.listings = {{"shop-a", "", false, "店主乙 同款"}},
        .asking = MarketplaceScript::Asking::Xhr},
       "连衣裙",
       "店主乙",
       "absent",
       nullptr,
       nullptr,
       nullptr},
      // Answered 2.5 s after the page: only a wait for the request in flight sees it.
      {"a slow listing answer",
       {.listings = {{"shop-a"}}, .listingsDelay = 2500ms},
       "连衣裙",
       "shop-a",
       "found",
       1,
       false,
       nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FixtureServer server(marrowfen::testing::scriptedMarketplace(c.script));
    const BrowserTestEnvironment environment(server);
    ASSERT_TRUE(environment.trusted()) << "certutil could not trust the test authority";
    const ChildResult r = environment.runCheck({"--browser", "--json", c.item, c.id});
    const int status = c.result == "found" ? 0 : c.result == "absent" ? 1 : 2;
    EXPECT_EQ(r.status, status) << r.err;
    const Json json = Json::parse(r.out, nullptr, false);
    ASSERT_TRUE(json.is_object()) << r.out << r.err;
    EXPECT_EQ(json["result"], c.result) << r.out;
    EXPECT_EQ(json["position"], c.position) << r.out;
    EXPECT_EQ(json["ad"], c.ad) << r.out;
    EXPECT_EQ(json["failure"], c.kind) << r.out;
    EXPECT_EQ(json["http_status"], 200) << r.out;
    EXPECT_TRUE(
        json["final_address"].is_string() &&
        json["final_address"].get<std::string>().starts_with("https://s.taobao.com/search?"))
        << r.out;
    const auto requests = server.requests();
    EXPECT_EQ(countRequests(requests, ListingInterface), c.listingRequests);
    // Everything went through the proxy, under the marketplace's names.
    for (const Request& request : requests)
      EXPECT_TRUE(request.target.starts_with("https://")) << request.target;
  }
}

// Today's listing data mostly carries no nick: a name is found by the shop's
// title, an item by its link, and an absence is told only where it is proven.
TEST(BrowserCommandLine, KnowsTheSellerAsTodaysListingDataDoes) {
  using marrowfen::testing::standInItemId;
  using marrowfen::testing::StandInListing;
  const StandInListing a{"shop-a", "A店", false, "新款", false};
  const StandInListing ad{"shop-ad", "广告店", true, "新款", false};
  const StandInListing seller{"店主乙", "乙的店", false, "夏 新款", false};
  const StandInListing sellerAd{"店主乙", "乙的店", true, "秋 新款", false};
  struct Case {
    const char* name;
    MarketplaceScript script;
    std::string id;
    std::string result;
    Json position = nullptr;
    Json organic = nullptr;
    Json ad = nullptr;
    Json kind = nullptr;
    Json listings = nullptr;  // [[position, organic_position, ad], …]
    int listingRequests = 1;
  };
  const Case cases[] = {
      {.name = "no nick anywhere: a nick proves nothing",
       .script = {.listings = {a, seller}},
       .id = "店主乙",
       .result = "failed",
       .kind = "no-nicks"},
      {.name = "no nick anywhere: the shop's title",
       .script = {.listings = {ad, a, seller}},
       .id = "乙的店",
       .result = "found",
       .position = 3,
       .organic = 2,
       .ad = false,
       .listings = {{3, 2, false}}},
      {.name = "no nick anywhere: the item's link",
       .script = {.listings = {ad, a, seller}},
       .id = "https://item.taobao.com/item.htm?id=" + standInItemId(3),
       .result = "found",
       .position = 3,
       .organic = 2,
       .ad = false,
       .listings = {{3, 2, false}}},
      {.name = "item IDs as numbers, a Tmall link with more parameters",
       .script = {.listings = {a, seller}, .numericItemIds = true},
       .id = "https://detail.tmall.com/item.htm?spm=a230r.1.14.8&id=" + standInItemId(2) +
             "&ns=1&abbucket=3",
       .result = "found",
       .position = 2,
       .organic = 2,
       .ad = false,
       .listings = {{2, 2, false}}},
      {.name = "an unlisted item",
       .script = {.listings = {a, seller}},
       .id = "item:" + standInItemId(7),
       .result = "absent"},
      {.name = "some listings without a nick",
       .script = {.listings = {{"shop-b"}, a}},
       .id = "店主乙",
       .result = "failed",
       .kind = "no-nicks"},
      {.name = "an organic listing and an ad of the seller's",
       .script = {.listings = {ad, a, seller, a, sellerAd}},
       .id = "乙的店",
       .result = "found",
       .position = 3,
       .organic = 2,
       .ad = false,
       .listings = {{3, 2, false}, {5, nullptr, true}}},
      {.name = "a feed asked first names the seller, the search does not",
       .script = {.listings = {{"shop-a"}, {"shop-b"}}, .feedFirst = {{{"店主乙"}}}},
       .id = "店主乙",
       .result = "absent",
       .listingRequests = 2},
      {.name = "a feed asked first does not name the seller, the search does",
       .script = {.listings = {{"shop-a"}, {"店主乙"}}, .feedFirst = {{{"shop-c"}}}},
       .id = "店主乙",
       .result = "found",
       .position = 2,
       .organic = 2,
       .ad = false,
       .listings = {{2, 2, false}},
       .listingRequests = 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FixtureServer server(marrowfen::testing::scriptedMarketplace(c.script));
    const BrowserTestEnvironment environment(server);
    ASSERT_TRUE(environment.trusted()) << "certutil could not trust the test authority";
    const ChildResult r = environment.runCheck({"--browser", "--json", "连衣裙", c.id});
    EXPECT_EQ(r.status, c.result == "found" ? 0 : c.result == "absent" ? 1 : 2) << r.err;
    const Json json = Json::parse(r.out, nullptr, false);
    ASSERT_TRUE(json.is_object()) << r.out << r.err;
    EXPECT_EQ(json["result"], c.result) << r.out;
    EXPECT_EQ(json["position"], c.position) << r.out;
    EXPECT_EQ(json["organic_position"], c.organic) << r.out;
    EXPECT_EQ(json["ad"], c.ad) << r.out;
    EXPECT_EQ(json["failure"], c.kind) << r.out;
    Json places = nullptr;
    if (json["listings"].is_array()) {
      places = Json::array();
      for (const Json& listing : json["listings"]) {
        places.push_back({listing["position"], listing["organic_position"], listing["ad"]});
        EXPECT_TRUE(listing["item_id"].is_string()) << r.out;
        // The title as the card reads it, the page's marks removed.
        EXPECT_TRUE(listing["title"].get<std::string>().starts_with("连衣裙 ")) << r.out;
      }
    }
    EXPECT_EQ(places, c.listings) << r.out;
    EXPECT_EQ(countRequests(server.requests(), ListingInterface), c.listingRequests);
  }
}

// The phone's search on a stand-in phone page that asks for ten listings a
// request, and for the next ten only when scrolled near its end: the engine
// asks it as a phone, scrolls it, and reads it to its fortieth listing.
TEST(BrowserCommandLine, ReadsThePhonesSearchAsItIsScrolled) {
  using marrowfen::testing::standInItemId;
  using marrowfen::testing::StandInListing;
  // `count` listings of others, with `special` at their places (1-based).
  const auto listings = [](int count, std::vector<std::pair<int, StandInListing>> special) {
    std::vector<StandInListing> all;
    for (int n = 1; n <= count; ++n) all.push_back({"shop-" + std::to_string(n)});
    for (auto& [place, listing] : special) all[static_cast<std::size_t>(place - 1)] = listing;
    return all;
  };
  const StandInListing sellers{"店主乙", "乙的店"};
  const StandInListing anAd{"shop-ad", "广告店", true};
  const StandInListing sellersAd{"店主乙", "乙的店", true};
  struct Case {
    const char* name;
    MarketplaceScript script;
    std::string id;
    std::string result;
    Json position;
    Json organic;
    Json ad;
    Json failure;
    std::size_t requests;
  };
  const Case cases[] = {
      {"the seller's item on the second screen", {.listings = listings(60, {})},
       "item:" + standInItemId(14), "found", 14, 14, false, nullptr, 4},
      {"a shop's name on the third screen, an ad before it",
       {.listings = listings(60, {{3, anAd}, {25, sellers}})}, "乙的店", "found", 25, 24, false,
       nullptr, 4},
      {"the seller's ad", {.listings = listings(60, {{5, sellersAd}})}, "乙的店", "found", 5,
       nullptr, true, nullptr, 4},
      {"absent after four requests", {.listings = listings(60, {})},
       "item:" + standInItemId(45), "absent", nullptr, nullptr, nullptr, nullptr, 4},
      {"only 12 results in all", {.listings = listings(12, {})}, "item:" + standInItemId(13),
       "absent", nullptr, nullptr, nullptr, nullptr, 2},
      {"a page that stops after ten", {.listings = listings(60, {}), .phoneRequests = 1},
       "item:" + standInItemId(45), "failed", nullptr, nullptr, nullptr, "listings-cut", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FixtureServer server(marrowfen::testing::scriptedMarketplace(c.script));
    const BrowserTestEnvironment environment(server);
    ASSERT_TRUE(environment.trusted()) << "certutil could not trust the test authority";
    const ChildResult r = environment.runCheck({"--phone", "--json", "连衣裙", c.id});
    const Json json = Json::parse(r.out, nullptr, false);
    ASSERT_TRUE(json.is_object()) << r.out << r.err;
    EXPECT_EQ(json["result"], c.result) << r.out;
    EXPECT_EQ(json["where"], "phone");
    EXPECT_EQ(json["way"], "engine");
    EXPECT_EQ(json["line"], "淘宝手机搜索前40位:连衣裙[" +
                                std::string(c.result == "found"    ? "存在"
                                            : c.result == "absent" ? "不存在"
                                                                   : "查询失败") +
                                "]");
    EXPECT_EQ(json["position"], c.position) << r.out;
    EXPECT_EQ(json["organic_position"], c.organic) << r.out;
    EXPECT_EQ(json["ad"], c.ad) << r.out;
    EXPECT_EQ(json["failure"], c.failure) << r.out;
    if (c.failure == "listings-cut") {
      EXPECT_EQ(json["reason"], "手机页面只读到前 10 个宝贝");
    }
    EXPECT_TRUE(json["final_address"].is_string() &&
                json["final_address"].get<std::string>().starts_with(
                    "https://main.m.taobao.com/search/index.html?q="))
        << r.out;
    const auto requests = server.requests();
    EXPECT_EQ(countRequests(requests, ListingInterface), c.requests);
    // The page was asked for as a phone asks, never the computer's page.
    EXPECT_EQ(countRequests(requests, "https://s.taobao.com/"), 0u);
    for (const Request& request : requests) {
      if (!request.target.starts_with("https://main.m.taobao.com/")) continue;
      const std::string agent = request.header("User-Agent").value_or("");
      EXPECT_NE(agent.find("Mobile"), std::string::npos) << agent;
    }
  }
}

// A batch line's third column: "both" looks at the computer's page and
// then the phone's, each answer saying where it looked; --phone is the
// default of lines without one.
TEST(BrowserCommandLine, ABatchLineSaysWhereToLook) {
  using marrowfen::testing::standInItemId;
  FixtureServer server(marrowfen::testing::scriptedMarketplace(
      {.listings = {{"shop-a"}, {"店主乙", "乙的店"}}}));
  const BrowserTestEnvironment environment(server);
  ASSERT_TRUE(environment.trusted()) << "certutil could not trust the test authority";
  const std::string item = "item:" + standInItemId(2);
  const ChildResult r = environment.runCheck(
      {"--browser", "--phone", "--json", "--batch", "-"},
      "连衣裙\t" + item + "\tboth\n连衣裙\t" + item + "\n");
  EXPECT_EQ(r.status, 0) << r.err;
  std::vector<Json> answers;
  std::istringstream lines(r.out);
  for (std::string line; std::getline(lines, line);) answers.push_back(Json::parse(line));
  ASSERT_EQ(answers.size(), 3u) << r.out << r.err;
  const char* wheres[] = {"pc", "phone", "phone"};
  for (std::size_t i = 0; i < answers.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(answers[i]["where"], wheres[i]);
    EXPECT_EQ(answers[i]["position"], 2);
    EXPECT_EQ(answers[i]["line_number"], i == 2 ? 2 : 1);
  }
  EXPECT_EQ(answers[0]["line"], "淘宝搜索第一页:连衣裙[存在]");
  EXPECT_EQ(answers[1]["line"], "淘宝手机搜索前40位:连衣裙[存在]");
  const ChildResult history = environment.runCheck({"--history"});
  EXPECT_NE(history.out.find("手机  [存在] 第 2 位"), std::string::npos) << history.out;
}

TEST(BrowserCommandLine, AsksTodaysAddressAndFollowsItsHosts) {
  FixtureServer server(marrowfen::testing::scriptedMarketplace(
      {.listings = {{"shop-a"}, {"店主乙"}}, .redirectToNewSearch = true}));
  const BrowserTestEnvironment environment(server);
  ASSERT_TRUE(environment.trusted());
  const ChildResult r = environment.runCheck({"--browser", "--json", "连衣裙 夏", "店主乙"});
  EXPECT_EQ(r.status, 0) << r.err;
  const Json json = Json::parse(r.out, nullptr, false);
  ASSERT_TRUE(json.is_object()) << r.out << r.err;
  EXPECT_EQ(json["line"], "淘宝搜索第一页:连衣裙 夏[存在]");
  EXPECT_EQ(json["position"], 2);
  EXPECT_EQ(json["address"],
            "https://s.taobao.com/search?page=1&q=%E8%BF%9E%E8%A1%A3%E8%A3%99%20%E5%A4%8F"
            "&tab=all&ie=utf8");
  EXPECT_TRUE(json["final_address"].get<std::string>().starts_with("https://new-s.taobao.com/?q="))
      << r.out;
  // The words arrived as UTF-8, and the page read them so.
  const Request* search = searchRequest(server.requests());
  ASSERT_NE(search, nullptr);
  EXPECT_EQ(search->queryParameter("q"), "%E8%BF%9E%E8%A1%A3%E8%A3%99%20%E5%A4%8F");
  EXPECT_EQ(search->queryParameter("ie"), "utf8");
  EXPECT_EQ(countRequests(server.requests(), "https://new-s.taobao.com/?q="), 1u);
  bool askedForTheWords = false;
  for (const Request& request : server.requests()) {
    askedForTheWords = askedForTheWords ||
                       (request.target.find(ListingInterface) != std::string::npos &&
                        request.target.find("%E8%BF%9E%E8%A1%A3%E8%A3%99") != std::string::npos);
  }
  EXPECT_TRUE(askedForTheWords);
}

// A page that names the words and the ID while it loads, with status 500.
TEST(BrowserCommandLine, AnErrorStatusGivesNoPresenceAnswer) {
  FixtureServer server(
      marrowfen::testing::scriptedMarketplace({.listings = {{"shop-a"}}, .status = 500}));
  const BrowserTestEnvironment environment(server);
  ASSERT_TRUE(environment.trusted());
  const ChildResult r = environment.runCheck({"--browser", "--json", "连衣裙", "shop-a"});
  EXPECT_EQ(r.status, 2) << r.err;
  const Json json = Json::parse(r.out, nullptr, false);
  ASSERT_TRUE(json.is_object()) << r.out << r.err;
  EXPECT_EQ(json["result"], "failed");
  EXPECT_EQ(json["failure"], "http-status");
  EXPECT_EQ(json["reason"], "服务器返回错误 500");
  EXPECT_EQ(json["http_status"], 500);
  EXPECT_TRUE(json["final_address"].is_string()) << r.out;
}

TEST(BrowserCommandLine, WallsAndPagesThatNeverSettle) {
  struct Case {
    const char* name;
    MarketplaceScript script;
    std::string errContains;
    // Given up on sooner than the shipped half-minute, through the
    // marketplace override a seller would write.
    bool settleSooner = false;
  };
  const Case cases[] = {
      {"login needed", {.listings = {{"shop-a"}}, .loginRequired = true}, LoginNeeded},
      {"captcha", {.listings = {{"shop-a"}}, .captcha = true}, LoginNeeded},
      {"never settles", {.listings = {{"shop-a"}}, .neverSettles = true}, "页面一直没有加载完",
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FixtureServer server(marrowfen::testing::scriptedMarketplace(c.script));
    const BrowserTestEnvironment environment(server);
    ASSERT_TRUE(environment.trusted());
    if (c.settleSooner) environment.giveUpOnPagesAfter(4s);
    const ChildResult r = environment.runCheck({"--browser", "连衣裙", "shop-a"});
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_EQ(r.out, "淘宝搜索第一页:连衣裙[查询失败]\n");
    EXPECT_NE(r.err.find(c.errContains), std::string::npos) << r.err;
  }
}

// Today's page draws its listings by script: the plain check sees the words
// and no seller.
TEST(BrowserCommandLine, ThreeWaysOfLookingAtTodaysPage) {
  struct Case {
    std::vector<std::string> options;
    std::string out;
    bool plainAsked;    // the plain check's http search
    bool engineAsked;   // the engine's https search and the listing interface
  };
  const Case cases[] = {
      {{}, "淘宝搜索第一页:连衣裙[存在]\n", true, true},
      // The words, but no listing: no evidence of absence.
      {{"--plain"}, "淘宝搜索第一页:连衣裙[查询失败]\n", true, false},
      {{"--browser"}, "淘宝搜索第一页:连衣裙[存在]\n", false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options.empty() ? "no option" : c.options.front());
    FixtureServer server(marrowfen::testing::scriptedMarketplace({.listings = {{"shop-a"}}}));
    const BrowserTestEnvironment environment(server);
    std::vector<std::string> args = c.options;
    args.insert(args.end(), {"连衣裙", "shop-a"});
    const ChildResult r = environment.runCheck(args);
    EXPECT_EQ(r.out, c.out) << r.err;
    const auto requests = server.requests();
    EXPECT_EQ(countRequests(requests, "http://s.taobao.com/search?") > 0, c.plainAsked);
    EXPECT_EQ(searchRequest(requests) != nullptr, c.engineAsked);
    EXPECT_EQ(countRequests(requests, ListingInterface) > 0, c.engineAsked);
  }
}

// --evidence where the engine looked again: the plain page, then the
// engine's document as drawn and every listing answer the page received, as
// received and in order: the recommendation feed it asked first (by JSONP,
// an object), then the search's own (by fetch, text), which alone was read.
TEST(BrowserCommandLine, EvidenceKeepsTheDocumentAndEveryListingAnswerAndNamesTheOneRead) {
  std::mutex mutex;
  std::vector<std::pair<std::string, std::string>> served;  // each target and its body
  FixtureServer server;
  server.setHandler([&, marketplace = marrowfen::testing::scriptedMarketplace(
                            {.listings = {{"shop-a"}, {"店主乙"}},
                             .asking = MarketplaceScript::Asking::Fetch,
                             .feedFirst = {{{"shop-c"}}}})](const Request& request) {
    Response response = marketplace(request);
    std::string body;
    for (const std::string& piece : response.pieces) body += piece;
    const std::lock_guard lock(mutex);
    served.emplace_back(request.target, std::move(body));
    return response;
  });
  const auto servedAt = [&](std::string_view part) {
    const std::lock_guard lock(mutex);
    std::vector<std::string> bodies;
    for (const auto& [target, body] : served) {
      if (target.find(part) != std::string::npos) bodies.push_back(body);
    }
    return bodies;
  };
  const BrowserTestEnvironment environment(server);
  ASSERT_TRUE(environment.trusted());
  const fs::path evidence = environment.home() / "evidence";
  const ChildResult r = environment.runCheck({"--evidence", evidence.string(), "连衣裙", "店主乙"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "淘宝搜索第一页:连衣裙[存在]\n");

  std::vector<fs::path> checks;
  for (const fs::directory_entry& entry : fs::directory_iterator(evidence))
    checks.push_back(entry.path());
  ASSERT_EQ(checks.size(), 1u);
  const fs::path& check = checks[0];
  std::set<std::string> files;
  for (const fs::directory_entry& entry : fs::directory_iterator(check)) {
    files.insert(entry.path().filename().string());
    EXPECT_EQ(fs::status(entry.path()).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write)
        << entry.path();
  }
  EXPECT_EQ(files, (std::set<std::string>{"plain-page.html", "engine-page.html", "listing-1.json",
                                          "listing-2.js", "summary.json"}));
  EXPECT_EQ(fs::status(check).permissions() & fs::perms::all, fs::perms::owner_all);
  const auto read = [&](const char* name) {
    std::ifstream file(check / name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), {});
  };

  const auto plainPages = servedAt("http://s.taobao.com/search?");
  ASSERT_EQ(plainPages.size(), 1u);
  EXPECT_EQ(read("plain-page.html"), plainPages[0]);
  // The document as the engine read it last: the cards drawn from the search's listings.
  const std::string document = read("engine-page.html");
  EXPECT_NE(document.find("连衣裙_淘宝搜索"), std::string::npos) << document;
  EXPECT_NE(document.find("店主乙的店"), std::string::npos) << document;
  const auto answers = servedAt(ListingInterface);
  ASSERT_EQ(answers.size(), 2u);
  // The feed came by JSONP: the object handed to its callback, as JSON.
  const std::string jsonp = answers[0];
  const auto open = jsonp.find('(');
  ASSERT_NE(open, std::string::npos) << jsonp;
  EXPECT_EQ(Json::parse(read("listing-1.json"), nullptr, false),
            Json::parse(jsonp.substr(open + 1, jsonp.rfind(')') - open - 1)));
  // The search's answer came by fetch: its text, byte for byte.
  EXPECT_EQ(read("listing-2.js"), answers[1]);

  const Json summary = Json::parse(read("summary.json"), nullptr, false);
  ASSERT_TRUE(summary.is_object()) << read("summary.json");
  EXPECT_EQ(summary["result"], "found");
  EXPECT_EQ(summary["position"], 2);
  EXPECT_EQ(summary["answered_by"], "engine");
  EXPECT_NE(summary["why"].get<std::string>().find("listing-2.js"), std::string::npos) << summary;
  ASSERT_EQ(summary["looks"].size(), 2u);
  const Json& plain = summary["looks"][0];
  EXPECT_EQ(plain["way"], "plain");
  // Today's page shows the plain check no listing.
  EXPECT_EQ(plain["result"], "failed");
  EXPECT_EQ(plain["failure"], "no-listings");
  EXPECT_EQ(plain["page"]["file"], "plain-page.html");
  const Json& engine = summary["looks"][1];
  EXPECT_EQ(engine["way"], "engine");
  EXPECT_EQ(engine["result"], "found");
  EXPECT_EQ(engine["http_status"], 200);
  EXPECT_TRUE(engine["address"].get<std::string>().starts_with("https://s.taobao.com/search?"));
  EXPECT_EQ(engine["page"]["file"], "engine-page.html");
  EXPECT_EQ(engine["page"]["form"], "document");
  ASSERT_EQ(engine["listing_answers"].size(), 2u);
  const Json& feed = engine["listing_answers"][0];
  const Json& search = engine["listing_answers"][1];
  EXPECT_EQ(feed["file"], "listing-1.json");
  EXPECT_EQ(feed["form"], "object");
  EXPECT_EQ(feed["for_these_words"], false);
  EXPECT_EQ(search["file"], "listing-2.js");
  EXPECT_EQ(search["form"], "text");
  EXPECT_EQ(search["for_these_words"], true);
  for (const Json* answer : {&feed, &search})
    EXPECT_NE((*answer)["address"].get<std::string>().find(ListingInterface), std::string::npos);
  EXPECT_EQ(engine["listing_answer_read"], "listing-2.js");
}

// What a check by nick saw beside the nick (the listing's shop and item) is
// kept in the history, and names the seller on a later day's data without
// nicks; without a history nothing is learnt.
TEST(BrowserCommandLine, ANickFoundOnceIsKnownOnDataWithoutNicks) {
  using marrowfen::testing::StandInListing;
  const StandInListing other{"shop-a", "A店", false, "新款", true};
  const StandInListing seller{"店主乙", "乙的店", false, "夏 新款", true};
  StandInListing otherToday = other, sellerToday = seller;
  otherToday.nickListed = sellerToday.nickListed = false;
  for (const bool kept : {true, false}) {
    SCOPED_TRACE(kept ? "history kept" : "--no-history");
    FixtureServer server(marrowfen::testing::scriptedMarketplace({.listings = {other, seller}}));
    const BrowserTestEnvironment environment(server);
    std::vector<std::string> args{"--browser", "--json", "连衣裙", "店主乙"};
    if (!kept) args.insert(args.begin(), "--no-history");
    const ChildResult first = environment.runCheck(args);
    EXPECT_EQ(Json::parse(first.out, nullptr, false).value("result", ""), "found") << first.err;
    server.setHandler(marrowfen::testing::scriptedMarketplace({.listings = {otherToday, sellerToday}}));
    const ChildResult later = environment.runCheck(args);
    const Json answer = Json::parse(later.out, nullptr, false);
    ASSERT_TRUE(answer.is_object()) << later.out << later.err;
    if (kept) {
      EXPECT_EQ(answer.value("result", ""), "found") << later.err;
      EXPECT_EQ(answer.value("position", Json()), 2);
    } else {
      EXPECT_EQ(answer.value("result", ""), "failed");
      EXPECT_EQ(answer.value("failure", ""), "no-nicks");
    }
  }
}

// A tool whose plug-in is not beside it, as where only marrowfen-check is installed.
TEST(BrowserCommandLine, WithoutThePlugInThePlainAnswerStandsAndSaysWhyOnce) {
  FixtureServer server(marrowfen::testing::scriptedMarketplace({.listings = {{"shop-a"}}}));
  const BrowserTestEnvironment environment(server);
  const fs::path bin = environment.home() / "alone" / "bin";
  fs::create_directories(bin);
  fs::copy_file(marrowfen::testing::toolPath(), bin / "marrowfen-check");
  const ChildResult r = marrowfen::testing::ChildProcess{
      {(bin / "marrowfen-check").string(), "--batch", "-"},
      environment.variables(),
      "连衣裙\tshop-a\n男鞋\tshop-a\n",
      120s,
      {}}.run();
  EXPECT_EQ(r.status, 2) << r.err;
  EXPECT_EQ(r.out, "淘宝搜索第一页:连衣裙[查询失败]\n淘宝搜索第一页:男鞋[查询失败]\n");
  EXPECT_NE(r.err.find("结果页上没有宝贝列表"), std::string::npos) << r.err;
  const std::string said = "请安装软件包 marrowfen-browser";
  ASSERT_NE(r.err.find(said), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find(said, r.err.find(said) + 1), std::string::npos) << r.err;
  EXPECT_EQ(searchRequest(server.requests()), nullptr);
}

// What systemd runs every day: the built unit's command, with no display and
// no Qt platform set, against today's page with the saved login.
TEST(BrowserCommandLine, TheDailyUnitsCommandAnswersTodaysPageHeadless) {
  std::ifstream unit(fs::path(WATCH_UNITS) / "marrowfen-watch.service");
  std::string command;
  for (std::string line; std::getline(unit, line);) {
    if (line.starts_with("ExecStart=")) command = line.substr(std::string("ExecStart=").size());
  }
  ASSERT_FALSE(command.empty());
  FixtureServer server(marrowfen::testing::scriptedMarketplace(
      {.listings = {{"店主甲"}, {"店主乙"}, {"shop-a"}}}));
  const BrowserTestEnvironment environment(server);
  const fs::path config = environment.home() / "config";
  fs::create_directories(config / "marrowfen");
  std::ofstream(config / "marrowfen" / "watch.tsv") << "连衣裙\tshop-a\n";
  // %E is the user's configuration folder; the command has no quoting.
  std::vector<std::string> argv;
  std::istringstream words(command);
  for (std::string word; words >> word;) {
    if (const auto at = word.find("%E"); at != std::string::npos)
      word.replace(at, 2, config.string());
    argv.push_back(word);
  }
  std::vector<std::string> variables = environment.variables();
  for (const std::string& variable : variables) {
    ASSERT_FALSE(variable.starts_with("DISPLAY=") || variable.starts_with("QT_QPA_PLATFORM="));
  }
  const ChildResult r =
      marrowfen::testing::ChildProcess{argv, variables, "", 180s, {}}.run();
  EXPECT_EQ(r.status, 3) << r.err;
  EXPECT_EQ(r.out, "连衣裙  shop-a  首次查询：[存在] 第 3 位（自然第 3 位）\n") << r.err;
  EXPECT_NE(searchRequest(server.requests()), nullptr);
}

TEST(BrowserCommandLine, SearchesStartAPaceApartWithinARunAndAcrossRuns) {
  std::mutex mutex;
  std::vector<std::chrono::steady_clock::time_point> searches;
  FixtureServer server;
  server.setHandler([&, marketplace = marrowfen::testing::scriptedMarketplace(
                            {.listings = {{"shop-a"}}, .listingsDelay = 0ms})](const Request& r) {
    if (r.target.starts_with("https://s.taobao.com/search?")) {
      const std::lock_guard lock(mutex);
      searches.push_back(std::chrono::steady_clock::now());
    }
    return marketplace(r);
  });
  const BrowserTestEnvironment environment(server);
  // A batch of two, then a run of its own straight after.
  const ChildResult batch =
      environment.runCheck({"--browser", "--batch", "-"}, "a\tshop-a\nb\tshop-a\n");
  EXPECT_EQ(batch.out, "淘宝搜索第一页:a[存在]\n淘宝搜索第一页:b[存在]\n");
  // A wait nobody is told of looks like a hang.
  EXPECT_NE(batch.err.find("两次搜索至少相隔 5 秒，等待"), std::string::npos) << batch.err;
  EXPECT_EQ(environment.runCheck({"--browser", "c", "shop-a"}).status, 0);
  const std::lock_guard lock(mutex);
  ASSERT_EQ(searches.size(), 3u);
  // The pace is 5 s between the starts; a search's request follows its start
  // by the engine's own latency, so the gaps may fall short of 5 s by that.
  // A run's first search also opens its https tunnel and shakes hands, which
  // its second does not: up to a second on two busy cores.
  for (std::size_t i = 1; i < searches.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_GE(searches[i] - searches[i - 1], 3500ms);
  }
}

TEST(BrowserCommandLine, ARedirectToFileIsKindRedirectsAsInThePlainCheck) {
  FixtureServer server([](const Request&) { return Response::redirect("file:///etc/passwd"); });
  const BrowserTestEnvironment environment(server);
  for (const bool browser : {false, true}) {
    SCOPED_TRACE(browser ? "--browser" : "plain");
    std::vector<std::string> args{"--json", "连衣裙", "shop-a"};
    if (browser) args.insert(args.begin(), "--browser");
    const ChildResult r = environment.runCheck(args);
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.out.find("\"failure\":\"redirects\""), std::string::npos) << r.out << r.err;
  }
}

TEST(BrowserCommandLine, TheProfileIsPrivateAndNothingIsWrittenOutsideIt) {
  FixtureServer server(marrowfen::testing::scriptedMarketplace({.listings = {{"shop-a"}}}));
  const BrowserTestEnvironment environment(server);
  EXPECT_EQ(environment.runCheck({"--browser", "连衣裙", "shop-a"}).status, 0);
  const fs::path profile = environment.home() / "data" / "marrowfen" / "browser";
  ASSERT_TRUE(fs::is_directory(profile));
  // The cookie files hold the seller's login: the folder is the owner's alone.
  EXPECT_EQ(fs::status(profile).permissions() & fs::perms::all, fs::perms::owner_all);
  // The engine made the data folder above it, which the history shares: it
  // is as private as when the history makes it.
  EXPECT_EQ(fs::status(profile.parent_path()).permissions() & fs::perms::all, fs::perms::owner_all);
  // Everything the engine wrote lies inside the profile; beside it only the
  // tool's own history of answers.
  std::vector<fs::path> outside;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(environment.home())) {
    const fs::path& path = entry.path();
    const bool history = path.parent_path() == environment.home() / "data" / "marrowfen" &&
                         path.filename().string().starts_with("history.sqlite3");
    // The NSS database that trusts the test authority is the test's own.
    const fs::path trust = environment.home() / ".pki";
    const bool onTheWay =
        history || path == environment.home() / "data" ||
        path == environment.home() / "data" / "marrowfen" ||
        std::mismatch(trust.begin(), trust.end(), path.begin(), path.end()).first == trust.end();
    const auto [end, inProfile] =
        std::mismatch(profile.begin(), profile.end(), path.begin(), path.end());
    if (!onTheWay && end != profile.end()) outside.push_back(path);
  }
  EXPECT_TRUE(outside.empty()) << ::testing::PrintToString(outside);
}

TEST(BrowserCommandLine, TheEngineSaysNothingBesideOurOwnNotice) {
  FixtureServer server(marrowfen::testing::scriptedMarketplace({.listings = {{"shop-a"}}}));
  const BrowserTestEnvironment environment(server);
  const ChildResult r = environment.runCheck({"--browser", "连衣裙", "shop-a"});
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
  };
  FixtureServer server(marrowfen::testing::scriptedMarketplace({}));
  const BrowserTestEnvironment environment(server);
  for (const auto& args : cases) {
    SCOPED_TRACE(::testing::PrintToString(args));
    const ChildResult r = environment.runCheck(args);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("--help"), std::string::npos) << r.err;
  }
  EXPECT_TRUE(server.requests().empty());
}

// --login with no display to open its window on says what to do instead.
TEST(BrowserCommandLine, LoginWithoutADisplaySaysWhatToDo) {
  FixtureServer server(marrowfen::testing::scriptedMarketplace({}));
  const BrowserTestEnvironment environment(server);
  const ChildResult r = environment.runCheck({"--login"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, "");
  EXPECT_TRUE(r.err.starts_with("marrowfen-check: 没有图形界面，无法打开浏览器窗口：")) << r.err;
  EXPECT_NE(r.err.find("请在桌面会话中运行 marrowfen-check --login"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("点“查询”，它会打开登录窗口"), std::string::npos) << r.err;
  EXPECT_TRUE(server.requests().empty());
}

// A proxy the engine cannot reach or hear fails as the plain check's does:
// kind proxy, the proxy and the variable named, never a look around it.
TEST(BrowserCommandLine, AProxyThatFailsIsNamedAndKindProxy) {
  FixtureServer server(marrowfen::testing::scriptedMarketplace({}));
  const BrowserTestEnvironment environment(server);
  FixtureServer silentProxy([](const Request&) {
    Response nothing;
    nothing.fault = Response::Fault::StallBeforeHead;
    return nothing;
  });
  // No unresolvable proxy here: the plain check's (a label too long for a name
  // server, which fails with no question sent) is no host name to the engine, and
  // any other would ask a name server off this machine.
  const std::string refused = "127.0.0.1:" + std::to_string(FixtureServer::refusedPort());
  const std::string silent = "127.0.0.1:" + std::to_string(silentProxy.port());
  struct Case {
    const char* name;
    std::string proxy;
    std::string reason;
  };
  const Case cases[] = {
      {"refused", refused, "无法连接代理服务器 " + refused + "（环境变量 https_proxy）"},
      // Nothing at all for the page's whole time. Chromium gives up on the
      // tunnel itself about when the page's time runs out: either reason
      // names the proxy.
      {"silent", silent, "连接代理服务器超时 " + silent + "（环境变量 https_proxy）"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> variables = environment.variables();
    for (std::string& variable : variables) {
      if (variable.starts_with("http_proxy=") || variable.starts_with("https_proxy="))
        variable = variable.substr(0, variable.find('=') + 1) + "http://" + c.proxy;
    }
    const ChildResult r = marrowfen::testing::ChildProcess{
        {marrowfen::testing::toolPath(), "--browser", "--json", "连衣裙", "shop-a"},
        variables,
        "",
        120s,
        {}}.run();
    EXPECT_EQ(r.status, 2) << r.err;
    const Json answer = Json::parse(r.out, nullptr, false);
    ASSERT_FALSE(answer.is_discarded()) << r.out << r.err;
    EXPECT_EQ(answer.value("failure", ""), "proxy");
    const std::string reason = answer.value("reason", "");
    if (c.reason.starts_with("连接代理服务器超时") && reason.starts_with("无法连接代理服务器")) {
      EXPECT_EQ("连接代理服务器超时" + reason.substr(std::string("无法连接代理服务器").size()),
                c.reason);
    } else {
      EXPECT_EQ(reason, c.reason);
    }
  }
  EXPECT_TRUE(server.requests().empty());
}

}  // namespace
