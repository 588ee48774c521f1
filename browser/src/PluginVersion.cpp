// SPDX-License-Identifier: GPL-3.0-or-later
#include "marrowfen/browser/BrowserEngine.h"

extern "C" __attribute__((visibility("default"))) const char* marrowfen_browser_version() {
  return MARROWFEN_VERSION;
}
