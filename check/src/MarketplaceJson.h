// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <nlohmann/json_fwd.hpp>
#include <stdexcept>
#include <string>

#include "marrowfen/check/Marketplace.h"

namespace marrowfen {

// A field of a marketplace file that cannot be used: where (a path such as
// "searchPlaces[0].host") and why.
class MarketplaceFieldError : public std::runtime_error {
 public:
  MarketplaceFieldError(std::string field, std::string problem)
      : std::runtime_error(problem), field_(std::move(field)), problem_(std::move(problem)) {}
  const std::string& field() const { return field_; }
  const std::string& problem() const { return problem_; }

 private:
  std::string field_;
  std::string problem_;
};

// nlohmann's serialisers for the marketplace (found by ADL from
// json::get<Marketplace>() and json(marketplace)). from_json throws
// MarketplaceFieldError for a field that is missing, of another type, empty
// where it must not be, or unknown.
void from_json(const nlohmann::json& json, Marketplace& marketplace);
void to_json(nlohmann::json& json, const Marketplace& marketplace);

}  // namespace marrowfen
