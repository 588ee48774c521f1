// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/ToolProcess.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace marrowfen::testing {

namespace {

void addStream(posix_spawn_file_actions_t& files, int target, const Stream& stream, int flags) {
  if (stream.fd >= 0) {
    posix_spawn_file_actions_adddup2(&files, stream.fd, target);
  } else if (!stream.path.empty()) {
    posix_spawn_file_actions_addopen(&files, target, stream.path.c_str(), flags, 0600);
  } else {
    posix_spawn_file_actions_addclose(&files, target);
  }
}

}  // namespace

pid_t spawnProcess(const Spawn& spawn) {
  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  addStream(files, 0, spawn.in, O_RDONLY);
  addStream(files, 1, spawn.out, O_WRONLY | O_CREAT | O_TRUNC);
  addStream(files, 2, spawn.err, O_WRONLY | O_CREAT | O_TRUNC);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  if (spawn.ownProcessGroup) {
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, 0);
  }
  std::vector<std::string> args = spawn.argv, env = spawn.environment;
  const std::vector<char*> argv = execArray(args), envp = execArray(env);
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, argv[0], &files, &attributes, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&files);
  posix_spawnattr_destroy(&attributes);
  return spawned == 0 ? pid : -1;
}

std::string readWholeFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void addSanitizerOptions(std::vector<std::string>& environment) {
  for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"}) {
    if (const char* value = std::getenv(name))
      environment.push_back(name + ("=" + std::string(value)));
  }
}

std::vector<char*> execArray(std::vector<std::string>& strings) {
  std::vector<char*> array;
  for (auto& string : strings) array.push_back(string.data());
  array.push_back(nullptr);
  return array;
}

std::string toolPath() { return MARROWFEN_CHECK_PATH; }

pid_t startTool(const ToolSpawn& tool) {
  // Without a HOME the tool would find the tester's own through the password file.
  std::error_code madeHome;
  if (tool.home.empty() || (std::filesystem::create_directories(tool.home, madeHome), madeHome))
    return -1;
  Spawn spawn;
  spawn.argv = tool.launcher;
  spawn.argv.push_back(toolPath());
  if (!tool.engine) spawn.argv.push_back("--plain");
  spawn.argv.insert(spawn.argv.end(), tool.args.begin(), tool.args.end());
  const std::filesystem::path home = tool.home;
  spawn.environment = {"LANG=" + tool.lang,
                       "http_proxy=" + tool.proxy,
                       "https_proxy=" + tool.proxy,
                       "no_proxy=",
                       "HOME=" + home.string(),
                       "XDG_CONFIG_HOME=" + (home / ".config").string(),
                       "XDG_CACHE_HOME=" + (home / ".cache").string(),
                       "XDG_STATE_HOME=" + (home / ".local/state").string()};
  spawn.environment.push_back(tool.dataHome.empty() ? "MARROWFEN_NO_HISTORY=1"
                                                    : "XDG_DATA_HOME=" + tool.dataHome);
  if (tool.dataHome.empty())
    spawn.environment.push_back("XDG_DATA_HOME=" + (home / ".local/share").string());
  spawn.environment.insert(spawn.environment.end(), tool.environment.begin(),
                           tool.environment.end());
  addSanitizerOptions(spawn.environment);
  spawn.in = {tool.stdinPath, tool.stdinFd};
  spawn.out = tool.closeStdout ? Stream{} : Stream{tool.stdoutPath, tool.stdoutFd};
  spawn.err = {tool.stderrPath};
  return spawnProcess(spawn);
}

void waitTool(pid_t pid, ToolResult& result) {
  int wstatus = 0;
  rusage usage{};
  ::wait4(pid, &wstatus, 0, &usage);
  if (WIFEXITED(wstatus)) result.status = WEXITSTATUS(wstatus);
  if (WIFSIGNALED(wstatus)) result.signal = WTERMSIG(wstatus);
  result.peakMemoryKiB = usage.ru_maxrss;
}

std::optional<ToolResult> runTool(const ToolSpawn& spawn) {
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = startTool(spawn);
  if (pid < 0) return std::nullopt;
  ToolResult result;
  waitTool(pid, result);
  result.elapsed = std::chrono::steady_clock::now() - start;
  // A device such as /dev/full would read as endless zeros.
  if (!spawn.closeStdout && spawn.stdoutFd < 0 && !spawn.stdoutPath.starts_with("/dev/"))
    result.out = readWholeFile(spawn.stdoutPath);
  result.err = readWholeFile(spawn.stderrPath);
  return result;
}

}  // namespace marrowfen::testing
