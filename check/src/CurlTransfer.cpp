// SPDX-License-Identifier: GPL-3.0-or-later
#include "CurlTransfer.h"


#include <algorithm>
#include <chrono>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <type_traits>

#include "AsciiCase.h"
#include "BodyInflater.h"
#include "BodyScanner.h"
#include "CHandles.h"
#include "CurlStart.h"
#include "NeedleSearch.h"
#include "marrowfen/check/Charset.h"
#include "marrowfen/check/FetchSession.h"
#include "marrowfen/check/ProxyVariables.h"

namespace marrowfen {

namespace {

// The size of libcurl's receive buffer, so each read hands over up to 64 KiB.
constexpr long TransferBufferBytes = 65536;

// Clears every option of the handle when a fetch ends, so no pointer into the
// fetch's own frame outlives it. The handle keeps its connections and caches.
struct ResetOnExit {
  CURL* curl;
  ~ResetOnExit() { libcurl().easyReset(curl); }
};

// The first bytes are held until a <meta> declaration could have been seen.
constexpr std::size_t SniffBytes = 1024;

// What the callbacks share with the fetch while libcurl runs. The body is
// scanned as it arrives (see BodyScanner): a character cut between two reads
// is carried over to the next, so the answer is the same as for the whole
// body at once, without holding the body and its text side by side.
struct CurlTransfer {
  CURL* curl = nullptr;
  const FetchOptions* options = nullptr;
  std::size_t received = 0;
  std::string head;                    // the first bytes, until the charset is decided
  std::optional<BodyScanner> scanner;  // once the charset is decided
  // The page goes to this search as it arrives and is not kept: a search
  // needs the answer, not the page.
  NeedleSearch* sink = nullptr;
  TransferStop stop;
  std::string contentEncoding;  // of the current response
  // Undoes the final response's Content-Encoding; made at its first body byte.
  std::optional<BodyInflater> inflater;
  bool codingDecided = false;
  std::string location;       // the last Location header, for a refused redirect
  std::size_t headBytes = 0;  // of the current response's head
  const std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();
  std::chrono::steady_clock::time_point lastByte = started;
  curl_off_t lastReceived = 0;

  bool cancelRequested() const { return options->cancel.stop_requested(); }

  void take(std::string_view bytes, bool last) {
    // Kept before the search may stop reading: what the seller sends is the whole page.
    if (options->keepBody) kept.append(bytes);
    if (sink->settled()) return;  // no byte can change the answer
    if (scanner) {
      scanner->take(bytes, last);
      return;
    }
    head.append(bytes);
    if (head.size() < SniffBytes && !last) return;
    start();
    scanner->take(std::string_view(head).substr(std::min(bomLength, head.size())), last);
    head = std::string();  // its bytes are searched now
  }

  std::string kept;                  // the body, with FetchOptions::keepBody
  std::optional<Encoding> encoding;  // once the charset is decided

 private:
  std::size_t bomLength = 0;

  void start() {
    const char* contentType = nullptr;
    libcurl().easyGetinfo(curl, CURLINFO_CONTENT_TYPE, &contentType);
    const SniffedCharset charset = sniffCharset(contentType ? contentType : "", head);
    bomLength = charset.bomLength;
    encoding = charset.encoding;
    scanner.emplace(charset.encoding, *sink);
  }
};

// libcurl 7.88 does not apply CURLOPT_MAXFILESIZE to chunked or close-delimited
// bodies, so the size limit is enforced here, where every byte passes; it
// counts the decompressed bytes, so a small compressed bomb is caught too.
bool takeDecoded(CurlTransfer& transfer, std::string_view bytes) {
  if (bytes.size() > transfer.options->maxBodyBytes - transfer.received) {
    transfer.stop.tooLarge = true;
    return false;
  }
  transfer.take(bytes, false);
  transfer.received += bytes.size();
  return true;
}

std::size_t onBody(char* data, std::size_t size, std::size_t count, void* user) noexcept {
  auto& transfer = *static_cast<CurlTransfer*>(user);
  const std::size_t bytes = size * count;
  if (transfer.cancelRequested()) {
    transfer.stop.cancelled = true;
    return 0;
  }
  try {
    if (!transfer.codingDecided) {
      // Only the final response's body reaches here: libcurl skips the bodies of redirects.
      transfer.codingDecided = true;
      if (const auto coding = BodyInflater::codingOf(transfer.contentEncoding))
        transfer.inflater.emplace(*coding);
    }
    const std::string_view raw(data, bytes);
    if (transfer.inflater) {
      const auto status = transfer.inflater->take(
          raw, [&](std::string_view decoded) { return takeDecoded(transfer, decoded); });
      if (status == BodyInflater::Status::OutOfMemory) transfer.stop.outOfMemory = true;
      // A corrupt stream is reported as libcurl reported it: FetchError::Other.
      if (transfer.stop.tooLarge || status != BodyInflater::Status::Ok) return 0;
    } else if (!takeDecoded(transfer, raw)) {
      return 0;
    }
  } catch (const std::bad_alloc&) {
    transfer.stop.outOfMemory = true;
    return 0;
  } catch (...) {
    return 0;  // reported as FetchError::Other
  }
  transfer.lastByte = std::chrono::steady_clock::now();
  return bytes;
}

// Below libcurl's own limit on a whole head (300 KiB), which it reports as a
// receive error, so a head too large is told as such.
constexpr std::size_t MaxHeadBytes = 256 * 1024;

// Sees each header line whole, the proxy's too. A single line over libcurl's
// limit of 100 KiB never arrives here: libcurl fails with "out of memory",
// which `inHead` tells apart from a real shortage.
std::size_t onHeader(char* data, std::size_t size, std::size_t count, void* user) noexcept {
  auto& transfer = *static_cast<CurlTransfer*>(user);
  const std::size_t bytes = size * count;
  const std::string_view line(data, bytes);
  transfer.stop.answered = true;
  if (line.starts_with("HTTP/")) {
    transfer.stop.inHead = true;
    transfer.headBytes = 0;
    transfer.contentEncoding.clear();
  } else if (line == "\r\n" || line == "\n") {
    transfer.stop.inHead = false;
  }
  transfer.headBytes += bytes;
  constexpr std::string_view LocationName = "location:";
  if (line.size() > LocationName.size() &&
      equalsIgnoringAsciiCase(line.substr(0, LocationName.size()), LocationName)) {
    std::string_view value = line.substr(LocationName.size());
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t'))
      value.remove_prefix(1);
    while (!value.empty() && (value.back() == '\r' || value.back() == '\n' || value.back() == ' '))
      value.remove_suffix(1);
    try {
      transfer.location.assign(value);
    } catch (...) {
      transfer.location.clear();  // only a reason's detail is lost
    }
  }
  constexpr std::string_view EncodingName = "content-encoding:";
  if (line.size() > EncodingName.size() &&
      equalsIgnoringAsciiCase(line.substr(0, EncodingName.size()), EncodingName)) {
    try {
      transfer.contentEncoding.assign(line.substr(EncodingName.size()));
    } catch (...) {
      transfer.contentEncoding.clear();
    }
  }
  transfer.lastByte = std::chrono::steady_clock::now();
  if (transfer.headBytes > MaxHeadBytes) {
    transfer.stop.headerTooLarge = true;
    return 0;
  }
  return bytes;
}

// libcurl calls this about once a second while nothing arrives, so a stalled
// transfer still sees a cancel. The stall rule is "no byte for this long",
// timed here: libcurl's low-speed check averages the speed instead, and would
// cut a slow drip whose bytes are never that far apart. The total is timed
// here too, so it holds whatever libcurl does between its own checks.
int onProgress(void* user, curl_off_t, curl_off_t received, curl_off_t, curl_off_t) noexcept {
  auto& transfer = *static_cast<CurlTransfer*>(user);
  if (transfer.cancelRequested()) {
    transfer.stop.cancelled = true;
    return 1;
  }
  const auto now = std::chrono::steady_clock::now();
  const FetchTimeouts& timeouts = transfer.options->timeouts;
  if (timeouts.total.count() > 0 && now - transfer.started >= timeouts.total) {
    transfer.stop.timedOut = true;
    return 1;
  }
  if (received != transfer.lastReceived) {
    transfer.lastReceived = received;
    transfer.lastByte = now;
  } else if (timeouts.stall.count() > 0 && now - transfer.lastByte >= timeouts.stall) {
    transfer.stop.timedOut = true;
    return 1;
  }
  return 0;
}

// Sets a fetch's options one after another and keeps the first that libcurl
// refuses: a fetch without its limits, its callbacks or its trust must not run.
class OptionSetter {
 public:
  explicit OptionSetter(CURL* curl) : curl_(curl) {}

  template <typename Value>
  void set(CURLoption option, Value value) {
    // Passed through "...": libcurl reads exactly these.
    static_assert(std::is_same_v<Value, long> || std::is_same_v<Value, curl_off_t> ||
                  std::is_pointer_v<Value>);
    if (refusal_ != CURLE_OK) return;
    refusal_ = libcurl().easySetopt(curl_, option, value);
    if (refusal_ != CURLE_OK) refused_ = option;
  }

  CURLcode refusal() const { return refusal_; }
  // Names the refused option, for diagnostics.
  std::string detail() const {
    const curl_easyoption* known = libcurl().easyOptionById(refused_);
    const std::string name =
        known ? std::string("CURLOPT_") + known->name : "option " + std::to_string(refused_);
    return "libcurl refused " + name + ": " + libcurl().easyStrerror(refusal_);
  }

 private:
  CURL* curl_;
  CURLcode refusal_ = CURLE_OK;
  CURLoption refused_ = CURLOPT_LASTENTRY;
};

void fetchInto(CURL* curl, std::string_view address, const FetchOptions& options,
               CurlTransfer& transfer, FetchResult& page) {
  ResetOnExit resetOnExit{curl};
  libcurl().easyReset(curl);

  transfer.curl = curl;
  transfer.options = &options;

  // "Accept:" with no value removes the header libcurl would add by itself.
  CurlHeaderList headers(libcurl().slistAppend(nullptr, "Accept:"));
  if (!headers) throw std::bad_alloc();

  const std::string url(address);
  char errorBuffer[CURL_ERROR_SIZE] = {};

  OptionSetter option(curl);
  option.set(CURLOPT_URL, url.c_str());
  if (!options.userAgent.empty()) option.set(CURLOPT_USERAGENT, options.userAgent.c_str());
  option.set(CURLOPT_HTTPHEADER, headers.get());
  option.set(CURLOPT_FOLLOWLOCATION, 1L);
  option.set(CURLOPT_MAXREDIRS, options.maxRedirects);
  option.set(CURLOPT_PROTOCOLS_STR, "http,https");
  option.set(CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  // The body is inflated here rather than by libcurl, which takes a gzip
  // stream cut short for a whole one; so only what BodyInflater undoes is asked for.
  option.set(CURLOPT_ACCEPT_ENCODING, "gzip, deflate");
  option.set(CURLOPT_HTTP_CONTENT_DECODING, 0L);
  option.set(CURLOPT_BUFFERSIZE, TransferBufferBytes);
  option.set(CURLOPT_NOSIGNAL, 1L);
  // libcurl takes a long, whatever the clock's own count type is.
  using CurlMilliseconds = std::chrono::duration<long, std::milli>;
  option.set(CURLOPT_CONNECTTIMEOUT_MS,
             std::chrono::duration_cast<CurlMilliseconds>(options.timeouts.connect).count());
  option.set(CURLOPT_TIMEOUT_MS,
             std::chrono::duration_cast<CurlMilliseconds>(options.timeouts.total).count());
  // A name look-up that never answers must not hold the fetch past its time-outs:
  // without this libcurl waits for its resolver thread when it gives up.
  option.set(CURLOPT_QUICK_EXIT, 1L);
  option.set(CURLOPT_HEADERFUNCTION, onHeader);
  option.set(CURLOPT_HEADERDATA, &transfer);
  option.set(CURLOPT_WRITEFUNCTION, onBody);
  option.set(CURLOPT_WRITEDATA, &transfer);
  option.set(CURLOPT_NOPROGRESS, 0L);
  option.set(CURLOPT_XFERINFOFUNCTION, onProgress);
  option.set(CURLOPT_XFERINFODATA, &transfer);
  option.set(CURLOPT_ERRORBUFFER, errorBuffer);
  if (!options.trustedCertificates.empty()) {
    option.set(CURLOPT_CAINFO, options.trustedCertificates.c_str());
  }
  if (option.refusal() != CURLE_OK) {
    page.error = setupErrorOf(option.refusal());
    page.detail = option.detail();
    return;
  }

  const CURLcode code = libcurl().easyPerform(curl);

  // Each value asked of libcurl below starts as "unknown" (0, none) and stays
  // so where libcurl has nothing to give, so their results need no test.
  long status = 0;
  libcurl().easyGetinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  page.httpStatus = status;
  const char* effective = nullptr;
  if (libcurl().easyGetinfo(curl, CURLINFO_EFFECTIVE_URL, &effective) == CURLE_OK && effective) {
    page.finalAddress = effective;
  }
  long redirects = 0;
  libcurl().easyGetinfo(curl, CURLINFO_REDIRECT_COUNT, &redirects);
  libcurl().easyGetinfo(curl, CURLINFO_HTTP_CONNECTCODE, &transfer.stop.connectStatus);
  if (code == CURLE_RECV_ERROR && transfer.stop.connectStatus >= 300)
    page.httpStatus = transfer.stop.connectStatus;
  // A redirect refused for its scheme: libcurl moves to some (file:) before
  // refusing them and not to others (mailto:), so the Location itself says
  // where it pointed.
  if (code == CURLE_UNSUPPORTED_PROTOCOL && !transfer.location.empty() &&
      (page.finalAddress.starts_with("http://") || page.finalAddress.starts_with("https://"))) {
    page.finalAddress = transfer.location;
  }

  transfer.stop.redirected = redirects > 0;
  // libcurl took the proxy from the same variables, for the address it was at.
  transfer.stop.viaProxy =
      proxyVariableFor(page.finalAddress.empty() ? url : page.finalAddress).has_value();
  page.error = fetchErrorOf(code, transfer.stop);
  // A proxy that wants credentials answers for itself, not for the search site.
  if (page.error == FetchError::None && status == 407) page.error = FetchError::ProxyRefused;
  if (page.error == FetchError::None && status >= 400) page.error = FetchError::HttpError;
  // Every byte the server announced arrived, but the compressed stream in them did not end.
  if (page.error == FetchError::None && transfer.inflater && !transfer.inflater->finished())
    page.error = FetchError::BrokenOff;
  if (code != CURLE_OK) page.detail = errorBuffer[0] ? errorBuffer : libcurl().easyStrerror(code);
  page.bodyStarted = transfer.received > 0;
  if (transfer.received == 0) return;

  transfer.take({}, true);  // a short body still waits in the head; a cut character ends here
  if (transfer.encoding) page.charset = encodingName(*transfer.encoding);
  page.body = std::move(transfer.kept);
}

}  // namespace

FetchResult FetchPageInto(FetchSession& session, std::string_view address, NeedleSearch& sink,
                          const FetchOptions& options) {
  FetchResult page;
  try {
    CurlTransfer transfer;
    transfer.sink = &sink;
    CURL* curl = session.handle();
    if (curl == nullptr) {
      const CURLcode started = startCurl();
      page.error = started == CURLE_OK ? FetchError::OutOfMemory : setupErrorOf(started);
      if (started != CURLE_OK) page.detail = libcurl().easyStrerror(started);
      return page;
    }
    fetchInto(curl, address, options, transfer, page);
    // A transfer that failed leaves the next fetch a fresh handle; an error
    // status is an answer, over a connection worth keeping.
    if (page.error != FetchError::None && page.error != FetchError::HttpError) session.renew();
  } catch (const std::bad_alloc&) {
    page.error = FetchError::OutOfMemory;
  } catch (...) {
    page.error = FetchError::Other;
  }
  return page;
}

}  // namespace marrowfen
