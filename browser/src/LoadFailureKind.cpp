// SPDX-License-Identifier: GPL-3.0-or-later
#include "LoadFailureKind.h"

namespace marrowfen::browser {

namespace {

// Chromium's net error codes this distinguishes.
enum NetError {
  TimedOut = -7,
  TunnelConnectionFailed = -111,
  ProxyAuthUnsupported = -115,
  ProxyAuthRequested = -127,
  ProxyConnectionFailed = -130,
  ProxyCertificateInvalid = -136,
  NameResolutionFailedForProxy = -137,
  TooManyRedirects = -310,
  UnsafeRedirect = -311,
};

}  // namespace

FailureKind loadFailureKind(int netError) {
  switch (netError) {
    case TimedOut:
      return FailureKind::Timeout;
    case TunnelConnectionFailed:
    case ProxyAuthUnsupported:
    case ProxyAuthRequested:
    case ProxyConnectionFailed:
    case ProxyCertificateInvalid:
    case NameResolutionFailedForProxy:
      return FailureKind::Proxy;
    case TooManyRedirects:
    case UnsafeRedirect:
      return FailureKind::Redirects;
    default:
      return FailureKind::Unreachable;
  }
}

std::optional<std::u16string_view> proxyLoadFailure(int netError) {
  switch (netError) {
    // Chromium gives this one for a proxy refused, unresolved or silent alike.
    case ProxyConnectionFailed:
      return u"无法连接代理服务器";
    case NameResolutionFailedForProxy:
      return u"无法解析代理服务器地址";
    default:
      return std::nullopt;
  }
}

bool loadTimedOut(int netError) { return netError == TimedOut; }

}  // namespace marrowfen::browser
