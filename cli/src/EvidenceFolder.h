// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <system_error>
#include <variant>

#include "marrowfen/check/OwnedFd.h"
#include "UsageError.h"
#include "marrowfen/check/Answer.h"
#include "marrowfen/check/LookEvidence.h"

namespace marrowfen::cli {

// --evidence DIR: where each check leaves what it saw, for a seller who
// thinks an answer wrong to send. Each check gets a folder of its own in
// DIR, "<n>-<time>" (n: its batch line, else 1; the time in UTC, e.g.
// 20260315T093012Z), holding its pages, its listing answers and
// summary.json (see EvidenceSummary.h), the summary last. They hold the
// seller's searches, so only the owner may read them: the folders are made
// 0700, the files 0600. Writing that fails costs no answer: `warn` hears of
// the first failure, and the run goes on.
class EvidenceFolder {
 public:
  using Warn = std::function<void(const std::string& path, std::error_code why)>;

  // DIR, made 0700 with any missing folder above it when it is not there.
  // One that is a symbolic link, no folder, another user's or not writable
  // is refused before any check.
  static std::variant<EvidenceFolder, UsageError> open(const std::string& path, Warn warn);

  void keep(const Answer& answer, std::optional<long> lineNumber,
            std::span<const LookEvidence> looks);
  // Whether anything could not be written.
  bool failed() const { return warned_; }

 private:
  EvidenceFolder(std::string path, OwnedFd folder, Warn warn);
  // Writes one check's folder; on failure `where` names what could not be written.
  std::error_code write(const Answer& answer, std::optional<long> lineNumber,
                        std::span<const LookEvidence> looks, std::string& where);

  std::string path_;
  OwnedFd folder_;
  Warn warn_;
  bool warned_ = false;
};

}  // namespace marrowfen::cli
