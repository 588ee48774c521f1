// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <string_view>

#include "FetchError.h"

namespace marrowfen {
namespace {

// The reason is all a seller sees of a failure: each kind must read differently.
TEST(DescribeFetchErrorTest, GivesEachFailureItsOwnReason) {
  const FetchError errors[] = {FetchError::CouldNotResolve,
                               FetchError::CouldNotConnect,
                               FetchError::TimedOut,
                               FetchError::HttpError,
                               FetchError::TooManyRedirects,
                               FetchError::UnsupportedRedirect,
                               FetchError::TooLarge,
                               FetchError::BrokenOff,
                               FetchError::TlsFailure,
                               FetchError::Cancelled,
                               FetchError::OutOfMemory,
                               FetchError::ProxyRefused,
                               FetchError::HeaderTooLarge,
                               FetchError::ProxyNotFound,
                               FetchError::ProxyUnreachable,
                               FetchError::ProxyTimedOut,
                               FetchError::Setup,
                               FetchError::Other};
  std::set<std::u16string> reasons;
  for (FetchError error : errors) {
    SCOPED_TRACE(static_cast<int>(error));
    const std::u16string reason = describeFetchError(error, 500);
    EXPECT_FALSE(reason.empty());
    EXPECT_TRUE(reasons.insert(reason).second) << "reason used twice";
  }
  EXPECT_EQ(describeFetchError(FetchError::HttpError, 404), u"服务器返回错误 404");
  EXPECT_EQ(describeFetchError(FetchError::CouldNotConnect, 0), u"无法连接服务器");
  EXPECT_EQ(describeFetchError(FetchError::ProxyRefused, 403), u"代理服务器拒绝连接 403");
  EXPECT_EQ(describeFetchError(FetchError::HeaderTooLarge, 200), u"服务器响应头过大");
  EXPECT_EQ(describeFetchError(FetchError::None, 0), u"");
}

// A page too large names the limit it was over, as the seller set it.
TEST(DescribeFetchErrorTest, TooLargeNamesTheLimitFromTheOptions) {
  struct Case {
    std::size_t maxBodyBytes;
    std::u16string_view reason;
  };
  const Case cases[] = {
      {DefaultMaxBodyBytes, u"页面过大（超过 32 MB）"},
      {std::size_t{1} << 20, u"页面过大（超过 1 MB）"},
      {std::size_t{1536} << 10, u"页面过大（超过 1536 KB）"},
      {64 * 1024, u"页面过大（超过 64 KB）"},
      {2000, u"页面过大（超过 2000 字节）"},
      {(std::size_t{1} << 20) + 1, u"页面过大（超过 1048577 字节）"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.maxBodyBytes);
    EXPECT_EQ(describeFetchError(FetchError::TooLarge, 200, c.maxBodyBytes), c.reason);
  }
  EXPECT_EQ(describeFetchError(FetchError::TooLarge, 200), u"页面过大（超过 32 MB）");
  EXPECT_EQ(describeFetchError(FetchError::TooLarge, 200, FetchOptions{}.maxBodyBytes),
            u"页面过大（超过 32 MB）");
}

// libcurl's words go with the failures whose own words say too little to
// help (a certificate's fault, an option it refused), and with no other.
TEST(DescribeFetchErrorTest, CarriesLibcurlsWordsWhereTheFewWordsSayTooLittle) {
  struct Case {
    FetchError error;
    std::string_view detail;
    std::u16string_view reason;
  };
  const Case cases[] = {
      {FetchError::TlsFailure, "SSL certificate problem: self-signed certificate",
       u"安全连接失败（SSL certificate problem: self-signed certificate）"},
      {FetchError::Setup, "libcurl refused CURLOPT_CAINFO: bad argument",
       u"网络组件无法启动查询（libcurl refused CURLOPT_CAINFO: bad argument）"},
      {FetchError::Other, "Failure when receiving data from the peer",
       u"查询出错（Failure when receiving data from the peer）"},
      {FetchError::TlsFailure, "", u"安全连接失败"},
      // The seller's own words already say it; libcurl's would only repeat them in English.
      {FetchError::CouldNotConnect, "Failed to connect to 127.0.0.1 port 9", u"无法连接服务器"},
      {FetchError::TimedOut, "Operation timed out after 15000 milliseconds", u"连接超时"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.detail);
    EXPECT_EQ(describeFetchError(c.error, 0, DefaultMaxBodyBytes, c.detail), c.reason);
  }
}

}  // namespace
}  // namespace marrowfen
