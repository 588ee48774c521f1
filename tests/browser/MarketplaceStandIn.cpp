// SPDX-License-Identifier: GPL-3.0-or-later
// The scripted marketplace as a program of its own, for checks of an
// installed marrowfen-check: it serves on 127.0.0.1, as the marketplace and as
// the proxy to it, until standard input closes. Prints its port first.
//
//   marketplace_stand_in SELLER...     the listings' Wangwang IDs

#include <iostream>
#include <string>

#include "support/FixtureServer.h"
#include "support/ScriptedMarketplace.h"

int main(int argc, char** argv) {
  marrowfen::testing::MarketplaceScript script;
  script.sellers.assign(argv + 1, argv + argc);
  marrowfen::testing::FixtureServer server(marrowfen::testing::scriptedMarketplace(script));
  std::cout << server.port() << std::endl;
  std::string line;
  while (std::getline(std::cin, line)) {
  }
  return 0;
}
