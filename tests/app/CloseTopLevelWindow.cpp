// SPDX-License-Identifier: GPL-3.0-or-later
// Waits for exactly one mapped top-level window with the given name, checks its
// size and asks it to close through the window manager protocol (a
// WM_DELETE_WINDOW client message), as a window manager's close box would.
//
//   CloseTopLevelWindow NAME WIDTH HEIGHT TIMEOUT_SECONDS
//
// A size of 0 0 takes any size (a message box's follows its text and font).
//
// Exit status 0 when all of that held, 1 otherwise (with the reason on stderr).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "support/X11Windows.h"

namespace {

using marrowfen::testing::TopLevelWindow;

std::vector<TopLevelWindow> mappedTopLevels(const std::string& name) {
  std::vector<TopLevelWindow> found;
  for (const TopLevelWindow& window : marrowfen::testing::mappedTopLevels())
    if (window.name == name) found.push_back(window);
  return found;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: %s NAME WIDTH HEIGHT TIMEOUT_SECONDS\n", argv[0]);
    return 1;
  }
  const std::string name = argv[1];
  const int width = std::atoi(argv[2]);
  const int height = std::atoi(argv[3]);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(std::atoi(argv[4]));

  if (marrowfen::testing::screenSize().first == 0) {
    std::fputs("cannot open the X display\n", stderr);
    return 1;
  }
  std::vector<TopLevelWindow> windows;
  while ((windows = mappedTopLevels(name)).empty() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  // Give a second window, if one is coming, the chance to show itself.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  windows = mappedTopLevels(name);
  if (windows.size() != 1) {
    std::fprintf(stderr, "expected one window named \"%s\", found %zu\n", name.c_str(),
                 windows.size());
    return 1;
  }
  const bool anySize = width == 0 && height == 0;
  if (!anySize && (windows.front().width != width || windows.front().height != height)) {
    std::fprintf(stderr, "window is %dx%d, expected %dx%d\n", windows.front().width,
                 windows.front().height, width, height);
    return 1;
  }
  marrowfen::testing::closeTopLevel(windows.front().id);
  return 0;
}
