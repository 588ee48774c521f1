// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "marrowfen/check/ListingVerdict.h"
#include "marrowfen/check/SearchAddress.h"
#include "marrowfen/check/TextDecoder.h"

namespace marrowfen {
namespace {

using Json = nlohmann::json;

struct Item {
  Json id;                          // null: an entry that is no listing
  std::optional<std::string> nick;  // nothing: the entry has none, as today's mostly do
  std::string shop;
  Json p4p = "false";
  std::string title = "<span class=H>连衣裙</span> 新款";
  const char* idField = "item_id";
};

std::string success(const std::vector<Item>& items) {
  Json array = Json::array();
  for (const Item& item : items) {
    Json entry{{"title", item.title},
               {"shopInfo", {{"title", item.shop}, {"url", "//store.taobao.com/x"}}},
               {"isP4p", item.p4p}};
    if (item.nick) entry["nick"] = *item.nick;
    if (!item.id.is_null()) entry[item.idField] = item.id;
    array.push_back(entry);
  }
  return Json{{"api", "mtop.relationrecommend.wirelessrecommend.recommend"},
              {"data", {{"itemsArray", array}, {"mainInfo", {{"totalResults", 9}}}}},
              {"ret", {"SUCCESS::调用成功"}},
              {"v", "2.0"}}
      .dump();
}

std::string failure(std::vector<std::string> ret, std::string url = "") {
  Json data = Json::object();
  if (!url.empty()) data["url"] = url;
  return Json{{"api", "x"}, {"data", data}, {"ret", ret}, {"v", "2.0"}}.dump();
}

const std::string Verify =
    failure({"FAIL_SYS_USER_VALIDATE", "RGV587_ERROR::SM::哎哟喂,被挤爆啦,请稍后重试"},
            "https://s.taobao.com//_____tmd_____/punish?x5secdata=x");
const std::string TokenExpired = failure({"FAIL_SYS_TOKEN_EXOIRED::令牌过期"});

const std::u16string Page = u"<title>连衣裙_淘宝搜索</title><input value=\"连衣裙\">";

// A request of the listing interface, its `data` as the page sends it.
std::string asking(const Json& params, const std::string& appId = "34385") {
  const Json data{{"appId", appId}, {"params", params.dump()}};
  return "https://h5api.m.taobao.com/h5/mtop.relationrecommend.wirelessrecommend.recommend/2.0/"
         "?jsv=2.7.2&appKey=12574478&api=mtop.relationrecommend.WirelessRecommend.recommend"
         "&v=2.0&type=jsonp&dataType=jsonp&callback=mtopjsonp1&data=" +
         percentEncodeUtf8(utf8ToUtf16(data.dump()));
}

const std::string Search = asking({{"m", "pc"}, {"n", 48}, {"q", "连衣裙"}});
// The same interface's recommendation feed: another appId, no words.
const std::string Feed = asking({{"m", "pc"}, {"n", 12}, {"scene", "guess"}}, "29859");

PageFacts at(std::string address, long status = 200) {
  PageFacts facts;
  facts.httpStatus = status;
  facts.finalAddress = address;
  const auto scheme = address.find("://") + 3;
  const auto slash = address.find('/', scheme);
  const auto mark = address.find('?');
  facts.finalHost = address.substr(scheme, slash - scheme);
  facts.finalPath = address.substr(slash, mark - slash);
  if (mark != std::string::npos) facts.finalQuery = address.substr(mark + 1);
  return facts;
}

const PageFacts Results = at("https://s.taobao.com/search?page=1&q=x&tab=all");

TEST(ListingVerdict, DecidesFromTheListingsTheRetCodesAndThePage) {
  enum Expect { Wait, Found, Absent, Failed };
  struct Case {
    const char* name;
    std::vector<std::string> answers;  // asked for the words
    std::u16string id = u"店主乙";
    std::u16string page = Page;
    PageFacts facts = Results;
    bool statusKnown = true;
    bool settled = false;
    Expect expect = Wait;
    std::optional<int> position{};
    std::optional<bool> ad{};
    FailureKind kind = FailureKind::None;
    std::optional<int> organic{};
    std::vector<std::pair<std::string, std::string>> before{};  // other requests' answers first
  };
  const Item banner{nullptr, "", ""};
  const Item noNick1{"1", std::nullopt, "A店"};
  const Item noNick2{"2", std::nullopt, "乙的店"};
  const Item noNick3{"3", std::nullopt, "C店", "true"};
  const Case cases[] = {
      {.name = "by nick, after an entry that is no listing and an ad",
       .answers = {success({banner,
                            {"1", "shop-a", "A店"},
                            {"2", "shop-b", "B店", "true"},
                            {"3", "店主乙", "乙的店"}})},
       .expect = Found,
       .position = 3,
       .ad = false},
      {.name = "by the shop's title",
       .answers = {success({{"1", "tb_8830", "店主乙"}})},
       .expect = Found,
       .position = 1,
       .ad = false},
      {.name = "as an ad, flagged as a string",
       .answers = {success({{"1", "shop-a", "A"}, {"2", "店主乙", "B", "true"}})},
       .expect = Found,
       .position = 2,
       .ad = true},
      {.name = "as an ad, flagged as a boolean",
       .answers = {success({{"1", "店主乙", "B", true}})},
       .expect = Found,
       .position = 1,
       .ad = true},
      {.name = "a numeric item ID is a listing",
       .answers = {success({{7, "shop-a", "A"}, {8, "店主乙", "B"}})},
       .expect = Found,
       .position = 2,
       .ad = false},
      {.name = "no nick anywhere: a nick cannot be shown absent",
       .answers = {success({noNick1, noNick2})},
       .expect = Failed,
       .kind = FailureKind::NoNicks},
      {.name = "no nick anywhere: the shop's title finds the listing",
       .answers = {success({noNick1, noNick3, noNick2})},
       .id = u"乙的店",
       .expect = Found,
       .position = 3,
       .ad = false,
       .organic = 2},
      {.name = "no nick anywhere: an item link finds the listing",
       .answers = {success({noNick1, noNick3, noNick2})},
       .id = u"https://item.taobao.com/item.htm?id=3",
       .expect = Found,
       .position = 2,
       .ad = true},
      {.name = "no nick anywhere: a Tmall link with more parameters",
       .answers = {success({noNick1, noNick2})},
       .id = u"https://detail.tmall.com/item.htm?spm=a1z10.3&id=2&skuId=77&ns=1",
       .expect = Found,
       .position = 2,
       .ad = false,
       .organic = 2},
      {.name = "an unlisted item is absent, nicks or not",
       .answers = {success({noNick1, noNick2})},
       .id = u"item:4",
       .expect = Absent},
      {.name = "an item key does not match an item whose ID only starts so",
       .answers = {success({{"12", std::nullopt, "A"}})},
       .id = u"item:1",
       .expect = Absent},
      {.name = "item IDs as numbers",
       .answers = {success({{7, std::nullopt, "A"}, {600000000008, std::nullopt, "B"}})},
       .id = u"item:600000000008",
       .expect = Found,
       .position = 2,
       .ad = false,
       .organic = 2},
      {.name = "nidlong where item_id is missing",
       .answers = {success({{"5", std::nullopt, "A", "false", "x", "nidlong"}})},
       .id = u"item:5",
       .expect = Found,
       .position = 1,
       .ad = false,
       .organic = 1},
      {.name = "some listings without a nick: a nick cannot be shown absent",
       .answers = {success({{"1", "shop-a", "A"}, noNick2})},
       .expect = Failed,
       .kind = FailureKind::NoNicks},
      {.name = "some listings without a nick: a nick that is there is found",
       .answers = {success({noNick1, {"2", "店主乙", "B"}})},
       .expect = Found,
       .position = 2,
       .ad = false,
       .organic = 2},
      {.name = "an empty nick is no nick",
       .answers = {success({{"1", "", "A"}})},
       .expect = Failed,
       .kind = FailureKind::NoNicks},
      {.name = "a feed asked before the search, naming the seller, is no answer",
       .answers = {success({{"1", "shop-a", "A"}})},
       .expect = Absent,
       .before = {{Feed, success({{"9", "店主乙", "B"}})}}},
      {.name = "a feed asked before the search, not naming the seller, is no answer",
       .answers = {success({{"1", "shop-a", "A"}, {"2", "店主乙", "B"}})},
       .expect = Found,
       .position = 2,
       .ad = false,
       .organic = 2,
       .before = {{Feed, success({{"9", "shop-c", "C"}})}}},
      {.name = "a feed alone is no listing data",
       .answers = {},
       .settled = true,
       .expect = Failed,
       .kind = FailureKind::NoListings,
       .before = {{Feed, success({{"9", "店主乙", "B"}})}}},
      {.name = "a feed's wall is not the search's",
       .answers = {success({{"1", "店主乙", "B"}})},
       .expect = Found,
       .position = 1,
       .ad = false,
       .organic = 1,
       .before = {{Feed, Verify}}},
      {.name = "another search's words are no answer",
       .answers = {success({{"1", "shop-a", "A"}})},
       .expect = Absent,
       .before = {{asking({{"q", "连衣裙 夏"}}), success({{"9", "店主乙", "B"}})}}},
      {.name = "the second page of the search is no answer",
       .answers = {success({{"1", "shop-a", "A"}})},
       .expect = Absent,
       .before = {{asking({{"q", "连衣裙"}, {"page", 2}}), success({{"9", "店主乙", "B"}})}}},
      {.name = "a request without data is no answer",
       .answers = {},
       .settled = true,
       .expect = Failed,
       .kind = FailureKind::NoListings,
       .before = {{"https://h5api.m.taobao.com/h5/x/2.0/?q=连衣裙",
                   success({{"9", "店主乙", "B"}})}}},
      {.name = "the first page asked as a number, params as an object",
       .answers = {},
       .expect = Found,
       .position = 1,
       .ad = false,
       .organic = 1,
       .before = {{"https://h5api.m.taobao.com/h5/x/2.0/?data=" +
                       percentEncodeUtf8(
                           utf8ToUtf16(Json{{"params", {{"q", "连衣裙"}, {"page", 1}}}}.dump())),
                   success({{"9", "店主乙", "B"}})}}},
      {.name = "listings nested one level deeper",
       .answers = {Json{
           {"data", {{"data", {{"itemsArray", {{{"item_id", "4"}, {"nick", "店主乙"}}}}}}}},
           {"ret", {"SUCCESS::调用成功"}}}
                       .dump()},
       .expect = Found,
       .position = 1,
       .ad = false,
       .organic = 1},
      {.name = "absent", .answers = {success({{"1", "shop-a", "A店"}})}, .expect = Absent},
      {.name = "an empty page of listings", .answers = {success({})}, .expect = Absent},
      {.name = "a longer nick, a title and the page name the ID: no match",
       .answers = {success(
           {{"1", "店主乙的小店", "A店"}, {"2", "shop-b", "店主乙家", "false", "店主乙 同款"}})},
       .page = Page + u"<div>店主乙 同款</div>",
       .expect = Absent},
      {.name = "a shop title in another case is no match",
       .answers = {success({{"1", "x", "Shop-A"}})},
       .id = u"shop-a",
       .expect = Absent},
      {.name = "settled or not, listings answer",
       .answers = {success({{"1", "shop-a", "A"}})},
       .settled = true,
       .expect = Absent},
      {.name = "the first answer with listings is the page's",
       .answers = {success({{"1", "shop-a", "A"}}), success({{"1", "店主乙", "B"}})},
       .expect = Absent},
      {.name = "verify the visitor",
       .answers = {Verify},
       .expect = Failed,
       .kind = FailureKind::Blocked},
      {.name = "a punish address alone",
       .answers = {failure({"FAIL_SYS_X"}, "https://x/_____tmd_____/punish")},
       .expect = Failed,
       .kind = FailureKind::Blocked},
      {.name = "verified, then listings",
       .answers = {Verify, success({{"1", "店主乙", "B"}})},
       .expect = Found,
       .position = 1,
       .ad = false},
      {.name = "the login is gone",
       .answers = {failure({"FAIL_SYS_SESSION_EXPIRED::Session过期"})},
       .expect = Failed,
       .kind = FailureKind::Login},
      {.name = "the token expired: wait for the page to ask again",
       .answers = {TokenExpired},
       .settled = true},
      {.name = "the token expired, then listings",
       .answers = {TokenExpired, success({{"1", "店主乙", "B"}})},
       .expect = Found,
       .position = 1,
       .ad = false},
      {.name = "an empty token: wait",
       .answers = {failure({"FAIL_SYS_TOKEN_EMPTY::令牌为空"})},
       .settled = true},
      {.name = "no data yet: wait", .answers = {}},
      {.name = "no data, the page settled: no listings",
       .answers = {},
       .settled = true,
       .expect = Failed,
       .kind = FailureKind::NoListings},
      {.name = "another failure, settled: no listings",
       .answers = {failure({"FAIL_SYS_SERVICE_ERROR"})},
       .settled = true,
       .expect = Failed,
       .kind = FailureKind::NoListings},
      {.name = "no data, the ID on the page",
       .answers = {},
       .page = Page + u"<p>店主乙</p>",
       .expect = Found},
      {.name = "answers that are no listing data are ignored",
       .answers = {"not json", "[1,2]", R"({"data":{"other":1}})"},
       .settled = true,
       .expect = Failed,
       .kind = FailureKind::NoListings},
      {.name = "an ID inside the words, on the page: wait for listings",
       .answers = {},
       .id = u"连衣",
       .page = Page + u"<p>连衣</p>"},
      {.name = "an ID inside the words, settled without listings",
       .answers = {},
       .id = u"连衣",
       .settled = true,
       .expect = Failed,
       .kind = FailureKind::AmbiguousId},
      {.name = "an ID inside the words, listed exactly",
       .answers = {success({{"1", "shop-a", "A"}, {"2", "连衣", "B"}})},
       .id = u"连衣",
       .expect = Found,
       .position = 2,
       .ad = false},
      {.name = "blanks around the ID",
       .answers = {success({{"1", "店主乙", "B"}})},
       .id = u" 店主乙 ",
       .expect = Found,
       .position = 1,
       .ad = false},
      {.name = "status not yet known",
       .answers = {success({{"1", "店主乙", "B"}})},
       .statusKnown = false},
      {.name = "status not yet known, a block marker on the page",
       .answers = {},
       .page = Page + u"x5secdata",
       .statusKnown = false,
       .expect = Failed,
       .kind = FailureKind::Blocked},
      {.name = "a 500 page",
       .answers = {success({{"1", "店主乙", "B"}})},
       .page = Page + u"店主乙",
       .facts = at("https://s.taobao.com/search?q=x", 500),
       .expect = Failed,
       .kind = FailureKind::HttpStatus},
      {.name = "on the login host",
       .answers = {},
       .facts = at("https://login.taobao.com/havanaone/login/login.htm"),
       .statusKnown = false,
       .expect = Failed,
       .kind = FailureKind::Login},
      {.name = "no page yet", .answers = {}, .facts = PageFacts{}, .statusKnown = false},
      {.name = "on another host, not settled",
       .answers = {},
       .facts = at("https://www.example.com/search?q=x"),
       .statusKnown = true},
      {.name = "on another host, settled",
       .answers = {},
       .facts = at("https://www.example.com/search?q=x"),
       .statusKnown = true,
       .settled = true,
       .expect = Failed,
       .kind = FailureKind::Elsewhere},
      {.name = "on the newer search host",
       .answers = {success({{"1", "店主乙", "B"}})},
       .facts = at("https://new-s.taobao.com/?q=x&tab=all"),
       .expect = Found,
       .position = 1,
       .ad = false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ListingVerdict verdict(u"连衣裙", SellerKey::read(c.id), shippedMarketplace());
    for (const auto& [request, answer] : c.before) verdict.take(request, answer);
    for (const std::string& answer : c.answers) verdict.take(Search, answer);
    PageVerdict page(u"连衣裙", SellerKey::read(c.id), shippedMarketplace());
    std::u16string text = c.page;
    page.take(text);
    const ListingAnswer answer = verdict.decide(page, c.facts, c.statusKnown, c.settled);
    if (c.expect == Wait) {
      EXPECT_FALSE(answer.verdict.has_value()) << utf16ToUtf8(answer.verdict->reason);
      continue;
    }
    ASSERT_TRUE(answer.verdict.has_value());
    const Presence presence = c.expect == Found    ? Presence::Found
                              : c.expect == Absent ? Presence::NotFound
                                                   : Presence::Failed;
    EXPECT_EQ(answer.verdict->presence, presence);
    EXPECT_EQ(answer.verdict->failure, c.kind);
    EXPECT_EQ(answer.position, c.position);
    EXPECT_EQ(answer.ad, c.ad);
    if (c.organic) {
      EXPECT_EQ(answer.organicPosition, c.organic);
    }
    EXPECT_EQ(answer.places.empty(), !answer.position.has_value());
  }
}

TEST(ListingVerdict, FailuresSayWhy) {
  struct Case {
    const char* name;
    std::string answer;
    bool settled;
    PageFacts facts;
    std::u16string reason;
  };
  const Case cases[] = {
      {"verify", Verify, false, Results, u"淘宝要求验证（验证码或拒绝访问）"},
      {"no listings", "", true, Results, u"没有读到宝贝列表"},
      {"no nicks", success({{"1", std::nullopt, "A"}}), false, Results,
       u"宝贝列表里没有旺旺 ID，无法确认：请改填店铺名或宝贝链接"},
      // A nick on some listings proves nothing of the others'.
      {"some nicks", success({{"1", "店主甲", "A"}, {"2", std::nullopt, "B"}}), false, Results,
       u"宝贝列表里有的宝贝没有旺旺 ID，无法确认：请改填店铺名或宝贝链接"},
      {"500", success({}), false, at("https://s.taobao.com/search?q=x", 500),
       u"服务器返回错误 500"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ListingVerdict verdict(u"连衣裙", SellerKey::read(u"店主乙"), shippedMarketplace());
    if (!c.answer.empty()) {
      EXPECT_TRUE(verdict.take(Search, c.answer));
    }
    PageVerdict page(u"连衣裙", SellerKey::read(u"店主乙"), shippedMarketplace());
    std::u16string text = Page;
    page.take(text);
    const ListingAnswer answer = verdict.decide(page, c.facts, true, c.settled);
    ASSERT_TRUE(answer.verdict.has_value());
    EXPECT_EQ(answer.verdict->reason, c.reason);
  }
}

// An organic listing and an ad of the seller's, with others' between: every
// place is told, each with its own organic place and ad flag.
TEST(ListingVerdict, TellsEveryListingOfTheSellers) {
  ListingVerdict verdict(u"连衣裙", SellerKey::read(u"乙的店"), shippedMarketplace());
  ASSERT_TRUE(verdict.take(
      Search,
      success({{"1", std::nullopt, "A", "true"},
               {"2", std::nullopt, "B"},
               {"3", std::nullopt, "乙的店", "false", "<span class=H>连衣裙</span> 夏 &amp; 秋"},
               {"4", std::nullopt, "C", true},
               {"5", std::nullopt, "乙的店", "true", "广告 <b>款</b>"}})));
  PageVerdict page(u"连衣裙", SellerKey::read(u"乙的店"), shippedMarketplace());
  std::u16string text = Page;
  page.take(text);
  const ListingAnswer answer = verdict.decide(page, Results, true, false);
  ASSERT_TRUE(answer.verdict.has_value());
  EXPECT_EQ(answer.verdict->presence, Presence::Found);
  const std::vector<ListingPlace> expected{
      {3, 2, false, u"3", u"连衣裙 夏 & 秋", u"乙的店", false, false},
      {5, std::nullopt, true, u"5", u"广告 款", u"乙的店", false, false},
  };
  EXPECT_EQ(answer.places, expected);
  EXPECT_EQ(answer.position, 3);
  EXPECT_EQ(answer.organicPosition, 2);
  EXPECT_EQ(answer.ad, false);
}

// Listing data without nicks: a nick is found by the shop titles and items
// that earlier answers saw beside it, never proven absent by them, and a
// listing that names another nick is not the seller's whatever its shop.
TEST(ListingVerdict, ANickIsFoundByWhatEarlierAnswersTaught) {
  struct Case {
    const char* name;
    KnownSeller known;
    std::vector<Item> items;
    Presence presence;
    FailureKind failure;
    std::optional<int> position;
  };
  const KnownSeller byTitle{{u"乙的店"}, {}};
  const KnownSeller byItem{{}, {u"7"}};
  const Case cases[] = {
      {"the shop title it taught",
       byTitle,
       {{"1", std::nullopt, "A"}, {"2", std::nullopt, "乙的店"}},
       Presence::Found,
       FailureKind::None,
       2},
      {"an item it taught",
       byItem,
       {{"1", std::nullopt, "A"}, {"7", std::nullopt, "新店名"}},
       Presence::Found,
       FailureKind::None,
       2},
      {"nothing taught",
       {},
       {{"1", std::nullopt, "A"}, {"2", std::nullopt, "乙的店"}},
       Presence::Failed,
       FailureKind::NoNicks,
       std::nullopt},
      {"taught, but not on the page: no absence",
       byTitle,
       {{"1", std::nullopt, "A"}, {"2", std::nullopt, "B"}},
       Presence::Failed,
       FailureKind::NoNicks,
       std::nullopt},
      {"the shop now under another nick",
       byTitle,
       {{"1", "店主甲", "A"}, {"2", "店主丙", "乙的店"}},
       Presence::NotFound,
       FailureKind::None,
       std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ListingVerdict verdict(u"连衣裙", SellerKey::read(u"店主乙").knowing(c.known),
                           shippedMarketplace());
    ASSERT_TRUE(verdict.take(Search, success(c.items)));
    PageVerdict page(u"连衣裙", SellerKey::read(u"店主乙"), shippedMarketplace());
    std::u16string text = Page;
    page.take(text);
    const ListingAnswer answer = verdict.decide(page, Results, true, false);
    ASSERT_TRUE(answer.verdict.has_value());
    EXPECT_EQ(answer.verdict->presence, c.presence);
    EXPECT_EQ(answer.verdict->failure, c.failure);
    EXPECT_EQ(answer.position, c.position);
    if (c.position) {
      ASSERT_EQ(answer.places.size(), 1u);
      EXPECT_TRUE(answer.places.front().byKnown);
      EXPECT_FALSE(answer.places.front().byNick);
    }
  }
  // An item key is the item alone.
  EXPECT_TRUE(SellerKey::read(u"item:9").knowing(byTitle).known().empty());
}

// The listing that carried the nick says so, with its shop, for the history to learn.
TEST(ListingVerdict, AListingFoundByItsNickSaysSo) {
  ListingVerdict verdict(u"连衣裙", SellerKey::read(u"店主乙"), shippedMarketplace());
  ASSERT_TRUE(verdict.take(Search, success({{"1", "店主甲", "A"}, {"2", "店主乙", "乙的店"}})));
  PageVerdict page(u"连衣裙", SellerKey::read(u"店主乙"), shippedMarketplace());
  std::u16string text = Page;
  page.take(text);
  const ListingAnswer answer = verdict.decide(page, Results, true, false);
  ASSERT_EQ(answer.places.size(), 1u);
  EXPECT_TRUE(answer.places.front().byNick);
  EXPECT_EQ(answer.places.front().shopTitle, u"乙的店");
  EXPECT_EQ(answer.places.front().itemId, u"2");
}

// Of several answers asked for the words, the first is the page's, however
// many feeds came before it; the verdict says which it was.
TEST(ListingVerdict, TheFirstAnswerForTheWordsIsThePages) {
  ListingVerdict verdict(u"连衣裙", SellerKey::read(u"店主乙"), shippedMarketplace());
  EXPECT_FALSE(verdict.take(Feed, success({{"9", "店主乙", "B"}})));
  EXPECT_FALSE(verdict.listingAnswer().has_value());
  EXPECT_TRUE(verdict.take(Search, TokenExpired));
  EXPECT_TRUE(verdict.take(Search, success({{"1", "shop-a", "A"}})));
  EXPECT_TRUE(verdict.take(Search, success({{"1", "店主乙", "B"}})));
  EXPECT_EQ(verdict.listingAnswer(), 1u);
  ASSERT_EQ(verdict.listings().size(), 1u);
  EXPECT_EQ(verdict.listings()[0].nick, u"shop-a");
}

TEST(ListingVerdict, TakesTheWordsAsThePageJoinsThem) {
  struct Case {
    const char* asked;
    bool taken;
  };
  const Case cases[] = {
      {"连衣裙 夏", true}, {"连衣裙\u3000夏", true}, {" 连衣裙  夏 ", true},
      {"连衣裙夏", false}, {"夏 连衣裙", false},     {"连衣裙", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.asked);
    ListingVerdict verdict(u"连衣裙 夏", SellerKey::read(u"店主乙"), shippedMarketplace());
    EXPECT_EQ(verdict.take(asking({{"q", c.asked}}), success({{"1", "店主乙", "B"}})), c.taken);
  }
}

// The phone's page, read as it is scrolled: a request for page `page` of
// ten, asked as a phone asks (or with another `m`).
std::string phoneAsking(int page, const std::string& mode = "h5") {
  return asking({{"m", mode}, {"n", 10}, {"q", "连衣裙"}, {"page", page}}, "29859");
}

// A phone's answer: listings numbered from `first`, the n-th one's shop
// named "店<n>" in its list of names only; `ads` marked in their log only,
// `seller`'s place in the seller's shop; `total` the search's count.
std::string phoneAnswer(int first, int count, long long total, std::vector<int> ads = {},
                        int seller = 0) {
  Json array = Json::array();
  for (int n = first; n < first + count; ++n) {
    const std::string shop = n == seller ? "乙的店" : "店" + std::to_string(n);
    Json entry{{"item_id", std::to_string(n)},
               {"title", "<span class=H>连衣裙</span> " + std::to_string(n)},
               {"shopInfo", {{"shopInfoList", {shop, "回头客 3 万"}}}},
               {"isP4p", "false"}};
    if (std::find(ads.begin(), ads.end(), n) != ads.end()) entry["utLogMap"] = {{"x_ad", "1"}};
    array.push_back(entry);
  }
  return Json{{"data", {{"itemsArray", array}, {"mainInfo", {{"totalResults", total}}}}},
              {"ret", {"SUCCESS::调用成功"}}}
      .dump();
}

// Four screens of ten, or fewer where the search has fewer: the seller's
// place among all that were read, and no answer before they were.
TEST(ListingVerdict, ThePhonesPageIsReadToItsFortiethListing) {
  enum Expect { Wait, Found, Absent, Cut, NoListings };
  struct Case {
    const char* name;
    std::u16string id;
    std::vector<std::pair<std::string, std::string>> answers;  // request, answer
    bool settled;
    Expect expect;
    std::optional<int> position{};
    std::optional<int> organic{};
    std::optional<bool> ad{};
  };
  const auto screens = [](int count, std::vector<int> ads = {}, int seller = 0) {
    std::vector<std::pair<std::string, std::string>> answers;
    for (int page = 1; page <= count; ++page)
      answers.emplace_back(phoneAsking(page), phoneAnswer(page * 10 - 9, 10, 500, ads, seller));
    return answers;
  };
  const std::vector<std::pair<std::string, std::string>> withSecondAskOfPageOne{
      {phoneAsking(1), phoneAnswer(1, 10, 20)},
      {phoneAsking(1), phoneAnswer(101, 10, 20)},
      {phoneAsking(2), phoneAnswer(11, 10, 20)}};
  auto pcAnswer = screens(1);
  pcAnswer[0].first = phoneAsking(1, "pc");
  auto fifthScreen = screens(4);
  fifthScreen.emplace_back(phoneAsking(5), phoneAnswer(41, 10, 500));
  const Case cases[] = {
      {"an item on the second screen", u"item:14", screens(4), false, Found, 14, 14, false},
      {"the item seen, three screens read", u"item:14", screens(3), false, Wait},
      {"a shop's name on the third screen, two ads before it", u"乙的店",
       screens(4, {3, 12}, 25), false, Found, 25, 23, false},
      {"the seller's ad", u"乙的店", screens(4, {7}, 7), false, Found, 7, std::nullopt, true},
      {"absent after four requests", u"item:99", screens(4), true, Absent},
      {"a fifth screen is not read", u"item:45", fifthScreen, true, Absent},
      {"only 12 results in all", u"item:99",
       {{phoneAsking(1), phoneAnswer(1, 10, 12)}, {phoneAsking(2), phoneAnswer(11, 2, 12)}},
       false, Absent},
      {"an answer without listings ends them", u"item:99",
       {{phoneAsking(1), phoneAnswer(1, 10, 500)}, {phoneAsking(2), phoneAnswer(11, 0, 500)}},
       false, Absent},
      {"the page stopped after ten", u"item:99", screens(1), true, Cut},
      {"the page may still give more", u"item:99", screens(1), false, Wait},
      {"page one asked again counts once", u"item:15", withSecondAskOfPageOne, false, Found, 15,
       15, false},
      {"another m is another list", u"item:5", pcAnswer, true, NoListings},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Marketplace& marketplace = shippedMarketplace();
    ListingVerdict verdict(u"连衣裙", SellerKey::read(c.id), marketplace, Where::Phone);
    for (const auto& [request, answer] : c.answers) verdict.take(request, answer);
    PageVerdict page(u"连衣裙", SellerKey::read(c.id), marketplace);
    std::u16string text = Page;
    page.take(text);
    const ListingAnswer answer = verdict.decide(
        page, at("https://main.m.taobao.com/search/index.html?q=x"), true, c.settled);
    if (c.expect == Wait) {
      EXPECT_FALSE(answer.verdict.has_value());
      continue;
    }
    ASSERT_TRUE(answer.verdict.has_value());
    const Presence presence = c.expect == Found    ? Presence::Found
                              : c.expect == Absent ? Presence::NotFound
                                                   : Presence::Failed;
    EXPECT_EQ(answer.verdict->presence, presence);
    EXPECT_EQ(answer.position, c.position);
    EXPECT_EQ(answer.organicPosition, c.organic);
    EXPECT_EQ(answer.ad, c.ad);
    if (c.expect == Cut) {
      EXPECT_EQ(answer.verdict->failure, FailureKind::ListingsCut);
      EXPECT_EQ(answer.verdict->reason, u"手机页面只读到前 10 个宝贝");
    }
    if (c.expect == NoListings) {
      EXPECT_EQ(answer.verdict->failure, FailureKind::NoListings);
    }
  }
}

// The phone's listings carry the shop's name in a list: the card's name is
// the seller's, an ad marked only in the log is an ad, a fortieth listing the last read.
TEST(ListingVerdict, ThePhonesListingsAreReadAsThePhoneShowsThem) {
  ListingVerdict verdict(u"连衣裙", SellerKey::read(u"店3"), shippedMarketplace(), Where::Phone);
  EXPECT_TRUE(verdict.wantsMore());
  ASSERT_TRUE(verdict.take(phoneAsking(1), phoneAnswer(1, 50, 500, {3})));
  EXPECT_FALSE(verdict.wantsMore());
  ASSERT_EQ(verdict.listings().size(), 40u);
  EXPECT_EQ(verdict.listings()[2].shopTitle, u"店3");
  EXPECT_TRUE(verdict.listings()[2].ad);
  EXPECT_FALSE(verdict.listings()[3].ad);
  EXPECT_EQ(verdict.listings()[39].itemId, u"40");
  // The computer's page reads one answer, and never wants more.
  ListingVerdict pc(u"连衣裙", SellerKey::read(u"店3"), shippedMarketplace());
  EXPECT_FALSE(pc.wantsMore());
}

TEST(ListingVerdict, PlainTitleRemovesThePagesMarks) {
  EXPECT_EQ(plainTitle(u"<span class=H>连衣裙</span> 新款"), u"连衣裙 新款");
  EXPECT_EQ(plainTitle(u"A &lt;b&gt; &amp;amp; &quot;x&quot; &#39;y&#39;"),
            u"A <b> &amp; \"x\" 'y'");
  EXPECT_EQ(plainTitle(u"cut <span"), u"cut ");
}

}  // namespace
}  // namespace marrowfen
