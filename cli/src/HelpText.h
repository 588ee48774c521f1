// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string_view>

namespace marrowfen::cli {

// What --help prints, in Chinese or in English.
std::u16string_view helpText(bool chinese);

}  // namespace marrowfen::cli
