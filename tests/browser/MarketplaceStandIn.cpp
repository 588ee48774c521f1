// SPDX-License-Identifier: GPL-3.0-or-later
// The scripted marketplace as a program of its own, for checks of an
// installed marrowfen-check: it serves on 127.0.0.1, as the marketplace and as
// the proxy to it (https tunnels included), until standard input closes.
// Prints its port, then the test authority's certificate file for the
// client's trust store.
//
//   marketplace_stand_in SELLER...     the listings' Wangwang IDs

#include <iostream>
#include <string>

#include "support/FixtureServer.h"
#include "support/ScriptedMarketplace.h"

int main(int argc, char** argv) {
  marrowfen::testing::MarketplaceScript script;
  for (int i = 1; i < argc; ++i) script.listings.push_back({.nick = argv[i]});
  marrowfen::testing::FixtureServer server(marrowfen::testing::scriptedMarketplace(script));
  marrowfen::testing::serveOverTls(server);
  std::cout << server.port() << '\n' << marrowfen::testing::testAuthorityFile() << std::endl;
  std::string line;
  while (std::getline(std::cin, line)) {
  }
  return 0;
}
