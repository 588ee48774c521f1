// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "marrowfen/check/Marketplace.h"

namespace marrowfen::cli {

// Every option, as parsed in one place.
struct Options {
  std::optional<std::string> batch;
  std::optional<std::string> inputCharset;
  bool json = false;
  bool browser = false;  // the engine is the only look
  bool plain = false;    // the engine never looks
  bool phone = false;    // the phone's search, where a line does not say which
  bool login = false;
  bool history = false;
  bool csv = false;
  bool noHistory = false;
  bool noNotify = false;  // --watch sends no desktop notification
  std::optional<std::string> watch;
  std::optional<std::string> evidence;        // the folder for what each check saw
  std::chrono::duration<double> pace{1.0};
  bool help = false;
  bool version = false;
  std::vector<std::string> operands;
  // No option: the marketplace the checks ask, read at start (the shipped
  // data, or the seller's override of it).
  Marketplace marketplace = shippedMarketplace();
};

}  // namespace marrowfen::cli
