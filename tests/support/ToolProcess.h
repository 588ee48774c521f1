#pragma once

// Runs the real marrowfen-check with a clean environment whose proxy leads to
// a fixture server, so nothing leaves the machine.

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

// Memory figures mean nothing under AddressSanitizer (shadow memory, quarantine).
#if defined(__SANITIZE_ADDRESS__)
#define MARROWFEN_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define MARROWFEN_UNDER_ASAN 1
#endif
#endif

namespace marrowfen::testing {

struct ToolResult {
  int status = -1;  // exit status; -1 when the process did not exit normally
  int signal = 0;   // the signal that ended it, if one did
  std::string out;
  std::string err;
  std::chrono::steady_clock::duration elapsed{};
  long peakMemoryKiB = 0;
};

struct ToolSpawn {
  std::vector<std::string> args;
  std::string proxy;  // "http://127.0.0.1:PORT"
  std::string lang = "C.UTF-8";
  std::string stdinPath = "/dev/null";
  std::string stdoutPath;  // a file, or e.g. /dev/full
  std::string stderrPath;
  int stdinFd = -1;   // used instead of stdinPath when set
  int stdoutFd = -1;  // used instead of stdoutPath when set
  bool closeStdout = false;  // start with descriptor 1 closed
  // Where the tool keeps its history ($XDG_DATA_HOME); when empty it keeps
  // none, so no test writes to the tester's own.
  std::string dataHome;
  std::vector<std::string> environment;  // NAME=value, beside the usual ones
};

inline std::string readWholeFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Adds the sanitizers' options, which a sanitized build reads from its
// environment, to a child's environment.
inline void addSanitizerOptions(std::vector<std::string>& environment) {
  for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"}) {
    if (const char* value = std::getenv(name))
      environment.push_back(name + ("=" + std::string(value)));
  }
}

// Pointers into `strings`, null-terminated, as the exec family takes them.
inline std::vector<char*> execArray(std::vector<std::string>& strings) {
  std::vector<char*> array;
  for (auto& string : strings) array.push_back(string.data());
  array.push_back(nullptr);
  return array;
}

// Starts the tool; the caller waits for it with waitTool.
inline pid_t startTool(const ToolSpawn& spawn) {
  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  if (spawn.stdinFd >= 0) {
    posix_spawn_file_actions_adddup2(&files, spawn.stdinFd, 0);
  } else {
    posix_spawn_file_actions_addopen(&files, 0, spawn.stdinPath.c_str(), O_RDONLY, 0);
  }
  if (spawn.closeStdout) {
    posix_spawn_file_actions_addclose(&files, 1);
  } else if (spawn.stdoutFd >= 0) {
    posix_spawn_file_actions_adddup2(&files, spawn.stdoutFd, 1);
  } else {
    posix_spawn_file_actions_addopen(&files, 1, spawn.stdoutPath.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
  }
  posix_spawn_file_actions_addopen(&files, 2, spawn.stderrPath.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0600);

  std::vector<std::string> argStrings{MARROWFEN_CHECK_PATH};
  argStrings.insert(argStrings.end(), spawn.args.begin(), spawn.args.end());
  const std::vector<char*> argv = execArray(argStrings);
  std::vector<std::string> envStrings{"LANG=" + spawn.lang, "http_proxy=" + spawn.proxy,
                                      "https_proxy=" + spawn.proxy, "no_proxy="};
  envStrings.push_back(spawn.dataHome.empty() ? "MARROWFEN_NO_HISTORY=1"
                                              : "XDG_DATA_HOME=" + spawn.dataHome);
  envStrings.insert(envStrings.end(), spawn.environment.begin(), spawn.environment.end());
  addSanitizerOptions(envStrings);
  const std::vector<char*> envp = execArray(envStrings);

  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, argv[0], &files, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&files);
  return spawned == 0 ? pid : -1;
}

inline void waitTool(pid_t pid, ToolResult& result) {
  int wstatus = 0;
  rusage usage{};
  ::wait4(pid, &wstatus, 0, &usage);
  if (WIFEXITED(wstatus)) result.status = WEXITSTATUS(wstatus);
  if (WIFSIGNALED(wstatus)) result.signal = WTERMSIG(wstatus);
  result.peakMemoryKiB = usage.ru_maxrss;
}

}  // namespace marrowfen::testing
