// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <filesystem>
#include <system_error>

namespace marrowfen {

// Makes `folder` and each missing folder above it 0700, as the XDG rules ask
// of data folders: they hold the seller's history and login, and whichever
// program makes them first, nobody else may list them. Folders that are
// there keep their mode. A path that leads through a file is ENOTDIR.
std::error_code makePrivateFolders(const std::filesystem::path& folder);

}  // namespace marrowfen
