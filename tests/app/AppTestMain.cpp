// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <QApplication>
#include <cstdio>
#include <cstdlib>

// The widget tests run in-process on Qt's offscreen platform: no display
// needed. Those built with MARROWFEN_TESTS_ON_X_DISPLAY work the window as a
// screen reader does, on an X server (xvfb-run's), and are skipped without one.
int main(int argc, char** argv) {
#ifdef MARROWFEN_TESTS_ON_X_DISPLAY
  if (!std::getenv("DISPLAY")) {
    std::puts("needs an X display (run under xvfb-run): skipped");
    return 77;
  }
  qputenv("QT_QPA_PLATFORM", "xcb");
#else
  qputenv("QT_QPA_PLATFORM", "offscreen");
#endif
  QApplication application(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
