// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The display's mapped top-level windows as the X server has them, for tests
// of windows that another process shows.

#include <string>
#include <utility>
#include <vector>

struct _XDisplay;

namespace marrowfen::testing {

struct TopLevelWindow {
  unsigned long id = 0;
  std::string name;                              // _NET_WM_NAME, else WM_NAME
  int left = 0, top = 0, width = 0, height = 0;  // in the screen's pixels
};

// The name of `window` on a connection of the caller's: _NET_WM_NAME, which
// Qt sets in UTF-8, else WM_NAME; empty when it has neither. (Xlib's Display
// and Window, named so that its macros stay out of the tests' sources.)
std::string windowName(_XDisplay* display, unsigned long window);

// Bottom to top, as they are stacked.
std::vector<TopLevelWindow> mappedTopLevels();
// The topmost one named `name`, or one with id 0.
TopLevelWindow findTopLevel(const std::string& name);
// Whether the window named `upper` is stacked above the one named `lower`.
bool stackedAbove(const std::string& upper, const std::string& lower);
// Asks the window to close as a window manager's close box does (WM_DELETE_WINDOW).
void closeTopLevel(unsigned long id);
// The screen's size in pixels.
std::pair<int, int> screenSize();

}  // namespace marrowfen::testing
