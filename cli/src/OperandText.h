// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <string_view>
#include <variant>

#include "UsageError.h"

namespace marrowfen::cli {

class Console;

// An operand as typed, in the locale's charset; nothing is guessed. `label`
// names it in the error for a byte that does not decode.
std::variant<std::u16string, UsageError> operandText(Console& console, std::string_view bytes,
                                                     std::u16string_view label);

}  // namespace marrowfen::cli
