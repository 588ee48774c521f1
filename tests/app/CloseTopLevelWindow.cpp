// SPDX-License-Identifier: GPL-3.0-or-later
// Waits for exactly one mapped top-level window with the given name, checks its
// size and asks it to close through the window manager protocol (a
// WM_DELETE_WINDOW client message), as a window manager's close box would.
//
//   CloseTopLevelWindow NAME WIDTH HEIGHT TIMEOUT_SECONDS
//
// Exit status 0 when all of that held, 1 otherwise (with the reason on stderr).
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

struct DisplayCloser {
  void operator()(Display* display) const noexcept { XCloseDisplay(display); }
};
using DisplayHandle = std::unique_ptr<Display, DisplayCloser>;

struct XFreeDeleter {
  void operator()(void* data) const noexcept { XFree(data); }
};

std::string windowName(Display* display, Window window) {
  const Atom netWmName = XInternAtom(display, "_NET_WM_NAME", False);
  const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
  Atom type = None;
  int format = 0;
  unsigned long count = 0, remaining = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(display, window, netWmName, 0, 1024, False, utf8, &type, &format, &count,
                         &remaining, &data) == Success &&
      data) {
    std::unique_ptr<unsigned char, XFreeDeleter> owned(data);
    if (type == utf8 && format == 8) {
      return std::string(reinterpret_cast<const char*>(data), count);
    }
  }
  char* name = nullptr;
  if (XFetchName(display, window, &name) && name) {
    std::unique_ptr<char, XFreeDeleter> owned(name);
    return name;
  }
  return {};
}

std::vector<Window> mappedTopLevels(Display* display, const std::string& name) {
  Window root = 0, parent = 0;
  Window* children = nullptr;
  unsigned int count = 0;
  std::vector<Window> found;
  if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) {
    return found;
  }
  std::unique_ptr<Window, XFreeDeleter> owned(children);
  for (unsigned int i = 0; i < count; ++i) {
    XWindowAttributes attributes;
    if (XGetWindowAttributes(display, children[i], &attributes) &&
        attributes.map_state == IsViewable && windowName(display, children[i]) == name) {
      found.push_back(children[i]);
    }
  }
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

  const DisplayHandle display(XOpenDisplay(nullptr));
  if (!display) {
    std::fputs("cannot open the X display\n", stderr);
    return 1;
  }
  std::vector<Window> windows;
  while ((windows = mappedTopLevels(display.get(), name)).empty() &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  // Give a second window, if one is coming, the chance to show itself.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  windows = mappedTopLevels(display.get(), name);
  if (windows.size() != 1) {
    std::fprintf(stderr, "expected one window named \"%s\", found %zu\n", name.c_str(),
                 windows.size());
    return 1;
  }
  XWindowAttributes attributes;
  XGetWindowAttributes(display.get(), windows.front(), &attributes);
  if (attributes.width != width || attributes.height != height) {
    std::fprintf(stderr, "window is %dx%d, expected %dx%d\n", attributes.width, attributes.height,
                 width, height);
    return 1;
  }

  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = windows.front();
  event.xclient.message_type = XInternAtom(display.get(), "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] =
      static_cast<long>(XInternAtom(display.get(), "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  XSendEvent(display.get(), windows.front(), False, NoEventMask, &event);
  XFlush(display.get());
  return 0;
}
