// SPDX-License-Identifier: GPL-3.0-or-later
// What the stored answers become: lines, CSV, JSON, a watch's changes and the
// chart's series.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <nlohmann/json.hpp>

#include "marrowfen/history/HistoryFormat.h"
#include "marrowfen/history/PlaceSeries.h"
#include "marrowfen/history/WatchChange.h"
#include "marrowfen/check/TextDecoder.h"
#include "HistoryFixture.h"

namespace {

using marrowfen::Answer;
using marrowfen::AnswerResult;
using marrowfen::utf16ToUtf8;
using marrowfen::history::WatchChange;
using marrowfen::testing::answerAt;
using Kind = WatchChange::Kind;

// Found at 6 (organic 4) and again as an ad at 32.
Answer twoListings() {
  // Only the position goes through answerAt here; the organic place, the ad flag and the listings
  // are set by hand, so the tests for text, CSV and JSON share one answer that has them all.
  Answer answer = answerAt(0, AnswerResult::Found, 6);
  answer.organicPosition = 4;
  answer.ad = false;
  // The first listing repeats the answer's own 6 and 4. The ad has no organic place, which must
  // come out as null in JSON and as 广告 in the text.
  answer.listings = {{6, 4, false, u"600000000006", u"连衣裙 夏 新款"},
                     {32, std::nullopt, true, u"600000000032", u"连衣裙 广告"}};
  return answer;
}

// Takes its answer by value, so the caller's copy keeps its own where: the CSV test can pass
// failed through here after checking it as pc.
Answer onPhone(Answer answer) {
  answer.where = marrowfen::Where::Phone;
  return answer;
}

TEST(TimeText, RoundTripsAndRefusesWhatIsNotItsOwnText) {
  using marrowfen::history::isoUtc;
  using marrowfen::history::parseIsoUtc;
  // Edges of the calendar and the clock: one millisecond before the epoch, where the count is
  // negative; the leap day of 2000; the day after 28 February in 1700, which was no leap year; and
  // the last whole millisecond that 64-bit nanoseconds since 1970 can hold.
  for (const char* text :
       {"2026-12-15T09:30:12.345Z", "1969-12-31T23:59:59.999Z", "2000-02-29T00:00:00.000Z",
        "1700-03-01T00:00:00.001Z", "2262-04-11T23:47:16.854Z"}) {
    SCOPED_TRACE(text);
    const auto time = parseIsoUtc(text);
    // ASSERT leaves the test here, since an empty result must not be dereferenced on the next
    // line.
    ASSERT_TRUE(time);
    EXPECT_EQ(isoUtc(*time), text);
  }
  // The format is strict: an empty text, a space for the T, missing milliseconds and a letter
  // among the digits each give no time instead of a partial one.
  for (const char* text :
       {"", "2026-12-15 09:30:12.345Z", "2026-12-15T09:30:12Z", "2026-12-15T09:3x:12.345Z"})
    EXPECT_FALSE(parseIsoUtc(text)) << text;
}

TEST(HistoryFormat, LineShowsTheTimeTheSearchAndTheResult) {
  ::setenv("TZ", "Asia/Shanghai", 1);
  ::tzset();
  Answer ad = answerAt(0, AnswerResult::Found, 3);
  ad.ad = true;
  // The line shows local time, so the fixture's 09:30 UTC reads 17:30 in Shanghai, and answerAt's
  // first argument adds minutes to it. The place is left out when unknown, the reason follows only
  // the failure, and 手机 appears only for the phone's search.
  const struct {
    Answer answer;
    const char* line;
  } cases[] = {
      {answerAt(0, AnswerResult::Found, 7), "2026-12-15 17:30  连衣裙 夏  myshop  [存在] 第 7 位"},
      {answerAt(1, AnswerResult::Found), "2026-12-15 17:31  连衣裙 夏  myshop  [存在]"},
      {ad, "2026-12-15 17:30  连衣裙 夏  myshop  [存在] 第 3 位（广告）"},
      {answerAt(2, AnswerResult::Absent), "2026-12-15 17:32  连衣裙 夏  myshop  [不存在]"},
      {answerAt(3, AnswerResult::Failed),
       "2026-12-15 17:33  连衣裙 夏  myshop  [查询失败] 连接超时"},
      {onPhone(answerAt(4, AnswerResult::Found, 14)),
       "2026-12-15 17:34  连衣裙 夏  myshop  手机  [存在] 第 14 位"},
  };
  // EXPECT goes on after a mismatch, so the zone is still reset below. An ASSERT would return
  // early and leave Shanghai's zone to the tests that run later in this process.
  for (const auto& c : cases)
    EXPECT_EQ(utf16ToUtf8(marrowfen::history::historyLine(c.answer)), c.line);
  ::unsetenv("TZ");
  ::tzset();
}

TEST(HistoryFormat, CsvQuotesOnlyWhatNeedsIt) {
  using marrowfen::history::csvRecord;
  // Spaces and Chinese text need no quotes, and an empty last field still leaves its comma.
  // csvRecord adds no line end; the history records below do end in \r\n.
  EXPECT_EQ(csvRecord({"a", "连衣裙 夏", ""}), "a,连衣裙 夏,");
  EXPECT_EQ(csvRecord({"a,b", "say \"hi\"", "two\nlines", "cr\r"}),
            "\"a,b\",\"say \"\"hi\"\"\",\"two\nlines\",\"cr\r\"");
  const Answer failed = answerAt(0, AnswerResult::Failed);
  // The three bytes before the header are the UTF-8 byte order mark, which lets spreadsheets
  // recognise the encoding. The column order here must match that of the records below, where the
  // phone or pc value comes last.
  EXPECT_EQ(marrowfen::history::historyCsvStart(),
            "\xEF\xBB\xBFtime,words,id,result,position,ad,reason,failure,way,http_status,address,"
            "organic_position,positions,where\r\n");
  // What does not apply is an empty cell, so each record keeps all its commas: a failure has no
  // position, ad, status, organic place or positions. Unlike the line for people, the time is in
  // UTC with milliseconds.
  EXPECT_EQ(marrowfen::history::historyCsvRecord(failed),
            "2026-12-15T09:30:00.000Z,连衣裙 夏,myshop,failed,,,连接超时,timeout,plain,,"
            "http://s.taobao.com/search?q=x,,,pc\r\n");
  // For a found answer the ad cell is 0 when it is no ad, not empty. The positions are joined by
  // the full-width 、, which is no CSV separator, so that cell needs no quotes.
  EXPECT_EQ(marrowfen::history::historyCsvRecord(twoListings()),
            "2026-12-15T09:30:00.000Z,连衣裙 夏,myshop,found,6,0,,,plain,200,"
            "http://s.taobao.com/search?q=x,4,第 6 位（自然第 4 位）、第 32 位（广告）,pc\r\n");
  EXPECT_TRUE(marrowfen::history::historyCsvRecord(onPhone(failed)).ends_with(",,,phone\r\n"));
}

TEST(HistoryFormat, CsvCellsThatSpreadsheetsWouldEvaluateAreText) {
  using marrowfen::history::csvRecord;
  // A leading =, +, -, @, tab or carriage return gets an apostrophe in front. That happens before
  // the quoting, so the apostrophe ends up inside the quotes: \r=1 becomes '\r=1 and is then
  // quoted for its \r, while the tab case needs no quotes.
  const struct {
    const char* field;
    const char* cell;
  } cases[] = {
      {"=1+1", "'=1+1"},
      {"+cmd|' /C calc'!A0", "'+cmd|' /C calc'!A0"},
      {"-2+3", "'-2+3"},
      {"@SUM(A1)", "'@SUM(A1)"},
      {"\t=1", "'\t=1"},
      {"\r=1", "\"'\r=1\""},
      {"=HYPERLINK(\"x\",\"y\")", "\"'=HYPERLINK(\"\"x\"\",\"\"y\"\")\""},
      // Only the first character decides.
      {"a=1", "a=1"},
      {" =1", " =1"},
      {"连衣裙-夏", "连衣裙-夏"},
      {"", ""},
  };
  // A record of one field has no separator, so it can be compared with the cell directly.
  for (const auto& c : cases) EXPECT_EQ(csvRecord({c.field}), c.cell) << c.field;
}

TEST(HistoryFormat, LineShowsControlCharactersEscaped) {
  ::setenv("TZ", "UTC", 1);
  ::tzset();
  // The second text is split into two literals because a hex escape takes every hex digit that
  // follows: written together, the 2 of 2J would become part of \x9b.
  Answer answer = answerAt(0, AnswerResult::Absent, std::nullopt, u"red\x1b[31m\x07 夏",
                           u"shop\x7f\x9b"
                           u"2J");
  // Escape, bell, delete and 0x9b, the one-character form of escape and [, would act on a terminal
  // if printed raw. Each becomes a backslash, an x and two hex digits; the harmless characters
  // after them stay as they are.
  EXPECT_EQ(utf16ToUtf8(marrowfen::history::historyLine(answer)),
            "2026-12-15 09:30  red\\x1b[31m\\x07 夏  shop\\x7f\\x9b2J  [不存在]");
  ::unsetenv("TZ");
  ::tzset();
}

TEST(HistoryFormat, PositionsTellEveryListingAndWhichIsOrganic) {
  using marrowfen::history::positionsText;
  Answer adOnly = answerAt(0, AnswerResult::Found, 2);
  adOnly.ad = true;
  Answer organicOnly = answerAt(0, AnswerResult::Found, 6);
  organicOnly.organicPosition = 4;
  Answer absent = answerAt(0, AnswerResult::Absent);
  // Listings are added to an absent answer on purpose: the text must stay empty because of the
  // result, even when there are places to tell.
  absent.listings = twoListings().listings;
  // With listings, each one is told in order. Without them the text is built from the answer's own
  // position, organic place and ad flag, as for 6 and 4 in organicOnly, and it is empty if there
  // is no position.
  const struct {
    const char* name;
    Answer answer;
    const char* text;
  } cases[] = {
      {"every listing", twoListings(), "第 6 位（自然第 4 位）、第 32 位（广告）"},
      {"an older answer: the place alone", answerAt(0, AnswerResult::Found, 7), "第 7 位"},
      {"an ad", adOnly, "第 2 位（广告）"},
      {"the first place and its organic one", organicOnly, "第 6 位（自然第 4 位）"},
      {"found without a place", answerAt(0, AnswerResult::Found), ""},
      {"absent", absent, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(utf16ToUtf8(positionsText(c.answer)), c.text);
  }
}

TEST(HistoryFormat, ListingsRoundTripAsJsonAndBadTextGivesNone) {
  using marrowfen::history::listingsJson;
  using marrowfen::history::listingsOfJson;
  const auto listings = twoListings().listings;
  EXPECT_EQ(listingsOfJson(listingsJson(listings)), listings);
  // The round trip alone would also pass if both directions used a wrong key, so the raw JSON is
  // read for the names and the null.
  const auto json = nlohmann::json::parse(listingsJson(listings));
  EXPECT_EQ(json[0]["organic_position"], 4);
  EXPECT_TRUE(json[1]["organic_position"].is_null());
  EXPECT_EQ(json[1]["item_id"], "600000000032");
  // The bad texts fail at different depths: no text, an object for the array, a number for a
  // listing, a string for a position, and no JSON at all. Each must give an empty list and not
  // throw.
  for (const char* bad : {"", "{}", "[1]", "[{\"position\":\"x\"}]", "not json"}) {
    SCOPED_TRACE(bad);
    EXPECT_TRUE(listingsOfJson(bad).empty());
  }
}

TEST(HistoryFormat, JsonNullsWhatDoesNotApply) {
  const auto failed =
      nlohmann::json::parse(marrowfen::history::historyJson(answerAt(0, AnswerResult::Failed)));
  EXPECT_EQ(failed["result"], "failed");
  EXPECT_EQ(failed["failure"], "timeout");
  // The key must be present and hold null. Looking up a missing key in a const json object is
  // undefined, so leaving the key out is not an equal choice.
  EXPECT_TRUE(failed["position"].is_null());
  EXPECT_TRUE(failed["http_status"].is_null());
  const auto found =
      nlohmann::json::parse(marrowfen::history::historyJson(answerAt(0, AnswerResult::Found, 7)));
  EXPECT_EQ(found["position"], 7);
  EXPECT_EQ(found["item"], "连衣裙 夏");
  EXPECT_TRUE(found["reason"].is_null());
  EXPECT_TRUE(found["failure"].is_null());
  EXPECT_TRUE(found["seconds"].is_null()) << "the history does not keep how long a look took";
  EXPECT_EQ(found["time"], "2026-12-15T09:30:00.000Z");
  EXPECT_TRUE(found["organic_position"].is_null());
  EXPECT_TRUE(found["listings"].is_null());
  const auto two = nlohmann::json::parse(marrowfen::history::historyJson(twoListings()));
  EXPECT_EQ(two["organic_position"], 4);
  // The size is asserted first because indexing a const json array past its end is undefined.
  ASSERT_EQ(two["listings"].size(), 2u);
  EXPECT_EQ(two["listings"][1]["position"], 32);
  EXPECT_EQ(two["listings"][1]["ad"], true);
}

// An answer read back from its JSON is the answer written, whatever it
// carries; text that names no value of an enum is an error, never a default.
TEST(HistoryFormat, AnswersRoundTripThroughTheirJson) {
  using Json = nlohmann::ordered_json;
  Answer engine = twoListings();
  engine.way = marrowfen::CheckWay::Engine;
  engine.listings[0].shopTitle = u"乙的店";
  engine.listings[0].byNick = true;
  engine.listings[1].byKnown = true;
  engine.httpStatus = 200;
  engine.address = "http://s.example/search?q=%E8%BF%9E";
  engine.finalAddress = "http://s.example/search?q=%E8%BF%9E&x=1";
  // Not a whole number of seconds, so a round trip that dropped the fraction would come back as
  // 1000 ms and fail.
  engine.took = std::chrono::milliseconds(1250);
  Answer failed = answerAt(2, AnswerResult::Failed);
  failed.failure = marrowfen::FailureKind::NoNicks;
  Answer notice = answerAt(3, AnswerResult::Notice);
  // For a notice the JSON's reason holds the notice's text. Reading must put it back into notice
  // and leave reason empty, as it is here, or the comparison below fails.
  notice.line.clear();
  notice.reason.clear();
  notice.failure = marrowfen::FailureKind::None;
  notice.notice = u"旺旺不能为空！";
  engine.where = marrowfen::Where::Phone;
  for (const Answer& answer : {engine, failed, notice, answerAt(4, AnswerResult::Absent)}) {
    const Json json = answer;
    SCOPED_TRACE(json.dump());
    EXPECT_EQ(json.get<Answer>(), answer);
  }
  EXPECT_EQ(Json(notice)["reason"], "旺旺不能为空！") << "a notice's text is its reason";
  EXPECT_EQ(Json(engine)["where"], "phone");
  // Printed before there was a phone's search: the computer's page.
  Json older = Json(engine);
  older.erase("where");
  // A missing where has a meaning, but a where with an unknown name, such as tablet below, is an
  // error.
  EXPECT_EQ(older.get<Answer>().where, marrowfen::Where::Pc);

  const std::string sent = Json(failed).dump();
  // Changes one piece of a copy of sent, so each bad text has a single fault. The patterns have no
  // spaces because dump() without an indent writes none.
  const auto replaced = [&](const std::string& from, const std::string& to) {
    std::string text = sent;
    const auto at = text.find(from);
    // ASSERT cannot be used in a lambda that returns a string. If the pattern is missing, the
    // replace below throws std::out_of_range and ends the test, so a stale pattern cannot pass
    // unnoticed.
    EXPECT_NE(at, std::string::npos) << from;
    return text.replace(at, from.size(), to);
  };
  for (const std::string& bad : {
           replaced(R"("result":"failed")", R"("result":"lost")"),
           replaced(R"("failure":"no-nicks")", R"("failure":"slow")"),
           replaced(R"("failure":"no-nicks")", R"("failure":2)"),
           replaced(R"("way":"plain")", R"("way":"car")"),
           replaced(R"("where":"pc")", R"("where":"tablet")"),
           replaced(R"("time":"2026-12-15T09:32:00.000Z")", R"("time":"yesterday")"),
       }) {
    SCOPED_TRACE(bad);
    // Every text is still well-formed JSON, so the throw comes from reading the Answer. The bad
    // time must also raise one of the library's own exceptions, since only those are expected
    // here.
    EXPECT_THROW(static_cast<void>(Json::parse(bad).get<Answer>()), Json::exception);
  }
}

TEST(WatchChange, EachKindAgainstTheStoredAnswers) {
  const Answer found7 = answerAt(0, AnswerResult::Found, 7);
  const Answer found15 = answerAt(1, AnswerResult::Found, 15);
  const Answer foundUnplaced = answerAt(1, AnswerResult::Found);
  const Answer absent = answerAt(1, AnswerResult::Absent);
  const Answer failed = answerAt(1, AnswerResult::Failed);
  const std::optional<Answer> none;
  // last is the newest stored answer and lastWorked the newest that did not fail. A failure is
  // news only if last was no failure; any other answer is compared with lastWorked. So failed,
  // found7, absent gives Left. A move needs two known places, so going from 7 to an unknown place
  // is no change.
  const struct {
    const char* name;
    std::optional<Answer> last, lastWorked;
    Answer now;
    Kind kind;
    const char* text;
  } cases[] = {
      {"first answer", none, none, found7, Kind::First, "首次查询：[存在] 第 7 位"},
      {"entered", absent, absent, found15, Kind::Entered, "进入第一页（第 15 位）"},
      {"entered, place unknown", absent, absent, foundUnplaced, Kind::Entered, "进入第一页"},
      {"left", found7, found7, absent, Kind::Left, "离开第一页"},
      {"moved", found7, found7, found15, Kind::Moved, "第 7 位 → 第 15 位"},
      {"same place", found7, found7, found7, Kind::None, ""},
      {"place no longer known", found7, found7, foundUnplaced, Kind::None, ""},
      {"still absent", absent, absent, absent, Kind::None, ""},
      {"failure after a success", found7, found7, failed, Kind::Failed, "查询失败（连接超时）"},
      {"failure as the first answer", none, none, failed, Kind::Failed, "查询失败（连接超时）"},
      {"second failure in a row", failed, found7, failed, Kind::None, ""},
      // After a failure the answer is set against the last one that worked:
      // the failure in between was no departure, so coming back is no entry.
      {"back after a failure", failed, found7, found7, Kind::None, ""},
      {"gone after a failure", failed, found7, absent, Kind::Left, "离开第一页"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const WatchChange change = marrowfen::history::watchChange(c.last, c.lastWorked, c.now);
    EXPECT_EQ(change.kind, c.kind);
    EXPECT_EQ(utf16ToUtf8(change.text), c.text);
  }
}

// The phone's search is no page: its changes say which search they are.
TEST(WatchChange, APhonesChangeSaysItIsThePhones) {
  const struct {
    std::optional<Answer> last;
    Answer now;
    const char* text;
  } cases[] = {
      {onPhone(answerAt(0, AnswerResult::Absent)), onPhone(answerAt(1, AnswerResult::Found, 14)),
       "手机：进入搜索结果（第 14 位）"},
      {onPhone(answerAt(0, AnswerResult::Found, 14)), onPhone(answerAt(1, AnswerResult::Absent)),
       "手机：离开搜索结果"},
      {onPhone(answerAt(0, AnswerResult::Found, 14)),
       onPhone(answerAt(1, AnswerResult::Found, 3)), "手机：第 14 位 → 第 3 位"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // No failures occur here, so the last answer is also the last one that worked and serves as
    // both arguments.
    EXPECT_EQ(utf16ToUtf8(marrowfen::history::watchChange(c.last, c.last, c.now).text), c.text);
  }
  // With nothing changed the text must be quite empty, without even the 手机： prefix.
  EXPECT_TRUE(marrowfen::history::watchChange(onPhone(answerAt(0, AnswerResult::Found, 3)),
                                              onPhone(answerAt(0, AnswerResult::Found, 3)),
                                              onPhone(answerAt(1, AnswerResult::Found, 3)))
                  .text.empty());
}

// The phone's places are a line of their own: a failure on the computer's
// page breaks only the computer's line, and 40 places fit on the chart.
TEST(PlaceSeries, ThePhonesPlacesAreALineOfTheirOwn) {
  using marrowfen::history::AbsentPlace;
  using marrowfen::history::placeSeries;
  const auto at = [](int minute) { return answerAt(minute, AnswerResult::Found).time; };
  // Given oldest first here and newest first in the next test, yet the lines run forward in time
  // in both, so the order of the input does not matter.
  const auto series =
      placeSeries({answerAt(0, AnswerResult::Found, 7), onPhone(answerAt(1, AnswerResult::Found, 40)),
                   answerAt(2, AnswerResult::Failed), onPhone(answerAt(3, AnswerResult::Absent)),
                   answerAt(4, AnswerResult::Found, 5)});
  // The failure at minute 2 splits the computer's places into 7 and 5. The phone's line runs on
  // across that minute, from 40 to its absence. These sizes are asserted because the checks below
  // index into the lines.
  ASSERT_EQ(series.lines.size(), 2u);
  ASSERT_EQ(series.phoneLines.size(), 1u);
  ASSERT_EQ(series.phoneLines[0].size(), 2u);
  EXPECT_EQ(series.phoneLines[0][0].time, at(1));
  EXPECT_EQ(series.phoneLines[0][0].place, 40);
  EXPECT_EQ(series.phoneLines[0][1].place, AbsentPlace);
  EXPECT_EQ(series.lines[0][0].place, 7);
  EXPECT_EQ(series.lines[1][0].place, 5);
  EXPECT_EQ(series.failures, (std::vector{at(2)}));
}

TEST(PlaceSeries, PlacesAbsenceAndFailuresOfATable) {
  using marrowfen::history::AbsentPlace;
  using marrowfen::history::placeSeries;
  const auto at = [](int minute) { return answerAt(minute, AnswerResult::Found).time; };
  // Given newest first, as the table holds them.
  const std::vector<Answer> table = {
      answerAt(7, AnswerResult::Found, 2),  answerAt(6, AnswerResult::Found),
      answerAt(5, AnswerResult::Found, 4),  answerAt(4, AnswerResult::Failed),
      answerAt(3, AnswerResult::Failed),    answerAt(2, AnswerResult::Absent),
      answerAt(1, AnswerResult::Found, 30), answerAt(0, AnswerResult::Found, 7),
  };
  const auto series = placeSeries(table);
  // Oldest first, minutes 0 to 2 are one line, as an absence is a point on it with AbsentPlace.
  // The failures at 3 and 4 end it, 5 stands alone, and the unplaced find at 6 breaks the line
  // again before 7.
  ASSERT_EQ(series.lines.size(), 3u);
  // Pairs of minute and place, one list for each line.
  const std::vector<std::pair<int, int>> expected[] = {
      {{0, 7}, {1, 30}, {2, AbsentPlace}}, {{5, 4}}, {{7, 2}}};
  for (std::size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    ASSERT_EQ(series.lines[i].size(), expected[i].size());
    for (std::size_t j = 0; j < expected[i].size(); ++j) {
      EXPECT_EQ(series.lines[i][j].time, at(expected[i][j].first));
      EXPECT_EQ(series.lines[i][j].place, expected[i][j].second);
    }
  }
  // Failures come out oldest first although the table has them the other way round. The
  // parentheses keep the comma inside the braces from splitting the macro's arguments.
  EXPECT_EQ(series.failures, (std::vector{at(3), at(4)}));
  // Found without a place is neither a point nor a failure, so its time is kept apart.
  EXPECT_EQ(series.unplaced, (std::vector{at(6)}));
  EXPECT_TRUE(placeSeries({}).lines.empty());
}

}  // namespace
