// SPDX-License-Identifier: GPL-3.0-or-later
#include "marrowfen/history/HistoryRecorder.h"

namespace marrowfen::history {

HistoryRecorder::HistoryRecorder(std::filesystem::path file, Warn warn)
    : file_(std::move(file)), warn_(std::move(warn)) {}

HistoryRecorder::HistoryRecorder(HistoryStore store, std::filesystem::path file, Warn warn)
    : file_(std::move(file)), warn_(std::move(warn)), store_(std::move(store)), opened_(true) {}

HistoryStore* HistoryRecorder::store() {
  if (!opened_) {
    opened_ = true;  // one try: a file that cannot be opened now will not be later
    auto opened = HistoryStore::open(file_);
    if (auto* error = std::get_if<HistoryError>(&opened)) {
      warnOnce(error->message);
    } else {
      store_.emplace(std::move(std::get<HistoryStore>(opened)));
    }
  }
  return store_ ? &*store_ : nullptr;
}

HistoryStore* HistoryRecorder::existingStore() {
  if (opened_) return store_ ? &*store_ : nullptr;
  auto opened = HistoryStore::openExisting(file_);
  if (std::holds_alternative<NoHistory>(opened)) return nullptr;  // asked again later
  opened_ = true;
  if (auto* error = std::get_if<HistoryError>(&opened)) {
    warnOnce(error->message);
    return nullptr;
  }
  store_.emplace(std::move(std::get<HistoryStore>(opened)));
  return &*store_;
}

void HistoryRecorder::answered(const Answer& answer) { answeredAll(std::span(&answer, 1)); }

KnownSeller HistoryRecorder::recall(std::u16string_view nick) {
  HistoryStore* history = existingStore();
  if (history == nullptr) return {};
  auto known = history->knownSeller(nick);
  if (auto* error = std::get_if<HistoryError>(&known)) {
    warnOnce(error->message);
    return {};
  }
  return std::get<KnownSeller>(std::move(known));
}

void HistoryRecorder::answeredAll(std::span<const Answer> answers) {
  if (answers.empty()) return;
  HistoryStore* history = store();
  if (history == nullptr) return;
  if (auto error = history->recordAll(answers)) warnOnce(error->message);
}

void HistoryRecorder::warnOnce(const std::string& reason) {
  if (warned_) return;
  warned_ = true;
  if (warn_) warn_(file_.string() + ": " + reason);
}

}  // namespace marrowfen::history
