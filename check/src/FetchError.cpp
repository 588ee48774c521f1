// SPDX-License-Identifier: GPL-3.0-or-later
#include "FetchError.h"

#include <array>

#include "marrowfen/check/TextDecoder.h"

namespace marrowfen {

namespace {

struct ErrorFacts {
  FetchError error;
  FailureKind kind;
  std::u16string_view reason;  // the fixed part; see describeFetchError
};

// In the order of FetchError, so an error's facts are at its own index.
constexpr std::array Errors{
    ErrorFacts{FetchError::None, FailureKind::None, u""},
    ErrorFacts{FetchError::CouldNotResolve, FailureKind::Unreachable, u"无法解析服务器地址"},
    ErrorFacts{FetchError::CouldNotConnect, FailureKind::Unreachable, u"无法连接服务器"},
    ErrorFacts{FetchError::TimedOut, FailureKind::Timeout, u"连接超时"},
    ErrorFacts{FetchError::HttpError, FailureKind::HttpStatus, u"服务器返回错误"},
    ErrorFacts{FetchError::TooManyRedirects, FailureKind::Redirects, u"重定向次数过多"},
    ErrorFacts{FetchError::UnsupportedRedirect, FailureKind::Redirects, u"被重定向到不支持的地址"},
    ErrorFacts{FetchError::TooLarge, FailureKind::TooLarge, u"页面过大"},
    ErrorFacts{FetchError::BrokenOff, FailureKind::BrokenOff, u"页面未完整接收"},
    ErrorFacts{FetchError::TlsFailure, FailureKind::Tls, u"安全连接失败"},
    ErrorFacts{FetchError::ProxyRefused, FailureKind::Proxy, u"代理服务器拒绝连接"},
    ErrorFacts{FetchError::ProxyNotFound, FailureKind::Proxy, u"无法解析代理服务器地址"},
    ErrorFacts{FetchError::ProxyUnreachable, FailureKind::Proxy, u"无法连接代理服务器"},
    ErrorFacts{FetchError::ProxyTimedOut, FailureKind::Proxy, u"连接代理服务器超时"},
    ErrorFacts{FetchError::HeaderTooLarge, FailureKind::HeaderTooLarge, u"服务器响应头过大"},
    ErrorFacts{FetchError::Cancelled, FailureKind::Cancelled, u"查询已取消"},
    ErrorFacts{FetchError::OutOfMemory, FailureKind::OutOfMemory, u"内存不足"},
    ErrorFacts{FetchError::Setup, FailureKind::Error, u"网络组件无法启动查询"},
    ErrorFacts{FetchError::Other, FailureKind::Error, u"查询出错"},
};

constexpr bool inEnumOrder() {
  for (std::size_t i = 0; i < Errors.size(); ++i) {
    if (static_cast<std::size_t>(Errors[i].error) != i) return false;
  }
  return Errors.back().error == FetchError::Other;
}
static_assert(inEnumOrder(), "Errors must list every FetchError in its order");

const ErrorFacts& factsOf(FetchError error) {
  const auto index = static_cast<std::size_t>(error);
  return index < Errors.size() ? Errors[index] : Errors.back();
}

std::u16string asciiToUtf16(std::string_view ascii) { return {ascii.begin(), ascii.end()}; }

// A limit as a seller would write it: whole mebibytes as MB, whole kibibytes as KB.
std::u16string sizeText(std::size_t bytes) {
  constexpr std::size_t KiB = 1024;
  constexpr std::size_t MiB = 1024 * KiB;
  if (bytes >= MiB && bytes % MiB == 0) return asciiToUtf16(std::to_string(bytes / MiB)) + u" MB";
  if (bytes >= KiB && bytes % KiB == 0) return asciiToUtf16(std::to_string(bytes / KiB)) + u" KB";
  return asciiToUtf16(std::to_string(bytes)) + u" 字节";
}

// Everything comes through the proxy, so a proxy that never said a word
// failed itself; once it has answered, a silence may be the server's.
FetchError timedOut(const TransferStop& stop) {
  return stop.viaProxy && !stop.answered ? FetchError::ProxyTimedOut : FetchError::TimedOut;
}

}  // namespace

FetchError fetchErrorOf(CURLcode code, const TransferStop& stop) {
  switch (code) {
    case CURLE_OK:
      return FetchError::None;
    case CURLE_COULDNT_RESOLVE_HOST:
      return FetchError::CouldNotResolve;
    case CURLE_COULDNT_RESOLVE_PROXY:
      return FetchError::ProxyNotFound;
    case CURLE_COULDNT_CONNECT:
      // Through a proxy libcurl connects only to the proxy.
      return stop.viaProxy ? FetchError::ProxyUnreachable : FetchError::CouldNotConnect;
    case CURLE_OPERATION_TIMEDOUT:
      return timedOut(stop);
    case CURLE_TOO_MANY_REDIRECTS:
      return FetchError::TooManyRedirects;
    case CURLE_UNSUPPORTED_PROTOCOL:
      return stop.redirected ? FetchError::UnsupportedRedirect : FetchError::Other;
    case CURLE_RECV_ERROR:
      if (stop.connectStatus >= 300) return FetchError::ProxyRefused;
      return FetchError::BrokenOff;
    case CURLE_PARTIAL_FILE:
    case CURLE_SEND_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM:
      return FetchError::BrokenOff;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_ENGINE_NOTFOUND:
    case CURLE_SSL_ENGINE_SETFAILED:
    case CURLE_SSL_ENGINE_INITFAILED:
    case CURLE_USE_SSL_FAILED:
      return FetchError::TlsFailure;
    case CURLE_ABORTED_BY_CALLBACK:
    case CURLE_WRITE_ERROR:
      if (stop.outOfMemory) return FetchError::OutOfMemory;
      if (stop.tooLarge) return FetchError::TooLarge;
      if (stop.cancelled) return FetchError::Cancelled;
      if (stop.headerTooLarge) return FetchError::HeaderTooLarge;
      if (stop.timedOut) return timedOut(stop);
      return FetchError::Other;
    case CURLE_OUT_OF_MEMORY:
      // libcurl 7.88 reports a header line over 100 KiB this way.
      return stop.inHead ? FetchError::HeaderTooLarge : FetchError::OutOfMemory;
    default:
      return FetchError::Other;
  }
}

FetchError setupErrorOf(CURLcode code) {
  if (code == CURLE_OK) return FetchError::None;
  return code == CURLE_OUT_OF_MEMORY ? FetchError::OutOfMemory : FetchError::Setup;
}

bool keepsPartialPage(FetchError error, bool bodyStarted) {
  return error == FetchError::BrokenOff || (error == FetchError::TimedOut && bodyStarted);
}

FailureKind failureKindOf(FetchError error) { return factsOf(error).kind; }

std::u16string_view fetchErrorReason(FetchError error) { return factsOf(error).reason; }

std::u16string describeFetchError(FetchError error, long httpStatus, std::size_t maxBodyBytes,
                                  std::string_view detail) {
  std::u16string reason(fetchErrorReason(error));
  const bool namesStatus = error == FetchError::HttpError || error == FetchError::ProxyRefused;
  if (namesStatus && httpStatus > 0) reason += u' ' + asciiToUtf16(std::to_string(httpStatus));
  if (error == FetchError::TooLarge) reason += u"（超过 " + sizeText(maxBodyBytes) + u"）";
  // These few words alone leave whoever helps the seller guessing; libcurl's
  // own (a certificate's fault, the option it refused) say what went wrong.
  const bool saysTooLittle =
      error == FetchError::TlsFailure || error == FetchError::Setup || error == FetchError::Other;
  if (saysTooLittle && !detail.empty()) reason += u"（" + utf8ToUtf16(detail) + u"）";
  return reason;
}

}  // namespace marrowfen
