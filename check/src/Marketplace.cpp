// SPDX-License-Identifier: GPL-3.0-or-later
#include "marrowfen/check/Marketplace.h"

#include <algorithm>
#include <stdexcept>

#include "ShippedMarketplaceJson.h"
#include "marrowfen/check/MarketplaceFile.h"
#include "marrowfen/check/SearchAddress.h"

namespace marrowfen {

namespace {

// Builds a marketplace's search addresses, tells whether an address is a search page or a login
// host, and makes copies of the facts that point at the phone's pages or at another origin. The
// facts come from JSON built into the program, read on first use. Searches go wherever the origin
// and path fields say, so changing them in a copy is enough to redirect it.
bool hasParameter(std::string_view query, std::string_view name) {
  while (!query.empty()) {
    const auto amp = query.find('&');
    const std::string_view pair = query.substr(0, amp);
    // For the name q, "q=" and "q=tea" match, while "q" and "xq=tea" don't.
    if (pair.size() > name.size() && pair.starts_with(name) && pair[name.size()] == '=')
      return true;
    if (amp == std::string_view::npos) break;
    query.remove_prefix(amp + 1);
  }
  return false;
}

// origin + path, the path's "{words}" replaced by `words`.
std::string searchAddress(std::string_view origin, std::string_view path, std::string_view words) {
  constexpr std::string_view Slot = "{words}";
  std::string address(origin);
  const auto slot = path.find(Slot);
  address += path.substr(0, slot);
  if (slot == std::string_view::npos) return address;
  address += words;
  address += path.substr(slot + Slot.size());
  return address;
}

Marketplace readShipped() {
  auto read = readMarketplace(ShippedMarketplaceJson, "data/marketplace.json");
  // The build's own data: a test reads it, so this is a fault of the build.
  if (auto* error = std::get_if<MarketplaceFileError>(&read))
    throw std::logic_error(error->message());
  return std::get<Marketplace>(std::move(read));
}

}  // namespace

std::string Marketplace::plainSearchAddress(std::u16string_view itemName) const {
  return searchAddress(plainOrigin, plainSearchPath, percentEncodeGb18030(itemName));
}

std::string Marketplace::engineSearchAddress(std::u16string_view itemName) const {
  return searchAddress(engineOrigin, engineSearchPath, percentEncodeUtf8(itemName));
}

bool Marketplace::isSearchPlace(std::string_view host, std::string_view path,
                                std::string_view query) const {
  return std::any_of(searchPlaces.begin(), searchPlaces.end(), [&](const SearchPlace& place) {
    return place.host == host && place.path == path &&
           (place.wordsParameter.empty() || hasParameter(query, place.wordsParameter));
  });
}

bool Marketplace::isLoginHost(std::string_view host) const {
  // Every string starts with an empty prefix, so without the first test an unset prefix would make
  // every host a login host.
  return !loginHostPrefix.empty() && host.starts_with(loginHostPrefix);
}

Marketplace Marketplace::onPhone() const {
  Marketplace phoneSide = *this;
  // engineSearchAddress on the copy now gives the phone's address; plainSearchAddress is
  // unchanged.
  phoneSide.engineOrigin = phone.origin;
  phoneSide.engineSearchPath = phone.searchPath;
  phoneSide.lineHead = phone.lineHead;
  return phoneSide;
}

Marketplace Marketplace::servedAt(std::string origin) const {
  Marketplace served = *this;
  const std::string path = searchPlaces.empty() ? "/" : searchPlaces.front().path;
  // The new place goes first and names no words parameter, so any query on that host and path
  // counts as a search. The old places stay valid behind it.
  std::vector<SearchPlace> places{{hostOf(origin), path, ""}};
  places.insert(places.end(), searchPlaces.begin(), searchPlaces.end());
  served.searchPlaces = std::move(places);
  // Copied before the next line moves it away. phone.origin is left alone, so onPhone must come
  // before servedAt: the other way round it puts the phone's own origin back.
  served.plainOrigin = origin;
  served.engineOrigin = std::move(origin);
  return served;
}

const Marketplace& shippedMarketplace() {
  static const Marketplace marketplace = readShipped();
  return marketplace;
}

}  // namespace marrowfen
