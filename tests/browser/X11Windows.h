#pragma once

// The display's mapped top-level windows as the X server has them, for tests
// of windows that another process shows.

#include <string>
#include <vector>

namespace marrowfen::testing {

struct TopLevelWindow {
  unsigned long id = 0;
  std::string name;                              // _NET_WM_NAME, else WM_NAME
  int left = 0, top = 0, width = 0, height = 0;  // in the screen's pixels
};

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
