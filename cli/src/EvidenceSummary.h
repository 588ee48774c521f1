// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "marrowfen/check/Answer.h"
#include "marrowfen/check/LookEvidence.h"

namespace marrowfen::cli {

// The files one look leaves in its check's evidence folder: its page,
// "plain-page.html" or "engine-page.html" (empty when no page arrived), and
// its listing answers in the order the page received them, numbered across
// the check: "listing-1.js" for a text as received, "listing-2.json" for an
// object the page was handed.
struct LookFiles {
  std::string page;
  std::vector<std::string> listingAnswers;
};

std::vector<LookFiles> evidenceFiles(std::span<const LookEvidence> looks);

// summary.json, UTF-8 and indented: the answer's fields as --json gives them,
// its time, which look's verdict it is (answered_by: "plain", "engine") and
// why, and each look in order: its address, final address, status and
// verdict with why, its page (file, form "bytes" with charset and whether it
// arrived whole, or "document"), its listing answers (file, address, form
// "text" or "object", whether asked for these words) and the one read.
std::string evidenceSummary(const Answer& answer, std::optional<long> lineNumber,
                            std::span<const LookEvidence> looks,
                            const std::vector<LookFiles>& files);

}  // namespace marrowfen::cli
