// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "marrowfen/check/PageVerdict.h"
#include "marrowfen/check/TextDecoder.h"

namespace marrowfen {
namespace {

PageFacts onTheSearchPage() {
  PageFacts facts;
  facts.finalAddress = "https://s.taobao.com/search?q=x";
  facts.finalHost = "s.taobao.com";
  facts.finalPath = "/search";
  return facts;
}

// Feeds the pieces one after another, as a fetch hands them over.
Verdict judge(std::u16string_view itemName, std::u16string_view id,
              const std::vector<std::u16string>& pieces,
              const PageFacts& facts = onTheSearchPage()) {
  PageVerdict verdict(itemName, SellerKey::read(id), shippedMarketplace());
  std::u16string text;
  for (const std::u16string& piece : pieces) {
    text += piece;
    verdict.take(text);
  }
  return verdict.decide(facts);
}

const std::u16string Title = u"<title>连衣裙_淘宝搜索</title>";
// Another seller's listing: a page drawn by the server shows some wherever it
// can tell an absence.
const std::u16string OtherListing = u"<a href=\"//item.taobao.com/item.htm?id=900000000001&ns=1\">";
const std::u16string ResultsHead = Title + OtherListing;

TEST(PageVerdict, EachBlockMarkerMakesAnyPageAFailureEvenBesideTheId) {
  for (std::u16string_view marker : shippedMarketplace().blockMarkers) {
    SCOPED_TRACE(utf16ToUtf8(marker));
    // The marker after the ID, in a later piece: the whole page decides.
    const Verdict verdict =
        judge(u"连衣裙", u"shop_a", {Title + u"<a>shop_a</a>", u"<p>" + std::u16string(marker)});
    EXPECT_EQ(verdict.presence, Presence::Failed);
    EXPECT_EQ(verdict.failure, FailureKind::Blocked);
    EXPECT_EQ(verdict.reason, u"淘宝要求验证（验证码或拒绝访问）");
  }
}

TEST(PageVerdict, MarkerCutAcrossTwoReadsIsStillSeen) {
  for (std::u16string_view marker : shippedMarketplace().blockMarkers) {
    const std::u16string page = Title + u"<p>" + std::u16string(marker) + u"</p>";
    for (std::size_t cut = 1; cut < page.size(); ++cut) {
      SCOPED_TRACE(utf16ToUtf8(marker) + " cut at " + std::to_string(cut));
      EXPECT_EQ(judge(u"连衣裙", u"shop_a", {page.substr(0, cut), page.substr(cut)}).failure,
                FailureKind::Blocked);
    }
  }
}

// A fetch stops searching a page once its search is settled, so the search
// must settle on a block marker alone (nothing later can make the page an
// answer), and on nothing short of that while a marker could still come.
TEST(PageVerdict, SettlesOnABlockMarkerAndOnNothingElse) {
  const std::u16string marker(shippedMarketplace().blockMarkers.front());
  const struct {
    const char* what;
    std::u16string text;
    bool settled;
  } cases[] = {
      {"nothing yet", u"", false},
      {"the words and the ID", Title + u"<a>shop_a</a>", false},
      {"a marker alone", u"<p>" + marker, true},
      {"a marker beside the ID", u"<a>shop_a</a>" + marker, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    PageVerdict verdict(u"连衣裙", SellerKey::read(u"shop_a"), shippedMarketplace());
    std::u16string text = c.text;
    verdict.take(text);
    EXPECT_EQ(verdict.settled(), c.settled);
  }
}

TEST(PageVerdict, AWordCountsAsTypedEscapedOrInAnotherCase) {
  struct Case {
    const char* name;
    std::u16string itemName;
    std::u16string page;
    bool named;
  };
  const Case cases[] = {
      {"as typed", u"连衣裙 夏", u"<title>连衣裙 夏_淘宝搜索</title>", true},
      {"words apart", u"连衣裙 夏", u"夏季 ... 连衣裙", true},
      {"one word missing", u"连衣裙 夏", u"<title>连衣裙_淘宝搜索</title>", false},
      {"ideographic blank separates", u"连衣裙\u3000夏", u"夏 连衣裙", true},
      {"HTML-escaped", u"A&B <1> \"q\" it's", u"A&amp;B &lt;1&gt; &quot;q&quot; it&#39;s", true},
      {"JSON-escaped", u"A&B <1> x=y it's \"q\"",
       u"\"q\":\"A\\u0026B \\u003c1\\u003e x\\u003dy it\\u0027s \\\"q\\\"\"", true},
      {"escapes in upper case", u"<1>", u"\\u003C1\\u003E", true},
      {"ASCII in another case", u"iPhone 壳", u"<title>IPHONE 壳</title>", true},
      {"non-ASCII does not fold", u"Ä", u"ä", false},
      {"# and + stay literal", u"c# e+f 100%", u"c# e+f 100%", true},
      {"only blanks: nothing to name", u"  ", u"", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PageVerdict verdict(c.itemName, SellerKey::read(u"nobody"), shippedMarketplace());
    std::u16string text = c.page;
    verdict.take(text);
    EXPECT_EQ(verdict.wordsNamed(), c.named);
    // None of these pages shows a listing.
    EXPECT_EQ(verdict.decide(onTheSearchPage()).failure,
              c.named ? FailureKind::NoListings : FailureKind::NotResults);
  }
}

TEST(PageVerdict, AnIdThePageHoldsWhoeverIsListedIsNoAnswer) {
  struct Case {
    const char* name;
    std::u16string itemName, id;
    std::u16string_view reason;  // empty: an ID like any other
  };
  const Case cases[] = {
      {"a search word", u"小米 手机", u"小米", IdInWordsReason},
      {"across two words", u"小米 手机", u"米 手", IdInWordsReason},
      {"a word run into the title's tail", u"小米 手机", u"手机_淘", IdInWordsReason},
      {"part of a word as the page escapes it", u"A&B", u"amp;", IdInWordsReason},
      {"blanks around it do not hide it", u"小米 手机", u" 小米 ", IdInWordsReason},
      {"the site's name", u"连衣裙", u"淘宝", IdInFixedTextReason},
      {"the title's tail", u"连衣裙", u"搜索", IdInFixedTextReason},
      {"holding a word is not being one", u"小米 手机", u"小米手机旗舰店", u""},
      {"an ID of its own", u"小米 手机", u"shop_a", u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A results page for the words with no seller on it at all.
    const std::u16string page =
        u"<title>" + c.itemName + u"_淘宝搜索</title><input value=\"" + c.itemName + u"\">";
    const Verdict verdict = judge(c.itemName, c.id, {page + OtherListing + u"<a>shop_a</a>"});
    if (c.reason.empty()) {
      EXPECT_EQ(verdict.failure, FailureKind::None);
      continue;
    }
    EXPECT_EQ(verdict.presence, Presence::Failed);
    EXPECT_EQ(verdict.failure, FailureKind::AmbiguousId);
    EXPECT_EQ(verdict.reason, c.reason);
    EXPECT_EQ(failureKindName(verdict.failure), "ambiguous-id");
  }
}

TEST(PageVerdict, AnIdThePageWritesEscapedIsFound) {
  struct Case {
    const char* name;
    std::u16string id, listing;
    Presence presence;
  };
  const Case cases[] = {
      {"hexadecimal references", u"小米店", u"<a>&#x5C0F;&#x7C73;&#x5E97;</a>", Presence::Found},
      {"lower-case hexadecimal", u"小米店", u"<a>&#x5c0f;&#x7c73;&#x5e97;</a>", Presence::Found},
      {"decimal references", u"小米店", u"<a>&#23567;&#31859;&#24215;</a>", Presence::Found},
      {"JSON escapes", u"小米店", u"{\"nick\":\"\\u5c0f\\u7c73\\u5e97\"}", Presence::Found},
      {"JSON escapes in upper case", u"小米店", u"{\"nick\":\"\\u5C0F\\u7C73\\u5E97\"}",
       Presence::Found},
      {"ASCII kept, the rest referenced", u"shop小米", u"<a>shop&#x5C0F;&#x7C73;</a>",
       Presence::Found},
      {"beyond the BMP: a code point, or a surrogate pair in JSON", u"店😀",
       u"<a>&#x5E97;&#x1F600;</a>", Presence::Found},
      {"a surrogate pair in JSON", u"店😀", u"\"\\u5e97\\ud83d\\ude00\"", Presence::Found},
      {"an ID with & as the mark-up writes it", u"A&B店", u"<a>A&amp;B店</a>", Presence::Found},
      {"only part of the ID", u"小米店", u"<a>&#x5C0F;&#x7C73;</a>", Presence::NotFound},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(judge(u"连衣裙", c.id, {ResultsHead + c.listing}).presence, c.presence);
  }
}

// A server-drawn page names an item by its link or in its inline listing
// data; what ends the ID keeps a longer one from matching.
TEST(PageVerdict, AnItemIsFoundWhereThePageLinksIt) {
  struct Case {
    const char* name;
    std::u16string page;
    bool found;
  };
  const Case cases[] = {
      {"a link, more parameters after", u"<a href=\"//item.taobao.com/item.htm?id=123&ns=1\">",
       true},
      {"a link, the ID last", u"<a href='//item.taobao.com/item.htm?id=123'>", true},
      {"a link with a fragment", u"<a href=\"https://detail.tmall.com/item.htm?id=123#d\">", true},
      {"inline JSON, escaped",
       u"\"detail_url\":\"//item.taobao.com/item.htm?id\\u003d123\\u0026ns\\u003d1\"", true},
      {"inline JSON's nid", u"\"nid\":\"123\",\"raw_title\":\"x\"", true},
      {"a phone link", u"<a href=\"//a.m.taobao.com/i123.htm\">", true},
      {"a longer ID", u"<a href=\"//item.taobao.com/item.htm?id=1234&ns=1\">", false},
      {"the digits as text", u"<p>123</p>", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Verdict verdict = judge(u"连衣裙", u"item:123", {ResultsHead + c.page});
    EXPECT_EQ(verdict.presence, c.found ? Presence::Found : Presence::NotFound);
  }
  // An item key is no text of the page's own, whatever its digits.
  EXPECT_EQ(
      judge(u"连衣裙 123", u"item:123", {ResultsHead + u"<input value=\"连衣裙 123\">"}).failure,
      FailureKind::None);
}

TEST(PageVerdict, IdIsMatchedExactly) {
  EXPECT_EQ(judge(u"连衣裙", u"Shop_A", {ResultsHead + u"shop_a"}).presence, Presence::NotFound);
  EXPECT_EQ(judge(u"连衣裙", u"shop_a", {ResultsHead + u"shop_a"}).presence, Presence::Found);
}

// A results page proves an absence only where it shows listings as a page
// drawn by the server does; today's page draws them by script.
TEST(PageVerdict, AnAbsenceNeedsListingsOnThePage) {
  struct Case {
    const char* name;
    std::u16string body;
    Presence presence;
    FailureKind failure;
  };
  const Case cases[] = {
      {"an item link", u"<a href=\"//item.taobao.com/item.htm?id=7&ns=1\">x</a>",
       Presence::NotFound, FailureKind::None},
      {"a Tmall link", u"<a href='https://detail.tmall.com/item.htm?id=7'>", Presence::NotFound,
       FailureKind::None},
      {"an escaped link in inline data",
       u"\"detail_url\":\"//item.taobao.com/item.htm?id\\u003d7\"", Presence::NotFound,
       FailureKind::None},
      {"inline listing data",
       u"g_page_config = {\"mods\":{\"itemlist\":{\"data\":{\"auctions\":[{\"nid\":\"7\"}]}}}}",
       Presence::NotFound, FailureKind::None},
      {"no listing: a script draws them",
       u"<div id=\"root\"></div><script src=\"app.js\"></script>", Presence::Failed,
       FailureKind::NoListings},
      {"empty inline listing data", u"{\"auctions\":[]}", Presence::Failed,
       FailureKind::NoListings},
      {"the seller without a listing is still found", u"<p>shop_a</p>", Presence::Found,
       FailureKind::None},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Verdict verdict = judge(u"连衣裙", u"shop_a", {Title + c.body});
    EXPECT_EQ(verdict.presence, c.presence);
    EXPECT_EQ(verdict.failure, c.failure);
    if (c.failure == FailureKind::NoListings) {
      EXPECT_EQ(verdict.reason, NoListingsShownReason);
    }
  }
}

TEST(PageVerdict, SplitsTheItemNameAtBlanks) {
  struct Case {
    std::u16string itemName;
    std::vector<std::u16string> words;
  };
  const Case cases[] = {
      {u"连衣裙", {u"连衣裙"}},
      {u" 连衣裙  夏 ", {u"连衣裙", u"夏"}},
      {u"连衣裙\u3000夏", {u"连衣裙", u"夏"}},
      {u"a\tb", {u"a\tb"}},
      {u"   ", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(utf16ToUtf8(c.itemName));
    EXPECT_EQ(searchWords(c.itemName), c.words);
  }
}

TEST(PageVerdict, WherePageEndedDecidesBeforeWhatItSays) {
  struct Case {
    const char* name;
    std::string address, host, path;
    long status;
    FailureKind failure;
    std::u16string reason;
  };
  const Case cases[] = {
      {"the results page", "https://s.taobao.com/search?q=x", "s.taobao.com", "/search", 200,
       FailureKind::None, u""},
      {"the login page", "https://login.taobao.com/member/login.jhtml", "login.taobao.com",
       "/member/login.jhtml", 200, FailureKind::Login,
       u"搜索被转到 login.taobao.com，可能需要登录"},
      {"another host", "https://www.example.com/search", "www.example.com", "/search", 200,
       FailureKind::Elsewhere, u"搜索被转到 www.example.com，可能需要登录"},
      {"another path", "https://s.taobao.com/list?q=x", "s.taobao.com", "/list", 200,
       FailureKind::Elsewhere, u"搜索被转到 s.taobao.com/list，不是搜索结果页"},
      {"the newer search host", "https://new-s.taobao.com/?q=x&tab=all", "new-s.taobao.com", "/",
       200, FailureKind::None, u""},
      {"the newer host's home page", "https://new-s.taobao.com/?tab=all", "new-s.taobao.com", "/",
       200, FailureKind::Elsewhere, u"搜索被转到 new-s.taobao.com/，不是搜索结果页"},
      {"the newer host, q only as a longer name", "https://new-s.taobao.com/?qq=x",
       "new-s.taobao.com", "/", 200, FailureKind::Elsewhere,
       u"搜索被转到 new-s.taobao.com/，不是搜索结果页"},
      {"a marker in the address", "https://s.taobao.com/search?x5secdata=abc", "s.taobao.com",
       "/search", 200, FailureKind::Blocked, u"淘宝要求验证（验证码或拒绝访问）"},
      {"no content", "https://s.taobao.com/search?q=x", "s.taobao.com", "/search", 204,
       FailureKind::NotAPage, u"服务器没有返回搜索结果页（状态 204）"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PageFacts facts;
    facts.finalAddress = c.address;
    facts.finalHost = c.host;
    facts.finalPath = c.path;
    if (const auto mark = c.address.find('?'); mark != std::string::npos)
      facts.finalQuery = c.address.substr(mark + 1);
    facts.httpStatus = c.status;
    // The page lists the ID and names the words: only the place can fail it.
    const Verdict verdict = judge(u"连衣裙", u"shop_a", {Title + u"shop_a"}, facts);
    EXPECT_EQ(verdict.failure, c.failure);
    EXPECT_EQ(verdict.reason, c.reason);
    EXPECT_EQ(verdict.presence,
              c.failure == FailureKind::None ? Presence::Found : Presence::Failed);
  }
}

TEST(PageVerdict, PageThatBrokeOffAnswersOnlyWhenTheIdArrived) {
  PageFacts cut = onTheSearchPage();
  cut.complete = false;
  EXPECT_EQ(judge(u"连衣裙", u"shop_a", {Title + u"shop_a"}, cut).presence, Presence::Found);
  const Verdict missing = judge(u"连衣裙", u"shop_b", {Title + u"shop_a"}, cut);
  EXPECT_EQ(missing.presence, Presence::Failed);
  EXPECT_EQ(missing.failure, FailureKind::BrokenOff);
}

}  // namespace
}  // namespace marrowfen
