// SPDX-License-Identifier: GPL-3.0-or-later
// Starts a program and reports, in milliseconds, how long it took until the
// program first drew into a top-level window with the given title (the X
// Damage extension's first report for it), then ends the program. Meant for a
// bare X server (Xvfb), where no window manager reparents the windows.
//
// The damage is tracked from the moment a window is created, while it is not
// yet viewable: a damage object made on a window that is already mapped reports
// the whole window at once, which would time the map, not the first frame.
//
//   window_startup_timer TITLE PROGRAM [ARGS...]

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xdamage.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <set>
#include <string>

#include "support/X11Windows.h"

extern char** environ;

namespace {

struct DisplayClose {
  void operator()(Display* display) const noexcept { XCloseDisplay(display); }
};

// A window may be gone before its damage object is made; that is no failure.
int ignoreError(Display*, XErrorEvent*) { return 0; }

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: window_startup_timer TITLE PROGRAM [ARGS...]\n");
    return 2;
  }
  const std::string wanted = argv[1];
  std::unique_ptr<Display, DisplayClose> display(XOpenDisplay(nullptr));
  if (!display) {
    std::fprintf(stderr, "window_startup_timer: no X display\n");
    return 2;
  }
  int damageEvent = 0, damageError = 0;
  if (!XDamageQueryExtension(display.get(), &damageEvent, &damageError)) {
    std::fprintf(stderr, "window_startup_timer: the X server has no Damage extension\n");
    return 2;
  }
  XSetErrorHandler(ignoreError);
  // New top-level windows are children of the root: watch it before starting.
  XSelectInput(display.get(), DefaultRootWindow(display.get()), SubstructureNotifyMask);
  XSync(display.get(), False);

  const auto start = std::chrono::steady_clock::now();
  pid_t pid = 0;
  if (posix_spawn(&pid, argv[2], nullptr, nullptr, argv + 2, environ) != 0) {
    std::fprintf(stderr, "window_startup_timer: cannot start %s\n", argv[2]);
    return 2;
  }

  std::set<Window> mapped;
  int status = 1;
  const auto deadline = start + std::chrono::seconds(30);
  while (std::chrono::steady_clock::now() < deadline) {
    if (!XPending(display.get())) {
      if (waitpid(pid, nullptr, WNOHANG) == pid) {
        pid = 0;
        break;
      }
      usleep(200);
      continue;
    }
    XEvent event;
    XNextEvent(display.get(), &event);
    if (event.type == CreateNotify) {
      XDamageCreate(display.get(), event.xcreatewindow.window, XDamageReportNonEmpty);
    } else if (event.type == MapNotify) {
      mapped.insert(event.xmap.window);
    } else if (event.type == damageEvent + XDamageNotify) {
      const Window window = reinterpret_cast<XDamageNotifyEvent*>(&event)->drawable;
      if (mapped.count(window) && marrowfen::testing::windowName(display.get(), window) == wanted) {
        const auto elapsed = std::chrono::steady_clock::now() - start;
        std::printf("%.3f\n", std::chrono::duration<double, std::milli>(elapsed).count());
        status = 0;
        break;
      }
    }
  }
  if (pid != 0) {
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
  }
  if (status != 0) std::fprintf(stderr, "window_startup_timer: no window titled %s\n", argv[1]);
  return status;
}
