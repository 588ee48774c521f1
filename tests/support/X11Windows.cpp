// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/X11Windows.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <memory>

namespace marrowfen::testing {

namespace {

struct DisplayCloser {
  void operator()(Display* display) const noexcept { XCloseDisplay(display); }
};
using DisplayHandle = std::unique_ptr<Display, DisplayCloser>;

struct XFreeDeleter {
  void operator()(void* data) const noexcept { XFree(data); }
};

DisplayHandle openDisplay() { return DisplayHandle(XOpenDisplay(nullptr)); }

}  // namespace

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
    if (type == utf8 && format == 8) return std::string(reinterpret_cast<const char*>(data), count);
  }
  char* name = nullptr;
  if (XFetchName(display, window, &name) && name) {
    std::unique_ptr<char, XFreeDeleter> owned(name);
    return name;
  }
  return {};
}

std::vector<TopLevelWindow> mappedTopLevels() {
  std::vector<TopLevelWindow> found;
  const DisplayHandle display = openDisplay();
  if (!display) return found;
  Window root = 0, parent = 0;
  Window* children = nullptr;
  unsigned int count = 0;
  if (!XQueryTree(display.get(), DefaultRootWindow(display.get()), &root, &parent, &children,
                  &count))
    return found;
  std::unique_ptr<Window, XFreeDeleter> owned(children);
  for (unsigned int i = 0; i < count; ++i) {
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display.get(), children[i], &attributes) ||
        attributes.map_state != IsViewable)
      continue;
    found.push_back({children[i], windowName(display.get(), children[i]), attributes.x,
                     attributes.y, attributes.width, attributes.height});
  }
  return found;
}

TopLevelWindow findTopLevel(const std::string& name) {
  TopLevelWindow topmost;
  for (const TopLevelWindow& window : mappedTopLevels())
    if (window.name == name) topmost = window;
  return topmost;
}

bool stackedAbove(const std::string& upper, const std::string& lower) {
  int upperAt = -1, lowerAt = -1, at = 0;
  for (const TopLevelWindow& window : mappedTopLevels()) {
    if (window.name == upper) upperAt = at;
    if (window.name == lower) lowerAt = at;
    ++at;
  }
  return upperAt >= 0 && lowerAt >= 0 && upperAt > lowerAt;
}

void closeTopLevel(unsigned long id) {
  const DisplayHandle display = openDisplay();
  if (!display) return;
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = id;
  event.xclient.message_type = XInternAtom(display.get(), "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] =
      static_cast<long>(XInternAtom(display.get(), "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  XSendEvent(display.get(), id, False, NoEventMask, &event);
  XFlush(display.get());
}

std::pair<int, int> screenSize() {
  const DisplayHandle display = openDisplay();
  if (!display) return {0, 0};
  const int screen = DefaultScreen(display.get());
  return {DisplayWidth(display.get(), screen), DisplayHeight(display.get(), screen)};
}

}  // namespace marrowfen::testing
