/*
 * Judges from a results page whether a seller is listed for the searched words. The constructor
 * turns the id, the marketplace's block markers and the words into one list of needles; later
 * questions are answered by index into that list, so its order ties the parts together. decide()
 * first rules out pages that cannot answer, then accepts a found id, and reports absence only for
 * a complete page that names the words.
 */
#include "check/PageVerdict.h"

#include <algorithm>
#include <utility>

namespace marrowfen {

namespace {

// Copies byte for unit without decoding, so it suits only ASCII such as status numbers.
std::u16string widen(std::string_view ascii) { return std::u16string(ascii.begin(), ascii.end()); }

std::u16string escaped(std::u16string_view word, std::u16string_view (*escape)(char16_t)) {
  std::u16string out;
  for (char16_t c : word) {
    const std::u16string_view replacement = escape(c);
    if (replacement.empty()) {
      out += c;
    } else {
      out += replacement;
    }
  }
  return out;
}

// How a results page writes a word of the query in its mark-up.
std::u16string_view htmlEscape(char16_t c) {
  switch (c) {
    case u'&':
      return u"&amp;";
    case u'<':
      return u"&lt;";
    case u'>':
      return u"&gt;";
    case u'"':
      return u"&quot;";
    case u'\'':
      return u"&#39;";
    default:
      return {};
  }
}

// And in its inline JSON, where only HTML-sensitive ASCII is escaped.
std::u16string_view jsonEscape(char16_t c) {
  switch (c) {
    case u'&':
      return u"\\u0026";
    case u'<':
      return u"\\u003c";
    case u'>':
      return u"\\u003e";
    case u'=':
      return u"\\u003d";
    case u'\'':
      return u"\\u0027";
    case u'"':
      return u"\\\"";
    default:
      return {};
  }
}

bool isBlank(char16_t c) { return c == u' ' || c == u'\u3000'; }

struct Plan {
  std::vector<Needle> needles;
  // Half-open index ranges into needles, one per word.
  std::vector<std::pair<std::size_t, std::size_t>> words;
};

Plan plan(std::u16string_view itemName, std::u16string_view wangwangId,
          const Marketplace& marketplace) {
  Plan plan;
  // Position matters: blocked() reads the markers from FirstMarker on, in marketplace order, so
  // nothing may be put between them.
  plan.needles.push_back({std::u16string(wangwangId), false});
  for (std::u16string_view marker : marketplace.blockMarkers)
    plan.needles.push_back({std::u16string(marker), false});
  for (const std::u16string& word : searchWords(itemName)) {
    const std::size_t first = plan.needles.size();
    for (std::u16string form : {word, escaped(word, htmlEscape), escaped(word, jsonEscape)}) {
      const bool seen =
          std::any_of(plan.needles.begin() + static_cast<std::ptrdiff_t>(first), plan.needles.end(),
                      [&](const Needle& needle) { return needle.text == form; });
      if (!seen) plan.needles.push_back({std::move(form), true});
    }
    plan.words.emplace_back(first, plan.needles.size());
  }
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
  // i runs one past the last character so that the final word is stored too; i > start drops the
  // empty words between adjacent blanks. In "ab  c", i = 2 stores "ab", i = 3 nothing and i = 5
  // "c".
  for (std::size_t i = 0; i <= itemName.size(); ++i) {
    if (i < itemName.size() && !isBlank(itemName[i])) continue;
    if (i > start) words.emplace_back(itemName.substr(start, i - start));
    start = i + 1;
  }
  return words;
}

// Keeps only a pointer to marketplace, which must outlive this object.
PageVerdict::PageVerdict(std::u16string_view itemName, std::u16string_view wangwangId,
                         const Marketplace& marketplace)
    : marketplace_(&marketplace), search_(std::vector<Needle>{}) {
  Plan p = plan(itemName, wangwangId, marketplace);
  words_ = std::move(p.words);
  search_ = NeedleSearch(std::move(p.needles));
}

bool PageVerdict::blocked() const {
  for (std::size_t i = 0; i < marketplace_->blockMarkers.size(); ++i) {
    if (search_.found(FirstMarker + i)) return true;
  }
  return false;
}

// One marker is enough to stop early, since placeFailure() puts a block before everything else.
bool PageVerdict::settled() const { return blocked() || search_.settled(); }

// One written form of a word will do, but every word needs one; an item name without words passes.
bool PageVerdict::wordsNamed() const {
  return std::all_of(words_.begin(), words_.end(), [&](const auto& word) {
    for (std::size_t i = word.first; i < word.second; ++i) {
      if (search_.found(i)) return true;
    }
    return false;
  });
}

std::optional<Verdict> PageVerdict::placeFailure(const PageFacts& facts) const {
  // Checked before the address is accepted, because a page at the search address can itself carry
  // a marker.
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
  // Tested before completeness: an id already seen is proof even when the page broke off.
  if (idFound()) return {Presence::Found, FailureKind::None, {}};
  // What arrived before the page broke off proves no absence.
  if (!facts.complete) return failed(FailureKind::BrokenOff, u"页面未完整接收");
  if (!wordsNamed()) return failed(FailureKind::NotResults, u"返回的页面不是这些词的搜索结果");
  return {Presence::NotFound, FailureKind::None, {}};
}

}  // namespace marrowfen
