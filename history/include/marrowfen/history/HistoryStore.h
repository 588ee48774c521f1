// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "marrowfen/check/Answer.h"
#include "marrowfen/check/KnownSeller.h"

namespace marrowfen::history {

class SqliteDatabase;

// Why the history could not be read or written, as SQLite or the system says it.
struct HistoryError {
  std::string message;
};

// There is no history file yet: nothing was ever kept.
struct NoHistory {};

struct StoredAnswer {
  std::int64_t row = 0;  // the order answers were stored in
  Answer answer;
};

// Narrows a listing to one search's words, and its ID, as typed: an answer
// is found by its SearchKey, whatever blanks either was typed with.
struct HistoryFilter {
  std::optional<std::u16string> words;
  std::optional<std::u16string> wangwangId;
};

// Every answer the front ends gave, one row each, in an SQLite file that the
// window and a scheduled marrowfen-check write at the same time.
class HistoryStore {
 public:
  static constexpr int SchemaVersion = 5;

  // Makes the folder (0700) and the file (0600) when they are missing. A file
  // that is there is never truncated, replaced or deleted, even when it is no
  // database: that is an error.
  // Anything but a regular file at the path (a FIFO, a link, a folder) is an
  // error, found without opening it.
  static std::variant<HistoryStore, HistoryError> open(const std::filesystem::path& file);
  // For reading: a missing file is NoHistory, and neither it nor its folder is made.
  static std::variant<HistoryStore, NoHistory, HistoryError> openExisting(
      const std::filesystem::path& file);

  HistoryStore(HistoryStore&&) noexcept;
  HistoryStore& operator=(HistoryStore&&) noexcept;
  ~HistoryStore();

  std::optional<HistoryError> record(const Answer& answer);
  // Several answers in one transaction: all of them are kept, or none.
  std::optional<HistoryError> recordAll(std::span<const Answer> answers);

  // Newest first; `visit` returns false to stop early.
  std::optional<HistoryError> forEach(const HistoryFilter& filter,
                                      const std::function<bool(const StoredAnswer&)>& visit);

  // Up to `count` answers, newest first, starting after `after` (from the
  // newest when none): a large history is read a screen at a time.
  std::variant<std::vector<StoredAnswer>, HistoryError> page(
      const std::optional<StoredAnswer>& after, std::size_t count);

  // The answer last kept for a search (in the order kept, not by its time),
  // found by its SearchKey, on the computer's page or the phone's as `where`
  // says; with `workedOnly` the last kept that was not a failure.
  std::variant<std::optional<Answer>, HistoryError> last(std::u16string_view words,
                                                         std::u16string_view wangwangId,
                                                         bool workedOnly,
                                                         Where where = Where::Pc);

  // What kept answers taught about the seller with this nick: the shop
  // titles and items of listings that carried it, the newest first.
  std::variant<KnownSeller, HistoryError> knownSeller(std::u16string_view nick);

 private:
  explicit HistoryStore(std::unique_ptr<SqliteDatabase> database);
  // Keeps what an answer found by nick saw beside it; inside recordAll's transaction.
  void learnFrom(const Answer& answer);
  static std::variant<HistoryStore, HistoryError> openFile(const std::filesystem::path& file);
  std::unique_ptr<SqliteDatabase> database_;
};

}  // namespace marrowfen::history
