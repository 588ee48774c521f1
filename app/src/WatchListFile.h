// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "marrowfen/cli/BatchInput.h"

namespace marrowfen::app {

// The watched searches, the file the daily watch reads (the batch format:
// "item name<TAB>Wangwang ID" a line), as the "关注" page shows and edits it.
// A file edited by hand stays as it was but for the line added or removed.
class WatchListFile {
 public:
  // One non-empty line: a search, or a line that cannot be read, shown as
  // its text with the reason.
  struct Entry {
    cli::BatchLine line;
    std::string text;  // the line's bytes as they are (UTF-8 shown lossily)
  };

  explicit WatchListFile(std::filesystem::path file) : file_(std::move(file)) {}
  const std::filesystem::path& path() const { return file_; }

  // Every non-empty line in order; no file is an empty list. Nothing, with
  // `error` set, when the file cannot be read.
  std::optional<std::vector<Entry>> read(std::string* error) const;

  // Adds the search as a line at the end (the folder and file made when
  // missing), looked at where `wheres` says (its third column; none for the
  // computer's page alone). The error says why not: a search already there
  // is one, typed with whatever blanks (its SearchKey).
  std::optional<std::string> add(std::u16string_view itemName, std::u16string_view wangwangId,
                                 const std::vector<Where>& wheres = {});

  // Removes the line of that number (as `read` gives it), keeping every
  // other byte: written to a temporary file that then replaces the list.
  std::optional<std::string> remove(long lineNumber);

 private:
  std::optional<std::string> readBytes(std::string& bytes) const;
  std::optional<std::string> replaceWith(const std::string& bytes) const;

  std::filesystem::path file_;
};

}  // namespace marrowfen::app
