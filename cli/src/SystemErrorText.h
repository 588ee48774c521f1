// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <string_view>
#include <system_error>

namespace marrowfen::cli {

// The common system errors a seller meets (a missing file, no permission, a
// folder where a file was meant, a full disk) in Chinese; none for the rest,
// which keep the system's own words.
std::optional<std::u16string_view> chineseSystemError(std::error_code error);

}  // namespace marrowfen::cli
