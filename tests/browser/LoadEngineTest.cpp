// SPDX-License-Identifier: GPL-3.0-or-later
// Which plug-in the loader starts, and what it says about one it will not.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "marrowfen/browser/LoadEngine.h"

namespace {

using marrowfen::browser::loadEngine;

TEST(LoadEngine, StartsOnlyAPlugInOfItsOwnVersion) {
  const std::filesystem::path notALibrary =
      std::filesystem::path(::testing::TempDir()) / "marrowfen-not-a-plugin.so";
  std::ofstream(notALibrary) << "not a shared object\n";
  struct Case {
    const char* name;
    std::string path;
    std::vector<std::string> errorHas;
    std::vector<std::string> errorLacks;
  };
  const Case cases[] = {
      {"missing: the package to install",
       "/nonexistent/libmarrowfen_browser.so",
       {"没有安装", "marrowfen-browser", "/nonexistent/libmarrowfen_browser.so"},
       {"fake engine started"}},
      {"not a library: loading fails, nothing to install",
       notALibrary.string(),
       {"无法加载浏览器引擎"},
       {"没有安装"}},
      {"another version: refused before it starts",
       FAKE_PLUGIN_OTHER,
       {"0.0.1", MARROWFEN_VERSION, "marrowfen-browser"},
       {"fake engine started"}},
      {"no version at all: refused too",
       FAKE_PLUGIN_UNVERSIONED,
       {"未知", MARROWFEN_VERSION, "marrowfen-browser"},
       {"fake engine started"}},
      {"the same version: started",
       FAKE_PLUGIN_SAME,
       {"fake engine started"},
       {"marrowfen-browser"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto loaded = loadEngine({}, c.path);
    EXPECT_EQ(loaded.engine, nullptr);
    for (const std::string& part : c.errorHas) {
      EXPECT_NE(loaded.error.find(part), std::string::npos) << loaded.error;
    }
    for (const std::string& part : c.errorLacks) {
      EXPECT_EQ(loaded.error.find(part), std::string::npos) << loaded.error;
    }
  }
}

}  // namespace
