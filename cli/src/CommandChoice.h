// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <variant>

#include "Options.h"
#include "UsageError.h"

namespace marrowfen::cli {

// What a command line asks the tool to do.
enum class Command { Help, Version, History, Watch, Login, Batch, Single };

// The command the options ask for, or why they ask for none: options that do
// not go together, or too many or too few operands. Nothing is run or opened.
std::variant<Command, UsageError> chooseCommand(const Options& options);

}  // namespace marrowfen::cli
