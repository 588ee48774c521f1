// SPDX-License-Identifier: GPL-3.0-or-later
// A stand-in for the engine's plug-in, built once per version it claims (or
// with no version at all): starting it only reports that it was started.

#include "marrowfen/browser/BrowserEngine.h"

#define EXPORTED extern "C" __attribute__((visibility("default")))

#ifdef FAKE_PLUGIN_VERSION
EXPORTED const char* marrowfen_browser_version() { return FAKE_PLUGIN_VERSION; }
#endif

EXPORTED marrowfen::browser::Engine* marrowfen_browser_create_engine(
    const marrowfen::browser::EngineOptions&, std::string* error) {
  *error = "fake engine started";
  return nullptr;
}
