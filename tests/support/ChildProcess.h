// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Runs a program to its end with a clean environment, its output captured,
// and kills it (status -1) if it runs past a deadline.

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace marrowfen::testing {

struct ChildResult {
  int status = -1;  // exit status; -1 when it did not exit by itself in time
  std::string out;
  std::string err;
  std::chrono::milliseconds took{0};
};

struct ChildProcess {
  std::vector<std::string> argv;
  std::vector<std::string> environment;  // NAME=value, the whole of it
  std::string input;
  std::chrono::seconds deadline{120};
  // Called every 100 ms while the child runs (to play a seller's part).
  std::function<void()> meanwhile;

  ChildResult run() const;
};

}  // namespace marrowfen::testing
