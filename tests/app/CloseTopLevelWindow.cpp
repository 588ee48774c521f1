// SPDX-License-Identifier: GPL-3.0-or-later
// Waits for exactly one mapped top-level window with the given name, checks its
// size and asks it to close through the window manager protocol (a
// WM_DELETE_WINDOW client message), as a window manager's close box would.
//
//   CloseTopLevelWindow NAME WIDTH HEIGHT TIMEOUT_SECONDS [PID]
//
// A size of 0 0 takes any size (a message box's follows its text and font).
// PID is the process expected to show the window: when none shows, what each
// of its threads is waiting on goes to stderr too, so that a start-up that
// hangs on a shared machine says where.
//
// Exit status 0 when all of that held, 1 otherwise (with the reason on stderr).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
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

std::string firstLine(const std::filesystem::path& file) {
  std::ifstream in(file);
  std::string line;
  std::getline(in, line);
  return line;
}

// Each thread's name, state and kernel wait channel, then, where gdb is
// installed, each thread's stack; the same for each child process, which a
// library may have forked and be waiting on.
void describeProcess(const std::string& pid) {
  const std::filesystem::path tasks = "/proc/" + pid + "/task";
  std::error_code error;
  if (!std::filesystem::is_directory(tasks, error)) {
    std::fprintf(stderr, "process %s has ended\n", pid.c_str());
    return;
  }
  std::fprintf(stderr, "threads of process %s:\n", pid.c_str());
  std::vector<std::string> children;
  for (const auto& task : std::filesystem::directory_iterator(tasks, error)) {
    const std::string stat = firstLine(task.path() / "stat");
    // The state follows the name's closing parenthesis.
    const std::size_t close = stat.rfind(')');
    const char state =
        close != std::string::npos && close + 2 < stat.size() ? stat[close + 2] : '?';
    std::fprintf(stderr, "  %s %-16s %c %s\n", task.path().filename().c_str(),
                 firstLine(task.path() / "comm").c_str(), state,
                 firstLine(task.path() / "wchan").c_str());
    std::istringstream forked(firstLine(task.path() / "children"));
    for (std::string child; forked >> child;) children.push_back(child);
  }
  std::fflush(stderr);
  const std::string stacks = "command -v gdb >/dev/null || exit 0; gdb -batch -nx -p " + pid +
                             " -ex 'thread apply all bt 40' </dev/null 1>&2 2>/dev/null";
  if (std::system(stacks.c_str()) != 0) std::fputs("gdb could not attach\n", stderr);
  for (const std::string& child : children) describeProcess(child);
}

bool allDigits(const std::string& text) {
  return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
}

}  // namespace

int main(int argc, char** argv) {
  if ((argc != 5 && argc != 6) || (argc == 6 && !allDigits(argv[5]))) {
    std::fprintf(stderr, "usage: %s NAME WIDTH HEIGHT TIMEOUT_SECONDS [PID]\n", argv[0]);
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
    if (windows.empty()) {
      for (const TopLevelWindow& other : marrowfen::testing::mappedTopLevels())
        std::fprintf(stderr, "  shown instead: \"%s\" %dx%d\n", other.name.c_str(), other.width,
                     other.height);
      if (argc == 6) describeProcess(argv[5]);
    }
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
