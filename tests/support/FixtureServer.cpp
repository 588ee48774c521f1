// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/FixtureServer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <set>
#include <stdexcept>
#include <system_error>
#include <thread>

namespace marrowfen::testing {

namespace {

// Accepts loopback connections on one thread and serves each on a thread of its own, which loops
// over reading a head, parsing it, reading the body, recording the request and answering through
// the handler. A CONNECT that is taken over puts TLS into the same Link, so the later steps need
// not know which transport they use. The threads share State: its mutex guards the handler, the
// recorded requests, the open descriptors and the stop flag, and its condition variable serves
// both interruptible pauses and callers waiting for requests. The destructor relies on joining the
// accept thread before the connection threads.
bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           // tolower is undefined for negative values other than EOF, so a char that may be signed
           // goes through unsigned char first.
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

// The result is a view into the caller's text and lives no longer than that text.
std::string_view trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// A status not listed still gets a non-empty phrase; respond() asks here only when the response
// names no reason itself.
std::string reasonPhrase(int status) {
  switch (status) {
    case 200:
      return "OK";
    case 301:
      return "Moved Permanently";
    case 302:
      return "Found";
    case 303:
      return "See Other";
    case 307:
      return "Temporary Redirect";
    case 308:
      return "Permanent Redirect";
    case 400:
      return "Bad Request";
    case 404:
      return "Not Found";
    case 500:
      return "Internal Server Error";
    case 503:
      return "Service Unavailable";
    default:
      return "Status";
  }
}

// Compresses the pieces as one gzip stream, flushing after each so that every
// compressed piece can be sent on its own and still decompress up to there.
std::vector<std::string> gzipPieces(const std::vector<std::string>& pieces, bool finish) {
  z_stream stream{};
  // 15 is the largest window, and adding 16 makes zlib write a gzip header and trailer instead of
  // its own.
  if (deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) !=
      Z_OK) {
    throw std::runtime_error("deflateInit2 failed");
  }
  std::vector<std::string> out;
  // With no pieces the loop still runs once, so a finished stream is a valid gzip body of zero
  // bytes rather than nothing at all.
  const std::size_t count = std::max<std::size_t>(pieces.size(), 1);
  for (std::size_t i = 0; i < count; ++i) {
    std::string input = i < pieces.size() ? pieces[i] : std::string();
    // Without finish even the last piece gets only a sync flush: its data can be decompressed, but
    // the final block and trailer are absent.
    const bool last = finish && i + 1 == count;
    stream.next_in = reinterpret_cast<Bytef*>(input.data());
    stream.avail_in = static_cast<uInt>(input.size());
    std::string compressed;
    int result = Z_OK;
    do {
      char buffer[16384];
      stream.next_out = reinterpret_cast<Bytef*>(buffer);
      stream.avail_out = sizeof buffer;
      result = deflate(&stream, last ? Z_FINISH : Z_SYNC_FLUSH);
      compressed.append(buffer, sizeof buffer - stream.avail_out);
    } while (last ? result != Z_STREAM_END : stream.avail_out == 0);
    out.push_back(std::move(compressed));
  }
  deflateEnd(&stream);
  return out;
}

// Lowercase and without prefix, as a chunk size line needs it: 255 becomes "ff".
std::string hex(std::size_t value) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%zx", value);
  return buffer;
}

}  // namespace

std::optional<std::string> Request::header(std::string_view name) const {
  for (const auto& [key, value] : headers) {
    if (equalsIgnoringCase(key, name)) return value;
  }
  return std::nullopt;
}

// For "/s?a=1&q=x%20y#top" and the name "q", the query is cut to "a=1&q=x%20y" and the result is
// "x%20y". The first match wins, and names are compared with case and without decoding.
std::optional<std::string> Request::queryParameter(std::string_view name) const {
  const auto question = target.find('?');
  if (question == std::string::npos) return std::nullopt;
  std::string_view query(target);
  query.remove_prefix(question + 1);
  if (const auto hash = query.find('#'); hash != std::string_view::npos)
    query = query.substr(0, hash);
  while (!query.empty()) {
    const auto amp = query.find('&');
    const std::string_view pair = query.substr(0, amp);
    const auto equals = pair.find('=');
    // A pair without '=' is compared whole, and a match gives an empty string, which differs from
    // the nullopt of an absent parameter.
    if (pair.substr(0, equals) == name) {
      return std::string(equals == std::string_view::npos ? std::string_view()
                                                          : pair.substr(equals + 1));
    }
    if (amp == std::string_view::npos) break;
    query.remove_prefix(amp + 1);
  }
  return std::nullopt;
}

Response Response::html(std::string body, std::string contentType) {
  Response response;
  response.headers.emplace_back("Content-Type", std::move(contentType));
  response.pieces.push_back(std::move(body));
  return response;
}

Response Response::redirect(std::string location, int status) {
  Response response;
  response.status = status;
  response.headers.emplace_back("Location", std::move(location));
  return response;
}

// Gives one piece more than there are cuts: "abcdefg" cut at 2 and 5 becomes "ab", "cde" and "fg".
std::vector<std::string> Response::split(std::string_view body, std::vector<std::size_t> cuts) {
  std::vector<std::string> pieces;
  std::size_t start = 0;
  for (std::size_t cut : cuts) {
    // A cut before the previous one or past the end is moved to the nearest allowed offset, so it
    // yields an empty piece instead of an exception; joined, the pieces still equal the body.
    cut = std::clamp(cut, start, body.size());
    pieces.emplace_back(body.substr(start, cut - start));
    start = cut;
  }
  pieces.emplace_back(body.substr(start));
  return pieces;
}

namespace {

// A connection's way in and out: the socket, or TLS on it once a tunnel has
// been opened and taken over.
struct Link {
  int fd = -1;
  // Set by takeOverTunnel() and freed by serve() after its loop, also when the handshake failed;
  // null while the connection is plain.
  SSL* tls = nullptr;

  ssize_t receive(char* buffer, std::size_t size) {
    if (tls == nullptr) return ::recv(fd, buffer, size, 0);
    const int got = SSL_read(tls, buffer, static_cast<int>(size));
    // A TLS failure is reported as 0, like an orderly end. With a negative result the callers
    // would look at errno, where a stale EINTR would make them try again.
    return got > 0 ? got : 0;
  }
  ssize_t send(const char* bytes, std::size_t size) {
    if (tls == nullptr) return ::send(fd, bytes, size, MSG_NOSIGNAL);
    const int sent = SSL_write(tls, bytes, static_cast<int>(size));
    // sendAll() reads errno after a failure, and SSL_write need not set it; a leftover EINTR would
    // keep the loop retrying on a dead session.
    if (sent <= 0) errno = EPIPE;
    return sent > 0 ? sent : -1;
  }
};

struct TlsContextDeleter {
  void operator()(SSL_CTX* context) const { SSL_CTX_free(context); }
};

}  // namespace

// The descriptors and the port are written by the constructor before the accept thread starts, and
// so are read without the mutex.
struct FixtureServer::State {
  mutable std::mutex mutex;
  // Waited on for two different conditions, the stop flag and the request count, so it is
  // signalled with notify_all.
  mutable std::condition_variable changed;
  Handler handler;
  int listenFd = -1;
  // Read end of a pipe that acceptLoop() polls beside the listening socket; a byte written to the
  // other end gets it out of a poll without time-out.
  int wakeRead = -1;
  int wakeWrite = -1;
  std::uint16_t port = 0;
  bool stopping = false;
  std::vector<Request> requests;
  // Counted apart from requests, whose size stops growing when keepRequests is off.
  std::size_t requestCount = 0;
  bool keepRequests = true;
  std::size_t connections = 0;
  // Sockets the destructor may shut down. serve() takes its own out before closing it, since the
  // system may reuse the number at once for something else.
  std::set<int> openFds;
  std::thread acceptThread;
  std::vector<std::thread> connectionThreads;  // touched by the accept thread only while running
  std::shared_ptr<SSL_CTX> tunnels;            // set: CONNECT tunnels are taken over with TLS

  // Sleeps for `delay` unless the server stops first; false when it stopped.
  bool pause(std::chrono::milliseconds delay) {
    std::unique_lock lock(mutex);
    // wait_for returns the value of the predicate, so true means the server is stopping and the
    // result is negated.
    return !changed.wait_for(lock, delay, [this] { return stopping; });
  }
  void waitForStop() {
    std::unique_lock lock(mutex);
    changed.wait(lock, [this] { return stopping; });
  }

  void acceptLoop();
  void serve(int fd, std::size_t index);
  // Answers one request; false when the connection must end afterwards.
  bool respond(Link& link, const Request& request, bool& resetOnClose);
  // Answers a CONNECT as the far end of the tunnel; false when the handshake failed.
  bool takeOverTunnel(Link& link, const std::shared_ptr<SSL_CTX>& context);
};

namespace {

// One send may take only part of the bytes, so the view shrinks by what was taken until it is
// empty.
bool sendAll(Link& link, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t sent = link.send(bytes.data(), bytes.size());
    if (sent < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(sent));
  }
  return true;
}

// Reads until `buffer` holds a whole request head; false when the peer went away.
bool readHead(Link& link, std::string& buffer, std::size_t& headEnd) {
  for (;;) {
    // The buffer is searched before anything is received, because bytes left from the previous
    // request may already hold the next head.
    if (const auto end = buffer.find("\r\n\r\n"); end != std::string::npos) {
      // The four bytes of the blank line belong to the head: for "GET / HTTP/1.1" and its blank
      // line, end is 14 and headEnd is 18.
      headEnd = end + 4;
      return true;
    }
    char chunk[4096];
    const ssize_t got = link.receive(chunk, sizeof chunk);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    buffer.append(chunk, static_cast<std::size_t>(got));
  }
}

Request parseHead(std::string_view head) {
  Request request;
  auto lineEnd = head.find("\r\n");
  const std::string_view requestLine = head.substr(0, lineEnd);
  const auto firstSpace = requestLine.find(' ');
  // The target is what lies between the first and the last space, so one that itself contains
  // spaces is kept whole. With fewer than two spaces, target and version stay empty.
  const auto lastSpace = requestLine.rfind(' ');
  request.method = std::string(requestLine.substr(0, firstSpace));
  if (firstSpace != std::string_view::npos && lastSpace > firstSpace) {
    request.target = std::string(requestLine.substr(firstSpace + 1, lastSpace - firstSpace - 1));
    request.version = std::string(requestLine.substr(lastSpace + 1));
  }
  head.remove_prefix(lineEnd == std::string_view::npos ? head.size() : lineEnd + 2);
  while (!head.empty()) {
    lineEnd = head.find("\r\n");
    const std::string_view line = head.substr(0, lineEnd);
    if (line.empty()) break;
    const auto colon = line.find(':');
    // A line without a colon is dropped from headers, though it can still be seen in raw.
    if (colon != std::string_view::npos) {
      request.headers.emplace_back(std::string(line.substr(0, colon)),
                                   std::string(trim(line.substr(colon + 1))));
    }
    head.remove_prefix(lineEnd == std::string_view::npos ? head.size() : lineEnd + 2);
  }
  return request;
}

// Writes the bytes that follow the head, honouring a break-off point.
class BodyWriter {
 public:
  BodyWriter(Link& link, std::optional<std::size_t> limit) : link_(link), limit_(limit) {}
  // False once the connection failed or reached the break-off point.
  bool write(std::string_view bytes) {
    if (limit_) {
      // written_ never exceeds the limit, so this cannot wrap. With a limit of 10 and 8 bytes
      // written, room is 2, and a write of 5 bytes sends its first 2 and breaks off.
      const std::size_t room = *limit_ - written_;
      // Landing exactly on the limit counts as breaking off too, so nothing follows, not even the
      // end of a chunked body.
      if (bytes.size() >= room) {
        sendAll(link_, bytes.substr(0, room));
        written_ = *limit_;
        // Lets respond() tell an intended break-off from a failed send; write() returns false for
        // both.
        brokenOff_ = true;
        return false;
      }
    }
    written_ += bytes.size();
    return sendAll(link_, bytes);
  }
  bool brokenOff() const { return brokenOff_; }

 private:
  Link& link_;
  std::optional<std::size_t> limit_;
  std::size_t written_ = 0;
  bool brokenOff_ = false;
};

}  // namespace

void FixtureServer::State::acceptLoop() {
  for (;;) {
    pollfd fds[2] = {{listenFd, POLLIN, 0}, {wakeRead, POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    // The wake pipe is looked at first, so that a stop wins over connections still waiting to be
    // accepted.
    if (fds[1].revents != 0) return;
    if ((fds[0].revents & POLLIN) == 0) continue;
    const int fd = ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    // Each write goes out at once: a body sent after its head would otherwise
    // wait for the client's delayed acknowledgement, 40 ms a response.
    const int noDelay = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &noDelay, sizeof noDelay);
    std::size_t index;
    {
      std::lock_guard lock(mutex);
      // The check and the insertion share one lock with the destructor's setting of the flag. A
      // new socket is therefore either closed here or already in openFds when the destructor shuts
      // them down; otherwise its thread could block in recv and never be joined.
      if (stopping) {
        ::close(fd);
        return;
      }
      index = connections++;
      openFds.insert(fd);
    }
    connectionThreads.emplace_back([this, fd, index] { serve(fd, index); });
  }
}

void FixtureServer::State::serve(int fd, std::size_t index) {
  Link link{fd};
  // Outlives a single request: bytes received beyond the current one stay here as the start of the
  // next.
  std::string buffer;
  std::string tunnelOrigin;  // "https://host" once a tunnel has been taken over
  bool resetOnClose = false;
  for (;;) {
    std::size_t headEnd = 0;
    if (!readHead(link, buffer, headEnd)) break;
    // parseHead() copies what it keeps, so the request stays valid when the buffer grows or is
    // erased below.
    Request request = parseHead(std::string_view(buffer).substr(0, headEnd));
    // Inside a tunnel the target is a path; the handler sees where it went.
    if (!tunnelOrigin.empty() && request.target.starts_with('/'))
      request.target = tunnelOrigin + request.target;
    std::size_t bodyLength = 0;
    if (const auto length = request.header("Content-Length")) {
      bodyLength = std::stoul(*length);
    }
    bool complete = true;
    // Part of the body may have arrived along with the head, so only the missing bytes are waited
    // for.
    while (buffer.size() < headEnd + bodyLength) {
      char chunk[4096];
      const ssize_t got = link.receive(chunk, sizeof chunk);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) {
        complete = false;
        break;
      }
      buffer.append(chunk, static_cast<std::size_t>(got));
    }
    if (!complete) break;
    request.raw = buffer.substr(0, headEnd + bodyLength);
    request.connection = index;
    buffer.erase(0, headEnd + bodyLength);
    std::shared_ptr<SSL_CTX> tls;
    {
      std::lock_guard lock(mutex);
      // The copy keeps the context alive through the handshake even if interceptTunnels() replaces
      // it meanwhile.
      tls = tunnels;
    }
    // A tunnel taken over is no request of its own: the requests in it are.
    if (tls && request.method == "CONNECT" && link.tls == nullptr) {
      // From here on the buffer may hold only decrypted bytes, so plain ones left over must not be
      // parsed as the next head.
      buffer.clear();
      if (!takeOverTunnel(link, tls)) break;
      tunnelOrigin = "https://" + request.target.substr(0, request.target.rfind(':'));
      continue;
    }
    {
      std::lock_guard lock(mutex);
      ++requestCount;
      if (keepRequests) requests.push_back(request);
    }
    // Signalled before the answer is made, so waitForRequests() can return while the client is
    // still waiting for its response.
    changed.notify_all();
    if (!respond(link, request, resetOnClose)) break;
  }
  // This leaves the socket open, because SSL_set_fd attaches it without handing over its closing;
  // the descriptor is still needed below.
  if (link.tls != nullptr) SSL_free(link.tls);
  {
    std::lock_guard lock(mutex);
    openFds.erase(fd);
  }
  if (resetOnClose) {
    const linger abort{1, 0};  // closing with a zero linger time sends a reset
    ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
  }
  ::close(fd);
}

bool FixtureServer::State::takeOverTunnel(Link& link, const std::shared_ptr<SSL_CTX>& context) {
  // Must go out before link.tls is set, since the client expects this answer in plain text and
  // starts TLS only after it.
  if (!sendAll(link, "HTTP/1.1 200 Connection established\r\n\r\n")) return false;
  link.tls = SSL_new(context.get());
  if (link.tls == nullptr) return false;
  SSL_set_fd(link.tls, link.fd);
  return SSL_accept(link.tls) == 1;
}

bool FixtureServer::State::respond(Link& link, const Request& request, bool& resetOnClose) {
  Handler current;
  {
    std::lock_guard lock(mutex);
    // The handler runs on a copy, without the mutex, so it may call requests() or setHandler()
    // without a deadlock, and several connections can be answered at the same time.
    current = handler;
  }
  Response response;
  if (current) {
    response = current(request);
  } else {
    response.status = 404;
  }

  if (response.fault == Response::Fault::StallBeforeHead) {
    waitForStop();
    return false;
  }

  // Compression comes before the head is built, because Content-Length has to count the compressed
  // bytes.
  std::vector<std::string> pieces =
      response.gzip ? gzipPieces(response.pieces, !response.gzipUnfinished) : response.pieces;
  const bool clientCloses =
      request.header("Connection") && equalsIgnoringCase(*request.header("Connection"), "close");
  // A fault or a break-off rules out reuse just as the client's own wish does. The head then says
  // so, and the false returned at the end makes serve() close the connection.
  const bool keepAlive = response.framing != Response::Framing::Close &&
                         response.fault == Response::Fault::None && !response.closeAfterBytes &&
                         !clientCloses;

  std::string head = "HTTP/1.1 " + std::to_string(response.status) + " " +
                     (response.reason.empty() ? reasonPhrase(response.status) : response.reason) +
                     "\r\n";
  for (const auto& [name, value] : response.headers) head += name + ": " + value + "\r\n";
  if (response.gzip) head += "Content-Encoding: gzip\r\n";
  switch (response.framing) {
    case Response::Framing::ContentLength: {
      // Counts the pieces only; bytes from a generator are not known yet and are not included.
      std::size_t total = 0;
      for (const auto& piece : pieces) total += piece.size();
      head += "Content-Length: " + std::to_string(total) + "\r\n";
      break;
    }
    case Response::Framing::Chunked:
      head += "Transfer-Encoding: chunked\r\n";
      break;
    case Response::Framing::Close:
      break;
  }
  if (!keepAlive) head += "Connection: close\r\n";
  head += "\r\n";
  if (response.headByteDelay.count() > 0) {
    for (char byte : head) {
      // A stop during the wait ends the response at once, so a slow head does not hold up the
      // destructor.
      if (!pause(response.headByteDelay) || !sendAll(link, std::string_view(&byte, 1)))
        return false;
    }
  } else if (!sendAll(link, head)) {
    return false;
  }

  const bool chunked = response.framing == Response::Framing::Chunked;
  BodyWriter writer(link, response.closeAfterBytes);
  auto writePiece = [&](std::string_view piece) {
    if (piece.empty()) return true;  // an empty chunk would end a chunked body
    if (!chunked) return writer.write(piece);
    // The chunk framing goes through the writer and uses up the limit: "hello" takes 10 bytes on
    // the wire, and with closeAfterBytes at 5 the client gets the size line and "he".
    return writer.write(hex(piece.size()) + "\r\n") && writer.write(piece) && writer.write("\r\n");
  };

  bool open = true;
  for (std::size_t i = 0; open && i < pieces.size(); ++i) {
    if (i > 0 && response.pieceDelay.count() > 0 && !pause(response.pieceDelay)) return false;
    open = writePiece(pieces[i]);
  }
  // The index starts again at 0 here, so the first generated piece follows the fixed ones without
  // a pause.
  for (std::size_t i = 0; open && response.generator; ++i) {
    {
      std::lock_guard lock(mutex);
      // With no delay there is no pause() to notice a stop, so an endless body has to look at the
      // flag itself.
      if (stopping) return false;
    }
    const std::string piece = response.generator(i);
    if (piece.empty()) break;
    if (i > 0 && response.pieceDelay.count() > 0 && !pause(response.pieceDelay)) return false;
    open = writePiece(piece);
  }
  // Checked before the plain failure below, because a break-off may still ask for a reset while a
  // lost connection needs none.
  if (writer.brokenOff()) {
    resetOnClose = response.fault == Response::Fault::Reset;
    return false;
  }
  if (!open) return false;

  // Both faults return before the last chunk is written, so a chunked body is left without its
  // end.
  switch (response.fault) {
    case Response::Fault::StallAfterBody:
      waitForStop();
      return false;
    case Response::Fault::Reset:
      resetOnClose = true;
      return false;
    default:
      break;
  }
  if (chunked && !writer.write("0\r\n\r\n")) return false;
  return keepAlive;
}

FixtureServer::FixtureServer(Handler handler) : state_(std::make_shared<State>()) {
  state_->handler = std::move(handler);
  int pipeFds[2];
  if (::pipe2(pipeFds, O_CLOEXEC) != 0) throw std::system_error(errno, std::generic_category());
  state_->wakeRead = pipeFds[0];
  state_->wakeWrite = pipeFds[1];

  state_->listenFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (state_->listenFd < 0) throw std::system_error(errno, std::generic_category(), "socket");
  const int yes = 1;
  ::setsockopt(state_->listenFd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the system choose a free one; getsockname reads back which it was.
  address.sin_port = 0;
  socklen_t length = sizeof address;
  if (::bind(state_->listenFd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(state_->listenFd, 64) != 0 ||
      ::getsockname(state_->listenFd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    // Saved first, because the close calls may overwrite errno.
    const int error = errno;
    ::close(state_->listenFd);
    ::close(state_->wakeRead);
    ::close(state_->wakeWrite);
    throw std::system_error(error, std::generic_category(), "bind/listen");
  }
  state_->port = ntohs(address.sin_port);
  // Started last, when the fields it reads are set. The socket is listening already, so a client
  // may connect as soon as the constructor returns.
  state_->acceptThread = std::thread([state = state_.get()] { state->acceptLoop(); });
}

FixtureServer::~FixtureServer() {
  {
    std::lock_guard lock(state_->mutex);
    state_->stopping = true;
    // Wakes connection threads blocked in recv or send; each closes its own socket.
    for (int fd : state_->openFds) ::shutdown(fd, SHUT_RDWR);
  }
  // Ends pause() and waitForStop(), which shutting down the sockets does not reach.
  state_->changed.notify_all();
  const char wake = 1;
  [[maybe_unused]] const auto ignored = ::write(state_->wakeWrite, &wake, 1);
  // Joined first: only this thread adds to connectionThreads, so the loop below sees a list that
  // no longer changes. A handler still running holds up its join until it returns.
  state_->acceptThread.join();
  for (auto& thread : state_->connectionThreads) thread.join();
  ::close(state_->listenFd);
  ::close(state_->wakeRead);
  ::close(state_->wakeWrite);
}

void FixtureServer::interceptTunnels(const std::string& certificateFile,
                                     const std::string& keyFile) {
  // A client that drops a tunnel must not end the test with SIGPIPE: TLS
  // writes cannot pass MSG_NOSIGNAL.
  ::signal(SIGPIPE, SIG_IGN);
  std::shared_ptr<SSL_CTX> context(SSL_CTX_new(TLS_server_method()), TlsContextDeleter());
  if (!context || SSL_CTX_use_certificate_chain_file(context.get(), certificateFile.c_str()) != 1 ||
      SSL_CTX_use_PrivateKey_file(context.get(), keyFile.c_str(), SSL_FILETYPE_PEM) != 1) {
    // Empties the thread's OpenSSL error queue, where old entries could be mistaken for the cause
    // of a later failure.
    ERR_clear_error();
    throw std::runtime_error("cannot load the certificate " + certificateFile);
  }
  std::lock_guard lock(state_->mutex);
  // Applies to each CONNECT read from now on, also on connections that are already open.
  state_->tunnels = std::move(context);
}

void FixtureServer::setHandler(Handler handler) {
  std::lock_guard lock(state_->mutex);
  // A response in progress goes on with the copy of the old handler it has taken.
  state_->handler = std::move(handler);
}

std::uint16_t FixtureServer::port() const { return state_->port; }

std::string FixtureServer::host() const { return "127.0.0.1:" + std::to_string(state_->port); }

std::string FixtureServer::address(std::string_view path) const {
  return "http://" + host() + std::string(path);
}

std::vector<Request> FixtureServer::requests() const {
  std::lock_guard lock(state_->mutex);
  // Returns a copy, so the caller can go through it while connection threads add more.
  return state_->requests;
}

std::size_t FixtureServer::connectionCount() const {
  std::lock_guard lock(state_->mutex);
  return state_->connections;
}

std::size_t FixtureServer::requestCount() const {
  std::lock_guard lock(state_->mutex);
  return state_->requestCount;
}

void FixtureServer::keepRequests(bool keep) {
  std::lock_guard lock(state_->mutex);
  // Turning this off leaves the requests already recorded in place.
  state_->keepRequests = keep;
}

bool FixtureServer::waitForRequests(std::size_t count, std::chrono::milliseconds timeout) const {
  std::unique_lock lock(state_->mutex);
  // Counts from the server's start, not from this call, so requests that came earlier satisfy it
  // at once; it works with keepRequests off too.
  return state_->changed.wait_for(lock, timeout, [&] { return state_->requestCount >= count; });
}

std::uint16_t FixtureServer::refusedPort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) throw std::system_error(errno, std::generic_category(), "socket");
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    const int error = errno;
    ::close(fd);
    throw std::system_error(error, std::generic_category(), "bind");
  }
  ::close(fd);  // never listened on, so a connection to it is refused
  return ntohs(address.sin_port);
}

}  // namespace marrowfen::testing
