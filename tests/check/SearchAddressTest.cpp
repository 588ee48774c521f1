// SPDX-License-Identifier: GPL-3.0-or-later
#include <curl/curl.h>
#include <gtest/gtest.h>
#include <unicode/localpointer.h>
#include <unicode/ucnv.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "CHandles.h"
#include "marrowfen/check/Marketplace.h"
#include "marrowfen/check/SearchAddress.h"

namespace marrowfen {
namespace {

using namespace std::string_literals;

struct EscapeCase {
  std::string_view what;
  std::u16string name;
  std::string_view expected;
};

void PrintTo(const EscapeCase& c, std::ostream* os) { *os << c.what; }

class PercentEncodeGb18030 : public testing::TestWithParam<EscapeCase> {};

TEST_P(PercentEncodeGb18030, EscapesTheNamesBytes) {
  EXPECT_EQ(percentEncodeGb18030(GetParam().name), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    QuerySyntax, PercentEncodeGb18030,
    testing::Values(EscapeCase{"ampersand", u"a&b", "a%26b"}, EscapeCase{"hash", u"a#b", "a%23b"},
                    EscapeCase{"plus", u"a+b", "a%2Bb"}, EscapeCase{"percent", u"100%", "100%25"},
                    EscapeCase{"an escape lookalike", u"%41", "%2541"},
                    EscapeCase{"blank", u"a b", "a%20b"},
                    EscapeCase{"equals, slash, question mark", u"=/?", "%3D%2F%3F"},
                    EscapeCase{"unreserved stays", u"Az09-._~", "Az09-._~"},
                    EscapeCase{"nul", u"a\0b"s, "a%00b"}, EscapeCase{"empty", u"", ""}));

INSTANTIATE_TEST_SUITE_P(
    Characters, PercentEncodeGb18030,
    testing::Values(EscapeCase{"chinese, gbk's bytes", u"淘宝", "%CC%D4%B1%A6"},
                    EscapeCase{"chinese words with a blank", u"连衣裙 女",
                               "%C1%AC%D2%C2%C8%B9%20%C5%AE"},
                    // GB18030 differs from code page 936 here: 0x80 is not its euro.
                    EscapeCase{"euro sign", u"\u20AC", "%A2%E3"},
                    EscapeCase{"outside gbk, four bytes", u"\U0001F600", "%949%FC6"},
                    // A3A0 reads as the ideographic space: U+E5E5 has no bytes
                    // and goes as a browser's form sends it.
                    EscapeCase{"U+E5E5 as a character reference", u"a\uE5E5", "a%26%2358853%3B"},
                    EscapeCase{"a lone surrogate goes as U+FFFD",
                               u"a\xD83D"
                               u"b",
                               "a%841%A47b"}));

TEST(PlainSearchAddress, PutsTheEscapedNameBetweenTheFixedParts) {
  EXPECT_EQ(shippedMarketplace().servedAt("http://127.0.0.1:8080").plainSearchAddress(u"淘宝 a&b"),
            "http://127.0.0.1:8080/search?initiative_id=staobaoz_&js=1&q=%CC%D4%B1%A6%20a%26b"
            "&stats_click=search_radio_all%3A1");
}

struct ParsedAddress {
  std::string host;
  std::vector<std::string> queryParts;  // as sent, still escaped
};

// Reads an address back the way a server would, with libcurl's URL parser.
std::optional<ParsedAddress> parse(const std::string& address) {
  CurlUrl url(curl_url());
  if (curl_url_set(url.get(), CURLUPART_URL, address.c_str(), 0) != CURLUE_OK) return std::nullopt;
  char* host = nullptr;
  char* query = nullptr;
  if (curl_url_get(url.get(), CURLUPART_HOST, &host, 0) != CURLUE_OK) return std::nullopt;
  CurlText hostOwner(host);
  if (curl_url_get(url.get(), CURLUPART_QUERY, &query, 0) != CURLUE_OK) return std::nullopt;
  CurlText queryOwner(query);

  ParsedAddress parsed{host, {}};
  std::string_view rest(query);
  for (;;) {
    const std::size_t amp = rest.find('&');
    parsed.queryParts.emplace_back(rest.substr(0, amp));
    if (amp == std::string_view::npos) break;
    rest.remove_prefix(amp + 1);
  }
  return parsed;
}

// The bytes of an escaped query value, read back as text in `charset`.
std::u16string unescape(std::string_view escaped, const char* charset) {
  int length = 0;
  CurlText bytes(
      curl_easy_unescape(nullptr, escaped.data(), static_cast<int>(escaped.size()), &length));
  UErrorCode status = U_ZERO_ERROR;
  icu::LocalUConverterPointer converter(ucnv_open(charset, &status));
  std::u16string text(static_cast<std::size_t>(length) + 1, u'\0');
  const int32_t units =
      ucnv_toUChars(converter.getAlias(), text.data(), static_cast<int32_t>(text.size()),
                    bytes.get(), length, &status);
  EXPECT_TRUE(U_SUCCESS(status)) << u_errorName(status);
  text.resize(static_cast<std::size_t>(units));
  return text;
}

// Today's page is asked over https with the words as UTF-8.
TEST(EngineSearchAddress, PutsTheUtf8NameBetweenTheFixedParts) {
  EXPECT_EQ(shippedMarketplace().engineSearchAddress(u"连衣裙 a&b"),
            "https://s.taobao.com/search?page=1&q=%E8%BF%9E%E8%A1%A3%E8%A3%99%20a%26b"
            "&tab=all&ie=utf8");
}

// Whatever the seller types, a server splits the query into the same parts
// and reads the words back from the one named q.
TEST(SearchAddresses, TheServerReadsTheTypedNameBack) {
  struct Form {
    const char* what;
    std::string (*build)(std::u16string_view name);
    std::string host;
    const char* charset;
    std::vector<std::string> parts;  // "q=" where the name goes
    std::vector<std::u16string> names;
  };
  const Form forms[] = {
      {"plain, GB18030",
       [](std::u16string_view name) {
         return shippedMarketplace()
             .servedAt("http://S.Example.test:8080")
             .plainSearchAddress(name);
       },
       "S.Example.test",
       "gb18030",
       {"initiative_id=staobaoz_", "js=1", "q=", "stats_click=search_radio_all%3A1"},
       {u"淘宝", u"连衣裙 女 2024", u"a&b=c#d+e%f", u"100% 纯棉", u" 前后空格 ", u"\U0001F600 表情",
        u"€ 欧元", u"q=x&js=0", u"繁體 ㄅ", u"한국어 日本語", u"tab\tnewline\n"}},
      {"engine, UTF-8",
       [](std::u16string_view name) { return shippedMarketplace().engineSearchAddress(name); },
       "s.taobao.com",
       "utf-8",
       {"page=1", "q=", "tab=all", "ie=utf8"},
       {u"淘宝", u"a&b=c#d+e%f", u" 前后空格 ", u"\U0001F600 表情", u"q=x&tab=0",
        u"한국어 日本語"}},
  };
  for (const Form& form : forms) {
    for (const std::u16string& name : form.names) {
      SCOPED_TRACE(form.what + (" " + testing::PrintToString(name)));
      const auto parsed = parse(form.build(name));
      ASSERT_TRUE(parsed.has_value());
      EXPECT_EQ(parsed->host, form.host);
      ASSERT_EQ(parsed->queryParts.size(), form.parts.size())
          << "the name must not split the query";
      for (std::size_t i = 0; i < form.parts.size(); ++i) {
        if (form.parts[i] != "q=") {
          EXPECT_EQ(parsed->queryParts[i], form.parts[i]);
          continue;
        }
        ASSERT_TRUE(parsed->queryParts[i].starts_with("q="));
        EXPECT_EQ(unescape(std::string_view(parsed->queryParts[i]).substr(2), form.charset), name);
      }
    }
  }
}

// The plain check keeps its address; a marketplace served elsewhere is
// searched there, and that host's /search is a results page.
TEST(Marketplace, ServedAtALocalOriginSearchesThere) {
  const Marketplace local = shippedMarketplace().servedAt("http://127.0.0.1:8080");
  EXPECT_TRUE(local.plainSearchAddress(u"淘宝").starts_with(
      "http://127.0.0.1:8080/search?initiative_id=staobaoz_&js=1&q=%CC%D4%B1%A6&"));
  EXPECT_TRUE(
      local.engineSearchAddress(u"淘宝").starts_with("http://127.0.0.1:8080/search?page=1&q="));
  EXPECT_TRUE(local.isSearchPlace("127.0.0.1", "/search", ""));
  EXPECT_FALSE(shippedMarketplace().isSearchPlace("127.0.0.1", "/search", ""));
  EXPECT_TRUE(local.isSearchPlace("s.taobao.com", "/search", ""));
}

struct HostCase {
  std::string_view what;
  std::string address;
  std::string_view expected;
};

void PrintTo(const HostCase& c, std::ostream* os) { *os << c.what; }

class HostOf : public testing::TestWithParam<HostCase> {};

TEST_P(HostOf, GivesTheLowerCasedHost) {
  EXPECT_EQ(hostOf(GetParam().address), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Addresses, HostOf,
    testing::Values(HostCase{"plain", "http://s.taobao.com/search?q=1", "s.taobao.com"},
                    HostCase{"upper case", "HTTPS://Login.TaoBao.COM/member/login.jhtml",
                             "login.taobao.com"},
                    HostCase{"with a port", "http://127.0.0.1:8080/search", "127.0.0.1"},
                    HostCase{"with credentials", "http://user:pw@Shop.Example:81/", "shop.example"},
                    HostCase{"no path", "https://s.taobao.com", "s.taobao.com"},
                    HostCase{"ipv6", "http://[::1]:8080/", "[::1]"},
                    HostCase{"a host in the query does not count",
                             "http://a.test/?next=http://b.test/", "a.test"},
                    HostCase{"no scheme", "s.taobao.com/search", ""},
                    HostCase{"garbage", "::not an address::", ""},
                    HostCase{"a blank in the host", "http://s taobao.com/", ""},
                    HostCase{"scheme only", "http://", ""},
                    HostCase{"a file address has no host", "file:///etc/passwd", ""},
                    HostCase{"a nul cuts nothing short", "http://a.test\0.evil.test/"s, ""},
                    HostCase{"empty", "", ""}));

// The scheme names where a refused redirect pointed, with "//" or without.
TEST(SchemeOf, NamesTheSchemeOfAnyAddress) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"http://s.taobao.com/search", "http"},
      {"HTTPS://s.taobao.com/", "https"},
      {"file:///etc/passwd", "file"},
      {"mailto:shop@example.com", "mailto"},
      {"tel:+86-10-1234", "tel"},
      {"svn+ssh://host/repo", "svn+ssh"},
      {"s.taobao.com/search", ""},
      {"/relative/path", ""},
      {"1abc:def", ""},
      {":no-scheme", ""},
      {"", ""},
  };
  for (const auto& [address, scheme] : cases) {
    SCOPED_TRACE(address);
    EXPECT_EQ(schemeOf(address), scheme);
  }
}

}  // namespace
}  // namespace marrowfen
