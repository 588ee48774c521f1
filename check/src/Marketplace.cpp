// SPDX-License-Identifier: GPL-3.0-or-later
#include "marrowfen/check/Marketplace.h"

#include <algorithm>

#include "marrowfen/check/SearchAddress.h"
#include "SearchHost.h"

namespace marrowfen {

namespace {

Marketplace makeTaobao() {
  Marketplace m;
  m.plainOrigin = std::string(SearchHost);
  m.engineOrigin = "https://s.taobao.com";
  m.searchPlaces = {
      {"s.taobao.com", "/search", ""},
      {"new-s.taobao.com", "/", "q"},
  };
  m.loginHostPrefix = "login.";
  m.blockMarkers = {
      u"_____tmd_____",
      u"rgv587_flag",
      u"x5secdata",
      u"<punish-component",
      u"FAIL_SYS_USER_VALIDATE",
      u"RGV587_ERROR",
      u"sec.taobao.com/query.htm",
  };
  m.listingMarkers = {
      u"item.htm?id=",
      u"item.htm?id\\u003d",
      u"item.htm?id\\u003D",
      u"\"auctions\":[{",
      u"\"nid\":\"",
  };
  m.listingInterface = "mtop.relationrecommend.wirelessrecommend.recommend";
  m.listingRequestData = "data";
  m.listingRequestParams = "params";
  m.listingRequestWords = "q";
  m.listingRequestPage = "page";
  m.retSuccess = "SUCCESS";
  // "EXOIRED" is how the interface spells it.
  m.retTokenExpired = {"FAIL_SYS_TOKEN_EXOIRED", "FAIL_SYS_TOKEN_EMPTY"};
  m.retSessionExpired = "FAIL_SYS_SESSION_EXPIRED";
  m.lineHead = u"淘宝搜索第一页:";
  m.userAgent = "Internet Explorer 8.0";
  return m;
}

bool hasParameter(std::string_view query, std::string_view name) {
  while (!query.empty()) {
    const auto amp = query.find('&');
    const std::string_view pair = query.substr(0, amp);
    if (pair.size() > name.size() && pair.starts_with(name) && pair[name.size()] == '=')
      return true;
    if (amp == std::string_view::npos) break;
    query.remove_prefix(amp + 1);
  }
  return false;
}

}  // namespace

std::string Marketplace::plainSearchAddress(std::u16string_view itemName) const {
  return buildSearchAddress(plainOrigin, itemName);
}

std::string Marketplace::engineSearchAddress(std::u16string_view itemName) const {
  std::string address = engineOrigin;
  address += "/search?page=1&q=";
  address += percentEncodeUtf8(itemName);
  address += "&tab=all&ie=utf8";
  return address;
}

bool Marketplace::isSearchPlace(std::string_view host, std::string_view path,
                                std::string_view query) const {
  return std::any_of(searchPlaces.begin(), searchPlaces.end(), [&](const SearchPlace& place) {
    return place.host == host && place.path == path &&
           (place.wordsParameter.empty() || hasParameter(query, place.wordsParameter));
  });
}

bool Marketplace::isLoginHost(std::string_view host) const {
  return !loginHostPrefix.empty() && host.starts_with(loginHostPrefix);
}

Marketplace Marketplace::servedAt(std::string origin) const {
  Marketplace served = *this;
  std::vector<SearchPlace> places{{hostOf(origin), "/search", ""}};
  places.insert(places.end(), searchPlaces.begin(), searchPlaces.end());
  served.searchPlaces = std::move(places);
  served.plainOrigin = origin;
  served.engineOrigin = std::move(origin);
  return served;
}

const Marketplace& taobao() {
  static const Marketplace marketplace = makeTaobao();
  return marketplace;
}

}  // namespace marrowfen
