// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <string_view>

namespace marrowfen {

// Which of the marketplace's searches an answer looked at: the computer's
// first page, or the phone's, read as a buyer scrolls it.
enum class Where { Pc, Phone };

// Stable English names, as stored and as scripts read them ("pc", "phone").
std::string_view whereName(Where where);
std::optional<Where> whereNamed(std::string_view name);

}  // namespace marrowfen
