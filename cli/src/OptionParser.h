// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <variant>

#include "Options.h"
#include "UsageError.h"

namespace marrowfen::cli {

// The options and operands of a command line, in any order; "--" ends the
// options. POSIXLY_CORRECT does not stop options after an operand. Long
// options may be abbreviated where the abbreviation names one only.
std::variant<Options, UsageError> parseOptions(int argc, char** argv);

}  // namespace marrowfen::cli
