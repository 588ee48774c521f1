// SPDX-License-Identifier: GPL-3.0-or-later
#include "marrowfen/history/HistoryStore.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>

#include "Sqlite.h"
#include "marrowfen/check/PrivateFolder.h"
#include "marrowfen/check/SearchKey.h"
#include "marrowfen/check/SellerKey.h"
#include "marrowfen/check/TextDecoder.h"
#include "marrowfen/history/HistoryFormat.h"
#include "marrowfen/history/TimeText.h"

namespace marrowfen::history {

namespace {

// Each step takes the file from the version before it to its own; a file made
// by an older program is brought up to date when it is opened.
struct Migration {
  int version;
  std::string_view sql;
  // What SQL alone cannot do, run after `sql` in the same transaction.
  void (*fill)(SqliteDatabase&) = nullptr;
  // Made after `fill`: an index built over the filled rows costs a third of
  // one kept up to date through every row's update.
  std::string_view indexes = {};
};

// The rows kept before answers were found by their search's key get theirs,
// read in the order of their ids, which an update leaves as they are.
void fillSearchKeys(SqliteDatabase& database) {
  SqliteStatement rows(database, "SELECT rowid, words, wangwang FROM answers ORDER BY rowid");
  SqliteStatement update(database,
                         "UPDATE answers SET search_words = ?2, search_id = ?3 WHERE rowid = ?1");
  while (rows.step()) {
    const SearchKey key = SearchKey::of(utf8ToUtf16(rows.text(1)), utf8ToUtf16(rows.text(2)));
    update.reset();
    update.bind(1, rows.number(0).value_or(0))
        .bind(2, utf16ToUtf8(key.words))
        .bind(3, utf16ToUtf8(key.wangwangId));
    update.step();
  }
}

constexpr Migration Migrations[] = {
    {1,
     "CREATE TABLE answers ("
     "  time TEXT NOT NULL,"  // UTC, isoUtc's text
     "  words TEXT NOT NULL,"
     "  wangwang TEXT NOT NULL,"
     "  result TEXT NOT NULL,"  // found, absent, failed
     "  place INTEGER,"
     "  ad INTEGER,"
     "  line TEXT NOT NULL,"
     "  reason TEXT,"
     "  kind TEXT,"
     "  way TEXT NOT NULL,"  // plain, engine
     "  http_status INTEGER,"
     "  address TEXT,"
     "  final_address TEXT);"
     "CREATE INDEX answers_by_search ON answers (words, wangwang, time);"
     "CREATE INDEX answers_by_time ON answers (time);"},
    // Every place of the seller's listings, and the first one's among those
    // that are no ads; older answers know neither.
    {2,
     "ALTER TABLE answers ADD COLUMN organic_position INTEGER;"
     "ALTER TABLE answers ADD COLUMN listings TEXT;"},  // listingsJson's text
    // A search is found by its SearchKey, whatever blanks its words and ID
    // were typed with; `words` and `wangwang` stay as typed, for showing.
    // Kept in columns of their own, so that a lookup reads along an index.
    {3,
     "ALTER TABLE answers ADD COLUMN search_words TEXT NOT NULL DEFAULT '';"
     "ALTER TABLE answers ADD COLUMN search_id TEXT NOT NULL DEFAULT '';"
     "DROP INDEX IF EXISTS answers_by_search;",
     fillSearchKeys,
     "CREATE INDEX answers_by_search_key ON answers (search_words, search_id, time);"},
    // What answers found by nick taught: the shop title and item of each
    // listing that carried the nick, for listing data that carries none.
    {4,
     "CREATE TABLE known_sellers ("
     "  nick TEXT NOT NULL,"  // the ID without its end blanks
     "  shop_title TEXT NOT NULL,"
     "  item_id TEXT NOT NULL,"
     "  time TEXT NOT NULL,"  // when last seen so, isoUtc's text
     "  PRIMARY KEY (nick, shop_title, item_id));"},
    // Which search was looked at: the computer's first page, or the phone's
    // (whereName's text). Every answer before it was the computer's.
    {5, "ALTER TABLE answers ADD COLUMN \"where\" TEXT NOT NULL DEFAULT 'pc';"},
};

constexpr std::string_view Columns =
    "rowid, time, words, wangwang, result, place, ad, line, reason, kind, way, http_status, "
    "address, final_address, organic_position, listings, \"where\"";

// Long enough for the window and a batch to take turns writing; a writer holds
// the lock for one row only.
constexpr int BusyTimeoutMs = 10000;

// The write-ahead log a closing program leaves for the next one. A program
// reads the whole log again when it opens the file, while a checkpoint costs
// four syncs (two to write the log into the file, two when the next program
// makes the log anew): at this size a single check's answer costs well under
// a millisecond, with a checkpoint every dozen or so checks. Until then a
// power cut (never a killed program) may take those answers.
constexpr std::uintmax_t LogKeptBelow = 256 * 1024;

HistoryError systemError(std::string_view what, const std::filesystem::path& path) {
  return HistoryError{std::string(what) + " " + path.string() + ": " + std::strerror(errno)};
}

std::optional<HistoryError> makeFolder(const std::filesystem::path& folder) {
  const std::error_code error = makePrivateFolders(folder);
  if (!error) return std::nullopt;
  return HistoryError{"无法创建文件夹 " + folder.string() + "：" + error.message()};
}

// What is at the history's path, looked at without opening it: opening and
// closing a descriptor of the file would drop every POSIX lock this process
// holds on it, among them those of a connection still writing.
enum class PathState { Missing, RegularFile };

std::variant<PathState, HistoryError> pathState(const std::filesystem::path& file) {
  struct stat info {};
  if (::lstat(file.c_str(), &info) != 0) {
    if (errno == ENOENT) return PathState::Missing;
    return systemError("无法打开", file);
  }
  // A FIFO or a device would block or feed SQLite garbage; a link may point anywhere.
  if (!S_ISREG(info.st_mode)) return HistoryError{"不是普通文件"};
  return PathState::RegularFile;
}

// Creates the file with its mode when it is missing. Only a file made here is
// opened outside SQLite, and nobody can hold a lock on that one yet.
std::optional<HistoryError> makeFile(const std::filesystem::path& file) {
  const auto state = pathState(file);
  if (const auto* error = std::get_if<HistoryError>(&state)) return *error;
  if (std::get<PathState>(state) == PathState::RegularFile) return std::nullopt;
  const int fd =
      ::open(file.c_str(), O_RDONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
  if (fd >= 0) {
    ::close(fd);
    return std::nullopt;
  }
  // Another program made it in between: it is looked at again as it now is.
  if (errno == EEXIST) {
    const auto made = pathState(file);
    if (const auto* error = std::get_if<HistoryError>(&made)) return *error;
    return std::nullopt;
  }
  return systemError("无法打开", file);
}

std::int64_t schemaVersion(const SqliteDatabase& database) {
  SqliteStatement statement(database, "PRAGMA user_version");
  statement.step();
  return statement.number(0).value_or(0);
}

void migrate(SqliteDatabase& database) {
  if (schemaVersion(database) == HistoryStore::SchemaVersion) return;
  // Two programs may open a new file at once: the second one waits here, then
  // finds the work done.
  SqliteTransaction transaction(database);
  const auto current = schemaVersion(database);
  if (current > HistoryStore::SchemaVersion)
    throw SqliteError{0, "由更新版本的程序创建（格式 " + std::to_string(current) + "）"};
  for (const Migration& step : Migrations) {
    if (step.version <= current) continue;
    database.executeScript(std::string(step.sql));
    if (step.fill) step.fill(database);
    if (!step.indexes.empty()) database.executeScript(std::string(step.indexes));
    database.execute("PRAGMA user_version = " + std::to_string(step.version));
  }
  transaction.commit();
}

std::optional<std::int64_t> optionalNumber(const std::optional<int>& value) {
  if (!value) return std::nullopt;
  return *value;
}

std::optional<std::int64_t> optionalFlag(const std::optional<bool>& value) {
  if (!value) return std::nullopt;
  return *value ? 1 : 0;
}

std::optional<std::int64_t> nonZero(long value) {
  if (value == 0) return std::nullopt;
  return value;
}

StoredAnswer storedAnswer(const SqliteStatement& row) {
  StoredAnswer stored;
  stored.row = row.number(0).value_or(0);
  Answer& answer = stored.answer;
  answer.time = parseIsoUtc(row.text(1)).value_or(TimePoint{});
  answer.words = utf8ToUtf16(row.text(2));
  answer.wangwangId = utf8ToUtf16(row.text(3));
  answer.result = answerResultNamed(row.text(4)).value_or(AnswerResult::Failed);
  if (const auto place = row.number(5)) answer.position = static_cast<int>(*place);
  if (const auto ad = row.number(6)) answer.ad = *ad != 0;
  answer.line = utf8ToUtf16(row.text(7));
  answer.reason = utf8ToUtf16(row.text(8));
  answer.failure = failureKindNamed(row.text(9)).value_or(FailureKind::Error);
  answer.way = checkWayNamed(row.text(10)).value_or(CheckWay::Plain);
  answer.httpStatus = row.number(11).value_or(0);
  answer.address = row.text(12);
  answer.finalAddress = row.text(13);
  if (const auto organic = row.number(14)) answer.organicPosition = static_cast<int>(*organic);
  if (const std::string listings = row.text(15); !listings.empty())
    answer.listings = listingsOfJson(listings);
  answer.where = whereNamed(row.text(16)).value_or(Where::Pc);
  return stored;
}

HistoryError errorOf(const SqliteError& error) { return HistoryError{error.message}; }

}  // namespace

std::variant<HistoryStore, HistoryError> HistoryStore::open(const std::filesystem::path& file) {
  if (auto error = makeFolder(file.parent_path())) return *error;
  if (auto error = makeFile(file)) return *error;
  return openFile(file);
}

std::variant<HistoryStore, NoHistory, HistoryError> HistoryStore::openExisting(
    const std::filesystem::path& file) {
  const auto state = pathState(file);
  if (const auto* error = std::get_if<HistoryError>(&state)) return *error;
  if (std::get<PathState>(state) == PathState::Missing) return NoHistory{};
  auto opened = openFile(file);
  if (auto* error = std::get_if<HistoryError>(&opened)) return std::move(*error);
  return std::move(std::get<HistoryStore>(opened));
}

std::variant<HistoryStore, HistoryError> HistoryStore::openFile(const std::filesystem::path& file) {
  try {
    auto database = std::make_unique<SqliteDatabase>(file);
    database->setBusyTimeout(BusyTimeoutMs);
    database->keepLogOnCloseBelow(LogKeptBelow);
    // The first read of the file: something that is no database, or a history
    // of a newer program, stops here, before anything is written to it.
    if (schemaVersion(*database) > SchemaVersion)
      return HistoryError{"由更新版本的程序创建（格式 " + std::to_string(schemaVersion(*database)) +
                          "）"};
    database->execute("PRAGMA journal_mode = WAL");
    // In WAL mode a commit survives the process being killed without a sync
    // per row; only a power cut may take the last few answers.
    database->execute("PRAGMA synchronous = NORMAL");
    migrate(*database);
    return HistoryStore(std::move(database));
  } catch (const SqliteError& error) {
    return errorOf(error);
  }
}

HistoryStore::HistoryStore(std::unique_ptr<SqliteDatabase> database)
    : database_(std::move(database)) {}
HistoryStore::HistoryStore(HistoryStore&&) noexcept = default;
HistoryStore& HistoryStore::operator=(HistoryStore&&) noexcept = default;
HistoryStore::~HistoryStore() = default;

std::optional<HistoryError> HistoryStore::record(const Answer& answer) {
  return recordAll(std::span(&answer, 1));
}

std::optional<HistoryError> HistoryStore::recordAll(std::span<const Answer> answers) {
  if (answers.empty()) return std::nullopt;
  try {
    // One transaction for them all, kept whole or not at all: a commit costs
    // far more than a row.
    SqliteTransaction transaction(*database_);
    SqliteStatement insert(*database_,
                           "INSERT INTO answers (time, words, wangwang, result, place, ad, line, "
                           "reason, kind, way, http_status, address, final_address, "
                           "organic_position, listings, search_words, search_id, \"where\") "
                           "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, "
                           "?15, ?16, ?17, ?18)");
    for (const Answer& answer : answers) {
      const SearchKey key = SearchKey::of(answer.words, answer.wangwangId);
      // Bound where they lie, so each lives until the step below.
      const std::string time = isoUtc(answer.time);
      const std::string words = utf16ToUtf8(answer.words);
      const std::string wangwangId = utf16ToUtf8(answer.wangwangId);
      const std::string line = utf16ToUtf8(answer.line);
      const std::string reason = utf16ToUtf8(answer.reason);
      const std::string listings =
          answer.listings.empty() ? std::string() : listingsJson(answer.listings);
      const std::string searchWords = utf16ToUtf8(key.words);
      const std::string searchId = utf16ToUtf8(key.wangwangId);
      insert.reset();
      insert.bindBorrowed(1, time)
          .bindBorrowed(2, words)
          .bindBorrowed(3, wangwangId)
          .bindBorrowed(4, answerResultName(answer.result))
          .bind(5, optionalNumber(answer.position))
          .bind(6, optionalFlag(answer.ad))
          .bindBorrowed(7, line)
          .bindBorrowed(8, reason)
          .bindBorrowed(9, failureKindName(answer.failure))
          .bindBorrowed(10, checkWayName(answer.way))
          .bind(11, nonZero(answer.httpStatus))
          .bindBorrowed(12, answer.address)
          .bindBorrowed(13, answer.finalAddress)
          .bind(14, optionalNumber(answer.organicPosition))
          .bindBorrowed(15, listings)
          .bindBorrowed(16, searchWords)
          .bindBorrowed(17, searchId)
          .bindBorrowed(18, whereName(answer.where));
      insert.step();
      learnFrom(answer);
    }
    transaction.commit();
    return std::nullopt;
  } catch (const SqliteError& error) {
    return errorOf(error);
  }
}

void HistoryStore::learnFrom(const Answer& answer) {
  const SellerKey seller = SellerKey::read(answer.wangwangId);
  for (const ListingPlace& place : answer.listings) {
    if (!place.byNick || seller.isItem()) continue;
    SqliteStatement learn(*database_,
                          "INSERT OR REPLACE INTO known_sellers (nick, shop_title, item_id, time) "
                          "VALUES (?1, ?2, ?3, ?4)");
    learn.bind(1, utf16ToUtf8(seller.text()))
        .bind(2, utf16ToUtf8(place.shopTitle))
        .bind(3, utf16ToUtf8(place.itemId))
        .bind(4, isoUtc(answer.time));
    learn.step();
  }
}

std::variant<KnownSeller, HistoryError> HistoryStore::knownSeller(std::u16string_view nick) {
  try {
    KnownSeller known;
    SqliteStatement select(*database_,
                           "SELECT shop_title, item_id FROM known_sellers WHERE nick = ?1 "
                           "ORDER BY time DESC");
    select.bind(1, utf16ToUtf8(SellerKey::read(nick).text()));
    const auto add = [](std::vector<std::u16string>& values, std::u16string value) {
      if (!value.empty() && std::find(values.begin(), values.end(), value) == values.end())
        values.push_back(std::move(value));
    };
    while (select.step()) {
      add(known.shopTitles, utf8ToUtf16(select.text(0)));
      add(known.itemIds, utf8ToUtf16(select.text(1)));
    }
    return known;
  } catch (const SqliteError& error) {
    return errorOf(error);
  }
}

std::optional<HistoryError> HistoryStore::forEach(
    const HistoryFilter& filter, const std::function<bool(const StoredAnswer&)>& visit) {
  try {
    std::string sql = "SELECT " + std::string(Columns) + " FROM answers";
    if (filter.words) sql += " WHERE search_words = ?1";
    if (filter.words && filter.wangwangId) sql += " AND search_id = ?2";
    sql += " ORDER BY time DESC, rowid DESC";
    SqliteStatement select(*database_, sql);
    const SearchKey key =
        SearchKey::of(filter.words.value_or(u""), filter.wangwangId.value_or(u""));
    if (filter.words) select.bind(1, utf16ToUtf8(key.words));
    if (filter.words && filter.wangwangId) select.bind(2, utf16ToUtf8(key.wangwangId));
    while (select.step()) {
      if (!visit(storedAnswer(select))) break;
    }
    return std::nullopt;
  } catch (const SqliteError& error) {
    return errorOf(error);
  }
}

std::variant<std::vector<StoredAnswer>, HistoryError> HistoryStore::page(
    const std::optional<StoredAnswer>& after, std::size_t count) {
  try {
    std::string sql = "SELECT " + std::string(Columns) + " FROM answers";
    // From where the last page ended, along the index: no offset to skip over.
    if (after) sql += " WHERE (time, rowid) < (?1, ?2)";
    sql += " ORDER BY time DESC, rowid DESC LIMIT ?3";
    SqliteStatement select(*database_, sql);
    if (after) select.bind(1, isoUtc(after->answer.time)).bind(2, after->row);
    select.bind(3, static_cast<std::int64_t>(count));
    std::vector<StoredAnswer> answers;
    while (select.step()) answers.push_back(storedAnswer(select));
    return answers;
  } catch (const SqliteError& error) {
    return errorOf(error);
  }
}

std::variant<std::optional<Answer>, HistoryError> HistoryStore::last(std::u16string_view words,
                                                                     std::u16string_view wangwangId,
                                                                     bool workedOnly,
                                                                     Where where) {
  try {
    SqliteStatement select(*database_,
                           "SELECT " + std::string(Columns) +
                               " FROM answers WHERE search_words = ?1 AND search_id = ?2"
                               " AND \"where\" = ?3" +
                               (workedOnly ? " AND result != 'failed'" : "") +
                               // The last kept: a clock set back must not hide it.
                               " ORDER BY rowid DESC LIMIT 1");
    const SearchKey key = SearchKey::of(words, wangwangId);
    select.bind(1, utf16ToUtf8(key.words))
        .bind(2, utf16ToUtf8(key.wangwangId))
        .bind(3, whereName(where));
    if (!select.step()) return std::optional<Answer>();
    return std::optional<Answer>(storedAnswer(select).answer);
  } catch (const SqliteError& error) {
    return errorOf(error);
  }
}

}  // namespace marrowfen::history
