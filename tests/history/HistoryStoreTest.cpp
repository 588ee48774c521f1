// SPDX-License-Identifier: GPL-3.0-or-later
// The history file: what it keeps, how it is made, and that a history that
// cannot be written never costs an answer nor the file.

#include <signal.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <vector>

#include "marrowfen/history/HistoryRecorder.h"
#include "marrowfen/history/HistoryStore.h"
#include "marrowfen/check/TextDecoder.h"
#include "support/ToolProcess.h"
#include "HistoryFixture.h"

namespace {

namespace fs = std::filesystem;
using marrowfen::Answer;
using marrowfen::AnswerResult;
using marrowfen::Where;
using marrowfen::history::HistoryError;
using marrowfen::history::HistoryFilter;
using marrowfen::history::HistoryRecorder;
using marrowfen::history::HistoryStore;
using marrowfen::history::StoredAnswer;
using marrowfen::testing::answerAt;
using marrowfen::testing::inChildProcess;
using marrowfen::testing::readWholeFile;
using marrowfen::testing::startChildProcess;
using marrowfen::testing::waitChildProcess;

class History : public marrowfen::testing::HistoryFolder {
 protected:
  fs::path file = dir / "data" / "marrowfen" / "history.sqlite3";

  HistoryStore open() {
    auto opened = HistoryStore::open(file);
    if (auto* error = std::get_if<HistoryError>(&opened)) ADD_FAILURE() << error->message;
    return std::move(std::get<HistoryStore>(opened));
  }

  static std::vector<StoredAnswer> all(HistoryStore& store, HistoryFilter filter = {}) {
    std::vector<StoredAnswer> answers;
    EXPECT_FALSE(store.forEach(filter, [&](const StoredAnswer& stored) {
      answers.push_back(stored);
      return true;
    }));
    return answers;
  }

  // Records through a recorder as a front end does; gives how often it warned.
  static int recordWarnings(const fs::path& historyFile, int answers) {
    int warnings = 0;
    HistoryRecorder recorder(historyFile, [&](const std::string&) { ++warnings; });
    for (int i = 0; i < answers; ++i) recorder.answered(answerAt(i, AnswerResult::Found, i + 1));
    return warnings;
  }

  // SQLite's own verdict on the file's pages and indexes.
  static std::string integrityCheck(const fs::path& path) {
    sqlite3* database = nullptr;
    sqlite3_open(path.c_str(), &database);
    std::unique_ptr<sqlite3, decltype(&sqlite3_close)> owner(database, sqlite3_close);
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(database, "PRAGMA integrity_check", -1, &statement, nullptr) !=
        SQLITE_OK)
      return sqlite3_errmsg(database);
    std::unique_ptr<sqlite3_stmt, decltype(&sqlite3_finalize)> stepped(statement, sqlite3_finalize);
    if (sqlite3_step(statement) != SQLITE_ROW) return sqlite3_errmsg(database);
    return reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
  }

  // How SQLite itself would run `sql` on the file: the details of its plan.
  static std::string queryPlan(const fs::path& path, const std::string& sql) {
    sqlite3* database = nullptr;
    sqlite3_open(path.c_str(), &database);
    std::unique_ptr<sqlite3, decltype(&sqlite3_close)> owner(database, sqlite3_close);
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(database, ("EXPLAIN QUERY PLAN " + sql).c_str(), -1, &statement,
                           nullptr) != SQLITE_OK)
      return sqlite3_errmsg(database);
    std::unique_ptr<sqlite3_stmt, decltype(&sqlite3_finalize)> stepped(statement, sqlite3_finalize);
    std::string plan;
    while (sqlite3_step(statement) == SQLITE_ROW)
      plan += reinterpret_cast<const char*>(sqlite3_column_text(statement, 3)) + std::string("\n");
    return plan;
  }

  // Runs a statement with the SQLite library itself, not the code under test.
  static void rawExecute(const fs::path& path, const char* sql) {
    sqlite3* database = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &database), SQLITE_OK);
    std::unique_ptr<sqlite3, decltype(&sqlite3_close)> owner(database, sqlite3_close);
    ASSERT_EQ(sqlite3_exec(database, sql, nullptr, nullptr, nullptr), SQLITE_OK)
        << sqlite3_errmsg(database);
  }
};

// An answer found where a listing carried the nick teaches that listing's
// shop and item; nothing else does: a match by shop title or by what was
// taught, an item key, another nick.
TEST_F(History, KeepsWhatANickTaught) {
  HistoryStore store = open();
  const auto place = [](std::u16string item, std::u16string shop, bool byNick, bool byKnown) {
    return marrowfen::ListingPlace{3, 2, false, std::move(item), u"新款", std::move(shop), byNick,
                                   byKnown};
  };
  Answer byNick = answerAt(0, AnswerResult::Found, 3, u"连衣裙", u" 店主乙 ");
  byNick.listings = {place(u"11", u"乙的店", true, false), place(u"12", u"乙的新店", true, false)};
  Answer byTitle = answerAt(1, AnswerResult::Found, 3, u"连衣裙", u"店主乙");
  byTitle.listings = {place(u"13", u"乙的第三家店", false, false)};
  Answer byKnown = answerAt(2, AnswerResult::Found, 3, u"连衣裙", u"店主乙");
  byKnown.listings = {place(u"14", u"乙的店", false, true)};
  Answer item = answerAt(3, AnswerResult::Found, 3, u"连衣裙", u"item:15");
  item.listings = {place(u"15", u"丙的店", true, false)};
  Answer other = answerAt(4, AnswerResult::Found, 3, u"连衣裙", u"店主丙");
  other.listings = {place(u"16", u"丙的店", true, false)};
  for (const Answer& answer : {byNick, byTitle, byKnown, item, other})
    ASSERT_FALSE(store.record(answer));

  const auto known = store.knownSeller(u"店主乙 ");
  ASSERT_TRUE(std::holds_alternative<marrowfen::KnownSeller>(known));
  const auto& seller = std::get<marrowfen::KnownSeller>(known);
  EXPECT_EQ(seller.shopTitles, (std::vector<std::u16string>{u"乙的店", u"乙的新店"}));
  EXPECT_EQ(seller.itemIds, (std::vector<std::u16string>{u"11", u"12"}));
  const auto none = store.knownSeller(u"店主甲");
  ASSERT_TRUE(std::holds_alternative<marrowfen::KnownSeller>(none));
  EXPECT_TRUE(std::get<marrowfen::KnownSeller>(none).empty());

  // The recorder answers from the same file, and makes none where there is none.
  HistoryRecorder recorder(file, {});
  EXPECT_EQ(recorder.recall(u"店主乙"), seller);
  HistoryRecorder nowhere(dir / "none" / "history.sqlite3", {});
  EXPECT_TRUE(nowhere.recall(u"店主乙").empty());
  EXPECT_FALSE(fs::exists(dir / "none"));
}

TEST_F(History, KeepsEveryFieldOfAnAnswer) {
  HistoryStore store = open();
  Answer found = answerAt(0, AnswerResult::Found, 7);
  found.ad = false;
  found.organicPosition = 5;
  found.listings = {{7, 5, false, u"600000000007", u"连衣裙 夏"},
                    {9, std::nullopt, true, u"600000000009", u"连衣裙 \"广告\""}};
  found.way = marrowfen::CheckWay::Engine;
  found.finalAddress = "http://s.taobao.com/search?q=y";
  const Answer failed = answerAt(1, AnswerResult::Failed);
  for (const Answer& answer : {found, failed}) ASSERT_FALSE(store.record(answer));

  const auto answers = all(store);
  ASSERT_EQ(answers.size(), 2u);
  for (const auto& [stored, expected] :
       {std::pair{answers[0].answer, failed}, std::pair{answers[1].answer, found}}) {
    SCOPED_TRACE(std::string(marrowfen::answerResultName(expected.result)));
    EXPECT_EQ(stored.time, expected.time);
    EXPECT_EQ(stored.words, expected.words);
    EXPECT_EQ(stored.wangwangId, expected.wangwangId);
    EXPECT_EQ(stored.result, expected.result);
    EXPECT_EQ(stored.line, expected.line);
    EXPECT_EQ(stored.reason, expected.reason);
    EXPECT_EQ(stored.failure, expected.failure);
    EXPECT_EQ(stored.position, expected.position);
    EXPECT_EQ(stored.ad, expected.ad);
    EXPECT_EQ(stored.organicPosition, expected.organicPosition);
    EXPECT_EQ(stored.listings, expected.listings);
    EXPECT_EQ(stored.way, expected.way);
    EXPECT_EQ(stored.httpStatus, expected.httpStatus);
    EXPECT_EQ(stored.address, expected.address);
    EXPECT_EQ(stored.finalAddress, expected.finalAddress);
  }
}

TEST_F(History, ListsNewestFirstForASearchAndFindsItsLastAnswers) {
  HistoryStore store = open();
  const Answer answers[] = {
      answerAt(0, AnswerResult::Found, 3),
      answerAt(1, AnswerResult::Found, 5, u"男鞋"),
      answerAt(2, AnswerResult::Absent),
      answerAt(3, AnswerResult::Found, 9, u"连衣裙 夏", u"othershop"),
      answerAt(4, AnswerResult::Failed),
  };
  // Stored out of time order: the listing goes by time all the same.
  for (const int i : {4, 0, 2, 1, 3}) ASSERT_FALSE(store.record(answers[i]));

  std::vector<int> minutes;
  for (const auto& stored : all(store, {u"连衣裙 夏", u"myshop"}))
    minutes.push_back(static_cast<int>(
        std::chrono::duration_cast<std::chrono::minutes>(stored.answer.time - answers[0].time)
            .count()));
  EXPECT_EQ(minutes, (std::vector<int>{4, 2, 0}));
  EXPECT_EQ(all(store, {u"连衣裙 夏", std::nullopt}).size(), 4u);
  EXPECT_EQ(all(store).size(), 5u);
  EXPECT_TRUE(all(store, {u"连衣", std::nullopt}).empty());

  // The last answer is the last one kept, whatever its clock said: a watch
  // run after the clock was set back still compares with the run before it.
  const auto lastOf = [&](bool workedOnly) {
    return std::get<std::optional<Answer>>(store.last(u"连衣裙 夏", u"myshop", workedOnly));
  };
  ASSERT_TRUE(lastOf(false));
  EXPECT_EQ(lastOf(false)->result, AnswerResult::Absent);  // minute 2, kept after minute 4
  ASSERT_FALSE(store.record(answerAt(-60, AnswerResult::Failed)));
  EXPECT_EQ(lastOf(false)->time, answerAt(-60, AnswerResult::Failed).time);
  ASSERT_TRUE(lastOf(true));
  EXPECT_EQ(lastOf(true)->result, AnswerResult::Absent);
  ASSERT_FALSE(store.record(answerAt(-59, AnswerResult::Found, 1)));
  EXPECT_EQ(lastOf(true)->position, 1);
  EXPECT_FALSE(std::get<std::optional<Answer>>(store.last(u"无此词", u"myshop", false)));
}

// The words and the ID typed with the blanks a keyboard, an input method or
// a copy from a spreadsheet leaves are one search: listed together, and
// compared with its last answer; each answer is shown as it was typed.
TEST_F(History, OneSearchIsFoundWhateverBlanksItWasTypedWith) {
  struct Case {
    std::u16string words;
    std::u16string id;
    bool sameWords;  // as "连衣裙 夏"
    bool sameId;     // as "myshop"
  };
  const Case cases[] = {
      {u"连衣裙 夏", u"myshop", true, true},
      {u"连衣裙  夏 ", u"myshop", true, true},
      {u"连衣裙\u3000夏", u"myshop", true, true},
      {u"连衣裙\u00a0夏", u"myshop", true, true},
      {u" 连衣裙 夏", u"myshop", true, true},
      {u"\t连衣裙 \u3000夏", u" myshop\u3000", true, true},
      {u"连衣裙夏", u"myshop", false, true},
      {u"连衣裙 夏 长", u"myshop", false, true},
      {u"连衣裙 夏", u"othershop", true, false},
      {u"连衣裙\u3000夏", u"my shop", true, false},
  };
  using Typed = std::vector<std::pair<std::u16string, std::u16string>>;
  const auto typed = [](const std::vector<StoredAnswer>& answers) {
    Typed pairs;
    for (const auto& stored : answers)
      pairs.emplace_back(stored.answer.words, stored.answer.wangwangId);
    return pairs;
  };
  HistoryStore store = open();
  Typed search, words;  // newest first
  for (int i = 0; i < static_cast<int>(std::size(cases)); ++i) {
    const Case& c = cases[i];
    ASSERT_FALSE(store.record(answerAt(i, AnswerResult::Found, i + 1, c.words, c.id)));
    if (c.sameWords && c.sameId) search.insert(search.begin(), {c.words, c.id});
    if (c.sameWords) words.insert(words.begin(), {c.words, c.id});
  }

  for (const Case& asked : cases) {
    if (!asked.sameWords || !asked.sameId) continue;
    SCOPED_TRACE(marrowfen::utf16ToUtf8(u"[" + asked.words + u"] [" + asked.id + u"]"));
    EXPECT_EQ(typed(all(store, {asked.words, asked.id})), search);
    EXPECT_EQ(typed(all(store, {asked.words, std::nullopt})), words);
    const auto last = std::get<std::optional<Answer>>(store.last(asked.words, asked.id, false));
    ASSERT_TRUE(last);
    EXPECT_EQ(last->words, u"\t连衣裙 \u3000夏");  // the sixth kept, the search's last
    EXPECT_EQ(last->position, 6);
  }
  EXPECT_EQ(typed(all(store, {u"连衣裙夏", u"myshop"})), (Typed{{u"连衣裙夏", u"myshop"}}));
  EXPECT_EQ(typed(all(store, {u"连衣裙 夏", u"my  shop"})), Typed{});
}

TEST_F(History, PagesFollowOneAnotherWithoutGapOrRepeat) {
  HistoryStore store = open();
  // Equal times too: the row decides among them.
  for (int i = 0; i < 25; ++i) ASSERT_FALSE(store.record(answerAt(i / 2, AnswerResult::Found, i)));
  std::vector<std::int64_t> rows;
  std::optional<StoredAnswer> after;
  for (;;) {
    auto page = std::get<std::vector<StoredAnswer>>(store.page(after, 10));
    if (page.empty()) break;
    EXPECT_LE(page.size(), 10u);
    for (const auto& stored : page) rows.push_back(stored.row);
    after = page.back();
  }
  std::vector<std::int64_t> expected;
  for (const auto& stored : all(store)) expected.push_back(stored.row);
  EXPECT_EQ(rows, expected);
  EXPECT_EQ(rows.size(), 25u);
}

TEST_F(History, FileIsTheOwnersAloneInAFolderOfTheirOwn) {
  const mode_t previous = ::umask(022);
  {
    HistoryStore store = open();
    ASSERT_FALSE(store.record(answerAt(0, AnswerResult::Found)));
    struct stat info {};
    for (const auto& [path, mode] : {std::pair{file, 0600}, std::pair{file.parent_path(), 0700},
                                     std::pair{file.parent_path().parent_path(), 0700},
                                     std::pair{fs::path(file.string() + "-wal"), 0600}}) {
      SCOPED_TRACE(path.string());
      ASSERT_EQ(::stat(path.c_str(), &info), 0);
      EXPECT_EQ(info.st_mode & 07777, static_cast<mode_t>(mode));
    }
  }
  ::umask(previous);
}

TEST_F(History, OlderFileIsBroughtUpToDateAndANewerOneLeftAlone) {
  fs::create_directories(file.parent_path());
  rawExecute(file, "CREATE TABLE notes (text TEXT); INSERT INTO notes VALUES ('kept')");
  {
    HistoryStore store = open();
    ASSERT_FALSE(store.record(answerAt(0, AnswerResult::Found)));
    EXPECT_EQ(all(store).size(), 1u);
  }
  rawExecute(file, "SELECT text FROM notes");  // the file's own tables stay

  const fs::path newer = dir / "newer.sqlite3";
  rawExecute(newer, "PRAGMA journal_mode = DELETE; PRAGMA user_version = 99");
  const std::string before = readWholeFile(newer);
  auto opened = HistoryStore::open(newer);
  ASSERT_TRUE(std::holds_alternative<HistoryError>(opened));
  EXPECT_NE(std::get<HistoryError>(opened).message.find("更新版本"), std::string::npos);
  EXPECT_TRUE(readWholeFile(newer) == before) << "the file changed";
}

// A file of the first schema, with an answer in it: the answer is read as it
// was (no organic place, no listings) and new answers keep every place.
TEST_F(History, AFileOfTheFirstSchemaKeepsItsAnswersAndGainsEveryPlace) {
  fs::create_directories(file.parent_path());
  rawExecute(file,
             "CREATE TABLE answers (time TEXT NOT NULL, words TEXT NOT NULL, wangwang TEXT NOT "
             "NULL, result TEXT NOT NULL, place INTEGER, ad INTEGER, line TEXT NOT NULL, reason "
             "TEXT, kind TEXT, way TEXT NOT NULL, http_status INTEGER, address TEXT, "
             "final_address TEXT);"
             "CREATE INDEX answers_by_search ON answers (words, wangwang, time);"
             "CREATE INDEX answers_by_time ON answers (time);"
             "INSERT INTO answers VALUES ('2026-12-14T09:30:00.000Z', '连衣裙 夏', 'myshop', "
             "'found', 3, 0, 'x', '', '', 'engine', 200, 'a', 'b');"
             "PRAGMA user_version = 1;");
  HistoryStore store = open();
  Answer two = answerAt(0, AnswerResult::Found, 2);
  two.organicPosition = 1;
  two.listings = {{2, 1, false, u"1", u"a"}, {4, std::nullopt, true, u"2", u"b"}};
  ASSERT_FALSE(store.record(two));
  const auto answers = all(store);
  ASSERT_EQ(answers.size(), 2u);
  EXPECT_EQ(answers[1].answer.position, 3);
  EXPECT_FALSE(answers[1].answer.organicPosition);
  EXPECT_TRUE(answers[1].answer.listings.empty());
  EXPECT_EQ(answers[0].answer.organicPosition, 1);
  EXPECT_EQ(answers[0].answer.listings, two.listings);
}

// A file of the second schema, its answers kept as typed before searches were
// told apart by their key: they are found as the new ones are, along an index.
TEST_F(History, AFileOfTheSecondSchemaHasItsAnswersFoundWhateverTheirBlanks) {
  fs::create_directories(file.parent_path());
  rawExecute(file,
             "CREATE TABLE answers (time TEXT NOT NULL, words TEXT NOT NULL, wangwang TEXT NOT "
             "NULL, result TEXT NOT NULL, place INTEGER, ad INTEGER, line TEXT NOT NULL, reason "
             "TEXT, kind TEXT, way TEXT NOT NULL, http_status INTEGER, address TEXT, "
             "final_address TEXT, organic_position INTEGER, listings TEXT);"
             "CREATE INDEX answers_by_search ON answers (words, wangwang, time);"
             "CREATE INDEX answers_by_time ON answers (time);"
             "INSERT INTO answers (time, words, wangwang, result, place, line, way) VALUES"
             " ('2026-12-14T09:30:00.000Z', '连衣裙  夏 ', 'myshop', 'found', 3, 'x', 'plain'),"
             " ('2026-12-14T09:31:00.000Z', '连衣裙夏', 'myshop', 'found', 4, 'x', 'plain'),"
             " ('2026-12-14T09:32:00.000Z', '连衣裙 夏', 'othershop', 'found', 5, 'x', 'plain'),"
             // Kept last, with a clock that was behind.
             " ('2026-12-13T09:30:00.000Z', '连衣裙　夏', ' myshop', 'absent', NULL, 'x', "
             "'plain');"
             "PRAGMA user_version = 2;");
  HistoryStore store = open();
  const auto words = [](const std::vector<StoredAnswer>& answers) {
    std::vector<std::u16string> typed;
    for (const auto& stored : answers) typed.push_back(stored.answer.words);
    return typed;
  };
  EXPECT_EQ(words(all(store, {u"连衣裙 夏", u"myshop"})),
            (std::vector<std::u16string>{u"连衣裙  夏 ", u"连衣裙　夏"}));
  const auto last = std::get<std::optional<Answer>>(store.last(u"连衣裙 夏", u"myshop", false));
  ASSERT_TRUE(last);
  EXPECT_EQ(last->result, AnswerResult::Absent);
  EXPECT_EQ(last->wangwangId, u" myshop");

  ASSERT_FALSE(store.record(answerAt(0, AnswerResult::Found, 2, u"连衣裙\u00a0夏", u"myshop")));
  EXPECT_EQ(words(all(store, {u"连衣裙 夏", u"myshop"})),
            (std::vector<std::u16string>{u"连衣裙\u00a0夏", u"连衣裙  夏 ", u"连衣裙　夏"}));
  EXPECT_EQ(words(all(store, {u"连衣裙夏", std::nullopt})),
            (std::vector<std::u16string>{u"连衣裙夏"}));
  EXPECT_EQ(integrityCheck(file), "ok");
  EXPECT_NE(queryPlan(file,
                      "SELECT * FROM answers WHERE search_words = 'a' AND search_id = 'b' "
                      "ORDER BY rowid DESC LIMIT 1")
                .find("answers_by_search_key"),
            std::string::npos);
}

// A file of the fourth schema: its answers were the computer's page; a
// phone's answer is kept beside them, and each search's last answer is
// the last of its own kind, so a watch never sets the phone against the computer.
TEST_F(History, AFileOfTheFourthSchemaKeepsItsAnswersAsTheComputersAndGainsThePhone) {
  {
    HistoryStore older = open();
    ASSERT_FALSE(older.record(answerAt(0, AnswerResult::Found, 3)));
  }
  rawExecute(file,
             "ALTER TABLE answers DROP COLUMN \"where\"; PRAGMA user_version = 4;");
  HistoryStore store = open();
  Answer phone = answerAt(1, AnswerResult::Found, 14);
  phone.where = Where::Phone;
  ASSERT_FALSE(store.record(phone));
  ASSERT_FALSE(store.record(answerAt(2, AnswerResult::Absent)));
  const auto answers = all(store);
  ASSERT_EQ(answers.size(), 3u);
  EXPECT_EQ(answers[2].answer.where, Where::Pc);
  EXPECT_EQ(answers[1].answer.where, Where::Phone);
  EXPECT_EQ(answers[1].answer.position, 14);
  const auto lastOn = [&](Where where) {
    return std::get<std::optional<Answer>>(store.last(u"连衣裙 夏", u"myshop", false, where));
  };
  ASSERT_TRUE(lastOn(Where::Phone));
  EXPECT_EQ(lastOn(Where::Phone)->position, 14);
  ASSERT_TRUE(lastOn(Where::Pc));
  EXPECT_EQ(lastOn(Where::Pc)->result, AnswerResult::Absent);
  EXPECT_EQ(integrityCheck(file), "ok");
}

TEST_F(History, TwoProcessesWritingAtOnceLoseNothing) {
  constexpr int PerProcess = 1000;
  // Both start on a file that is not there yet, so they also race to make it.
  const auto writer = [&](std::u16string words) {
    return [this, words] {
      auto opened = HistoryStore::open(file);
      if (std::holds_alternative<HistoryError>(opened)) return 1;
      auto& store = std::get<HistoryStore>(opened);
      for (int i = 0; i < PerProcess; ++i)
        if (store.record(answerAt(i, AnswerResult::Found, 1, words))) return 2;
      return 0;
    };
  };
  const pid_t first = startChildProcess(writer(u"甲"));
  const pid_t second = startChildProcess(writer(u"乙"));
  EXPECT_EQ(waitChildProcess(first), 0);
  EXPECT_EQ(waitChildProcess(second), 0);
  HistoryStore store = open();
  EXPECT_EQ(all(store, {u"甲", std::nullopt}).size(), static_cast<std::size_t>(PerProcess));
  EXPECT_EQ(all(store, {u"乙", std::nullopt}).size(), static_cast<std::size_t>(PerProcess));
}

// A single check opens the file, keeps one answer and closes it. Leaving the
// write-ahead log behind, instead of syncing it into the file at every close,
// must not let it grow: each program reads all of it when it opens the file.
// And a program killed before it closes loses no answer it kept.
TEST_F(History, SingleChecksLeaveABoundedLogAndKillsLoseNothing) {
  const fs::path log = file.string() + "-wal";
  std::uintmax_t largest = 0;
  constexpr int Checks = 300;  // some 5 MiB of log, were none ever written into the file
  for (int i = 0; i < Checks; ++i) {
    {
      HistoryStore store = open();
      ASSERT_FALSE(store.record(answerAt(i, AnswerResult::Found, 1 + i % 48)));
    }
    if (fs::exists(log)) largest = std::max(largest, fs::file_size(log));
  }
  EXPECT_GT(largest, 0u) << "the log was synced into the file at every close";
  EXPECT_LT(largest, std::uintmax_t{1} << 20);

  const pid_t killed = startChildProcess([this] {
    auto opened = HistoryStore::open(file);
    if (std::holds_alternative<HistoryError>(opened)) return 1;
    if (std::get<HistoryStore>(opened).record(answerAt(Checks, AnswerResult::Absent))) return 2;
    ::kill(::getpid(), SIGKILL);  // the file is never closed
    return 3;
  });
  EXPECT_EQ(waitChildProcess(killed), -1);
  HistoryStore store = open();
  const auto kept = all(store);
  ASSERT_EQ(kept.size(), static_cast<std::size_t>(Checks + 1));
  EXPECT_EQ(kept.front().answer.result, AnswerResult::Absent);
  EXPECT_EQ(integrityCheck(file), "ok");
}

// The window keeps its answers through one connection while its 历史 page
// opens the file again, and command lines write beside it. Opening the file
// outside SQLite and closing it dropped the window's locks, so the next
// program to leave took itself for the last one and removed the log the
// window was still writing to.
TEST_F(History, OpeningItAgainBesideAWriterLosesNoOtherProgramsAnswers) {
  int ready[2], go[2];
  ASSERT_EQ(::pipe(ready), 0);
  ASSERT_EQ(::pipe(go), 0);
  const auto step = [](int fd) {
    char byte = 0;
    return ::read(fd, &byte, 1) == 1;
  };
  const auto signal = [](int fd) { return ::write(fd, "x", 1) == 1; };
  const auto otherProgram = [this](int first) {
    return inChildProcess([this, first] {
      auto opened = HistoryStore::open(file);
      if (std::holds_alternative<HistoryError>(opened)) return 1;
      for (int i = first; i < first + 10; ++i)
        if (std::get<HistoryStore>(opened).record(answerAt(i, AnswerResult::Found, 1, u"命令行")))
          return 2;
      return 0;
    });
  };
  const pid_t window = startChildProcess([&] {
    HistoryRecorder recorder(file, {});
    for (int round = 0; round < 2; ++round) {
      recorder.answered(answerAt(round, AnswerResult::Found, 1, u"窗口"));
      {
        // The 历史 page, opened and closed again.
        auto page = HistoryStore::open(file);
        if (std::holds_alternative<HistoryError>(page)) return 1;
      }
      if (!signal(ready[1]) || !step(go[0])) return 2;
    }
    recorder.answered(answerAt(2, AnswerResult::Found, 1, u"窗口"));
    return recorder.failed() ? 3 : 0;
  });
  for (int round = 0; round < 2; ++round) {
    ASSERT_TRUE(step(ready[0]));
    EXPECT_EQ(otherProgram(100 * (round + 1)), 0);
    ASSERT_TRUE(signal(go[1]));
  }
  EXPECT_EQ(waitChildProcess(window), 0);
  for (const int fd : {ready[0], ready[1], go[0], go[1]}) ::close(fd);

  HistoryStore store = open();
  EXPECT_EQ(all(store, {u"窗口", std::nullopt}).size(), 3u);
  EXPECT_EQ(all(store, {u"命令行", std::nullopt}).size(), 20u);
  EXPECT_EQ(integrityCheck(file), "ok");
}

TEST_F(History, FifoOrLinkAtItsPathIsRefusedWithoutOpeningIt) {
  fs::create_directories(file.parent_path());
  const fs::path target = dir / "elsewhere.sqlite3";
  struct Case {
    const char* name;
    std::function<void()> make;
  };
  const Case cases[] = {
      {"FIFO", [&] { ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0); }},
      {"symbolic link", [&] { fs::create_symlink(target, file); }},
      {"folder", [&] { fs::create_directory(file); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(file);
    c.make();
    // A FIFO opened for reading would wait for a writer forever.
    auto opened = HistoryStore::open(file);
    ASSERT_TRUE(std::holds_alternative<HistoryError>(opened));
    EXPECT_EQ(std::get<HistoryError>(opened).message, "不是普通文件");
    auto existing = HistoryStore::openExisting(file);
    EXPECT_TRUE(std::holds_alternative<HistoryError>(existing));
  }
  EXPECT_FALSE(fs::exists(target));
}

TEST_F(History, ReadingAMissingFileMakesNeitherItNorItsFolder) {
  EXPECT_TRUE(
      std::holds_alternative<marrowfen::history::NoHistory>(HistoryStore::openExisting(file)));
  EXPECT_FALSE(fs::exists(file.parent_path()));
  HistoryRecorder recorder(file, {});
  EXPECT_EQ(recorder.existingStore(), nullptr);
  EXPECT_FALSE(fs::exists(file.parent_path()));
  recorder.answered(answerAt(0, AnswerResult::Found, 1));
  ASSERT_NE(recorder.existingStore(), nullptr);
  EXPECT_EQ(all(*recorder.existingStore()).size(), 1u);
}

TEST_F(History, CorruptFileWarnsOnceAndIsLeftAsItWas) {
  fs::create_directories(file.parent_path());
  {
    std::ofstream out(file, std::ios::binary);
    for (int i = 0; i < 400; ++i) out << "not a database, but the seller's bytes\n";
  }
  const std::string before = readWholeFile(file);
  EXPECT_EQ(recordWarnings(file, 3), 1);
  EXPECT_TRUE(readWholeFile(file) == before) << "the file changed";
  EXPECT_FALSE(fs::exists(file.string() + "-wal"));
}

TEST_F(History, ReadOnlyFolderWarnsOnceAndLeavesTheFileAlone) {
  {
    HistoryStore store = open();
    ASSERT_FALSE(store.record(answerAt(0, AnswerResult::Found)));
  }
  const fs::path folder = file.parent_path();
  // As root the folder's mode binds only once the child has become nobody.
  for (const fs::path& path : {dir, dir / "data", folder, file})
    ASSERT_EQ(::chown(path.c_str(), 65534, 65534), ::geteuid() == 0 ? 0 : -1);
  const std::string before = readWholeFile(file);
  ::chmod(folder.c_str(), 0500);
  EXPECT_EQ(inChildProcess([&] { return recordWarnings(file, 3); }, true), 1);
  // A folder where the file cannot even be made: one warning too.
  EXPECT_EQ(inChildProcess([&] { return recordWarnings(folder / "sub" / "h.sqlite3", 3); }, true),
            1);
  ::chmod(folder.c_str(), 0700);
  EXPECT_TRUE(readWholeFile(file) == before) << "the file changed";
  HistoryStore store = open();
  EXPECT_EQ(all(store).size(), 1u);
}

TEST_F(History, FullFileSystemWarnsOnceAndKeepsWhatWasStored) {
  {
    HistoryStore store = open();
    ASSERT_FALSE(store.record(answerAt(0, AnswerResult::Found)));
  }
  const std::string before = readWholeFile(file);
  // A file size limit fails every write past it, as a full disk does.
  const int warnings = inChildProcess([&] {
    int count = 0;
    HistoryRecorder recorder(file, [&](const std::string&) { ++count; });
    if (recorder.store() == nullptr) return 50;
    ::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{1024, 1024};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    for (int i = 0; i < 3; ++i) recorder.answered(answerAt(i + 1, AnswerResult::Absent));
    return count;
  });
  EXPECT_EQ(warnings, 1);
  EXPECT_TRUE(readWholeFile(file) == before) << "the file changed";
  HistoryStore store = open();
  const auto answers = all(store);
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(answers[0].answer.result, AnswerResult::Found);
}

}  // namespace
