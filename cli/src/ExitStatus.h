// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace marrowfen::cli {

// The tool's exit statuses; a batch exits with the highest of its lines'.
constexpr int ExitFound = 0;
constexpr int ExitNotFound = 1;
constexpr int ExitOther = 2;    // an empty field, a failed check, a usage, input or output error
constexpr int ExitChanged = 3;  // --watch found something changed

}  // namespace marrowfen::cli
