// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <string>

namespace marrowfen {

// Where one of the seller's listings stands on the page.
struct ListingPlace {
  int position = 0;                    // 1-based among the page's listings, ads counted
  std::optional<int> organicPosition;  // among those that are no ads; nothing for an ad
  bool ad = false;
  std::u16string itemId;
  std::u16string title;  // plain text, the page's marks removed
  // What the listing named its seller by: its shop's title, and its nick
  // when the listing data carried one that is the key.
  std::u16string shopTitle{};
  bool byNick = false;
  // Found by what an earlier answer taught (KnownSeller), not by the key itself.
  bool byKnown = false;

  bool operator==(const ListingPlace&) const = default;
};

}  // namespace marrowfen
