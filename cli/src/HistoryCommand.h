// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>

#include "Forward.h"
#include "marrowfen/history/HistoryStore.h"

namespace marrowfen::cli {

// The history in its default place; nothing (and a message) when it cannot be opened.
std::optional<history::HistoryStore> openHistory(Console& console);

// --history: the stored answers, newest first, for one search's words (and
// ID) when given, as lines, JSON lines or CSV.
int runHistory(Console& console, const Options& options);

}  // namespace marrowfen::cli
