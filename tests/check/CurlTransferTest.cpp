// SPDX-License-Identifier: GPL-3.0-or-later
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "CurlTransfer.h"
#include "NeedleSearch.h"
#include "marrowfen/check/FetchSession.h"
#include "marrowfen/check/QueryFirstPage.h"
#include "marrowfen/check/TextDecoder.h"
#include "support/FixtureServer.h"
#include "support/PageContains.h"
#include "support/ProxyFreeEnvironment.h"

namespace marrowfen {
namespace {

using namespace std::chrono_literals;
using testing::PageCheck;
using testing::FetchKept;
using testing::KeptPage;
using testing::PageContains;
using testing::Request;
using testing::Response;

// "旺旺小店" as a Chinese Wangwang ID, in both encodings a page may use.
constexpr std::u16string_view ChineseId = u"旺旺小店";
// GBK uses two bytes for each of the four characters, so the ID is 8 bytes long and an odd offset
// into it falls in the middle of a character.
constexpr std::string_view ChineseIdGbk = "\xcd\xfa\xcd\xfa\xd0\xa1\xb5\xea";
// UTF-8 uses three bytes for each of these characters, 12 in all, so a cut is between characters
// only at offsets 3, 6 and 9.
constexpr std::string_view ChineseIdUtf8 = "\xe6\x97\xba\xe6\x97\xba\xe5\xb0\x8f\xe5\xba\x97";

// GoogleTest builds a new fixture object for every test, so the handler and the recorded requests
// of one test do not carry over to the next. Members are destroyed in reverse order, which means
// environment_ is set up before server_ and outlives it.
class FetchTest : public ::testing::Test {
 protected:
  testing::ProxyFreeEnvironment environment_;
  testing::FixtureServer server_;

  // Short limits so that the time-out tests take about a second.
  static FetchOptions quickOptions() {
    FetchOptions options;
    // The stall limit is a tenth of the total limit, so when a server goes silent the stall limit
    // runs out first. Tests that compare elapsed time with 10 s depend on that gap.
    options.timeouts.connect = 1000ms;
    options.timeouts.stall = 1000ms;
    options.timeouts.total = 10'000ms;
    return options;
  }
};

// --- Decoding and matching -------------------------------------------------

struct PageCase {
  const char* name;
  std::string contentType;
  std::string body;
  std::vector<std::size_t> cuts;  // where the body is split into pieces on the wire
  // Rows are filled by position, so a row has to spell out framing and gzip to reach needle and
  // expected. The defaults here do not shorten the table.
  Response::Framing framing = Response::Framing::ContentLength;
  bool gzip = false;
  std::u16string needle;
  Presence expected;
  // Being the last member with a default, it can be left out by the rows that do not depend on
  // separate reads.
  std::chrono::milliseconds pieceDelay{0};  // so the client reads each piece on its own
};

std::vector<PageCase> pageCases() {
  // A hex escape takes in as many hex digits as follow it. The colon ends the \xf7 here, but a
  // letter from a to f in its place would become part of the escape.
  const std::string gbkPage = "<html><body>\xb5\xea\xd6\xf7: " + std::string(ChineseIdGbk) +
                              " </body></html>";  // "店主: 旺旺小店"
  const std::string utf8Page = "<html><body>" + std::string(ChineseIdUtf8) + "</body></html>";
  const std::string metaUtf8 =
      "<html><head><meta charset=\"utf-8\"></head><body>" + std::string(ChineseIdUtf8) + "</body>";
  const std::string httpEquivUtf8 =
      "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=UTF-8\">"
      "</head><body>" +
      std::string(ChineseIdUtf8) + "</body>";
  // The ID starts at byte 18: 12 bytes of tags, 4 of GBK text, a colon and a space. Cuts at +1 and
  // +5 are therefore bytes 19 and 23, inside the first and the third character.
  const std::size_t gbkIdAt = gbkPage.find(ChineseIdGbk);
  // The text is searched as it arrives: an ID cut between two reads, past
  // the bytes held back for charset sniffing or across them, is still found.
  const std::string longGbkPage = std::string(3000, ' ') + gbkPage;
  // This is 3000 + 18 = 3018. The cut at +2 (3020) falls between two characters and the one at +5
  // (3023) inside the third, so both kinds of boundary are covered far from the start of the body.
  const std::size_t longIdAt = longGbkPage.find(ChineseIdGbk);
  // The ID fills bytes 1020 to 1027 and so straddles offset 1024. The cuts at 1023 and 1025 split
  // its second and third characters, one on each side of that offset.
  const std::string idAcrossHead = std::string(1020, ' ') + std::string(ChineseIdGbk);
  // The ID starts at byte 12. The cuts at +1, +5 and +11 split its first, second and fourth
  // characters, after one byte or after two.
  const std::size_t utf8IdAt = utf8Page.find(ChineseIdUtf8);
  using F = Response::Framing;
  // The needle of GbkPageWithoutId differs from the ID on the page in its third character alone,
  // so a match on part of the needle would show up as a wrong Found. In InvalidBytesBeforeId the
  // lead byte 0x81 is followed by '<', which cannot complete a GBK character, so the decoder has
  // to get back in step before it reaches the ID.
  return {
      {"GbkPageWithId",
       "text/html",
       gbkPage,
       {},
       F::ContentLength,
       false,
       std::u16string(ChineseId),
       Presence::Found},
      {"GbkPageWithoutId",
       "text/html",
       gbkPage,
       {},
       F::ContentLength,
       false,
       u"旺旺大店",
       Presence::NotFound},
      {"Utf8DeclaredByHeader",
       "text/html; charset=utf-8",
       utf8Page,
       {},
       F::ContentLength,
       false,
       std::u16string(ChineseId),
       Presence::Found},
      {"Utf8DeclaredByMeta",
       "text/html",
       metaUtf8,
       {},
       F::ContentLength,
       false,
       std::u16string(ChineseId),
       Presence::Found},
      {"Utf8DeclaredByHttpEquiv",
       "text/html",
       httpEquivUtf8,
       {},
       F::ContentLength,
       false,
       std::u16string(ChineseId),
       Presence::Found},
      // Undeclared bytes are read as the default Chinese code page, which garbles UTF-8.
      {"UndeclaredUtf8",
       "text/html",
       utf8Page,
       {},
       F::ContentLength,
       false,
       std::u16string(ChineseId),
       Presence::NotFound},
      {"ByteOrderMarkOverridesHeader",
       "text/html; charset=gbk",
       "\xef\xbb\xbf" + utf8Page,
       {},
       F::ContentLength,
       false,
       std::u16string(ChineseId),
       Presence::Found},
      // Each cut falls inside a character: the halves arrive in separate pieces.
      {"GbkCharacterSplitAcrossChunks",
       "text/html",
       gbkPage,
       {gbkIdAt + 1, gbkIdAt + 5},
       F::Chunked,
       false,
       std::u16string(ChineseId),
       Presence::Found},
      {"Utf8CharacterSplitAcrossChunks",
       "text/html; charset=utf-8",
       utf8Page,
       {utf8IdAt + 1, utf8IdAt + 5, utf8IdAt + 11},
       F::Chunked,
       false,
       std::u16string(ChineseId),
       Presence::Found},
      {"InvalidBytesBeforeId",
       "text/html",
       "<p>\x80\xff\xfe\x81</p>" + gbkPage,
       {},
       F::ContentLength,
       false,
       std::u16string(ChineseId),
       Presence::Found},
      {"CloseDelimitedBody",
       "text/html",
       gbkPage,
       {gbkIdAt + 3},
       F::Close,
       false,
       std::u16string(ChineseId),
       Presence::Found},
      {"GzipBody",
       "text/html; charset=utf-8",
       utf8Page,
       {utf8IdAt + 2},
       F::Chunked,
       true,
       std::u16string(ChineseId),
       Presence::Found},
      {"IdCutBetweenReads",
       "text/html",
       longGbkPage,
       {1500, longIdAt + 2, longIdAt + 5},
       F::Chunked,
       false,
       std::u16string(ChineseId),
       Presence::Found,
       30ms},
      {"IdAcrossTheSniffedHead",
       "text/html",
       idAcrossHead,
       {1023, 1025},
       F::Chunked,
       false,
       std::u16string(ChineseId),
       Presence::Found,
       30ms},
      {"MatchIsCaseSensitive",
       "text/html",
       "<p>seller: alice_shop</p>",
       {},
       F::ContentLength,
       false,
       u"Alice_shop",
       Presence::NotFound},
      {"EntityIsNotTheCharacter",
       "text/html",
       "<p>a&amp;b</p>",
       {},
       F::ContentLength,
       false,
       u"a&b",
       Presence::NotFound},
      {"EmptyNeedleIsNeverFound",
       "text/html",
       "<p>anything</p>",
       {},
       F::ContentLength,
       false,
       u"",
       Presence::NotFound},
      {"BlankNeedleIsFound",
       "text/html",
       "<p>two words</p>",
       {},
       F::ContentLength,
       false,
       u" ",
       Presence::Found},
      {"EmptyBodyContainsNothing",
       "text/html",
       "",
       {},
       F::ContentLength,
       false,
       u"x",
       Presence::NotFound},
  };
}

// Runs every row through the whole path: the server sends the body cut and framed as the row says,
// and PageContains fetches, decodes and searches it.
TEST_F(FetchTest, DecodesAndMatchesEachKindOfPage) {
  for (const PageCase& page : pageCases()) {
    SCOPED_TRACE(page.name);
    // The handler refers to the current row. The fetch completes within the same iteration, and
    // the next iteration installs a handler for its own row before it asks for anything.
    server_.setHandler([&](const Request&) {
      Response response = Response::html(page.body, page.contentType);
      // The pieces decide what is sent together. An empty list of cuts leaves the body whole.
      response.pieces = Response::split(page.body, page.cuts);
      response.framing = page.framing;
      response.gzip = page.gzip;
      response.pieceDelay = page.pieceDelay;
      return response;
    });
    const PageCheck check = PageContains(server_.address("/page"), page.needle, quickOptions());
    EXPECT_EQ(check.presence, page.expected);
    // NotFound rows expect no error either: a page that was read to its end without the needle is
    // an answer, and Failed is kept for pages that could not be read.
    EXPECT_EQ(check.error, FetchError::None) << check.detail;
    EXPECT_EQ(check.httpStatus, 200);
  }
}

TEST_F(FetchTest, HandsBackTheDecodedTextStatusAndAddress) {
  server_.setHandler([](const Request&) {
    // "店主:旺旺小店" in GBK, then a lead byte whose second half never comes.
    return Response::html("\xb5\xea\xd6\xf7:" + std::string(ChineseIdGbk) + "\x81");
  });
  const KeptPage page = FetchKept(server_.address("/p?x=1"));
  EXPECT_TRUE(page.ok()) << page.detail;
  // The lone 0x81 is still pending when the body ends. It must come out as one U+FFFD, so the
  // decoder has to be flushed at the end of the body instead of dropping what it holds.
  EXPECT_EQ(page.text, u"店主:旺旺小店\uFFFD");
  EXPECT_EQ(page.httpStatus, 200);
  // Without a redirect the final address is the one asked for, query string included.
  EXPECT_EQ(page.finalAddress, server_.address("/p?x=1"));
}

// The transfer buffer is 64 KiB: a body of exactly that size, or several
// times it, must be read to its last byte, framed either way.
TEST_F(FetchTest, ReadsLargeBodiesToTheirLastByte) {
  struct Case {
    std::size_t size;
    Response::Framing framing;
  };
  // 65536 fills the buffer exactly once. 4 * 65536 + 17 = 262161 fills it four times and leaves 17
  // bytes, so a partial last read is covered as well.
  const Case cases[] = {{65536, Response::Framing::ContentLength},
                        {65536, Response::Framing::Chunked},
                        {4 * 65536 + 17, Response::Framing::ContentLength},
                        {4 * 65536 + 17, Response::Framing::Close}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message()
                 << c.size << " bytes, framing " << static_cast<int>(c.framing));
    // The padding is 8 bytes short of the full size, so the ID occupies the very last bytes and a
    // single lost byte breaks the match at the end.
    std::string body(c.size - ChineseIdGbk.size(), 'a');
    body += ChineseIdGbk;
    server_.setHandler([&](const Request&) {
      Response response = Response::html(body);
      // The cuts sit at and just after the buffer size. For the 65536-byte body the last two lie
      // at its end and beyond it, so split has to accept cuts that leave nothing to divide.
      response.pieces = Response::split(body, {1000, 65536, 65536 + 3});
      response.framing = c.framing;
      return response;
    });
    const KeptPage page = FetchKept(server_.address("/big"), quickOptions());
    ASSERT_TRUE(page.ok()) << page.detail;
    // Each 'a' decodes to one UTF-16 unit and the 8 ID bytes to four, so a body of 65536 bytes
    // gives 65532 units.
    EXPECT_EQ(page.text.size(), c.size - ChineseIdGbk.size() + ChineseId.size());
    EXPECT_TRUE(page.text.ends_with(ChineseId));
  }
}

// --- The request itself ----------------------------------------------------

TEST_F(FetchTest, SendsOneGetWithTheUserAgentAndNoHeadersOfItsOwn) {
  server_.setHandler([](const Request&) { return Response::html("ok"); });
  FetchOptions options;
  // The user agent is taken from the shipped marketplace settings while the expected text below is
  // spelled out, so a change to the shipped value makes this test fail.
  options.userAgent = shippedMarketplace().userAgent;
  ASSERT_TRUE(FetchKept(server_.address("/search?q=a"), options).ok());

  const auto requests = server_.requests();
  // front() below needs at least one request, hence the ASSERT. The exact count also shows that
  // the fetch was not repeated.
  ASSERT_EQ(requests.size(), 1u);
  const Request& request = requests.front();
  EXPECT_EQ(request.method, "GET");
  EXPECT_EQ(request.target, "/search?q=a");
  EXPECT_EQ(request.header("User-Agent"), "Internet Explorer 8.0");
  EXPECT_EQ(request.header("Accept"), std::nullopt);
  // Host and the negotiated compression are all the client adds.
  for (const auto& [name, value] : request.headers) {
    // Header names are compared with their exact case, and any name outside these three fails the
    // test together with its value.
    EXPECT_TRUE(name == "Host" || name == "User-Agent" || name == "Accept-Encoding")
        << "unexpected header " << name << ": " << value;
  }
}

TEST_F(FetchTest, TakesTheProxyFromTheEnvironment) {
  // The fixture plays the proxy here. libcurl reads the proxy for plain HTTP from the lower-case
  // http_proxy variable.
  server_.setHandler([](const Request&) { return Response::html("via proxy"); });
  ::setenv("http_proxy", server_.address("").c_str(), 1);
  // The named host is not contacted: the request goes to the local server, whose answer "via
  // proxy" comes back as the page.
  const KeptPage page = FetchKept("http://s.taobao.com/search?q=x", quickOptions());
  EXPECT_TRUE(page.ok()) << page.detail;
  EXPECT_EQ(page.text, u"via proxy");
  const auto requests = server_.requests();
  ASSERT_EQ(requests.size(), 1u);
  // A client sends the full address in the request line when it talks to a proxy, and only the
  // path when it talks to the host itself. The absolute target therefore proves how the request
  // was sent.
  EXPECT_EQ(requests.front().target, "http://s.taobao.com/search?q=x");
  EXPECT_EQ(requests.front().header("Host"), "s.taobao.com");
}

// The two requests share one FetchSession. Two requests over one connection mean that the session
// held the connection open between the fetches.
TEST_F(FetchTest, ReusedSessionKeepsOneConnection) {
  server_.setHandler([](const Request&) { return Response::html("page"); });
  FetchSession session;
  EXPECT_TRUE(FetchKept(session, server_.address("/one")).ok());
  EXPECT_TRUE(FetchKept(session, server_.address("/two")).ok());
  EXPECT_EQ(server_.requests().size(), 2u);
  EXPECT_EQ(server_.connectionCount(), 1u);
}

// After a failed name look-up libcurl refused CURLOPT_BUFFERSIZE on the reused
// handle, so every later fetch of a batch, or of the window, failed at once.
TEST_F(FetchTest, FailedNameLookUpLeavesTheNextFetchesAsFresh) {
  // A label over 63 bytes is refused by the resolver itself, with no name server asked.
  const std::string unresolvable = "http://" + std::string(70, 'a') + ".example/";
  // /away redirects to the unresolvable name, so that look-up fails on the second hop, after a
  // successful exchange with the server. The other case fails on the first address.
  server_.setHandler([&](const Request& request) {
    if (request.target == "/away") return Response::redirect(unresolvable);
    return Response::html("page");
  });
  const struct {
    const char* name;
    std::string first;
  } cases[] = {{"address", unresolvable}, {"redirect", server_.address("/away")}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The session lives for one case, so what the failed look-up leaves behind meets exactly the
    // fetches of the loop below.
    FetchSession session;
    EXPECT_EQ(FetchKept(session, c.first, quickOptions()).error, FetchError::CouldNotResolve);
    // The second round shows that the session stays usable and that the first success was not a
    // single lucky one.
    for (int i = 0; i < 2; ++i) {
      const KeptPage page = FetchKept(session, server_.address("/page"), quickOptions());
      EXPECT_EQ(page.error, FetchError::None) << page.detail;
    }
  }
}

// An option libcurl will not take stops the fetch before any request: a fetch
// that ran without it would trust, or ask for, something else than was meant.
TEST_F(FetchTest, AnOptionLibcurlRefusesFailsTheFetchBeforeAnyRequest) {
  // libcurl takes no text option longer than 8,000,000 bytes.
  const std::string overLong(8'000'001, 'a');
  struct Case {
    const char* name;
    std::string address;
    std::string trustedCertificates;
    const char* option;
  };
  // Each row pushes one option past the limit and names it. The prefixes only add to the length,
  // so both texts stay too long.
  const Case cases[] = {
      {"TrustedCertificatesPath", server_.address("/page"), "/tmp/" + overLong, "CURLOPT_CAINFO"},
      {"Address", server_.address("/page?q=" + overLong), "", "CURLOPT_URL"},
  };
  server_.setHandler([](const Request&) { return Response::html("page"); });
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FetchOptions options = quickOptions();
    options.trustedCertificates = c.trustedCertificates;
    const KeptPage page = FetchKept(c.address, options);
    EXPECT_EQ(page.error, FetchError::Setup) << page.detail;
    // The detail has to name the refused option, so that the two causes can be told apart although
    // both give the error Setup.
    EXPECT_NE(page.detail.find(c.option), std::string::npos) << page.detail;
    // No response head has arrived, so the status keeps the value 0.
    EXPECT_EQ(page.httpStatus, 0);
  }
  // Checked after the loop, so it covers both cases: neither fetch got as far as sending a
  // request.
  EXPECT_TRUE(server_.requests().empty());
}

// --- Redirects -------------------------------------------------------------

TEST_F(FetchTest, FollowsRedirectsToThePageTheyEndAt) {
  struct Case {
    const char* name;
    int status;
    bool absolute;
  };
  const Case cases[] = {{"302Relative", 302, false},
                        {"301Absolute", 301, true},
                        {"303", 303, false},
                        {"307", 307, true}};
  // server_ is the target of the absolute redirects, while a second server made for each case
  // issues them.
  server_.setHandler([](const Request&) { return Response::html("<p>shop_alice</p>"); });
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::FixtureServer server([&](const Request& request) {
      if (request.target == "/start") {
        // A relative "/final" must be resolved against the host that sent the redirect, and an
        // absolute one leads to another port.
        return Response::redirect(c.absolute ? server_.address("/final") : "/final", c.status);
      }
      return Response::html("<p>shop_alice</p>");
    });
    // Absolute redirects lead to the other fixture, relative ones stay here.
    const PageCheck check = PageContains(server.address("/start"), u"shop_alice", quickOptions());
    EXPECT_EQ(check.presence, Presence::Found) << check.detail;
    // Both servers give the same page for /final, so the match above cannot tell which one
    // answered. The final address can.
    EXPECT_EQ(check.finalAddress,
              c.absolute ? server_.address("/final") : server.address("/final"));
  }
}

// A TLS server on a local port: `openssl s_server` run as a child, with a
// throw-away certificate that is either self-signed (nobody vouches for it)
// or issued by a throw-away authority the test can choose to trust.
class LocalTlsServer {
 public:
  enum class Certificate { SelfSigned, IssuedByTestAuthority };

  // Creates the key and certificate files, then starts the child on a port that was free when it
  // was looked up. The directory is put between single quotes in shell commands, so its path must
  // not contain one. If a step fails, pid_ stays -1 and ready() returns false.
  LocalTlsServer(const std::filesystem::path& directory, Certificate certificate)
      : port_(testing::FixtureServer::refusedPort()),
        authority_((directory / "authority.pem").string()) {
    const std::string key = (directory / "key.pem").string();
    const std::string cert = (directory / "cert.pem").string();
    // -nodes leaves the private key without a passphrase, so the commands that read it later have
    // nobody to ask for one.
    const std::string newKey =
        "openssl req -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes ";
    const std::string quiet = " >/dev/null 2>&1";
    const std::string dir = directory.string() + "/";
    // The self-signed case needs one command. The other needs four, in this order: the authority's
    // certificate and key, a key and request for the server, a file with the extension, and the
    // signing that uses them all. The extension names the IP address in the certificate, where a
    // client compares it with the host in the address. It is passed at signing because the request
    // does not carry it.
    const std::vector<std::string> steps =
        certificate == Certificate::SelfSigned
            ? std::vector<std::string>{newKey + "-x509 -subj /CN=127.0.0.1 -days 1 -keyout '" +
                                       key + "' -out '" + cert + "'" + quiet}
            : std::vector<std::string>{
                  newKey + "-x509 -subj /CN=MarrowfenTestAuthority -days 1 -keyout '" + dir +
                      "authority.key' -out '" + authority_ + "'" + quiet,
                  newKey + "-subj /CN=127.0.0.1 -keyout '" + key + "' -out '" + dir +
                      "request.csr'" + quiet,
                  "printf 'subjectAltName=IP:127.0.0.1\\n' > '" + dir + "names.cnf'",
                  "openssl x509 -req -in '" + dir + "request.csr' -CA '" + authority_ +
                      "' -CAkey '" + dir + "authority.key' -CAcreateserial -days 1 -extfile '" +
                      dir + "names.cnf' -out '" + cert + "'" + quiet};
    // Each step reads files left by the ones before it, so the first failure ends the constructor
    // before a child exists.
    for (const auto& step : steps) {
      if (std::system(step.c_str()) != 0) return;
    }
    // Built before the fork, so that the child has only its descriptors to rearrange and a program
    // to start.
    const std::string accept = "127.0.0.1:" + std::to_string(port_);
    pid_ = ::fork();
    // The child leaves this branch through execlp or _exit. It does not return into the test,
    // where it would run the parent's destructors and report results a second time; _exit also
    // skips exit handlers.
    if (pid_ == 0) {
      // Standard input, output and error all go to /dev/null, so the child neither reads the
      // terminal nor mixes its messages into the test output.
      const int null = ::open("/dev/null", O_RDWR);
      ::dup2(null, 0);
      ::dup2(null, 1);
      ::dup2(null, 2);
      ::execlp("openssl", "openssl", "s_server", "-accept", accept.c_str(), "-cert", cert.c_str(),
               "-key", key.c_str(), "-www", "-quiet", static_cast<char*>(nullptr));
      ::_exit(127);
    }
  }
  ~LocalTlsServer() {
    // The check matters: kill with -1 would signal every process the user may signal. waitpid then
    // collects the child, so it leaves no zombie and has exited before the test goes on.
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  // A copy would hold the same pid_, and both destructors would stop and wait for one child.
  LocalTlsServer(const LocalTlsServer&) = delete;
  LocalTlsServer& operator=(const LocalTlsServer&) = delete;

  // Waits until the child accepts connections.
  bool ready() const {
    // Nothing was started, so there is nothing to wait for and the caller's ASSERT fails at once.
    if (pid_ <= 0) return false;
    // 100 attempts with 50 ms between them give the child about 5 s to start. A child that has
    // already exited is noticed only when these run out.
    for (int attempt = 0; attempt < 100; ++attempt) {
      // Every attempt takes a new socket, since one whose connect has failed cannot be relied on
      // for another try.
      const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
      sockaddr_in address{};
      address.sin_family = AF_INET;
      address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      address.sin_port = htons(port_);
      // A bare TCP connection is enough to show that the child is listening. No TLS handshake
      // takes place here.
      const bool connected =
          ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
      ::close(fd);
      if (connected) return true;
      std::this_thread::sleep_for(50ms);
    }
    return false;
  }
  std::string address() const { return "https://127.0.0.1:" + std::to_string(port_) + "/"; }
  // The authority's certificate, for FetchOptions::trustedCertificates.
  const std::string& authority() const { return authority_; }

 private:
  std::uint16_t port_;
  // The path is set in both modes, but the file is written only for IssuedByTestAuthority.
  std::string authority_;
  // Holds -1 until the fork, and also when the fork fails, so a positive value means there is a
  // child to stop.
  pid_t pid_ = -1;
};

// A scratch directory for certificates, removed afterwards.
class TlsTest : public FetchTest {
 protected:
  // A skip or a failed ASSERT here keeps the test body from running, so the body can rely on
  // directory_ being set.
  void SetUp() override {
    if (std::system("command -v openssl >/dev/null 2>&1") != 0) GTEST_SKIP() << "no openssl";
    // mkdtemp writes the chosen name over the X's, so this has to be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/marrowfen-tls-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    directory_ = pattern;
  }
  void TearDown() override {
    // TearDown also runs after a skip, when directory_ is still empty. In a normal run the
    // LocalTlsServer is a local of the test body, so its child has stopped before the files are
    // removed.
    if (!directory_.empty()) std::filesystem::remove_all(directory_);
  }
  std::filesystem::path directory_;
};

TEST_F(TlsTest, RefusesAServerWithAnUntrustedCertificate) {
  LocalTlsServer server(directory_, LocalTlsServer::Certificate::SelfSigned);
  ASSERT_TRUE(server.ready()) << "openssl s_server did not start";
  // The status page of s_server contains this needle, so a client that accepted the certificate
  // would report Found.
  const PageCheck check = PageContains(server.address(), u"s_server", quickOptions());
  EXPECT_EQ(check.presence, Presence::Failed);
  EXPECT_EQ(check.error, FetchError::TlsFailure) << check.detail;
}

TEST_F(TlsTest, FetchesOverHttpsFromATrustedServer) {
  LocalTlsServer server(directory_, LocalTlsServer::Certificate::IssuedByTestAuthority);
  ASSERT_TRUE(server.ready()) << "openssl s_server did not start";
  FetchOptions options = quickOptions();
  // Without the authority the same server is refused: verification is on.
  EXPECT_EQ(FetchKept(server.address(), options).error, FetchError::TlsFailure);

  // The same server and options are used again with the authority added, so the trusted file is
  // the one difference between refusal and success.
  options.trustedCertificates = server.authority();
  const KeptPage page = FetchKept(server.address(), options);
  EXPECT_TRUE(page.ok()) << page.detail;
  EXPECT_EQ(page.httpStatus, 200);
  EXPECT_NE(page.text.find(u"s_server"), std::u16string::npos);
}

// The search host answering over plain HTTP with a redirect to itself over
// HTTPS, as the marketplace does: followed, and the page is the result.
TEST_F(TlsTest, QueryFollowsTheSearchHostFromHttpToHttps) {
  LocalTlsServer secure(directory_, LocalTlsServer::Certificate::IssuedByTestAuthority);
  ASSERT_TRUE(secure.ready()) << "openssl s_server did not start";
  // The first answer comes over plain HTTP from server_, the second over HTTPS from the child, so
  // the query passes only if the trusted authority set below reaches the second hop.
  server_.setHandler(
      [&](const Request&) { return Response::redirect(secure.address() + "search", 301); });

  QueryOptions options;
  // servedAt points the shipped marketplace at the local server, so the query builds its address
  // in the usual way but stays on this machine.
  options.marketplace = marrowfen::shippedMarketplace().servedAt("http://127.0.0.1:" +
                                                                 std::to_string(server_.port()));
  options.fetch = quickOptions();
  options.fetch.trustedCertificates = secure.authority();
  // The test server's status page names these words, as a result page would.
  const QueryOutcome outcome = QueryFirstPage(u"Ciphers supported", u"s_server", options);
  EXPECT_EQ(outcome.result, QueryOutcome::Result::Found) << utf16ToUtf8(outcome.reason);
  // The line joins a fixed heading, the keyword and the verdict in brackets. The needle does not
  // appear in it.
  EXPECT_EQ(outcome.line, u"淘宝搜索第一页:Ciphers supported[存在]");
}

// --- Failures ----------------------------------------------------------------

struct FailureCase {
  const char* name;
  // A function instead of a fixed Response, because some rows need a generated body or a redirect.
  std::function<Response(const Request&)> respond;
  std::u16string needle;
  Presence expected;
  FetchError error;
  // The default cap is 32 * 2^20 = 33,554,432 bytes, far above the finite bodies in the table.
  // Rows that test the cap set a small one.
  std::size_t maxBodyBytes = std::size_t{32} << 20;
};

std::vector<FailureCase> failureCases() {
  // The page is 12 + 11 + 3000 + 14 = 3037 bytes, with the ID near its start and "</html>" in its
  // last 7 bytes.
  const std::string page = "<html><body>shop_alice " + std::string(3000, '.') + "</body></html>";
  // Both lambdas copy the page, because the handlers are used after failureCases has returned and
  // its locals are gone.
  auto brokenOff = [page](Response::Fault fault) {
    return [page, fault](const Request&) {
      Response response = Response::html(page);
      // Half of 3037 is 1518. The ID ends at byte 22 and has arrived by then, while "</html>"
      // starts at 3030 and has not, so one break serves both the Found and the Failed rows.
      response.closeAfterBytes = page.size() / 2;
      response.fault = fault;
      return response;
    };
  };
  // The rows fix which outcome wins. A match that came before the connection broke counts as Found
  // with no error. An error status or a body over the cap gives Failed even though the needle was
  // on the page. The cap itself is allowed: 2000 bytes under a cap of 2000 are read and searched.
  return {
      {"Status404EvenWithId",
       [page](const Request&) {
         Response response = Response::html(page);
         response.status = 404;
         return response;
       },
       u"shop_alice", Presence::Failed, FetchError::HttpError},
      {"Status500EvenWithId",
       [page](const Request&) {
         Response response = Response::html(page);
         response.status = 500;
         response.framing = Response::Framing::Chunked;
         return response;
       },
       u"shop_alice", Presence::Failed, FetchError::HttpError},
      {"RedirectLoop", [](const Request&) { return Response::redirect("/again"); }, u"x",
       Presence::Failed, FetchError::TooManyRedirects},
      {"RedirectToFile", [](const Request&) { return Response::redirect("file:///etc/passwd"); },
       u"root", Presence::Failed, FetchError::UnsupportedRedirect},
      {"BrokenOffAfterId", brokenOff(Response::Fault::None), u"shop_alice", Presence::Found,
       FetchError::None},
      {"BrokenOffBeforeId", brokenOff(Response::Fault::None), u"</html>", Presence::Failed,
       FetchError::BrokenOff},
      {"ResetAfterId", brokenOff(Response::Fault::Reset), u"shop_alice", Presence::Found,
       FetchError::None},
      {"ResetBeforeId", brokenOff(Response::Fault::Reset), u"</html>", Presence::Failed,
       FetchError::BrokenOff},
      {"ChunkedBodyOverTheCap",
       [](const Request&) {
         Response response = Response::html("");
         // Ten pieces of 500 bytes make 5000, over the cap of 2000. Chunked framing announces no
         // total, so the excess shows only while the body is being read.
         response.pieces.assign(10, std::string(500, 'x'));
         response.framing = Response::Framing::Chunked;
         return response;
       },
       u"x", Presence::Failed, FetchError::TooLarge, 2000},
      {"EndlessBody",
       [](const Request&) {
         Response response = Response::html("");
         response.framing = Response::Framing::Close;
         // The generator hands out 4096 bytes each time without end. With a cap of 2^20 bytes, 256
         // pieces fill it exactly and the next one exceeds it.
         response.generator = [](std::size_t) { return std::string(4096, 'y'); };
         return response;
       },
       u"y", Presence::Failed, FetchError::TooLarge, 1 << 20},
      // libcurl refuses a line over 100 KiB on its own, a whole head at 300 KiB.
      {"HeaderLineOver100KiB",
       [page](const Request&) {
         Response response = Response::html(page);
         // One line of 110,000 bytes is more than 100 KiB (102,400), though the head as a whole
         // stays well below 256 KiB.
         response.headers.emplace_back("X-Padding", std::string(110'000, 'a'));
         return response;
       },
       u"shop_alice", Presence::Failed, FetchError::HeaderTooLarge},
      {"HeadOver256KiB",
       [page](const Request&) {
         Response response = Response::html(page);
         // 290 headers of a little over 1000 bytes add up to about 294,800. That is above 256 KiB
         // (262,144) but below the 300 KiB (307,200) at which libcurl steps in, and no single line
         // is near 100 KiB. A changed count or length has to stay in that window.
         for (int i = 0; i < 290; ++i)
           response.headers.emplace_back("X-Padding-" + std::to_string(i), std::string(1000, 'a'));
         return response;
       },
       u"shop_alice", Presence::Failed, FetchError::HeaderTooLarge},
      {"BodyExactlyAtTheCap", [](const Request&) { return Response::html(std::string(2000, 'z')); },
       u"z", Presence::Found, FetchError::None, 2000},
  };
}

TEST_F(FetchTest, ReportsFailuresAsFailuresNotAbsence) {
  for (const FailureCase& c : failureCases()) {
    SCOPED_TRACE(c.name);
    server_.setHandler(c.respond);
    // The options are made anew for each row, so a small cap from one row does not carry over to
    // the next.
    FetchOptions options = quickOptions();
    options.maxBodyBytes = c.maxBodyBytes;
    const PageCheck check = PageContains(server_.address("/page"), c.needle, options);
    EXPECT_EQ(check.presence, c.expected);
    EXPECT_EQ(check.error, c.error) << check.detail;
  }
}

// An HTTP error does not discard the body: the caller gets the status, the error and the decoded
// text together.
TEST_F(FetchTest, ErrorPageTextIsStillHandedBack) {
  server_.setHandler([](const Request&) {
    Response response = Response::html("no such page");
    response.status = 404;
    return response;
  });
  const KeptPage page = FetchKept(server_.address("/missing"));
  EXPECT_EQ(page.error, FetchError::HttpError);
  EXPECT_EQ(page.httpStatus, 404);
  EXPECT_EQ(page.text, u"no such page");
}

// Nothing listens on the port, so the connection is refused outright. That has to be told apart
// from a time-out.
TEST_F(FetchTest, RefusedPortCannotConnect) {
  const std::string address =
      "http://127.0.0.1:" + std::to_string(testing::FixtureServer::refusedPort()) + "/";
  const PageCheck check = PageContains(address, u"x", quickOptions());
  EXPECT_EQ(check.presence, Presence::Failed);
  EXPECT_EQ(check.error, FetchError::CouldNotConnect) << check.detail;
}

// A sink that fails as it takes the text: only a shortage of memory is told as one.
TEST_F(FetchTest, AnExceptionInTheSinkIsToldAsWhatItIs) {
  // U+FFFD cannot be looked for in the bytes, so the page is decoded and
  // handed to take.
  struct ThrowingSink : NeedleSearch {
    ThrowingSink() : NeedleSearch(u"\uFFFD") {}
    std::function<void()> fail;
    // FetchPageInto hands over decoded text through this call, so the exception starts in the
    // middle of the transfer. The test has no try block: it must come back as an error in the
    // result.
    void take(std::u16string&) override { fail(); }
  };
  struct Case {
    const char* name;
    std::function<void()> fail;
    FetchError error;
  };
  const Case cases[] = {
      {"OutOfMemory", [] { throw std::bad_alloc(); }, FetchError::OutOfMemory},
      {"AnyOtherFault", [] { throw std::runtime_error("broken sink"); }, FetchError::Other},
  };
  server_.setHandler([](const Request&) { return Response::html("<p>shop_alice</p>"); });
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ThrowingSink sink;
    sink.fail = c.fail;
    FetchSession session;
    // The sink is passed in directly, which is how a failing one can be planted. The server and
    // the page are the same in both cases, so the error depends on the exception alone.
    const FetchResult page = FetchPageInto(session, server_.address("/page"), sink, quickOptions());
    EXPECT_EQ(page.error, c.error) << page.detail;
  }
}

// A silent server and one that drips bytes too slowly both end in a time-out
// (injected: 1 s), well before the real limits; what already arrived still counts.
TEST_F(FetchTest, SilentOrDrippingServersTimeOut) {
  struct Case {
    const char* name;
    Response response;
    std::u16string needle;
    Presence expected;
    FetchError error;
  };
  Response silent;
  silent.fault = Response::Fault::StallBeforeHead;
  Response stallsMidBody = Response::html("");
  // Both pieces arrive and then the server goes quiet. "shop_alice" is in the first piece and
  // counts as Found despite the silence, while "</html>" is in neither, so that search ends as
  // TimedOut.
  stallsMidBody.pieces = {"<p>shop_alice", "</p>"};
  stallsMidBody.framing = Response::Framing::Chunked;
  stallsMidBody.fault = Response::Fault::StallAfterBody;
  Response drips = Response::html("");
  // Eleven single bytes and then the remaining eight. The gaps of 1.5 s exceed the stall limit of
  // 1 s, so the fetch ends long before the tenth byte would complete the ID.
  drips.pieces = Response::split("shop_alice and more", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11});
  drips.pieceDelay = 1500ms;
  drips.framing = Response::Framing::Chunked;

  const Case cases[] = {
      {"SilentServer", silent, u"x", Presence::Failed, FetchError::TimedOut},
      {"StallAfterIdArrived", stallsMidBody, u"shop_alice", Presence::Found, FetchError::None},
      {"StallBeforeIdArrived", stallsMidBody, u"</html>", Presence::Failed, FetchError::TimedOut},
      {"DripTooSlow", drips, u"shop_alice", Presence::Failed, FetchError::TimedOut},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    server_.setHandler([&](const Request&) { return c.response; });
    const auto start = std::chrono::steady_clock::now();
    const PageCheck check = PageContains(server_.address("/slow"), c.needle, quickOptions());
    const auto elapsed = std::chrono::steady_clock::now() - start;
    // The total limit is also 10 s, so finishing sooner shows that it was the stall limit that
    // ended the fetch.
    EXPECT_LT(elapsed, 10s);
    // Silence is noticed within about a second of the stall limit (1 s here).
    if (c.name == std::string_view("SilentServer")) {
      // Leaves 1.5 s beyond the stall limit for noticing the silence and returning.
      EXPECT_LT(elapsed, 2500ms);
    }
    EXPECT_EQ(check.presence, c.expected);
    EXPECT_EQ(check.error, c.error) << check.detail;
  }
}

// The stall rule is "no byte for this long", not an average speed: a byte every
// 2 s is under one byte a second, yet never 3 s of silence, so it is read whole.
TEST_F(FetchTest, DripNeverSilentForTheStallTimeIsReadWhole) {
  server_.setHandler([](const Request&) {
    Response response = Response::html("");
    // Content-Length framing, so no chunk header adds to the bytes that arrive.
    response.pieces = {"a", "b", "c", "shop_alice"};
    response.pieceDelay = 2000ms;
    return response;
  });
  FetchOptions options = quickOptions();
  // Raised above the 2 s gap between pieces; the 1 s of quickOptions would end the fetch at the
  // first pause.
  options.timeouts.stall = 3000ms;
  // Four pieces 2 s apart take 6 to 8 s, so the total limit is raised as well to keep it clear of
  // the result.
  options.timeouts.total = 20'000ms;
  const PageCheck check = PageContains(server_.address("/drip"), u"shop_alice", options);
  EXPECT_EQ(check.presence, Presence::Found);
  EXPECT_EQ(check.error, FetchError::None) << check.detail;
}

TEST_F(FetchTest, TotalTimeOutEndsABodyThatKeepsComing) {
  server_.setHandler([](const Request&) {
    Response response = Response::html("");
    response.framing = Response::Framing::Chunked;
    // A gap of 200 ms stays well below the 1 s stall limit, so the stall rule does not apply and
    // the total limit has to end the fetch.
    response.pieceDelay = 200ms;
    response.generator = [](std::size_t) { return std::string("more "); };
    return response;
  });
  FetchOptions options = quickOptions();
  options.timeouts.total = 1000ms;
  const auto start = std::chrono::steady_clock::now();
  const KeptPage page = FetchKept(server_.address("/drip"), options);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
  EXPECT_EQ(page.error, FetchError::TimedOut);
  EXPECT_TRUE(page.bodyStarted);
  // About five pieces fit into the one second allowed. Checking for two leaves room for a slow
  // start, and shows that text received before the time-out is kept.
  EXPECT_TRUE(page.text.starts_with(u"more more "));
}

TEST_F(FetchTest, CancelFromAnotherThreadEndsTheFetchPromptly) {
  struct Case {
    const char* name;
    Response response;
  };
  Response silent;
  silent.fault = Response::Fault::StallBeforeHead;
  Response endless = Response::html("");
  endless.framing = Response::Framing::Chunked;
  // 100 bytes every 50 ms keep the body moving without reaching the stall limit or, within the
  // test, the size cap.
  endless.pieceDelay = 50ms;
  endless.generator = [](std::size_t) { return std::string(100, 'z'); };
  const Case cases[] = {{"WhileServerIsSilent", silent}, {"WhileBodyArrives", endless}};

  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A server for each case starts with no requests, so waiting for one request below means the
    // request of this case.
    testing::FixtureServer server([&](const Request&) { return c.response; });
    std::stop_source cancel;
    FetchOptions options;  // the real limits: only the cancel can end it soon
    options.cancel = cancel.get_token();
    std::thread canceller([&] {
      // The cancel must hit a fetch in progress, so the thread waits for the request first. The 10
      // s bound lets the thread finish even if no request comes.
      server.waitForRequests(1, 10s);
      // In the case with a body this leaves time for several pieces to arrive, so the cancel falls
      // in the middle of the transfer.
      std::this_thread::sleep_for(300ms);
      cancel.request_stop();
    });
    const auto start = std::chrono::steady_clock::now();
    const PageCheck check = PageContains(server.address("/wait"), u"z", options);
    // The thread uses server and cancel by reference and must end before they go out of scope.
    // Destroying a std::thread that is still joinable would also terminate the program.
    canceller.join();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
    // In the second case the needle "z" has already arrived, yet the result is Failed. A cancel is
    // not treated like a time-out or a broken connection, after which an earlier match still
    // counts.
    EXPECT_EQ(check.presence, Presence::Failed);
    EXPECT_EQ(check.error, FetchError::Cancelled) << check.detail;
  }
}

}  // namespace
}  // namespace marrowfen
