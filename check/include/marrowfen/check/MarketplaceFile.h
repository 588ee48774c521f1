// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "marrowfen/check/Marketplace.h"

namespace marrowfen {

// Why a marketplace file cannot be used: the file, the field (a path such as
// "listingInterface.itemId[1]"; empty when the file as a whole is at fault)
// and what is wrong, in words a seller can act on.
struct MarketplaceFileError {
  std::string file;
  std::string field;
  std::string problem;  // UTF-8
  // One line naming all three (UTF-8).
  std::string message() const;
};

using MarketplaceRead = std::variant<Marketplace, MarketplaceFileError>;

// The marketplace in `json` (the shape of data/marketplace.json: every field
// there, of its type, and nothing else). `source` names the file in errors.
MarketplaceRead readMarketplace(std::string_view json, std::string_view source);

// The seller's override at `file` when one is there, else the shipped
// marketplace. An override that cannot be read or used is an error, never
// the shipped data in its place: the seller wrote it because the shipped
// data no longer fits the marketplace.
MarketplaceRead loadMarketplace(const std::optional<std::filesystem::path>& file);

// The marketplace as JSON text that readMarketplace reads back as it was.
std::string marketplaceJson(const Marketplace& marketplace);

}  // namespace marrowfen
