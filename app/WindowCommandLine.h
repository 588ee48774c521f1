// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>

// The window's own options, answered before any display is needed: --version
// and --help print and end the program, anything else is a usage error. Null
// when the window should open (no arguments).
std::optional<int> answerCommandLine(int argc, char** argv);
