// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <memory>
#include <string>

#include "marrowfen/browser/BrowserEngine.h"

namespace marrowfen::browser {

struct LoadedEngine {
  std::unique_ptr<Engine> engine;  // null when it could not be loaded
  std::string error;               // why, in words a seller understands
};

// Loads the engine's plug-in on first use and starts an engine. `pluginPath`
// empty looks next to the program: the libdir's marrowfen/ reached from the
// executable's folder, which holds in the build tree and in an installed
// prefix alike. A missing plug-in, or one of another version, is an error
// naming the package to install. The plug-in stays loaded until the process
// ends.
LoadedEngine loadEngine(const EngineOptions& options, const std::string& pluginPath = {});

// Where loadEngine looks when given no path.
std::string defaultPluginPath();

}  // namespace marrowfen::browser
