// SPDX-License-Identifier: GPL-3.0-or-later
#include "marrowfen/history/HistoryLocation.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <string_view>
#include <vector>

namespace marrowfen::history {

namespace {

std::optional<std::filesystem::path> homeFolder() {
  if (const char* home = std::getenv("HOME"); home != nullptr && *home == '/') return home;
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* found = nullptr;
  if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 &&
      found != nullptr && found->pw_dir != nullptr && *found->pw_dir == '/')
    return found->pw_dir;
  return std::nullopt;
}

std::optional<std::filesystem::path> xdgFolder(const char* variable, const char* underHome) {
  if (const char* value = std::getenv(variable); value != nullptr && *value == '/') return value;
  if (auto home = homeFolder()) return *home / underHome;
  return std::nullopt;
}

}  // namespace

std::optional<std::filesystem::path> defaultHistoryFile() {
  if (auto data = xdgFolder("XDG_DATA_HOME", ".local/share"))
    return *data / "marrowfen" / "history.sqlite3";
  return std::nullopt;
}

std::optional<std::filesystem::path> defaultSearchPaceFile() {
  if (auto data = xdgFolder("XDG_DATA_HOME", ".local/share"))
    return *data / "marrowfen" / "browser" / "last-search";
  return std::nullopt;
}

bool historyTurnedOff() {
  const char* value = std::getenv("MARROWFEN_NO_HISTORY");
  return value != nullptr && std::string_view(value) == "1";
}

std::optional<std::filesystem::path> defaultWatchList() {
  if (auto config = xdgFolder("XDG_CONFIG_HOME", ".config"))
    return *config / "marrowfen" / "watch.tsv";
  return std::nullopt;
}

std::optional<std::filesystem::path> defaultMarketplaceFile() {
  if (auto config = xdgFolder("XDG_CONFIG_HOME", ".config"))
    return *config / "marrowfen" / "marketplace.json";
  return std::nullopt;
}

}  // namespace marrowfen::history
