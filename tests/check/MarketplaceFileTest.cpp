// SPDX-License-Identifier: GPL-3.0-or-later
// The marketplace's facts as data: the shipped file, a seller's override of
// it, and what a broken override says.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>

#include "marrowfen/check/ListingVerdict.h"
#include "marrowfen/check/MarketplaceFile.h"
#include "marrowfen/check/PageVerdict.h"
#include "marrowfen/check/TextDecoder.h"
#include "support/TestFolder.h"

namespace marrowfen {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;

// Goes through the written text and parses it back, so each call gives a fresh tree that a test
// may edit without touching the built-in data. The edited cases thus start from a complete, valid
// file and differ from it in one fact.
Json shippedJson() { return Json::parse(marketplaceJson(shippedMarketplace())); }

// Binary mode keeps the bytes as they are on disk. A file that cannot be opened gives an empty
// string, so the failure shows up at the caller's parse, not here.
std::string readWhole(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

TEST(MarketplaceFile, TheShippedFileIsWhatIsBuiltIn) {
  const auto read = readMarketplace(readWhole(MARROWFEN_MARKETPLACE_DATA), "marketplace.json");
  // The streamed message is evaluated only when the assertion fails. On success std::get of the
  // error type would throw, so it must stay behind the ASSERT, which also ends the test before the
  // std::get of the value below.
  ASSERT_TRUE(std::holds_alternative<Marketplace>(read))
      << std::get<MarketplaceFileError>(read).message();
  // A copy, because the result is const and one field is about to be overwritten.
  Marketplace file = std::get<Marketplace>(read);
  // The build may send the plain check elsewhere (MARROWFEN_SEARCH_HOST).
  file.plainOrigin = shippedMarketplace().plainOrigin;
  // Comparing the written text covers the fields marketplaceJson writes in one go, and a mismatch
  // prints both files in full.
  EXPECT_EQ(marketplaceJson(file), marketplaceJson(shippedMarketplace()));
}

TEST(MarketplaceFile, ReadsBackWhatItWrote) {
  // The values changed here differ from the shipped ones, so a reader that quietly kept the
  // built-in data for them would fail the comparison below.
  Marketplace m = shippedMarketplace().servedAt("http://127.0.0.1:8080");
  // The text holds real quotes and a backslash followed by u003c as plain characters. The writer
  // has to escape that backslash, or the reader would take the six characters for a JSON escape
  // and give back a single "<".
  m.blockMarkers.push_back(u"含\"引号\"与\\u003c");
  // An empty words parameter is a valid value and must survive the round trip, unlike an empty
  // block marker, which is refused.
  m.searchPlaces.back().wordsParameter = "";
  const auto read = readMarketplace(marketplaceJson(m), "wire");
  ASSERT_TRUE(std::holds_alternative<Marketplace>(read))
      << std::get<MarketplaceFileError>(read).message();
  EXPECT_EQ(marketplaceJson(std::get<Marketplace>(read)), marketplaceJson(m));
  // Checked on the string itself as well: if the writer turned two different markers into the same
  // text, the comparison of texts alone would not notice.
  EXPECT_EQ(std::get<Marketplace>(read).blockMarkers.back(), m.blockMarkers.back());
}

TEST(MarketplaceFile, ABrokenFileNamesTheFileAndTheField) {
  // An empty field means the complaint is about the file as a whole. An empty problem marks the
  // case whose wording comes from the JSON parser and is matched by its beginning only.
  struct Case {
    const char* what;
    std::function<std::string()> text;
    std::string field;
    std::string problem;
  };
  // Returns a closure that does the edit when the case runs, on its own shippedJson(), so edits
  // never add up across cases. The edit is captured by value because the parameter is gone once
  // this lambda returns.
  const auto edited = [](std::function<void(Json&)> edit) {
    return [edit] {
      Json json = shippedJson();
      edit(json);
      return json.dump(2);
    };
  };
  const auto raw = [](std::string text) { return [text] { return text; }; };
  // Fields are named by their path, with list indexes from zero: blockMarkers[2] is the third
  // marker. The indexed edits rely on the shipped lists being long enough, since the JSON library
  // pads a shorter array with nulls and the error could then name an earlier entry. Limits are
  // tried just outside the range where it matters: 3600001 is one millisecond over the hour, and 0
  // is refused for capMs, whose range starts at 1.
  const Case cases[] = {
      {"no JSON", raw("{\"plainOrigin\": "), "", ""},
      {"not an object", raw("[]"), "", "应为 JSON 对象"},
      {"a field missing", edited([](Json& j) { j.erase("lineHead"); }), "lineHead", "缺失"},
      {"a list as text", edited([](Json& j) { j["blockMarkers"] = "x"; }), "blockMarkers",
       "应为数组"},
      {"a number in a list", edited([](Json& j) { j["blockMarkers"][2] = 5; }), "blockMarkers[2]",
       "应为字符串"},
      // An empty marker would be found on every page.
      {"an empty marker", edited([](Json& j) { j["blockMarkers"][1] = ""; }), "blockMarkers[1]",
       "不能为空"},
      {"an empty page text", edited([](Json& j) { j["pageTitleTail"] = ""; }), "pageTitleTail",
       "不能为空"},
      {"a nested field missing", edited([](Json& j) { j["listingInterface"].erase("items"); }),
       "listingInterface.items", "缺失"},
      {"a nested field mistyped", edited([](Json& j) { j["searchPlaces"][1]["host"] = 3; }),
       "searchPlaces[1].host", "应为字符串"},
      {"a group that is no object", edited([](Json& j) { j["listingInterface"] = Json::array(); }),
       "listingInterface", "应为对象"},
      {"a misspelt field", edited([](Json& j) { j["blockMarker"] = Json::array(); }), "blockMarker",
       "不认识（拼写有误？）"},
      {"a misspelt nested field",
       edited([](Json& j) { j["listingInterface"]["item"] = "itemsArray"; }),
       "listingInterface.item", "不认识（拼写有误？）"},
      {"no search place", edited([](Json& j) { j["searchPlaces"] = Json::array(); }),
       "searchPlaces", "至少要有一项"},
      {"no field for the item",
       edited([](Json& j) { j["listingInterface"]["itemId"] = Json::array(); }),
       "listingInterface.itemId", "至少要有一项"},
      {"an origin without its scheme", edited([](Json& j) { j["plainOrigin"] = "s.taobao.com"; }),
       "plainOrigin", "应以 http:// 或 https:// 开头"},
      {"an address without the words",
       edited([](Json& j) { j["engineSearchPath"] = "/search?page=1"; }), "engineSearchPath",
       "应含 {words}（搜索词的位置）"},
      {"a search place's path", edited([](Json& j) { j["searchPlaces"][0]["path"] = "search"; }),
       "searchPlaces[0].path", "应以 / 开头"},
      {"a time as text", edited([](Json& j) { j["pageSettling"]["quietMs"] = "1000"; }),
       "pageSettling.quietMs", "应为 0 到 3600000 毫秒的整数"},
      {"a negative time", edited([](Json& j) { j["pageSettling"]["quietMs"] = -1; }),
       "pageSettling.quietMs", "应为 0 到 3600000 毫秒的整数"},
      {"a time with a fraction", edited([](Json& j) { j["pageSettling"]["capMs"] = 1.5; }),
       "pageSettling.capMs", "应为 1 到 3600000 毫秒的整数"},
      // A page given no time at all could never settle.
      {"no time to settle", edited([](Json& j) { j["pageSettling"]["capMs"] = 0; }),
       "pageSettling.capMs", "应为 1 到 3600000 毫秒的整数"},
      {"a wait over an hour",
       edited([](Json& j) { j["pageSettling"]["listingWaitMs"] = 3'600'001; }),
       "pageSettling.listingWaitMs", "应为 0 到 3600000 毫秒的整数"},
      // The engine searches with the seller's login: never at a crawler's pace.
      {"searches faster than a person's", edited([](Json& j) { j["engineSearchGapMs"] = 200; }),
       "engineSearchGapMs", "应为 1000 到 3600000 毫秒的整数"},
      {"the phone's listings as text", edited([](Json& j) { j["phone"]["listings"] = "40"; }),
       "phone.listings", "应为 1 到 10000 的整数"},
      {"no listing to read on the phone", edited([](Json& j) { j["phone"]["listings"] = 0; }),
       "phone.listings", "应为 1 到 10000 的整数"},
      {"a negative page size", edited([](Json& j) { j["phone"]["pageSize"] = -10; }),
       "phone.pageSize", "应为 1 到 10000 的整数"},
      {"a fraction of a page", edited([](Json& j) { j["phone"]["pageSize"] = 2.5; }),
       "phone.pageSize", "应为 1 到 10000 的整数"},
      {"the phone's address without the words",
       edited([](Json& j) { j["phone"]["searchPath"] = "/search/index.html"; }), "phone.searchPath",
       "应含 {words}（搜索词的位置）"},
      {"no phone", edited([](Json& j) { j.erase("phone"); }), "phone", "缺失"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The path is only a label here: the text comes from the case, and the name has to come back
    // in the error.
    const auto read = readMarketplace(c.text(), "/home/a/.config/marrowfen/marketplace.json");
    ASSERT_TRUE(std::holds_alternative<MarketplaceFileError>(read));
    const MarketplaceFileError& error = std::get<MarketplaceFileError>(read);
    EXPECT_EQ(error.file, "/home/a/.config/marrowfen/marketplace.json");
    EXPECT_EQ(error.field, c.field);
    if (c.problem.empty()) {
      // The parser's own words say where.
      EXPECT_TRUE(error.problem.starts_with("不是有效的 JSON（parse error at line 1"))
          << error.problem;
      // The library's exceptions start with a bracketed tag such as
      // [json.exception.parse_error.101], which must not reach the seller.
      EXPECT_EQ(error.message().find("[json.exception"), std::string::npos);
      continue;
    }
    EXPECT_EQ(error.problem, c.problem);
    // For a missing lineHead this gives "字段 lineHead " and the message ends in "字段 lineHead 缺失".
    // With no field the problem follows the colon directly.
    const std::string where = c.field.empty() ? "" : "字段 " + c.field + " ";
    EXPECT_EQ(error.message(),
              "市场数据文件 /home/a/.config/marrowfen/marketplace.json：" + where + c.problem);
  }
}

// Gives each test a path inside the test folder. Nothing exists at that path until the test writes
// it, which the test without an override depends on.
class MarketplaceOverride : public testing::TestFolder {
 protected:
  MarketplaceOverride() : TestFolder("marrowfen-marketplace") {}

  fs::path file() const { return dir / "marketplace.json"; }
  // The stream is a temporary, so it is flushed and closed before this returns and a load right
  // after sees the whole text. Writing again replaces the earlier content.
  void write(const std::string& text) const { std::ofstream(file(), std::ios::binary) << text; }
};

TEST_F(MarketplaceOverride, WithoutAnOverrideTheShippedDataIsUsed) {
  // Two ways of having no override: no path at all, and a path at which no file exists.
  for (const std::optional<fs::path>& path : {std::optional<fs::path>(), std::optional(file())}) {
    const auto loaded = loadMarketplace(path);
    ASSERT_TRUE(std::holds_alternative<Marketplace>(loaded));
    EXPECT_EQ(marketplaceJson(std::get<Marketplace>(loaded)),
              marketplaceJson(shippedMarketplace()));
  }
}

TEST_F(MarketplaceOverride, AnOverrideIsUsedInsteadOfTheShippedData) {
  // Starts from the full shipped data because an override has to be complete: a missing field is
  // an error, not a fallback to the built-in value.
  Json json = shippedJson();
  json["lineHead"] = "淘宝新搜索第一页:";
  write(json.dump(2));
  const auto loaded = loadMarketplace(file());
  ASSERT_TRUE(std::holds_alternative<Marketplace>(loaded))
      << std::get<MarketplaceFileError>(loaded).message();
  EXPECT_EQ(std::get<Marketplace>(loaded).lineHead, u"淘宝新搜索第一页:");
}

TEST_F(MarketplaceOverride, AnOverrideThatCannotBeReadIsAnError) {
  struct Case {
    const char* what;
    std::function<bool()> make;  // false: cannot be made here
    std::string problem;
  };
  // The comma in "write(...), true" turns a void call into the bool that make returns. The
  // oversized file is 2 << 20 bytes, that is 2 MiB of spaces.
  const Case cases[] = {
      {"broken JSON", [this] { return write("{"), true; }, "不是有效的 JSON"},
      {"a folder", [this] { return fs::create_directory(file()); }, "不是普通文件"},
      // Opened without waiting for a writer that never comes.
      {"a FIFO", [this] { return ::mkfifo(file().c_str(), 0600) == 0; }, "不是普通文件"},
      {"no permission",
       [this] {
         write("{}");
         fs::permissions(file(), fs::perms::none);
         return ::geteuid() != 0;  // root reads it all the same
       },
       "无法读取"},
      {"too large", [this] { return write(std::string(2 << 20, ' ')), true; }, "文件过大"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Clears what the case before left, be it a file, a folder or a FIFO. Otherwise mkfifo would
    // fail on the existing name and its case would be skipped unnoticed. A file without
    // permissions can still be removed, as that depends on its folder.
    fs::remove_all(file());
    if (!c.make()) continue;
    const auto started = std::chrono::steady_clock::now();
    const auto loaded = loadMarketplace(file());
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
    ASSERT_TRUE(std::holds_alternative<MarketplaceFileError>(loaded));
    const MarketplaceFileError& error = std::get<MarketplaceFileError>(loaded);
    EXPECT_EQ(error.file, file().string());
    // Only the beginning is compared, since details may follow it, such as the parser's own words
    // for broken JSON.
    EXPECT_TRUE(error.problem.starts_with(c.problem)) << error.problem;
    EXPECT_NE(error.message().find(file().string()), std::string::npos);
  }
}

// A fact changed in the data changes the answer: the code holds none of its own.
TEST(MarketplaceFile, AChangedFactChangesTheVerdict) {
  // One page and one ID are judged twice, with the shipped data and with the edited data, and the
  // two expected answers differ in every case.
  struct Case {
    const char* what;
    std::function<void(Json&)> edit;
    std::u16string id;
    std::u16string page;
    Presence shipped;
    Presence edited;
  };
  // With the shipped data this counts as a readable result page: shop_a is NotFound on it, not
  // Failed. In the last case the listing marker becomes "data-item=", which the page lacks, so the
  // same page can no longer be judged.
  const std::u16string results = u"<title>连衣裙_淘宝搜索</title><a href=\"item.htm?id=1&\">";
  const Case cases[] = {
      // The site's name is page text: an ID inside it cannot be told from the page.
      {"a page text", [](Json& j) { j["pageFixedTexts"] = {"天猫"}; }, u"淘宝网",
       results + u"<p>淘宝网</p>", Presence::Failed, Presence::Found},
      {"a new block marker", [](Json& j) { j["blockMarkers"].push_back("baxia-dialog"); },
       u"shop_a", results + u"<div id=baxia-dialog>", Presence::NotFound, Presence::Failed},
      {"a listing marker", [](Json& j) { j["listingMarkers"] = {"data-item="}; }, u"shop_a",
       results, Presence::NotFound, Presence::Failed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Json json = shippedJson();
    c.edit(json);
    const auto read = readMarketplace(json.dump(), "override");
    ASSERT_TRUE(std::holds_alternative<Marketplace>(read))
        << std::get<MarketplaceFileError>(read).message();
    // The same address for every case and both marketplaces, so a different answer can only come
    // from the edited data.
    PageFacts facts;
    facts.finalHost = "s.taobao.com";
    facts.finalPath = "/search";
    for (const auto& [marketplace, expected] :
         {std::pair{&shippedMarketplace(), c.shipped}, {&std::get<Marketplace>(read), c.edited}}) {
      // A new verdict for each marketplace, so that no text taken in the first round counts in the
      // second.
      PageVerdict verdict(u"连衣裙", SellerKey::read(c.id), *marketplace);
      std::u16string text = c.page;
      verdict.take(text);
      EXPECT_EQ(verdict.decide(facts).presence, expected);
    }
  }
}

TEST(MarketplaceFile, RenamedListingFieldsAreRead) {
  Json json = shippedJson();
  json["listingInterface"]["items"] = "auctions";
  // The braces make a JSON array with one entry, as this field is a list of names, while the other
  // three are single strings.
  json["listingInterface"]["itemId"] = {"nid"};
  json["listingInterface"]["shop"] = "shop";
  json["listingInterface"]["shopTitle"] = "name";
  const auto read = readMarketplace(json.dump(), "override");
  ASSERT_TRUE(std::holds_alternative<Marketplace>(read));
  // The data parameter is percent-encoded JSON whose params value is itself JSON kept in a string,
  // hence the escaped quotes inside it.
  const std::string request = "https://h5api.m.taobao.com/h5/x/?data=" +
                              std::string(
                                  "%7B%22params%22%3A%22%7B%5C%22q%5C%22%3A%5C%22%E8%BF%9E%E8%A1%"
                                  "A3%E8%A3%99%5C%22%7D%22%7D");
  // Uses the renamed fields throughout: auctions, nid, and name inside shop. Under the shipped
  // names there is no listing to find in it.
  const std::string answer =
      R"({"ret":["SUCCESS::ok"],"data":{"auctions":[{"nid":"7","shop":{"name":"乙的店"}}]}})";
  for (const auto& [marketplace, listed] :
       {std::pair{&shippedMarketplace(), false}, {&std::get<Marketplace>(read), true}}) {
    ListingVerdict verdict(u"连衣裙", SellerKey::read(u"乙的店"), *marketplace);
    // The answer is accepted under both marketplaces, so the return value does not tell whether a
    // listing was read; only listings() does.
    EXPECT_TRUE(verdict.take(request, answer));
    EXPECT_EQ(!verdict.listings().empty(), listed);
    // Guards front(), which must not be called on the empty list the shipped names give.
    if (listed) {
      EXPECT_EQ(verdict.listings().front().itemId, u"7");
      EXPECT_EQ(verdict.listings().front().shopTitle, u"乙的店");
    }
  }
}

}  // namespace
}  // namespace marrowfen
