// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/ChildProcess.h"

#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "support/ToolProcess.h"

namespace marrowfen::testing {

// Runs argv with its three standard streams bound to files in a fresh temporary directory, so no
// pipe has to be fed or drained while the child runs. The parent polls for the exit every 100 ms,
// calling meanwhile between polls, and kills the whole process group once the child has exited or
// passed the deadline. Only then are the output files read back and the directory removed.
ChildResult ChildProcess::run() const {
  namespace fs = std::filesystem;
  char pattern[] = "/tmp/marrowfen-child-XXXXXX";
  const fs::path dir = ::mkdtemp(pattern);
  const fs::path in = dir / "stdin", out = dir / "stdout", err = dir / "stderr";
  std::ofstream(in, std::ios::binary) << input;

  // A group of its own, so that the engine's helper processes go with it.
  const auto started = std::chrono::steady_clock::now();
  const pid_t pid = spawnProcess({.argv = argv,
                                  .environment = environment,
                                  .in = {in.string()},
                                  .out = {out.string()},
                                  .err = {err.string()},
                                  .ownProcessGroup = true});

  ChildResult result;
  if (pid > 0) {
    int wstatus = 0;
    for (;;) {
      const pid_t done = ::waitpid(pid, &wstatus, WNOHANG);
      if (done == pid) {
        // A child ended by a signal leaves status at -1, just like one killed at the deadline.
        if (WIFEXITED(wstatus)) result.status = WEXITSTATUS(wstatus);
        break;
      }
      if (std::chrono::steady_clock::now() - started > deadline) {
        ::kill(-pid, SIGKILL);
        ::waitpid(pid, &wstatus, 0);
        break;
      }
      if (meanwhile) meanwhile();
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    // The engine's helpers must not outlive the test.
    ::kill(-pid, SIGKILL);
  }
  result.took = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now() - started);
  result.out = readWholeFile(out);
  result.err = pid > 0 ? readWholeFile(err) : "cannot start " + argv.front();
  fs::remove_all(dir);
  return result;
}

}  // namespace marrowfen::testing
