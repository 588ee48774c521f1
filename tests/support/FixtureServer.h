// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A scripted HTTP/1.1 server on 127.0.0.1 for tests. Each test starts its own
// on an ephemeral port, tells it how to answer, and afterwards looks at the
// requests it received. It can misbehave on purpose: split the body at chosen
// points, wait between pieces, stall, break the connection off or reset it,
// and send a body that never ends.
//
//   marrowfen::testing::FixtureServer server([](const auto& request) {
//     return marrowfen::testing::Response::html("<p>hello</p>");
//   });
//   fetch(server.address("/search?q=x"));
//   EXPECT_EQ(server.requests().size(), 1u);
//
// It also acts as an HTTP proxy for any host: a request whose target is an
// absolute URL ("GET http://s.taobao.com/... HTTP/1.1") is answered by the
// same handler, so nothing leaves the machine. With interceptTunnels() it is
// the far end of HTTPS tunnels too: it answers CONNECT itself, speaks TLS
// with the given certificate, and hands each request in the tunnel to the
// handler with an absolute target ("https://s.taobao.com/..."); the CONNECT
// itself is not among requests().

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace marrowfen::testing {

struct Request {
  std::string method;
  std::string target;  // exactly as sent: a path, or an absolute URL when used as a proxy
  std::string version;
  std::vector<std::pair<std::string, std::string>> headers;  // in order, as sent
  std::string raw;                                           // the request's bytes: head and body
  std::size_t connection = 0;  // which accepted connection it came on, counting from 0

  // The first header of that name (case-insensitive), if any.
  std::optional<std::string> header(std::string_view name) const;
  // The raw value of query parameter `name` in the target (still percent-encoded).
  std::optional<std::string> queryParameter(std::string_view name) const;
};

// Every member has a default, so designated initializers may name only what differs.
struct Response {
  enum class Framing {
    ContentLength,  // Content-Length of the whole body (before any break-off)
    Chunked,        // one HTTP chunk per body piece
    Close,          // neither: the body ends when the connection closes
  };
  // How the exchange ends abnormally, if it does.
  enum class Fault {
    None,
    StallBeforeHead,  // accept the request, then send nothing at all
    StallAfterBody,   // send the head and the pieces, then hold the connection silently
    Reset,            // after the pieces (or the break-off point), reset the connection
  };

  int status = 200;
  std::string reason{};  // empty: a standard phrase for the status
  std::vector<std::pair<std::string, std::string>> headers{};
  std::vector<std::string> pieces{};        // the body, each piece written with one send
  std::chrono::milliseconds pieceDelay{0};  // wait before every piece but the first
  // Send the head a byte at a time, waiting this long before each byte.
  std::chrono::milliseconds headByteDelay{0};
  Framing framing = Framing::ContentLength;
  bool gzip = false;  // compress the body, piece boundaries kept; adds Content-Encoding
  // With gzip: leave the stream without its last block and trailer, as a body
  // cut short inside its stream; the framing still counts what is sent.
  bool gzipUnfinished = false;
  // Close the connection after this many bytes following the head (chunk framing counts).
  std::optional<std::size_t> closeAfterBytes{};
  Fault fault = Fault::None;
  // An endless (or long) body: called with 0, 1, 2 … after the pieces; sending stops when it
  // returns an empty string, the client goes away or the server stops. Use Chunked or Close.
  std::function<std::string(std::size_t)> generator{};

  // 200 with a text/html body sent in one piece.
  static Response html(std::string body, std::string contentType = "text/html");
  // A redirect (302 unless given) to `location`.
  static Response redirect(std::string location, int status = 302);
  // The body cut into pieces at the given offsets (ascending, within the body).
  static std::vector<std::string> split(std::string_view body, std::vector<std::size_t> cuts);
};

using Handler = std::function<Response(const Request&)>;

class FixtureServer {
 public:
  // Listens at once; the handler is called on the connection's own thread.
  explicit FixtureServer(Handler handler = {});
  // Stops accepting, breaks every open connection (stalled ones too) and joins.
  ~FixtureServer();
  FixtureServer(const FixtureServer&) = delete;
  FixtureServer& operator=(const FixtureServer&) = delete;

  void setHandler(Handler handler);
  // Takes over CONNECT tunnels with TLS, as the server whose certificate (PEM,
  // chain first) and key these files hold. Without it a CONNECT goes to the
  // handler like any request.
  void interceptTunnels(const std::string& certificateFile, const std::string& keyFile);

  std::uint16_t port() const;
  std::string host() const;                                // "127.0.0.1:PORT"
  std::string address(std::string_view path = "/") const;  // "http://127.0.0.1:PORT" + path

  std::vector<Request> requests() const;  // every request so far, in arrival order
  std::size_t connectionCount() const;    // connections accepted so far
  std::size_t requestCount() const;       // requests so far, kept or not
  // Whether requests() keeps each request; a long run turns it off so the
  // server's memory does not grow with it.
  void keepRequests(bool keep);
  // Waits until at least `count` requests have arrived; false on time-out.
  bool waitForRequests(std::size_t count, std::chrono::milliseconds timeout) const;

  // A port on 127.0.0.1 where nothing listens (bound, then released): connecting is refused.
  static std::uint16_t refusedPort();

 private:
  struct State;
  std::shared_ptr<State> state_;
};

}  // namespace marrowfen::testing
