// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <string_view>

namespace marrowfen::cli {

class Console;

// A command line the tool cannot run: nothing is checked.
struct UsageError {
  std::u16string message;
  std::string raw{};  // bytes from the command line, shown as they are
};

// Says what is wrong and where help is; returns the exit status for it.
int reportUsageError(Console& console, const UsageError& error);

}  // namespace marrowfen::cli
