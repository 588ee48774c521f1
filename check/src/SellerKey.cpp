// SPDX-License-Identifier: GPL-3.0-or-later
#include "marrowfen/check/SellerKey.h"

#include "FieldBlank.h"

namespace marrowfen {

namespace {

bool isDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

std::u16string_view leadingDigits(std::u16string_view text) {
  std::size_t n = 0;
  while (n < text.size() && isDigit(text[n])) ++n;
  return text.substr(0, n);
}

// The digits of the item an address names, or nothing: its `id` parameter
// (item.taobao.com/item.htm?id=…, detail.tmall.com/item.htm?…&id=…), else a
// phone link's path, a.m.taobao.com/i<digits>.htm.
std::u16string_view itemOfAddress(std::u16string_view address) {
  const auto mark = address.find(u'?');
  if (mark != std::u16string_view::npos) {
    std::u16string_view query = address.substr(mark + 1);
    query = query.substr(0, query.find(u'#'));
    while (!query.empty()) {
      const auto amp = query.find(u'&');
      const std::u16string_view pair = query.substr(0, amp);
      if (pair.starts_with(u"id=")) {
        const std::u16string_view value = pair.substr(3);
        if (!value.empty() && leadingDigits(value).size() == value.size()) return value;
      }
      if (amp == std::u16string_view::npos) break;
      query.remove_prefix(amp + 1);
    }
  }
  const std::u16string_view path = address.substr(0, mark);
  const auto slash = path.rfind(u"/i");
  if (slash != std::u16string_view::npos) {
    const std::u16string_view rest = path.substr(slash + 2);
    const std::u16string_view digits = leadingDigits(rest);
    if (!digits.empty() && rest.substr(digits.size()) == u".htm") return digits;
  }
  return {};
}

// A name holds neither "://" nor a host of the marketplace's, so such a
// field is meant as a link.
bool looksLikeAddress(std::u16string_view text) {
  return text.find(u"://") != std::u16string_view::npos || text.starts_with(u"//") ||
         text.find(u".taobao.com/") != std::u16string_view::npos ||
         text.find(u".tmall.com/") != std::u16string_view::npos;
}

}  // namespace

SellerKey SellerKey::read(std::u16string_view typed) {
  // What a spreadsheet or a copy from a web page leaves around an ID.
  while (!typed.empty() && isFieldBlank(typed.front())) typed.remove_prefix(1);
  while (!typed.empty() && isFieldBlank(typed.back())) typed.remove_suffix(1);
  SellerKey key;
  key.text_ = typed;
  std::u16string_view item;
  if (typed.starts_with(u"item:")) {
    const std::u16string_view digits = typed.substr(5);
    if (!digits.empty() && leadingDigits(digits).size() == digits.size()) item = digits;
  } else if (looksLikeAddress(typed)) {
    item = itemOfAddress(typed);
  }
  if (!item.empty()) {
    key.kind_ = Kind::Item;
    key.itemId_ = item;
  }
  return key;
}

SellerKey SellerKey::knowing(KnownSeller known) const {
  SellerKey key = *this;
  if (!isItem()) key.known_ = std::move(known);
  return key;
}

}  // namespace marrowfen
