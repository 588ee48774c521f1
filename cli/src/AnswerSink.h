// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "Forward.h"

namespace marrowfen::cli {

// Where a run's answers go: printed, once the history (if any) keeps them; or
// to a watch, which keeps them and says what changed itself. With --evidence,
// what each check saw goes to its folder too.
struct AnswerSink {
  history::HistoryRecorder* history = nullptr;
  AnswerSubscriber* watch = nullptr;
  EvidenceFolder* evidence = nullptr;
  // What kept answers taught about nicks, for the engine's listing data.
  SellerMemory* memory = nullptr;
};

}  // namespace marrowfen::cli
