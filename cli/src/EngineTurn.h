// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>
#include <filesystem>

#include "Forward.h"

namespace marrowfen::cli {

// Where every run books the engine's searches, so that the marketplace's gap
// between them holds across runs and the window (SearchPace); empty without
// a home folder.
std::filesystem::path engineSearchBook();

// Says on standard error that the engine waits `wait` for its turn: a wait
// nobody is told of looks like a hang.
void tellEngineWait(Console& console, std::chrono::milliseconds wait,
                    std::chrono::milliseconds gap);

}  // namespace marrowfen::cli
