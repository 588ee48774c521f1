// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>

// What the window's command line asks for, read before any display is needed.
struct WindowCommandLine {
  // Set when an option was answered (--version, --help): the program ends
  // with this status without opening the window.
  std::optional<int> answered;
  // Qt was told where to draw: -platform names its plug-in, which then finds
  // its own display (or needs none, as "offscreen"), -display an X server.
  bool displayOnCommandLine = false;
};

// --version and --help are the window's own; Qt's options (-style fusion,
// -session ID, -platform NAME …) are left for QApplication, which takes them
// out of argv; anything else is ignored, as a desktop or session manager may
// pass more than the window needs.
WindowCommandLine readWindowCommandLine(int argc, char** argv);
