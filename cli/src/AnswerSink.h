// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <vector>

#include "Forward.h"

namespace marrowfen::cli {

// Where a run's answers go: to its subscribers, in order (the history that
// keeps them, a watch's comparison and its report), and then, unless it is a
// watch, printed. With --evidence, what each check saw goes to its folder too.
struct AnswerSink {
  std::vector<AnswerSubscriber*> subscribers;
  EvidenceFolder* evidence = nullptr;
  // What kept answers taught about nicks, for the engine's listing data.
  SellerMemory* memory = nullptr;
};

}  // namespace marrowfen::cli
