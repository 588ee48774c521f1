// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "NeedleSearch.h"

namespace marrowfen {
namespace {

// Feeds `pieces` one after another the way a fetch does: each is appended to
// what the search kept of the earlier ones.
bool foundInPieces(std::u16string_view needle, const std::vector<std::u16string>& pieces) {
  NeedleSearch search(needle);
  std::u16string text;
  for (const auto& piece : pieces) {
    text += piece;
    search.take(text);
  }
  return search.found(0);
}

TEST(NeedleSearch, FindsTheNeedleWhereverThePiecesAreCut) {
  const std::u16string page = u"<p>店主: 旺旺小店</p><p>其他</p>";
  const std::u16string needle = u"旺旺小店";
  // Every way to cut the page into two pieces, and into three.
  for (std::size_t a = 0; a <= page.size(); ++a) {
    SCOPED_TRACE(a);
    EXPECT_TRUE(foundInPieces(needle, {page.substr(0, a), page.substr(a)}));
    for (std::size_t b = a; b <= page.size(); ++b) {
      EXPECT_TRUE(
          foundInPieces(needle, {page.substr(0, a), page.substr(a, b - a), page.substr(b)}));
    }
  }
}

TEST(NeedleSearch, AnswersLikeAWholeTextSearch) {
  struct Case {
    const char* name;
    std::u16string needle;
    std::vector<std::u16string> pieces;
    bool found;
  };
  const Case cases[] = {
      {"spread over three pieces", u"shop", {u"sh", u"o", u"p-less"}, true},
      {"never completed", u"shop", {u"sho", u"x", u"p"}, false},
      {"case differs", u"Shop", {u"sh", u"op"}, false},
      {"empty needle", u"", {u"anything"}, false},
      {"needle longer than every piece", u"abcdef", {u"ab", u"cd", u"ef"}, true},
      {"needle longer than the page", u"abcdef", {u"abc"}, false},
      {"one-unit needle", u"x", {u"ab", u"cx"}, true},
      {"surrogate pair cut between pieces", u"\U0001F600!", {u"a\xD83D", u"\xDE00!"}, true},
      {"no pieces", u"x", {}, false},
      {"empty pieces", u"ab", {u"", u"a", u"", u"b"}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(foundInPieces(c.needle, c.pieces), c.found);
  }
}

TEST(NeedleSearch, KeepsOnlyWhatALaterPieceCouldComplete) {
  NeedleSearch search(u"abcd");
  std::u16string text(100'000, u'x');
  search.take(text);
  EXPECT_EQ(text.size(), 3u);
  text += u"abcd";
  search.take(text);
  EXPECT_TRUE(search.found(0));
  EXPECT_TRUE(search.settled());
  EXPECT_TRUE(text.empty());
}

}  // namespace
}  // namespace marrowfen
