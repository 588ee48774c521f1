// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <filesystem>
#include <optional>

namespace marrowfen::history {

// $XDG_DATA_HOME/marrowfen/history.sqlite3, or under ~/.local/share when that
// is unset (or not absolute, as the XDG rules say). None when there is no home.
std::optional<std::filesystem::path> defaultHistoryFile();

// $XDG_DATA_HOME/marrowfen/browser/last-search: in the browser engine's
// profile, where both front ends book the engine's searches (SearchPace).
std::optional<std::filesystem::path> defaultSearchPaceFile();

// MARROWFEN_NO_HISTORY=1 turns the history off for both front ends.
bool historyTurnedOff();

// $XDG_CONFIG_HOME/marrowfen/watch.tsv, where the timer looks for its list.
std::optional<std::filesystem::path> defaultWatchList();

// $XDG_CONFIG_HOME/marrowfen/marketplace.json, the seller's override of the
// shipped marketplace data (loadMarketplace).
std::optional<std::filesystem::path> defaultMarketplaceFile();

}  // namespace marrowfen::history
