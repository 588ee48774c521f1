// SPDX-License-Identifier: GPL-3.0-or-later
#include "MarketplaceJson.h"

#include <cstdint>
#include <nlohmann/json.hpp>
#include <set>
#include <utility>

#include "marrowfen/check/MarketplaceFile.h"
#include "marrowfen/check/TextDecoder.h"

namespace marrowfen {

namespace {

using Json = nlohmann::json;

// Reads a marketplace's facts from JSON strictly and writes them back. readMarketplace parses the
// text, then from_json walks the fields, handing nested objects to a reader of their own. Each
// object is wrapped in a Fields, which notes the names asked for, so that done can refuse the
// rest. A problem is thrown as a MarketplaceFieldError with the field's path, and readMarketplace
// turns it into a MarketplaceFileError. to_json must write the same keys that the readers ask for.
enum class Empty { Refused, Allowed };

const char* typeName(Json::value_t type) {
  switch (type) {
    case Json::value_t::object:
      return "对象";
    case Json::value_t::array:
      return "数组";
    // Whatever has no case of its own is called a string, so a check for another type needs a case
    // here first.
    default:
      return "字符串";
  }
}

void expectType(const Json& value, Json::value_t type, const std::string& path) {
  // The match is exact: null or a number is not taken for text. Numbers go through wholeNumber
  // instead, since JSON numbers have several types here.
  if (value.type() != type) throw MarketplaceFieldError(path, std::string("应为") + typeName(type));
}

// A file's object, read field by field: each field read is known, and any
// other is a mistake (a misspelt name would otherwise go unseen).
class Fields {
 public:
  // Only a reference to the object is kept, so the JSON must outlive the reader. An empty path
  // stands for the whole file.
  Fields(const Json& object, std::string path) : object_(object), path_(std::move(path)) {
    if (!object.is_object())
      throw MarketplaceFieldError(path_, path_.empty() ? "应为 JSON 对象" : "应为对象");
  }

  const Json& field(const char* name) {
    // Noted as known before the lookup. The reference returned points into the file's JSON and is
    // not a copy.
    known_.insert(name);
    const auto found = object_.find(name);
    if (found == object_.end()) throw MarketplaceFieldError(pathOf(name), "缺失");
    return *found;
  }

  std::string pathOf(std::string_view name) const {
    // "origin" read inside "phone" gives "phone.origin"; at the top level the name stands alone.
    return path_.empty() ? std::string(name) : path_ + "." + std::string(name);
  }

  // After the last field: none left unread.
  void done() const {
    // A field not read yet looks the same as a misspelt one, so calling this before the last read
    // would refuse a good file.
    for (const auto& [name, value] : object_.items()) {
      if (!known_.contains(name)) throw MarketplaceFieldError(pathOf(name), "不认识（拼写有误？）");
    }
  }

 private:
  const Json& object_;
  std::string path_;
  std::set<std::string, std::less<>> known_;
};

std::string textOf(const Json& value, const std::string& path, Empty empty) {
  expectType(value, Json::value_t::string, path);
  std::string text = value.get<std::string>();
  // Empty text is refused unless the caller allows it, because the checks that use these values
  // search for them or compare prefixes: an empty block marker would be found in every text, and
  // an empty retSuccess would make every code a success.
  if (text.empty() && empty == Empty::Refused) throw MarketplaceFieldError(path, "不能为空");
  return text;
}

void read(Fields& fields, const char* name, std::string& out, Empty empty = Empty::Refused) {
  out = textOf(fields.field(name), fields.pathOf(name), empty);
}

// A whole number from `least` to `most`: a negative number reads as
// number_integer, a fraction as number_float, and neither is one. `unit`
// names what it counts after a blank (a blank alone when it counts nothing).
std::uint64_t wholeNumber(Fields& fields, const char* name, std::uint64_t least, std::uint64_t most,
                          std::string_view unit = " ") {
  const Json& value = fields.field(name);
  // The type is tested first, since get on a negative number would wrap it into a huge unsigned
  // one.
  if (!value.is_number_unsigned() || value.get<std::uint64_t>() < least ||
      value.get<std::uint64_t>() > most) {
    // With a least of 1000 and the unit " 毫秒" this reads "应为 1000 到 3600000 毫秒的整数".
    throw MarketplaceFieldError(fields.pathOf(name), "应为 " + std::to_string(least) + " 到 " +
                                                         std::to_string(most) + std::string(unit) +
                                                         "的整数");
  }
  return value.get<std::uint64_t>();
}

// A count: a whole number above zero.
void read(Fields& fields, const char* name, int& out) {
  // The upper bound of 10000 fits an int, so the cast loses nothing.
  out = static_cast<int>(wholeNumber(fields, name, 1, 10000));
}

void read(Fields& fields, const char* name, std::u16string& out) {
  out = utf8ToUtf16(textOf(fields.field(name), fields.pathOf(name), Empty::Refused));
}

// Each element read by `element` with its own path; at least one when `atLeastOne`.
template <typename T, typename ReadElement>
void readList(Fields& fields, const char* name, std::vector<T>& out, bool atLeastOne,
              ReadElement element) {
  const Json& list = fields.field(name);
  const std::string path = fields.pathOf(name);
  expectType(list, Json::value_t::array, path);
  if (atLeastOne && list.empty()) throw MarketplaceFieldError(path, "至少要有一项");
  // Earlier contents are dropped, so the file's list replaces them. If an element is refused, out
  // keeps the ones read before it.
  out.clear();
  // The second element of blockMarkers is reported as "blockMarkers[1]", and a field inside an
  // element adds its name, as in "searchPlaces[0].host".
  for (std::size_t i = 0; i < list.size(); ++i)
    out.push_back(element(list[i], path + "[" + std::to_string(i) + "]"));
}

void read(Fields& fields, const char* name, std::vector<std::string>& out, bool atLeastOne) {
  readList(fields, name, out, atLeastOne, [](const Json& value, const std::string& path) {
    return textOf(value, path, Empty::Refused);
  });
}

void read(Fields& fields, const char* name, std::vector<std::u16string>& out) {
  // The list itself may be empty, but none of its elements may.
  readList(fields, name, out, false, [](const Json& value, const std::string& path) {
    return utf8ToUtf16(textOf(value, path, Empty::Refused));
  });
}

void expectStart(const std::string& value, std::string_view start, const std::string& path) {
  if (!value.starts_with(start))
    throw MarketplaceFieldError(path, "应以 " + std::string(start) + " 开头");
}

void readOrigin(Fields& fields, const char* name, std::string& out) {
  read(fields, name, out);
  if (!out.starts_with("http://") && !out.starts_with("https://"))
    throw MarketplaceFieldError(fields.pathOf(name), "应以 http:// 或 https:// 开头");
}

// The same text as Slot in searchAddress. Should the two differ, a path accepted here would give
// an address without the words.
constexpr std::string_view WordsSlot = "{words}";

void readSearchPath(Fields& fields, const char* name, std::string& out) {
  read(fields, name, out);
  // searchAddress joins origin and path with nothing between them, so the path has to bring the
  // slash.
  expectStart(out, "/", fields.pathOf(name));
  if (out.find(WordsSlot) == std::string::npos)
    throw MarketplaceFieldError(fields.pathOf(name), "应含 {words}（搜索词的位置）");
}

SearchPlace searchPlaceOf(const Json& value, const std::string& path) {
  Fields fields(value, path);
  SearchPlace place;
  read(fields, "host", place.host);
  read(fields, "path", place.path);
  expectStart(place.path, "/", fields.pathOf("path"));
  // Empty is allowed because isSearchPlace takes it to mean that any query will do. The key itself
  // must still be there.
  read(fields, "wordsParameter", place.wordsParameter, Empty::Allowed);
  fields.done();
  return place;
}

ListingInterface listingInterfaceOf(const Json& value, const std::string& path) {
  Fields fields(value, path);
  ListingInterface i;
  read(fields, "api", i.api);
  read(fields, "requestData", i.requestData);
  read(fields, "requestParams", i.requestParams);
  read(fields, "requestWords", i.requestWords);
  read(fields, "requestPage", i.requestPage);
  read(fields, "requestMode", i.requestMode);
  read(fields, "ret", i.ret);
  read(fields, "data", i.data);
  read(fields, "items", i.items);
  read(fields, "failureAddress", i.failureAddress);
  // At least one name is needed: listingsOf drops each entry for which it finds no item ID, so an
  // empty list would drop them all.
  read(fields, "itemId", i.itemId, true);
  read(fields, "nick", i.nick);
  read(fields, "shop", i.shop);
  read(fields, "shopTitle", i.shopTitle);
  read(fields, "shopNames", i.shopNames);
  read(fields, "title", i.title);
  read(fields, "ad", i.ad);
  read(fields, "adLog", i.adLog);
  read(fields, "adLogMark", i.adLogMark);
  read(fields, "summary", i.summary);
  read(fields, "totalResults", i.totalResults);
  read(fields, "retSuccess", i.retSuccess);
  // This list may be empty; then no answer counts as an expired token.
  read(fields, "retTokenExpired", i.retTokenExpired, false);
  read(fields, "retSessionExpired", i.retSessionExpired);
  fields.done();
  return i;
}

// A time in whole milliseconds, from `least` up to an hour.
void readMilliseconds(Fields& fields, const char* name, std::chrono::milliseconds& out,
                      std::uint64_t least) {
  constexpr std::uint64_t Hour = 3'600'000;
  // Zero passes where least is 0, as for quietMs and listingWaitMs, while capMs must be at least
  // 1.
  out = std::chrono::milliseconds(wholeNumber(fields, name, least, Hour, " 毫秒"));
}

PageSettling pageSettlingOf(const Json& value, const std::string& path) {
  Fields fields(value, path);
  PageSettling settling;
  readMilliseconds(fields, "quietMs", settling.quiet, 0);
  readMilliseconds(fields, "capMs", settling.cap, 1);
  readMilliseconds(fields, "listingWaitMs", settling.listingWait, 0);
  fields.done();
  return settling;
}

PhoneSearch phoneSearchOf(const Json& value, const std::string& path) {
  Fields fields(value, path);
  PhoneSearch phone;
  readOrigin(fields, "origin", phone.origin);
  readSearchPath(fields, "searchPath", phone.searchPath);
  read(fields, "userAgent", phone.userAgent);
  read(fields, "lineHead", phone.lineHead);
  read(fields, "requestMode", phone.requestMode);
  read(fields, "pageSize", phone.pageSize);
  read(fields, "listings", phone.listings);
  fields.done();
  return phone;
}

Json texts(const std::vector<std::u16string>& list) {
  // Made an array outright, so an empty list is written as [] and not as null, which readList
  // would refuse.
  Json array = Json::array();
  for (const std::u16string& text : list) array.push_back(utf16ToUtf8(text));
  return array;
}

}  // namespace

// Fields are read in the order below and the first bad one throws, leaving m partly filled. A new
// field needs its read here and its key in to_json: written but not read, it fails done; read but
// not written, it is reported missing.
void from_json(const Json& json, Marketplace& m) {
  Fields fields(json, {});
  readOrigin(fields, "plainOrigin", m.plainOrigin);
  readSearchPath(fields, "plainSearchPath", m.plainSearchPath);
  readOrigin(fields, "engineOrigin", m.engineOrigin);
  readSearchPath(fields, "engineSearchPath", m.engineSearchPath);
  read(fields, "userAgent", m.userAgent);
  read(fields, "lineHead", m.lineHead);
  readList(fields, "searchPlaces", m.searchPlaces, true, searchPlaceOf);
  read(fields, "loginHostPrefix", m.loginHostPrefix);
  read(fields, "pageTitleTail", m.pageTitleTail);
  read(fields, "pageFixedTexts", m.pageFixedTexts);
  read(fields, "blockMarkers", m.blockMarkers);
  read(fields, "listingMarkers", m.listingMarkers);
  // Asking the outer reader for the field marks its name as known; the names inside are checked by
  // the inner reader's own done.
  m.listingInterface =
      listingInterfaceOf(fields.field("listingInterface"), fields.pathOf("listingInterface"));
  m.pageSettling = pageSettlingOf(fields.field("pageSettling"), fields.pathOf("pageSettling"));
  // A second at least, whatever a seller's file says: the pace is a person's.
  readMilliseconds(fields, "engineSearchGapMs", m.engineSearchGap, 1000);
  m.phone = phoneSearchOf(fields.field("phone"), fields.pathOf("phone"));
  fields.done();
}

void to_json(Json& json, const Marketplace& m) {
  const ListingInterface& i = m.listingInterface;
  Json places = Json::array();
  for (const SearchPlace& place : m.searchPlaces) {
    places.push_back(
        {{"host", place.host}, {"path", place.path}, {"wordsParameter", place.wordsParameter}});
  }
  // Counts and milliseconds go in as signed numbers, which wholeNumber refuses, so this value
  // can't be handed straight to from_json. Dumped and parsed again it can, since the parser makes
  // numbers without a minus sign unsigned.
  json = {
      {"plainOrigin", m.plainOrigin},
      {"plainSearchPath", m.plainSearchPath},
      {"engineOrigin", m.engineOrigin},
      {"engineSearchPath", m.engineSearchPath},
      {"userAgent", m.userAgent},
      {"lineHead", utf16ToUtf8(m.lineHead)},
      {"searchPlaces", std::move(places)},
      {"phone",
       {{"origin", m.phone.origin},
        {"searchPath", m.phone.searchPath},
        {"userAgent", m.phone.userAgent},
        {"lineHead", utf16ToUtf8(m.phone.lineHead)},
        {"requestMode", m.phone.requestMode},
        {"pageSize", m.phone.pageSize},
        {"listings", m.phone.listings}}},
      {"loginHostPrefix", m.loginHostPrefix},
      {"pageTitleTail", utf16ToUtf8(m.pageTitleTail)},
      {"pageFixedTexts", texts(m.pageFixedTexts)},
      {"blockMarkers", texts(m.blockMarkers)},
      {"listingMarkers", texts(m.listingMarkers)},
      {"listingInterface",
       {{"api", i.api},
        {"requestData", i.requestData},
        {"requestParams", i.requestParams},
        {"requestWords", i.requestWords},
        {"requestPage", i.requestPage},
        {"requestMode", i.requestMode},
        {"ret", i.ret},
        {"data", i.data},
        {"items", i.items},
        {"failureAddress", i.failureAddress},
        {"itemId", i.itemId},
        {"nick", i.nick},
        {"shop", i.shop},
        {"shopTitle", i.shopTitle},
        {"shopNames", i.shopNames},
        {"title", i.title},
        {"ad", i.ad},
        {"adLog", i.adLog},
        {"adLogMark", i.adLogMark},
        {"summary", i.summary},
        {"totalResults", i.totalResults},
        {"retSuccess", i.retSuccess},
        {"retTokenExpired", i.retTokenExpired},
        {"retSessionExpired", i.retSessionExpired}}},
      {"pageSettling",
       {{"quietMs", m.pageSettling.quiet.count()},
        {"capMs", m.pageSettling.cap.count()},
        {"listingWaitMs", m.pageSettling.listingWait.count()}}},
      {"engineSearchGapMs", m.engineSearchGap.count()},
  };
}

std::string MarketplaceFileError::message() const {
  std::string line = "市场数据文件 " + file + "：";
  // The field is empty when the problem concerns the whole file, such as broken JSON. Otherwise
  // the line names it, as in "字段 phone.origin 缺失".
  if (!field.empty()) line += "字段 " + field + " ";
  return line + problem;
}

MarketplaceRead readMarketplace(std::string_view text, std::string_view source) {
  const auto error = [&](std::string field, std::string problem) {
    return MarketplaceFileError{std::string(source), std::move(field), std::move(problem)};
  };
  Json json;
  try {
    // Broken JSON throws here, before any field is looked at, so its error carries no field.
    json = Json::parse(text);
  } catch (const Json::parse_error& parse) {
    // "[json.exception.parse_error.101] parse error at line 2, column 3: …": the tag says nothing.
    std::string said = parse.what();
    if (const auto tag = said.find("] "); said.starts_with("[json.") && tag != std::string::npos)
      said.erase(0, tag + 2);
    return error({}, "不是有效的 JSON（" + said + "）");
  }
  try {
    // get makes a default Marketplace and fills it through from_json. If that throws, the
    // half-filled one is lost, so a caller gets either a whole marketplace or an error.
    return json.get<Marketplace>();
  } catch (const MarketplaceFieldError& field) {
    // Only MarketplaceFieldError is caught, so a new reader has to report its problems as one, or
    // they leave this function as exceptions.
    return error(field.field(), field.problem());
  }
}

// The text is compact and its keys are sorted by name, because this Json keeps objects in a sorted
// map, whatever order to_json lists them in.
std::string marketplaceJson(const Marketplace& marketplace) { return Json(marketplace).dump(); }

}  // namespace marrowfen
