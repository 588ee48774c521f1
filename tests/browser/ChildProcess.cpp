// SPDX-License-Identifier: GPL-3.0-or-later
#include "ChildProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace marrowfen::testing {

namespace {

namespace fs = std::filesystem;

std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::vector<char*> pointers(std::vector<std::string>& strings) {
  std::vector<char*> result;
  for (auto& s : strings) result.push_back(s.data());
  result.push_back(nullptr);
  return result;
}

}  // namespace

ChildResult ChildProcess::run() const {
  char pattern[] = "/tmp/marrowfen-child-XXXXXX";
  const fs::path dir = ::mkdtemp(pattern);
  const fs::path in = dir / "stdin", out = dir / "stdout", err = dir / "stderr";
  std::ofstream(in, std::ios::binary) << input;

  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  posix_spawn_file_actions_addopen(&files, 0, in.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&files, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&files, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  // A group of its own, so that the engine's helper processes go with it.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
  posix_spawnattr_setpgroup(&attributes, 0);

  std::vector<std::string> args = argv, env = environment;
  auto argp = pointers(args), envp = pointers(env);
  const auto started = std::chrono::steady_clock::now();
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, argp[0], &files, &attributes, argp.data(), envp.data());
  posix_spawn_file_actions_destroy(&files);
  posix_spawnattr_destroy(&attributes);

  ChildResult result;
  if (spawned == 0) {
    int wstatus = 0;
    for (;;) {
      const pid_t done = ::waitpid(pid, &wstatus, WNOHANG);
      if (done == pid) {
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
  result.out = readFile(out);
  result.err = spawned == 0 ? readFile(err) : "cannot start " + argv.front();
  fs::remove_all(dir);
  return result;
}

}  // namespace marrowfen::testing
