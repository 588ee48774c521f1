// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <string_view>

#include "marrowfen/check/KnownSeller.h"

namespace marrowfen {

// Who the seller is, as the ID field names them, read once where the field
// enters: an item (a link with an `id=<digits>` parameter, a phone link
// `…/i<digits>.htm`, or `item:<digits>`), matched on a listing's item ID;
// or a name, a Wangwang nick or a shop's title, matched exactly on both.
class SellerKey {
 public:
  enum class Kind { Name, Item };

  SellerKey() = default;
  // The field as typed; blanks at either end are dropped first (the
  // marketplace's names hold none, a spreadsheet often adds one).
  static SellerKey read(std::u16string_view typed);

  Kind kind() const { return kind_; }
  bool isItem() const { return kind_ == Kind::Item; }
  // The field without its end blanks: a name, or the link as typed.
  const std::u16string& text() const { return text_; }
  // The item's digits; empty for a name.
  const std::u16string& itemId() const { return itemId_; }
  bool empty() const { return text_.empty(); }

  // A name that earlier answers found as a nick also matches the shop titles
  // and items they saw beside it; an item key keeps none.
  SellerKey knowing(KnownSeller known) const;
  const KnownSeller& known() const { return known_; }

 private:
  Kind kind_ = Kind::Name;
  std::u16string text_;
  std::u16string itemId_;
  KnownSeller known_;
};

}  // namespace marrowfen
