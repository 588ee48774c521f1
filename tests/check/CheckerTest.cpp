// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "marrowfen/check/Checker.h"
#include "marrowfen/check/TextDecoder.h"
#include "support/FixtureServer.h"
#include "support/ProxyFreeEnvironment.h"
#include "support/ResultsPage.h"
#include "support/TestFolder.h"

namespace marrowfen {
namespace {

using namespace std::chrono_literals;
using testing::Request;
using testing::Response;
using TimePoint = std::chrono::steady_clock::time_point;

// What the plain check is served for each kind of page.
enum class Page { Listing, NotListing, NoListing, Captcha, ServerError };

// A wall served as an ordinary page: the status is 200, so it has to be recognised by its content.
// The tests expect it to be reported as Blocked, apart from a page that merely has no listings. It
// names neither the seller nor the words searched for.
const std::string CaptchaPage =
    "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>验证码拦截</title></head><body>"
    "<!--rgv587_flag:sm--><punish-component></punish-component><script>window._config_ = "
    "{\"action\": \"captcha\", \"url\": "
    "\"https://s.taobao.com/search/_____tmd_____/punish?x5secdata=q1w2e3\"};</script>"
    "</body></html>";

// Builds the reply from the request as well as from the kind of page, so that a results page can
// fit the search that was sent. KeepsWhatEachLookSawOnlyWhenAsked calls it a second time with the
// recorded request to get the expected bytes, so the same arguments must give the same page.
Response served(Page page, const Request& request) {
  switch (page) {
    case Page::Listing:
      // The tests look mostly for shop_alice, so this page has her and the next one has somebody
      // else: a listing is there to be read in both, and just the answer differs.
      return testing::resultsResponse(request, "<a>shop_alice</a>");
    case Page::NotListing:
      return testing::resultsResponse(request, "<a>shop_bob</a>");
    case Page::NoListing:
      // Today's page: the words, and listings drawn by a script.
      return Response::html(
          testing::resultsPageWithoutListings(request, "<div id=\"list\"></div>"));
    case Page::Captcha:
      return Response::html(CaptchaPage, "text/html; charset=utf-8");
    case Page::ServerError:
      // Leaves the switch for the error reply below, which keeps a return on every path. The
      // switch has no default, so a compiler can warn when a new kind of page is not handled.
      break;
  }
  // The body is harmless HTML, so the status alone makes this a failure. It is set after html()
  // because that call makes the whole response.
  Response error = Response::html("<p>busy</p>");
  error.status = 500;
  return error;
}

// Shapes what the scripted engine will say. A reason is filled in only along with a failure, so a
// Found or NotFound outcome carries none. The place is left out unless a test follows it through
// to the answer's position.
QueryOutcome engineOutcome(QueryOutcome::Result kind, FailureKind failure = FailureKind::None,
                           std::optional<int> place = std::nullopt) {
  QueryOutcome outcome;
  outcome.result = kind;
  outcome.line = u"engine's line";
  outcome.failure = failure;
  if (failure != FailureKind::None) outcome.reason = u"engine's reason";
  outcome.position = place;
  return outcome;
}

// The engine as the checker sees it: says what it is told to, and keeps what
// it was asked.
class ScriptedEngine : public SecondLook {
 public:
  // Returned by every PC look until a test replaces it. The checker holds a pointer to the engine,
  // so a change made between two checks shows in the next one.
  EngineLook next;
  // Lets a test act in the middle of a look, for example to move the clock or to request a stop.
  // Left empty, it is skipped.
  std::function<void()> during;  // runs inside each look
  std::vector<std::u16string> askedIds;
  std::vector<KnownSeller> askedKnown;
  std::string document = "<html>the engine's document</html>";  // what it shows as seen
  // One entry for each PC look, true if the checker passed somewhere to put the evidence.
  std::vector<bool> askedToKeep;

  // Records the question first, then writes the evidence, runs the hook and answers. The stop
  // token is ignored on purpose for these tests: a look that was cancelled still returns its
  // outcome, so it is up to the checker to drop it. The words are not recorded.
  EngineLook look(std::u16string_view, const SellerKey& seller, const std::stop_token&,
                  LookEvidence* evidence) override {
    askedIds.emplace_back(seller.text());
    askedKnown.push_back(seller.known());
    askedToKeep.push_back(evidence != nullptr);
    // A null pointer means that nothing is to be kept. Otherwise the page is filled in here, but
    // not the way or the outcome, which the tests still expect to find in the report.
    if (evidence) {
      evidence->page = document;
      evidence->pageForm = LookEvidence::PageForm::Document;
    }
    // Runs after the question is recorded and before the answer goes back, so a stop requested
    // here falls within the look, with the engine already counted as asked.
    if (during) during();
    return next;
  }

  // Kept apart from askedIds so that a test can tell which of the two searches the checker chose.
  std::vector<std::u16string> askedOnPhone;
  EngineLook onPhone;

  // The phone's counterpart of look(), with an answer of its own. It neither runs the hook nor
  // records or fills the evidence, so a test that needs those on the phone has to extend it.
  EngineLook lookOnPhone(std::u16string_view, const SellerKey& seller, const std::stop_token&,
                         LookEvidence*) override {
    askedOnPhone.emplace_back(seller.text());
    return onPhone;
  }
};

// Time that moves only when told to, and records every wait.
class FakeClock : public PaceClock {
 public:
  TimePoint current{std::chrono::hours(1)};
  std::vector<TimePoint> sleptUntil;

  TimePoint now() override { return current; }
  // Returns at once, whatever the moment asked for, and takes no notice of the stop token. A test
  // of cancelling during a wait therefore needs the real clock.
  void sleepUntil(TimePoint until, const std::stop_token&) override {
    sleptUntil.push_back(until);
    // Time does not run backwards: a moment already past is recorded but leaves the clock where it
    // is.
    if (until > current) current = until;
  }
};

// Keeps a copy of each answer in the order heard, so the tests can compare them after the reports
// are gone. The tests declare it before the checker it is subscribed to, so it outlives that
// checker.
class Subscriber : public AnswerSubscriber {
 public:
  std::vector<Answer> heard;
  void answered(const Answer& answer) override { heard.push_back(answer); }
};

// Each test gets a folder, a local server and options that point the checker at that server. A
// test picks the page by setting page_, then builds its own engine and checker, so no pace or
// subscriber carries over between tests.
class CheckerTest : public testing::TestFolder {
 protected:
  CheckerTest() : TestFolder("marrowfen-checker") {}

  // Declared before the server, so it is set up first and taken down last.
  testing::ProxyFreeEnvironment environment_;
  // Read by the server's handler at each request, so setting it affects the next fetch without a
  // new server. It stands before server_ and therefore outlives it.
  Page page_ = Page::Listing;
  // Captures this rather than a page, which is how a later change of page_ reaches the handler.
  testing::FixtureServer server_{[this](const Request& request) { return served(page_, request); }};

  // Options for a checker whose plain fetch goes to the local server. The time-outs are short so
  // that a fetch that hangs fails within seconds.
  CheckerOptions options(EngineUse use = EngineUse::SecondLook) const {
    CheckerOptions options;
    // Replaces the whole marketplace, so it has to come before the engine's gap is set further
    // down; in the other order the gap would be overwritten with the shipped one.
    options.query.marketplace = shippedMarketplace().servedAt(server_.address(""));
    options.query.fetch.timeouts.connect = 1000ms;
    options.query.fetch.timeouts.stall = 1000ms;
    options.query.fetch.timeouts.total = 10'000ms;
    options.engineUse = use;
    // The engine's own gap between searches has tests of its own.
    options.query.marketplace.engineSearchGap = 0ms;
    return options;
  }
};

// The table walks each kind of plain page with an engine that finds, misses, fails or cannot be
// used. What matters in each row is whether the engine was asked, and whose result, failure and
// place end up in the answer.
TEST_F(CheckerTest, TheEngineLooksAgainOnlyWhereThePlainCheckCannotSee) {
  struct Case {
    const char* name;
    Page page;
    std::optional<QueryOutcome> engine;  // nothing: the engine cannot be used
    bool engineAsked;
    AnswerResult result;
    CheckWay way;
    FailureKind kind;
    std::optional<int> place;
  };
  // Where the engine must stay out of it, it is primed with an answer that contradicts the plain
  // one: NotFound behind a page that lists the seller, Found behind a page that does not. If it
  // were asked and believed, the result would change and not just the count of looks.
  const Case cases[] = {
      {"found plainly: no second look", Page::Listing, engineOutcome(QueryOutcome::Result::NotFound),
       false, AnswerResult::Found, CheckWay::Plain, FailureKind::None, std::nullopt},
      {"a server error is no wall: no second look", Page::ServerError,
       engineOutcome(QueryOutcome::Result::Found), false, AnswerResult::Failed, CheckWay::Plain,
       FailureKind::HttpStatus, std::nullopt},
      {"absent among the plain page's listings: no second look", Page::NotListing,
       engineOutcome(QueryOutcome::Result::Found), false, AnswerResult::Absent, CheckWay::Plain,
       FailureKind::None, std::nullopt},
      {"no listing on the plain page, found by the engine", Page::NoListing,
       engineOutcome(QueryOutcome::Result::Found, FailureKind::None, 3), true, AnswerResult::Found,
       CheckWay::Engine, FailureKind::None, 3},
      {"no listing on the plain page, absent for the engine", Page::NoListing,
       engineOutcome(QueryOutcome::Result::NotFound), true, AnswerResult::Absent, CheckWay::Engine,
       FailureKind::None, std::nullopt},
      {"no listing on the plain page, none for the engine either", Page::NoListing,
       engineOutcome(QueryOutcome::Result::Failed, FailureKind::NoListings), true,
       AnswerResult::Failed, CheckWay::Engine, FailureKind::NoListings, std::nullopt},
      {"no listing on the plain page, the engine blocked: the engine's failure", Page::NoListing,
       engineOutcome(QueryOutcome::Result::Failed, FailureKind::Blocked), true, AnswerResult::Failed,
       CheckWay::Engine, FailureKind::Blocked, std::nullopt},
      {"a captcha page: the engine's answer", Page::Captcha,
       engineOutcome(QueryOutcome::Result::Found, FailureKind::None, 12), true, AnswerResult::Found,
       CheckWay::Engine, FailureKind::None, 12},
      {"a captcha page, the engine unavailable: the plain failure stands", Page::Captcha,
       std::nullopt, true, AnswerResult::Failed, CheckWay::Plain, FailureKind::Blocked,
       std::nullopt},
      {"no listing, the engine unavailable: the plain failure stands", Page::NoListing,
       std::nullopt, true, AnswerResult::Failed, CheckWay::Plain, FailureKind::NoListings,
       std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    page_ = c.page;
    ScriptedEngine engine;
    engine.next.outcome = c.engine;
    if (!c.engine) engine.next.unavailable = "no engine here";
    // A new checker and a new engine for each row, so the counts start at zero and no earlier look
    // has any influence.
    Checker checker(options(), &engine);
    // The blanks around the ID are part of the test: the engine must be asked for "shop_alice",
    // while the answer must still hold " shop_alice " as typed.
    const CheckReport report = checker.check(u"连衣裙", u" shop_alice ");
    ASSERT_TRUE(report.answer);
    const Answer& answer = *report.answer;
    EXPECT_EQ(answer.result, c.result) << utf16ToUtf8(answer.reason);
    EXPECT_EQ(answer.way, c.way);
    EXPECT_EQ(answer.failure, c.kind);
    EXPECT_EQ(answer.position, c.place);
    EXPECT_EQ(engine.askedIds.size(), c.engineAsked ? 1u : 0u);
    // The engine is asked for the ID as the page shows it.
    if (c.engineAsked) {
      EXPECT_EQ(engine.askedIds.front(), u"shop_alice");
    }
    // The reason appears when the engine was needed and could not be used, even though the plain
    // failure then serves as the answer. In the other rows it must be empty.
    EXPECT_EQ(report.engineUnavailable, c.engineAsked && !c.engine ? "no engine here" : "");
    // The answer keeps the search as it was typed.
    EXPECT_EQ(answer.words, u"连衣裙");
    EXPECT_EQ(answer.wangwangId, u" shop_alice ");
  }
}

// The page stays at its default, which lists shop_alice, while the engine says NotFound. An Absent
// answer can therefore have come from nowhere but the engine, and the empty request list confirms
// that nothing was fetched.
TEST_F(CheckerTest, AnEngineThatIsTheOnlyLookIsAskedAloneAndNothingStandsWithoutIt) {
  ScriptedEngine engine;
  engine.next.outcome = engineOutcome(QueryOutcome::Result::NotFound);
  Checker checker(options(EngineUse::Only), &engine);
  const CheckReport seen = checker.check(u"连衣裙", u"shop_alice");
  ASSERT_TRUE(seen.answer);
  EXPECT_EQ(seen.answer->result, AnswerResult::Absent);  // the page would have listed it
  EXPECT_EQ(seen.answer->way, CheckWay::Engine);
  EXPECT_TRUE(server_.requests().empty());

  // Swapped under the same checker: no outcome, just a reason. With EngineUse::Only there is no
  // plain result to fall back on, so the report has no answer at all, unlike the SecondLook rows
  // above where the plain failure stands.
  engine.next = {std::nullopt, "plug-in missing"};
  const CheckReport missing = checker.check(u"连衣裙", u"shop_alice");
  EXPECT_FALSE(missing.answer);
  EXPECT_EQ(missing.engineUnavailable, "plug-in missing");
}

// The phone's search is the engine's alone, whatever the engine's use: no
// plain fetch, the engine asked as a phone, the answer saying where it
// looked; without an engine there is no answer, and the reason says why.
TEST_F(CheckerTest, ThePhonesSearchIsTheEnginesAloneAndTheAnswerSaysWhere) {
  // Only onPhone is given an outcome. If the checker went to the PC look by mistake, it would get
  // an empty one and the ASSERT on the answer would fail.
  ScriptedEngine engine;
  engine.onPhone.outcome = engineOutcome(QueryOutcome::Result::Found, FailureKind::None, 14);
  // SecondLook is chosen because for a PC search it would begin with a plain fetch, so the empty
  // request list below shows that the phone overrides it.
  Checker checker(options(EngineUse::SecondLook), &engine);
  const CheckReport seen = checker.check(u"连衣裙", u"shop_alice", {}, Where::Phone);
  ASSERT_TRUE(seen.answer);
  EXPECT_EQ(seen.answer->where, Where::Phone);
  EXPECT_EQ(seen.answer->way, CheckWay::Engine);
  EXPECT_EQ(seen.answer->position, 14);
  EXPECT_EQ(engine.askedOnPhone, std::vector<std::u16string>{u"shop_alice"});
  EXPECT_TRUE(engine.askedIds.empty());
  EXPECT_TRUE(server_.requests().empty());

  // The same checker again without a place to look, which must mean the PC: the choice of the
  // phone belongs to one check and does not stick. The default page lists the seller, so the plain
  // check answers this one.
  const CheckReport onPc = checker.check(u"连衣裙", u"shop_alice");
  ASSERT_TRUE(onPc.answer);
  EXPECT_EQ(onPc.answer->where, Where::Pc);

  // Without an engine a phone search cannot fall back on the plain page, which would answer for a
  // different search.
  Checker withoutEngine(options());
  const CheckReport missing = withoutEngine.check(u"连衣裙", u"shop_alice", {}, Where::Phone);
  EXPECT_FALSE(missing.answer);
  EXPECT_FALSE(missing.engineUnavailable.empty());
}

// An empty search gets its answer before anything else happens. The test sets up the conditions
// under which a proper check would ask, wait and tell, then shows that none of the three counts
// moves.
TEST_F(CheckerTest, ANoticeAsksNothingWaitsForNothingAndIsToldToNoSubscriber) {
  ScriptedEngine engine;
  FakeClock clock;
  Subscriber subscriber;
  CheckerOptions paced = options(EngineUse::Only);
  paced.pace = 5s;
  Checker checker(paced, &engine, &clock);
  checker.subscribe(subscriber);
  engine.next.outcome = engineOutcome(QueryOutcome::Result::Found);
  // This first check uses up the one search the counts below allow for. The fake clock does not
  // move after it, so a second real check would have to wait the full five seconds.
  ASSERT_TRUE(checker.check(u"连衣裙", u"shop_alice").answer);  // so a pace would be due

  struct Case {
    std::u16string itemName;
    std::u16string wangwangId;
    std::u16string_view notice;
  };
  // One row for each missing half. The second ID consists of blanks and must count as empty, so it
  // has to be trimmed before it is tested.
  const Case cases[] = {{u"", u"shop_alice", EmptyItemNameNotice},
                        {u"连衣裙", u"  ", EmptyWangwangNotice}};
  for (const Case& c : cases) {
    SCOPED_TRACE(utf16ToUtf8(c.notice));
    const CheckReport report = checker.check(c.itemName, c.wangwangId);
    ASSERT_TRUE(report.answer);
    EXPECT_TRUE(report.answer->isNotice());
    EXPECT_EQ(report.answer->notice, c.notice);
    EXPECT_TRUE(report.answer->line.empty());
  }
  // The three counts are those of the first check alone: one look, no wait, one answer heard.
  EXPECT_EQ(engine.askedIds.size(), 1u);
  EXPECT_TRUE(clock.sleptUntil.empty());
  EXPECT_EQ(subscriber.heard.size(), 1u);
}

// In seconds from the start: the first look runs from 0 to 2 and the caller works until 3. With a
// pace of 5 counted from the end of the look, the next may start at 7, so the wait is 4 seconds,
// and the second look ends at 9. Counted from the start of the first look, the wait would have
// ended at 5.
TEST_F(CheckerTest, ThePaceRunsFromTheEndOfOneRequestToTheStartOfTheNext) {
  ScriptedEngine engine;
  FakeClock clock;
  engine.next.outcome = engineOutcome(QueryOutcome::Result::Found);
  // The fake clock stands still by itself, so a look has a length only if the hook gives it one.
  engine.during = [&] { clock.current += 2s; };  // each look takes two seconds
  CheckerOptions paced = options(EngineUse::Only);
  paced.pace = 5s;
  Checker checker(paced, &engine, &clock);

  const TimePoint start = clock.current;
  const CheckReport first = checker.check(u"连衣裙", u"shop_alice");
  EXPECT_TRUE(clock.sleptUntil.empty());  // nothing to keep apart from yet
  ASSERT_TRUE(first.answer);
  EXPECT_EQ(first.answer->took, 2s);

  clock.current += 1s;  // the caller's own work between two checks counts towards the pace
  const CheckReport second = checker.check(u"半身裙", u"shop_alice");
  ASSERT_EQ(clock.sleptUntil.size(), 1u);
  EXPECT_EQ(clock.sleptUntil[0], start + 2s + 5s);
  ASSERT_TRUE(second.answer);
  EXPECT_EQ(second.answer->took, 2s);  // the wait is not part of the look
  EXPECT_EQ(clock.current, start + 2s + 5s + 2s);
}

// Two checkers sharing the book, as two processes would: the engine's searches
// keep the marketplace's gap whichever checker asks, the front end is told of
// the wait, and the wait is no part of how long the look took.
TEST_F(CheckerTest, TheEnginesSearchesKeepTheGapAcrossCheckersSharingTheBook) {
  struct Case {
    const char* name;
    EngineUse use;
    Page page;
    Where where;
  };
  const Case cases[] = {{"the engine alone", EngineUse::Only, Page::Listing, Where::Pc},
                        {"a second look", EngineUse::SecondLook, Page::NoListing, Where::Pc},
                        {"the phone's search", EngineUse::Only, Page::Listing, Where::Phone}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    page_ = c.page;
    ScriptedEngine engine;
    engine.next.outcome = engineOutcome(QueryOutcome::Result::Found);
    engine.onPhone.outcome = engineOutcome(QueryOutcome::Result::Found);
    FakeClock clock;
    CheckerOptions paced = options(c.use);
    paced.query.marketplace.engineSearchGap = 60s;
    // A book for each row. With one file for all, the first check of the second row would find the
    // search booked by the first row and would wait.
    paced.engineSearchBook = dir / c.name / "last-search";
    std::vector<std::pair<std::chrono::milliseconds, std::chrono::milliseconds>> told;
    paced.enginePaceWait = [&](auto wait, auto gap) { told.emplace_back(wait, gap); };
    // Both share the engine, the clock and the book but no state of their own, so what the second
    // knows of the first one's search can have come through the book alone.
    Checker first(paced, &engine, &clock), second(paced, &engine, &clock);

    ASSERT_TRUE(first.check(u"连衣裙", u"shop_alice", {}, c.where).answer);
    // With no search booked yet there is nothing to keep apart from, so the callback must stay
    // silent as well as the clock.
    EXPECT_TRUE(told.empty());
    EXPECT_TRUE(clock.sleptUntil.empty());

    // Taken from the fake clock, which stands still until the checker sleeps, so the expected
    // wake-up is exactly this moment plus the wait that was announced.
    const TimePoint before = clock.current;
    const CheckReport report = second.check(u"半身裙", u"shop_alice", {}, c.where);
    ASSERT_EQ(told.size(), 1u);
    EXPECT_GT(told[0].first, 59s);  // the real clock moved a little meanwhile
    EXPECT_LE(told[0].first, 60s);
    EXPECT_EQ(told[0].second, 60s);
    ASSERT_EQ(clock.sleptUntil.size(), 1u);
    EXPECT_EQ(clock.sleptUntil[0], before + told[0].first);
    ASSERT_TRUE(report.answer);
    // No hook moves the clock here, so the look itself takes no time. Anything above zero would be
    // the wait of almost a minute leaking into the figure.
    EXPECT_EQ(report.answer->took, 0s);
  }
}

// The plain check is no search by the engine: it neither waits for the gap
// nor books it.
TEST_F(CheckerTest, ThePlainCheckNeitherWaitsForNorBooksTheEnginesGap) {
  ScriptedEngine engine;
  engine.next.outcome = engineOutcome(QueryOutcome::Result::Found);
  FakeClock clock;
  CheckerOptions paced = options();
  paced.query.marketplace.engineSearchGap = 60s;
  paced.engineSearchBook = dir / "last-search";
  Checker checker(paced, &engine, &clock);
  const TimePoint start = clock.current;
  // Two checks, because one alone would not wait even if it wrongly took a booking: the second is
  // the one that would run into it.
  for (const std::u16string_view words : {u"连衣裙", u"半身裙"}) {
    const CheckReport report = checker.check(words, u"shop_alice");
    ASSERT_TRUE(report.answer);
    EXPECT_EQ(report.answer->way, CheckWay::Plain);
  }
  EXPECT_EQ(clock.current, start);  // no wait past the moment it was asked
  // The file must not even be created: another process sharing the book would take it as a search
  // made and would wait for it.
  EXPECT_FALSE(std::filesystem::exists(paced.engineSearchBook));
}

// The page lists shop_bob, so the three IDs give Found, Absent and a notice in that order. The
// engine is primed with a failure, which would show in the second answer if it were asked by
// mistake.
TEST_F(CheckerTest, SubscribersHearEachAnswerInTurnBeforeItIsReturned) {
  page_ = Page::NotListing;
  ScriptedEngine engine;
  engine.next.outcome = engineOutcome(QueryOutcome::Result::Failed, FailureKind::NoListings);
  Subscriber first;
  Subscriber second;
  Checker checker(options(), &engine);
  checker.subscribe(first);
  checker.subscribe(second);
  std::vector<AnswerResult> returned;
  for (const char16_t* id : {u"shop_bob", u"shop_alice", u""}) {
    const CheckReport report = checker.check(u"连衣裙", id);
    ASSERT_TRUE(report.answer);
    returned.push_back(report.answer->result);
  }
  // Three answers are returned but two are heard: the notice goes back to the caller alone.
  EXPECT_EQ(returned,
            (std::vector{AnswerResult::Found, AnswerResult::Absent, AnswerResult::Notice}));
  for (const Subscriber* subscriber : {&first, &second}) {
    ASSERT_EQ(subscriber->heard.size(), 2u);
    EXPECT_EQ(subscriber->heard[0].result, AnswerResult::Found);
    EXPECT_EQ(subscriber->heard[0].wangwangId, u"shop_bob");
    EXPECT_EQ(subscriber->heard[1].result, AnswerResult::Absent);
    // Pins the whole line for a miss: the marketplace's opening, the words searched for, then the
    // mark for not found.
    EXPECT_EQ(subscriber->heard[1].line,
              shippedMarketplace().lineHead + u"连衣裙" + std::u16string(NotFoundMark));
  }
}

// The engine is told what the memory keeps of a nick (asked for the nick as
// the page shows it); an item key asks the memory nothing.
TEST_F(CheckerTest, TheEngineKnowsWhatTheMemoryKeepsOfANick) {
  // Gives the same two facts for whatever it is asked. If the item key were looked up after all,
  // the engine would receive them, and the test would notice twice: in the memory's own list and
  // in what the engine was told.
  struct Memory final : SellerMemory {
    std::vector<std::u16string> asked;
    KnownSeller recall(std::u16string_view nick) override {
      asked.emplace_back(nick);
      return {{u"乙的店"}, {u"11"}};
    }
  };
  // A page without listings makes the checker turn to the engine, whose record is what this test
  // reads.
  page_ = Page::NoListing;
  for (const std::u16string id : {u" 店主乙 ", u"item:11"}) {
    SCOPED_TRACE(utf16ToUtf8(id));
    Memory memory;
    ScriptedEngine engine;
    engine.next.outcome = engineOutcome(QueryOutcome::Result::Found);
    CheckerOptions remembering = options();
    // The options hold a plain pointer, so the memory is declared before the checker and outlives
    // it.
    remembering.memory = &memory;
    Checker checker(remembering, &engine);
    ASSERT_TRUE(checker.check(u"连衣裙", id).answer);
    ASSERT_EQ(engine.askedKnown.size(), 1u);
    if (id == u"item:11") {
      EXPECT_TRUE(memory.asked.empty());
      EXPECT_TRUE(engine.askedKnown.front().empty());
    } else {
      EXPECT_EQ(memory.asked, std::vector<std::u16string>{u"店主乙"});
      EXPECT_EQ(engine.askedKnown.front(), (KnownSeller{{u"乙的店"}, {u"11"}}));
    }
  }
}

// The two rows stop a check at opposite ends. In both the engine would have said Found, so an
// answer that gets through is easy to see.
TEST_F(CheckerTest, ACancelledCheckGivesNoAnswerAndAsksNoFurther) {
  struct Case {
    const char* name;
    Page page;
    bool cancelInsideEngine;  // else before the check starts
  };
  const Case cases[] = {{"cancelled before the plain check", Page::NotListing, false},
                        {"cancelled while the engine looks", Page::NoListing, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    page_ = c.page;
    // A new source for each row, since a stop that was requested cannot be taken back.
    std::stop_source cancellation;
    ScriptedEngine engine;
    engine.next.outcome = engineOutcome(QueryOutcome::Result::Found);
    if (c.cancelInsideEngine) {
      // The stop arrives while the look is under way, and the look still returns Found. The
      // checker has to look at the token again afterwards and discard that outcome.
      engine.during = [&] { cancellation.request_stop(); };
    } else {
      cancellation.request_stop();
    }
    Subscriber subscriber;
    Checker checker(options(), &engine);
    checker.subscribe(subscriber);
    const CheckReport report = checker.check(u"连衣裙", u"shop_alice", cancellation.get_token());
    EXPECT_FALSE(report.answer);
    EXPECT_TRUE(subscriber.heard.empty());
    // A check stopped beforehand must not reach the engine. One stopped during the look has asked
    // it once, and must not ask again.
    EXPECT_EQ(engine.askedIds.size(), c.cancelInsideEngine ? 1u : 0u);
  }
}

// A window closed while its check waits for the engine's turn must not wait
// out the gap: an hour here, which the test's own time-out would catch.
TEST_F(CheckerTest, ACheckCancelledWhileItWaitsForTheEnginesTurnEndsAtOnce) {
  page_ = Page::NoListing;
  ScriptedEngine engine;
  engine.next.outcome = engineOutcome(QueryOutcome::Result::Found);
  CheckerOptions paced = options();
  paced.query.marketplace.engineSearchGap = 1h;
  // Declared before the thread, so that it is destroyed after the thread has been joined; the
  // thread calls request_stop() on it.
  std::stop_source cancellation;
  std::jthread closing;
  // Called when a wait is about to begin, and so not by the first check, which has nothing to wait
  // for. It starts the thread and returns so that the check can go on into its wait. The 50 ms
  // make it likely that the wait has begun by the time the stop comes; if it has not, the
  // expectations are the same.
  paced.enginePaceWait = [&](auto, auto) {
    closing = std::jthread([&] {
      std::this_thread::sleep_for(50ms);
      cancellation.request_stop();
    });
  };
  Checker checker(paced, &engine);
  // Books the engine's turn without a token. No book file is set in these options, so the gap must
  // also hold within a single checker.
  ASSERT_TRUE(checker.check(u"连衣裙", u"shop_alice").answer);
  const CheckReport waited = checker.check(u"半身裙", u"shop_alice", cancellation.get_token());
  EXPECT_FALSE(waited.answer);
  EXPECT_EQ(engine.askedIds.size(), 1u);  // the first check's look only
}

// Asked to keep what it saw, the checker reports each look made, in order,
// with that look's own outcome, whichever gave the answer; not asked, it
// asks no look to keep anything.
TEST_F(CheckerTest, KeepsWhatEachLookSawOnlyWhenAsked) {
  struct Case {
    const char* name;
    bool keep;
    EngineUse use;
    Page page;
    std::optional<QueryOutcome> engine;  // nothing: the engine cannot be used
    AnswerResult result;
    // The looks expected in the evidence, in the order they were made, and beside them the outcome
    // of each. The two lists run in parallel, so they must be equally long in each row.
    std::vector<CheckWay> looks;
    std::vector<QueryOutcome::Result> lookKinds;
  };
  // The rows cover no evidence asked for, one plain look, both looks, an engine that cannot be
  // used and the engine alone. With both looks the plain one must keep its own Failed although the
  // answer is Found. An engine that could not be used leaves no entry, since it saw nothing.
  const Case cases[] = {
      {"not asked",
       false,
       EngineUse::SecondLook,
       Page::NoListing,
       engineOutcome(QueryOutcome::Result::Found),
       AnswerResult::Found,
       {},
       {}},
      {"found plainly: one look",
       true,
       EngineUse::SecondLook,
       Page::Listing,
       engineOutcome(QueryOutcome::Result::NotFound),
       AnswerResult::Found,
       {CheckWay::Plain},
       {QueryOutcome::Result::Found}},
      {"no listing plainly, the engine found: both looks, each its own",
       true,
       EngineUse::SecondLook,
       Page::NoListing,
       engineOutcome(QueryOutcome::Result::Found),
       AnswerResult::Found,
       {CheckWay::Plain, CheckWay::Engine},
       {QueryOutcome::Result::Failed, QueryOutcome::Result::Found}},
      {"the engine unavailable: the plain look alone",
       true,
       EngineUse::SecondLook,
       Page::Captcha,
       std::nullopt,
       AnswerResult::Failed,
       {CheckWay::Plain},
       {QueryOutcome::Result::Failed}},
      {"the engine alone",
       true,
       EngineUse::Only,
       Page::Listing,
       engineOutcome(QueryOutcome::Result::NotFound),
       AnswerResult::Absent,
       {CheckWay::Engine},
       {QueryOutcome::Result::NotFound}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    page_ = c.page;
    ScriptedEngine engine;
    engine.next.outcome = c.engine;
    if (!c.engine) engine.next.unavailable = "no engine here";
    CheckerOptions keeping = options(c.use);
    // The one switch under test; the rest of the options are as in the other tests.
    keeping.keepEvidence = c.keep;
    Checker checker(keeping, &engine);
    const CheckReport report = checker.check(u"连衣裙", u"shop_alice");
    ASSERT_TRUE(report.answer);
    EXPECT_EQ(report.answer->result, c.result);
    std::vector<CheckWay> looks;
    std::vector<QueryOutcome::Result> kinds;
    for (const LookEvidence& look : report.evidence) {
      looks.push_back(look.way);
      kinds.push_back(look.outcome.result);
      if (look.way == CheckWay::Plain) {
        // The page as served for the search that was sent.
        ASSERT_FALSE(server_.requests().empty());
        // Builds the expected page anew from the last request the server recorded and compares it
        // with the first piece of that response. A page kept after decoding or trimming would
        // differ.
        EXPECT_EQ(look.page, served(c.page, server_.requests().back()).pieces.at(0));
        // The address must be the one really fetched, so it is put together from the server's own
        // address and the target it received.
        EXPECT_EQ(look.outcome.address, server_.address("") + server_.requests().back().target);
        // Holds for each plain row, the captcha page included, because this table has no server
        // error in it.
        EXPECT_EQ(look.outcome.httpStatus, 200);
      } else {
        EXPECT_EQ(look.page, engine.document);
      }
    }
    EXPECT_EQ(looks, c.looks);
    EXPECT_EQ(kinds, c.lookKinds);
    // Covers the row that asks for nothing, where the evidence is empty either way: the look
    // itself must have been given a null pointer. In the row found plainly the engine was not
    // asked, and the loop has nothing to check.
    for (const bool kept : engine.askedToKeep) EXPECT_EQ(kept, c.keep);
  }
}

}  // namespace
}  // namespace marrowfen
