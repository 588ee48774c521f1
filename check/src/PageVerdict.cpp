// SPDX-License-Identifier: GPL-3.0-or-later
#include "marrowfen/check/PageVerdict.h"

#include <algorithm>
#include <array>
#include <utility>

#include "NeedleSearch.h"

namespace marrowfen {

namespace {

std::u16string widen(std::string_view ascii) { return std::u16string(ascii.begin(), ascii.end()); }

struct Escape {
  char16_t c;
  std::u16string_view as;
};

// How a results page writes a word of the query in its mark-up.
constexpr std::array<Escape, 5> HtmlEscapes{{
    {u'&', u"&amp;"},
    {u'<', u"&lt;"},
    {u'>', u"&gt;"},
    {u'"', u"&quot;"},
    {u'\'', u"&#39;"},
}};

// And in its inline JSON, where only HTML-sensitive ASCII is escaped.
constexpr std::array<Escape, 6> JsonEscapes{{
    {u'&', u"\\u0026"},
    {u'<', u"\\u003c"},
    {u'>', u"\\u003e"},
    {u'=', u"\\u003d"},
    {u'\'', u"\\u0027"},
    {u'"', u"\\\""},
}};

template <std::size_t N>
std::u16string escaped(std::u16string_view word, const std::array<Escape, N>& escapes) {
  std::u16string out;
  for (char16_t c : word) {
    const auto* escape = std::find_if(escapes.begin(), escapes.end(),
                                      [c](const Escape& candidate) { return candidate.c == c; });
    if (escape == escapes.end()) {
      out += c;
    } else {
      out += escape->as;
    }
  }
  return out;
}

bool isBlank(char16_t c) { return c == u' ' || c == u'\u3000'; }

std::u16string hex(char32_t value, bool upper, int minDigits) {
  const char16_t* digits = upper ? u"0123456789ABCDEF" : u"0123456789abcdef";
  std::u16string out;
  do {
    out.insert(out.begin(), digits[value % 16]);
    value /= 16;
  } while (value != 0 || static_cast<int>(out.size()) < minDigits);
  return out;
}

std::u16string decimal(char32_t value) {
  const std::string digits = std::to_string(value);
  return widen(digits);
}

enum class Reference { HexUpper, HexLower, Decimal, JsonLower, JsonUpper };

// The ID with each non-ASCII character written as a reference: a character
// reference names the code point, a JSON escape each UTF-16 unit.
std::u16string referenced(std::u16string_view id, Reference form) {
  std::u16string out;
  for (std::size_t i = 0; i < id.size(); ++i) {
    const char16_t unit = id[i];
    if (unit < 0x80) {
      out += unit;
      continue;
    }
    if (form == Reference::JsonLower || form == Reference::JsonUpper) {
      out += u"\\u" + hex(unit, form == Reference::JsonUpper, 4);
      continue;
    }
    char32_t point = unit;
    if (unit >= 0xD800 && unit < 0xDC00 && i + 1 < id.size() && id[i + 1] >= 0xDC00 &&
        id[i + 1] < 0xE000) {
      point = 0x10000u + ((unit - 0xD800u) << 10) + (id[++i] - 0xDC00u);
    }
    out += form == Reference::Decimal ? u"&#" + decimal(point)
                                      : u"&#x" + hex(point, form == Reference::HexUpper, 1);
    out += u';';
  }
  return out;
}

bool contains(std::u16string_view haystack, std::u16string_view needle) {
  return haystack.find(needle) != std::u16string_view::npos;
}

// Why the page's own text holds `id` whoever is listed, or nothing.
std::u16string_view ambiguityOf(std::u16string_view itemName, std::u16string_view id,
                                const Marketplace& marketplace) {
  if (id.empty()) return {};
  if (contains(marketplace.pageTitleTail, id)) return IdInFixedTextReason;
  for (std::u16string_view fixed : marketplace.pageFixedTexts) {
    if (contains(fixed, id)) return IdInFixedTextReason;
  }
  // The page echoes the words in its title, its search box and its JSON; the
  // title runs them into its fixed tail.
  const std::u16string title = std::u16string(itemName) + marketplace.pageTitleTail;
  for (const std::u16string& echo :
       {title, escaped(itemName, HtmlEscapes), escaped(itemName, JsonEscapes)}) {
    if (contains(echo, id)) return IdInWordsReason;
  }
  return {};
}

struct Plan {
  std::vector<Needle> needles;
  std::size_t idEnd = 0;
  std::vector<std::pair<std::size_t, std::size_t>> words;
  std::pair<std::size_t, std::size_t> listingMarks;
};

void addUnique(std::vector<Needle>& needles, std::size_t first, std::u16string form,
               bool ignoreAsciiCase) {
  const bool seen = std::any_of(needles.begin() + static_cast<std::ptrdiff_t>(first), needles.end(),
                                [&](const Needle& needle) { return needle.text == form; });
  if (!seen) needles.push_back({std::move(form), ignoreAsciiCase, false});
}

// How a server-drawn page writes a link to the item, or the item in its
// inline listing data. What ends each form keeps item 12 from matching 123.
std::vector<std::u16string> itemForms(std::u16string_view digits) {
  const std::u16string d(digits);
  std::vector<std::u16string> forms;
  for (std::u16string_view lead : {u"id=", u"id\\u003d", u"id\\u003D"}) {
    for (std::u16string_view end : {u"&", u"\"", u"'", u"#", u"\\u0026", u"\\\""})
      forms.push_back(std::u16string(lead) + d + std::u16string(end));
  }
  forms.push_back(u"\"nid\":\"" + d + u"\"");
  forms.push_back(u"/i" + d + u".htm");
  return forms;
}

Plan plan(std::u16string_view itemName, const SellerKey& seller, const Marketplace& marketplace) {
  Plan plan;
  for (std::u16string_view marker : marketplace.blockMarkers)
    plan.needles.push_back({std::u16string(marker), false, true});
  const std::size_t firstIdForm = plan.needles.size();
  const std::u16string_view wangwangId = seller.text();
  if (seller.isItem()) {
    for (std::u16string form : itemForms(seller.itemId()))
      addUnique(plan.needles, firstIdForm, std::move(form), false);
  } else if (!wangwangId.empty()) {
    for (std::u16string form :
         {std::u16string(wangwangId), escaped(wangwangId, HtmlEscapes),
          escaped(wangwangId, JsonEscapes), referenced(wangwangId, Reference::HexUpper),
          referenced(wangwangId, Reference::HexLower), referenced(wangwangId, Reference::Decimal),
          referenced(wangwangId, Reference::JsonLower),
          referenced(wangwangId, Reference::JsonUpper)}) {
      addUnique(plan.needles, firstIdForm, std::move(form), false);
    }
  }
  plan.idEnd = plan.needles.size();
  for (const std::u16string& word : searchWords(itemName)) {
    const std::size_t first = plan.needles.size();
    for (std::u16string form : {word, escaped(word, HtmlEscapes), escaped(word, JsonEscapes)})
      addUnique(plan.needles, first, std::move(form), true);
    plan.words.emplace_back(first, plan.needles.size());
  }
  plan.listingMarks.first = plan.needles.size();
  for (std::u16string_view marker : marketplace.listingMarkers)
    plan.needles.push_back({std::u16string(marker), false, false});
  plan.listingMarks.second = plan.needles.size();
  return plan;
}

bool containsBlockMarker(std::string_view address, const Marketplace& marketplace) {
  const auto& markers = marketplace.blockMarkers;
  return std::any_of(markers.begin(), markers.end(), [&](std::u16string_view marker) {
    return std::search(address.begin(), address.end(), marker.begin(), marker.end(),
                       [](char a, char16_t b) { return static_cast<char16_t>(a) == b; }) !=
           address.end();
  });
}

Verdict failed(FailureKind kind, std::u16string reason) {
  return {Presence::Failed, kind, std::move(reason)};
}

}  // namespace

std::vector<std::u16string> searchWords(std::u16string_view itemName) {
  std::vector<std::u16string> words;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= itemName.size(); ++i) {
    if (i < itemName.size() && !isBlank(itemName[i])) continue;
    if (i > start) words.emplace_back(itemName.substr(start, i - start));
    start = i + 1;
  }
  return words;
}

PageVerdict::PageVerdict(std::u16string_view itemName, const SellerKey& seller,
                         const Marketplace& marketplace)
    : marketplace_(&marketplace) {
  // An item's link is no text a results page holds whoever is listed.
  if (!seller.isItem()) ambiguity_ = ambiguityOf(itemName, seller.text(), marketplace);
  Plan p = plan(itemName, seller, marketplace);
  idEnd_ = p.idEnd;
  words_ = std::move(p.words);
  listingMarks_ = p.listingMarks;
  search_ = std::make_unique<NeedleSearch>(std::move(p.needles));
}

PageVerdict::~PageVerdict() = default;
PageVerdict::PageVerdict(PageVerdict&&) noexcept = default;
PageVerdict& PageVerdict::operator=(PageVerdict&&) noexcept = default;

void PageVerdict::take(std::u16string& text) { search_->take(text); }

// The block markers settle the search (see plan), so its own word is the
// verdict's.
bool PageVerdict::settled() const { return search_->settled(); }

bool PageVerdict::anyFound(std::size_t first, std::size_t last) const {
  for (std::size_t i = first; i < last; ++i) {
    if (search_->found(i)) return true;
  }
  return false;
}

bool PageVerdict::blocked() const { return anyFound(FirstMarker, idStart()); }

bool PageVerdict::idFound() const { return anyFound(idStart(), idEnd_); }

bool PageVerdict::wordsNamed() const {
  return std::all_of(words_.begin(), words_.end(),
                     [&](const auto& word) { return anyFound(word.first, word.second); });
}

bool PageVerdict::listingsShown() const {
  return anyFound(listingMarks_.first, listingMarks_.second);
}

std::optional<Verdict> PageVerdict::placeFailure(const PageFacts& facts) const {
  if (blocked() || containsBlockMarker(facts.finalAddress, *marketplace_)) {
    return failed(FailureKind::Blocked, u"淘宝要求验证（验证码或拒绝访问）");
  }
  if (marketplace_->isSearchPlace(facts.finalHost, facts.finalPath, facts.finalQuery))
    return std::nullopt;
  const bool onSearchHost =
      std::any_of(marketplace_->searchPlaces.begin(), marketplace_->searchPlaces.end(),
                  [&](const SearchPlace& place) { return place.host == facts.finalHost; });
  if (!onSearchHost) {
    // Anonymous searches are sent to the login page; no page elsewhere lists the seller.
    return failed(
        marketplace_->isLoginHost(facts.finalHost) ? FailureKind::Login : FailureKind::Elsewhere,
        u"搜索被转到 " + widen(facts.finalHost) + u"，可能需要登录");
  }
  return failed(FailureKind::Elsewhere, u"搜索被转到 " + widen(facts.finalHost) +
                                            widen(facts.finalPath) + u"，不是搜索结果页");
}

Verdict PageVerdict::decide(const PageFacts& facts) const {
  if (auto misplaced = placeFailure(facts)) return *misplaced;
  if (facts.httpStatus != 200) {
    return failed(FailureKind::NotAPage, u"服务器没有返回搜索结果页（状态 " +
                                             widen(std::to_string(facts.httpStatus)) + u"）");
  }
  if (!ambiguity_.empty()) return failed(FailureKind::AmbiguousId, std::u16string(ambiguity_));
  if (idFound()) return {Presence::Found, FailureKind::None, {}};
  // What arrived before the page broke off proves no absence.
  if (!facts.complete) return failed(FailureKind::BrokenOff, u"页面未完整接收");
  if (!wordsNamed()) return failed(FailureKind::NotResults, u"返回的页面不是这些词的搜索结果");
  if (!listingsShown())
    return failed(FailureKind::NoListings, std::u16string(NoListingsShownReason));
  return {Presence::NotFound, FailureKind::None, {}};
}

}  // namespace marrowfen
