// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <string>

#include "marrowfen/check/SearchKey.h"
#include "marrowfen/check/TextDecoder.h"

namespace marrowfen {
namespace {

TEST(SearchKey, FoldsTheBlanksAroundAndBetweenWords) {
  struct Case {
    std::u16string typed;
    std::u16string folded;
  };
  const Case cases[] = {
      {u"连衣裙 夏", u"连衣裙 夏"},
      {u"连衣裙  夏 ", u"连衣裙 夏"},
      {u"连衣裙\u3000夏", u"连衣裙 夏"},
      {u"连衣裙\u00a0夏", u"连衣裙 夏"},
      {u" 连衣裙 夏", u"连衣裙 夏"},
      {u"\t连衣裙 \u3000\u00a0\t夏\u3000", u"连衣裙 夏"},
      {u"a  b   c", u"a b c"},
      // No blank, no word boundary: another search.
      {u"连衣裙夏", u"连衣裙夏"},
      {u" \u3000\t\u00a0", u""},
      {u"", u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(utf16ToUtf8(c.typed));
    EXPECT_EQ(foldBlanks(c.typed), c.folded);
  }
}

TEST(SearchKey, TheIdLosesItsEndBlanksOnly) {
  EXPECT_EQ(SearchKey::of(u"连衣裙  夏", u"\u3000myshop \t"),
            SearchKey::of(u"连衣裙 夏", u"myshop"));
  EXPECT_EQ(SearchKey::of(u"连衣裙 夏", u" my shop").wangwangId, u"my shop");
  // A blank inside a nick is part of it.
  EXPECT_NE(SearchKey::of(u"连衣裙 夏", u"my  shop"), SearchKey::of(u"连衣裙 夏", u"my shop"));
  EXPECT_NE(SearchKey::of(u"连衣裙 夏", u"myshop"), SearchKey::of(u"连衣裙夏", u"myshop"));
}

}  // namespace
}  // namespace marrowfen
