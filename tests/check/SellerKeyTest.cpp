// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <string>

#include "marrowfen/check/SellerKey.h"
#include "marrowfen/check/TextDecoder.h"

namespace marrowfen {
namespace {

TEST(SellerKey, TellsAnItemFromANameByTheFieldsShape) {
  struct Case {
    std::u16string typed;
    std::u16string itemId;  // empty: a name
    std::u16string text;
  };
  const Case cases[] = {
      {u"店主乙", u"", u"店主乙"},
      {u"  店主乙\t", u"", u"店主乙"},
      {u"\u3000shop_a\u00a0", u"", u"shop_a"},
      {u"item:600000000001", u"600000000001", u"item:600000000001"},
      {u" item:42 ", u"42", u"item:42"},
      {u"https://item.taobao.com/item.htm?id=600000000001", u"600000000001",
       u"https://item.taobao.com/item.htm?id=600000000001"},
      {u"https://detail.tmall.com/item.htm?spm=a230r.1.14.1.5d1e&id=7788&ns=1&abbucket=9#detail",
       u"7788",
       u"https://detail.tmall.com/item.htm?spm=a230r.1.14.1.5d1e&id=7788&ns=1&abbucket=9#detail"},
      {u"item.taobao.com/item.htm?id=55", u"55", u"item.taobao.com/item.htm?id=55"},
      {u"//detail.m.tmall.com/item.htm?id=66", u"66", u"//detail.m.tmall.com/item.htm?id=66"},
      {u"https://a.m.taobao.com/i600000000001.htm?sid=x", u"600000000001",
       u"https://a.m.taobao.com/i600000000001.htm?sid=x"},
      // A parameter that merely ends in "id", or an id that is no number, names no item.
      {u"https://item.taobao.com/item.htm?spm_id=12&userid=34", u"",
       u"https://item.taobao.com/item.htm?spm_id=12&userid=34"},
      {u"https://item.taobao.com/item.htm?id=12x", u"", u"https://item.taobao.com/item.htm?id=12x"},
      // Names that look a little like an item are names.
      {u"item:", u"", u"item:"},
      {u"item:12a", u"", u"item:12a"},
      {u"id=123", u"", u"id=123"},
      {u"i123.htm", u"", u"i123.htm"},
      {u"   ", u"", u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(utf16ToUtf8(c.typed));
    const SellerKey key = SellerKey::read(c.typed);
    EXPECT_EQ(key.isItem(), !c.itemId.empty());
    EXPECT_EQ(key.kind(), c.itemId.empty() ? SellerKey::Kind::Name : SellerKey::Kind::Item);
    EXPECT_EQ(key.itemId(), c.itemId);
    EXPECT_EQ(key.text(), c.text);
    EXPECT_EQ(key.empty(), c.text.empty());
  }
}

}  // namespace
}  // namespace marrowfen
