// SPDX-License-Identifier: GPL-3.0-or-later
#include "marrowfen/browser/LoadEngine.h"

#include <dlfcn.h>

#include <filesystem>
#include <string_view>
#include <system_error>

namespace marrowfen::browser {

namespace {
constexpr char PluginFile[] = "libmarrowfen_browser.so";
// Where a packaged install keeps the plug-in, to name when it is missing.
constexpr char PluginPackage[] = "marrowfen-browser";
}  // namespace

std::string defaultPluginPath() {
  std::error_code error;
  const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return PluginFile;
  return (program.parent_path() / MARROWFEN_PLUGIN_DIR_FROM_BINDIR / PluginFile)
      .lexically_normal()
      .string();
}

LoadedEngine loadEngine(const EngineOptions& options, const std::string& pluginPath) {
  const std::string path = pluginPath.empty() ? defaultPluginPath() : pluginPath;
  std::error_code ignored;
  if (!std::filesystem::exists(path, ignored)) {
    return {nullptr, std::string("浏览器引擎没有安装：请安装软件包 ") + PluginPackage +
                         "（找不到 " + path + "）"};
  }
  // Never closed: Qt and Chromium leave threads and handlers behind that
  // would point into unloaded code.
  void* library = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!library) {
    const char* why = ::dlerror();
    return {nullptr, "无法加载浏览器引擎（" + (why ? std::string(why) : path) + "）"};
  }
  // The engine's interface is C++: a plug-in of another version would be
  // called with the wrong layout, so it is not started at all.
  using Version = decltype(&marrowfen_browser_version);
  auto version = reinterpret_cast<Version>(::dlsym(library, "marrowfen_browser_version"));
  const std::string_view pluginVersion = version ? version() : "未知";
  if (pluginVersion != MARROWFEN_VERSION) {
    return {nullptr, "浏览器引擎的版本（" + std::string(pluginVersion) + "）与本程序的版本（" +
                         MARROWFEN_VERSION + "）不同：请安装同一版本的软件包 " + PluginPackage};
  }
  using Create = decltype(&marrowfen_browser_create_engine);
  auto create = reinterpret_cast<Create>(::dlsym(library, "marrowfen_browser_create_engine"));
  if (!create) return {nullptr, "浏览器引擎插件不完整（" + path + "）"};
  LoadedEngine loaded;
  loaded.engine.reset(create(options, &loaded.error));
  return loaded;
}

}  // namespace marrowfen::browser
