// SPDX-License-Identifier: GPL-3.0-or-later
// Serves the benchmark pages on 127.0.0.1, as the marketplace and as a proxy
// for it, until standard input closes. Prints its port first.
//
//   bench_page_server          GBK pages; the search's q= picks the size:
//                              q=1m, q=16m, q=64k, q=1k (anything else: 64 KiB);
//                              q=1m-zh, q=16m-zh: pages nearly all Chinese

#include <cstdio>
#include <iostream>
#include <string>

#include "BenchPages.h"
#include "support/FixtureServer.h"

int main() {
  using marrowfen::bench::chineseGbkPage;
  using marrowfen::bench::gbkPage;
  using marrowfen::testing::Request;
  using marrowfen::testing::Response;
  const std::string tiny = gbkPage(1 << 10, "1k");
  const std::string small = gbkPage(64 << 10, "64k");
  const std::string oneMiB = gbkPage(1 << 20, "1m");
  const std::string sixteenMiB = gbkPage(16 << 20, "16m");
  const std::string oneMiBChinese = chineseGbkPage(1 << 20, "1m-zh");
  const std::string sixteenMiBChinese = chineseGbkPage(16 << 20, "16m-zh");

  marrowfen::testing::FixtureServer server([&](const Request& request) {
    const std::string q = request.queryParameter("q").value_or("");
    const std::string& page = q == "16m"      ? sixteenMiB
                              : q == "1m"     ? oneMiB
                              : q == "1m-zh"  ? oneMiBChinese
                              : q == "16m-zh" ? sixteenMiBChinese
                              : q == "1k"     ? tiny
                                              : small;
    // The marketplace declares its charset; a GBK page says so.
    return Response::html(page, "text/html; charset=GBK");
  });
  std::cout << server.port() << std::endl;
  std::string line;
  while (std::getline(std::cin, line)) {
  }
  return 0;
}
