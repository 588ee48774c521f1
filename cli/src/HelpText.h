// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string_view>

namespace marrowfen::cli {

// Whether the locale asks for Chinese messages (zh_CN, zh_TW …, by the first
// set of LC_ALL, LC_MESSAGES and LANG). Only --help has an English side: the
// rest of the tool speaks Chinese whatever the locale.
bool chineseMessages();

// What --help prints, in Chinese or in English.
std::u16string_view helpText(bool chinese);

}  // namespace marrowfen::cli
