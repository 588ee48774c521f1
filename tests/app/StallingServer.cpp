// SPDX-License-Identifier: GPL-3.0-or-later
// A server on 127.0.0.1 that takes every request and never answers, for the
// test that closes the window while a query waits. Prints its port, then
// "request" once the first request has arrived; runs until killed.
#include <chrono>
#include <cstdio>
#include <thread>

#include "support/FixtureServer.h"

int main() {
  using marrowfen::testing::Response;
  marrowfen::testing::FixtureServer server([](const marrowfen::testing::Request&) {
    Response response = Response::html("");
    response.fault = Response::Fault::StallBeforeHead;
    return response;
  });
  std::printf("%u\n", static_cast<unsigned>(server.port()));
  std::fflush(stdout);
  while (!server.waitForRequests(1, std::chrono::seconds(1))) {
  }
  std::printf("request %s\n", server.requests().front().target.c_str());
  std::fflush(stdout);
  for (;;) {
    std::this_thread::sleep_for(std::chrono::hours(1));
  }
}
