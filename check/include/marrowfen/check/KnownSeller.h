// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace marrowfen {

// What earlier answers taught about a seller named by nick: the shop titles
// and items of listings that carried that nick. Today's listing data mostly
// carries no nick, and these still tell the seller's listings apart there.
struct KnownSeller {
  std::vector<std::u16string> shopTitles;
  std::vector<std::u16string> itemIds;

  bool empty() const { return shopTitles.empty() && itemIds.empty(); }
  bool operator==(const KnownSeller&) const = default;
};

// Where those lessons are kept between checks (the history).
class SellerMemory {
 public:
  virtual ~SellerMemory() = default;
  // What is known of the seller with this nick; empty when nothing is.
  virtual KnownSeller recall(std::u16string_view nick) = 0;
};

}  // namespace marrowfen
