#include "browser/LoadEngine.h"

#include <dlfcn.h>

#include <filesystem>
#include <system_error>

namespace marrowfen::browser {

namespace {
constexpr char PluginFile[] = "libmarrowfen_browser.so";
}  // namespace

std::string defaultPluginPath() {
  std::error_code error;
  const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return PluginFile;
  return (program.parent_path().parent_path() / "lib" / "marrowfen" / PluginFile).string();
}

LoadedEngine loadEngine(const EngineOptions& options, const std::string& pluginPath) {
  const std::string path = pluginPath.empty() ? defaultPluginPath() : pluginPath;
  // Never closed: Qt and Chromium leave threads and handlers behind that
  // would point into unloaded code.
  void* library = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!library) {
    const char* why = ::dlerror();
    return {nullptr, "无法加载浏览器引擎（" + std::string(why ? why : path) + "）"};
  }
  using Create = decltype(&marrowfen_browser_create_engine);
  auto create = reinterpret_cast<Create>(::dlsym(library, "marrowfen_browser_create_engine"));
  if (!create) return {nullptr, "浏览器引擎插件不完整（" + path + "）"};
  LoadedEngine loaded;
  loaded.engine.reset(create(options, &loaded.error));
  return loaded;
}

}  // namespace marrowfen::browser
