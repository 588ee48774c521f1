// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A thin owner of the SQLite C library's handles. sqlite3.h stays in the .cpp.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

namespace marrowfen::history {

struct SqliteClose {
  void operator()(sqlite3* database) const noexcept;
};
struct SqliteFinalize {
  void operator()(sqlite3_stmt* statement) const noexcept;
};

// Thrown inside the history code only; its public calls return failures as values.
struct SqliteError {
  int code = 0;
  std::string message;
};

class SqliteDatabase {
 public:
  // Opens an existing file for reading and writing (never creates it).
  explicit SqliteDatabase(const std::filesystem::path& file);
  ~SqliteDatabase();
  SqliteDatabase(const SqliteDatabase&) = delete;
  SqliteDatabase& operator=(const SqliteDatabase&) = delete;
  void execute(std::string_view sql);
  // Several statements, separated by semicolons.
  void executeScript(const std::string& sql);
  void setBusyTimeout(int milliseconds);
  // The last connection to close leaves a write-ahead log smaller than this
  // as it is, to be read by the next one, instead of syncing it into the
  // file and deleting it: a checkpoint costs two syncs, and making the log
  // again two more. A larger log is checkpointed, as SQLite does by default.
  void keepLogOnCloseBelow(std::uintmax_t bytes);
  sqlite3* handle() const { return database_.get(); }

 private:
  std::unique_ptr<sqlite3, SqliteClose> database_;
  std::uintmax_t logKeptBelow_ = 0;
};

// A write transaction: BEGIN IMMEDIATE takes the write lock at once (waiting
// up to the busy time-out), and what is not committed is rolled back.
class SqliteTransaction {
 public:
  explicit SqliteTransaction(SqliteDatabase& database);
  ~SqliteTransaction();
  SqliteTransaction(const SqliteTransaction&) = delete;
  SqliteTransaction& operator=(const SqliteTransaction&) = delete;

  void commit();

 private:
  SqliteDatabase& database_;
  bool open_ = true;
};

class SqliteStatement {
 public:
  SqliteStatement(const SqliteDatabase& database, std::string_view sql);

  // SQLite counts parameters from 1 and columns from 0.
  SqliteStatement& bind(int parameter, std::string_view text);
  // Read where it lies, without a copy: `text` must outlive the next step.
  SqliteStatement& bindBorrowed(int parameter, std::string_view text);
  SqliteStatement& bind(int parameter, std::int64_t number);
  SqliteStatement& bind(int parameter, std::optional<std::int64_t> number);
  // True while a row is there to read.
  bool step();
  // Ready to step again. What was bound stays bound, borrowed texts too: a
  // caller binds every parameter anew before the next step.
  void reset();

  std::string text(int column) const;
  std::optional<std::int64_t> number(int column) const;

 private:
  sqlite3* database_;
  std::unique_ptr<sqlite3_stmt, SqliteFinalize> statement_;
};

}  // namespace marrowfen::history
