// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Starts programs for the tests: the real marrowfen-check with a clean
// environment whose proxy leads to a fixture server, so nothing leaves the
// machine, or any program with the whole of its environment given.

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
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

// Where one of a child's standard streams leads: a descriptor of ours when
// `fd` is set, else the file at `path`, else nowhere (closed).
struct Stream {
  std::string path;
  int fd = -1;
};

// A program to start: argv[0] is its path; `environment` is the whole of it.
struct Spawn {
  std::vector<std::string> argv;
  std::vector<std::string> environment;  // NAME=value
  Stream in{"/dev/null"}, out, err;
  bool ownProcessGroup = false;  // so that its own children can go with it
};

// The process id, or -1 when it could not be started.
pid_t spawnProcess(const Spawn& spawn);

struct ToolResult {
  int status = -1;  // exit status; -1 when the process did not exit normally
  int signal = 0;   // the signal that ended it, if one did
  std::string out;
  std::string err;
  std::chrono::steady_clock::duration elapsed{};
  long peakMemoryKiB = 0;
};

// marrowfen-check's start: its operands and what it finds around it.
struct ToolSpawn {
  std::vector<std::string> args;
  std::string proxy;  // "http://127.0.0.1:PORT"
  std::string lang = "C.UTF-8";
  std::string stdinPath = "/dev/null";
  std::string stdoutPath;  // a file, or e.g. /dev/full
  std::string stderrPath;
  int stdinFd = -1;          // used instead of stdinPath when set
  int stdoutFd = -1;         // used instead of stdoutPath when set
  bool closeStdout = false;  // start with descriptor 1 closed
  // The tool's HOME, under which its XDG folders lie, so that nothing it
  // writes reaches the tester's own; a start without one is refused.
  std::string home;
  // Where the tool keeps its history ($XDG_DATA_HOME); when empty it keeps none.
  std::string dataHome;
  std::vector<std::string> environment;  // NAME=value, beside the usual ones
  // A program that starts the tool, as `prlimit --fsize=N --` does: its path
  // first, the tool's path and arguments follow.
  std::vector<std::string> launcher;
  // Whether the engine may look too. Without, the tool runs --plain: these
  // are the plain check's tests, and the engine's own (tests/browser) give
  // it a trusted TLS authority and its pace.
  bool engine = false;
};

std::string readWholeFile(const std::filesystem::path& path);

// Adds the sanitizers' options, which a sanitized build reads from its
// environment, to a child's environment.
void addSanitizerOptions(std::vector<std::string>& environment);

// Pointers into `strings`, null-terminated, as the exec family takes them.
std::vector<char*> execArray(std::vector<std::string>& strings);

// The marrowfen-check that was built beside the tests.
std::string toolPath();

// Starts the tool, with HOME and every XDG folder in `home`; the caller
// waits for it with waitTool. -1 when it could not be started.
pid_t startTool(const ToolSpawn& spawn);
void waitTool(pid_t pid, ToolResult& result);

// Starts the tool, waits for it, and reads what it wrote to its files (not
// standard output when that went to a descriptor, nowhere or a device);
// nothing when it could not be started.
std::optional<ToolResult> runTool(const ToolSpawn& spawn);

}  // namespace marrowfen::testing
