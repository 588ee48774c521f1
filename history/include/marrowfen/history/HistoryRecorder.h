// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>

#include "marrowfen/history/HistoryStore.h"
#include "marrowfen/check/AnswerSubscriber.h"

namespace marrowfen::history {

// Keeps every answer in the history. The file is opened on the first answer,
// so a front end that gives none never touches it. A history that cannot be
// opened or written costs no answer: `warn` is called once, with the file and
// the reason, and the answers go on being given.
class HistoryRecorder : public AnswerSubscriber, public SellerMemory {
 public:
  using Warn = std::function<void(const std::string& message)>;

  HistoryRecorder(std::filesystem::path file, Warn warn);
  // Over a store already open (from `file`), for a front end that cannot
  // go on without one.
  HistoryRecorder(HistoryStore store, std::filesystem::path file, Warn warn);

  void answered(const Answer& answer) override;
  // What kept answers taught about a nick; nothing while no history exists.
  KnownSeller recall(std::u16string_view nick) override;
  // Several answers kept in one go, which costs about what one costs.
  void answeredAll(std::span<const Answer> answers) override;

  // The store, opened now if it was not yet; null when it cannot be (warned).
  HistoryStore* store();
  // The store for reading: opened now if the file is there; null while no
  // answer was ever kept (nothing is made), or when it cannot be (warned).
  HistoryStore* existingStore();
  const std::filesystem::path& file() const { return file_; }
  // Whether an answer could not be kept (or the file not opened).
  bool failed() const { return warned_; }

 private:
  void warnOnce(const std::string& reason);

  std::filesystem::path file_;
  Warn warn_;
  std::optional<HistoryStore> store_;
  bool opened_ = false;
  bool warned_ = false;
};

}  // namespace marrowfen::history
