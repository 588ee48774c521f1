// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/ToolTest.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <fstream>
#include <utility>

namespace marrowfen::testing {

namespace fs = std::filesystem;

ToolSpawn ToolTest::spawnOf(std::vector<std::string> args, const std::string& input) const {
  ToolSpawn spawn = defaults;
  if (spawn.home.empty()) spawn.home = (dir / "home").string();
  spawn.args = std::move(args);
  spawn.stdinPath = (dir / "stdin").string();
  spawn.stdoutPath = (dir / "stdout").string();
  spawn.stderrPath = (dir / "stderr").string();
  std::ofstream(spawn.stdinPath, std::ios::binary) << input;
  return spawn;
}

ToolResult ToolTest::run(const ToolSpawn& spawn) const {
  auto result = runTool(spawn);
  if (!result) {
    ADD_FAILURE() << "cannot start " << toolPath();
    return {};
  }
  return *result;
}

ToolResult ToolTest::run(std::vector<std::string> args, const std::string& input) const {
  return run(spawnOf(std::move(args), input));
}

ToolResult ToolTest::runForAReaderThatLeaves(const ToolSpawn& spawn, void (*sigpipe)(int)) const {
  struct sigaction action {};
  action.sa_handler = sigpipe;
  struct sigaction saved {};
  EXPECT_EQ(::sigaction(SIGPIPE, &action, &saved), 0);
  ToolResult result;
  {
    PipedTool tool(spawn, PipedTool::Input::File);
    EXPECT_TRUE(tool.started());
    EXPECT_FALSE(tool.readSome().empty());
    tool.closeOutput();
    result = tool.wait();
  }
  ::sigaction(SIGPIPE, &saved, nullptr);
  return result;
}

fs::path ToolTest::writeFile(const std::string& name, const std::string& bytes) const {
  const fs::path path = dir / name;
  std::ofstream(path, std::ios::binary) << bytes;
  return path;
}

PipedTool::PipedTool(ToolSpawn spawn, Input input) : spawn_(std::move(spawn)) {
  int in[2] = {-1, -1}, out[2];
  if (::pipe2(out, O_CLOEXEC) != 0) return;
  if (input == Input::Pipe && ::pipe2(in, O_CLOEXEC) != 0) {
    ::close(out[0]);
    ::close(out[1]);
    return;
  }
  spawn_.stdinFd = in[0];
  spawn_.stdoutFd = out[1];
  pid_ = startTool(spawn_);
  // The child has its own copies; ours would keep its ends from closing.
  if (in[0] >= 0) ::close(in[0]);
  ::close(out[1]);
  input_ = in[1];
  output_ = out[0];
}

PipedTool::~PipedTool() {
  closeInput();
  closeOutput();
  if (pid_ > 0) {
    ::kill(pid_, SIGKILL);
    ToolResult ignored;
    waitTool(pid_, ignored);
  }
}

bool PipedTool::write(std::string_view text) {
  while (!text.empty()) {
    const ssize_t written = ::write(input_, text.data(), text.size());
    if (written <= 0) return false;
    text.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

bool PipedTool::fill(std::chrono::milliseconds patience) {
  pollfd ready{output_, POLLIN, 0};
  if (::poll(&ready, 1, static_cast<int>(patience.count())) != 1) return false;
  char buffer[4096];
  const ssize_t got = ::read(output_, buffer, sizeof buffer);
  if (got <= 0) return false;
  pending_.append(buffer, static_cast<std::size_t>(got));
  return true;
}

std::string PipedTool::readLine(std::chrono::milliseconds patience) {
  std::size_t newline;
  while ((newline = pending_.find('\n')) == std::string::npos && fill(patience)) {
  }
  const std::size_t length = newline == std::string::npos ? pending_.size() : newline + 1;
  std::string line = pending_.substr(0, length);
  pending_.erase(0, length);
  return line;
}

std::string PipedTool::readSome(std::chrono::milliseconds patience) {
  if (pending_.empty()) fill(patience);
  return std::exchange(pending_, {});
}

std::string PipedTool::readRest() {
  while (fill(std::chrono::milliseconds(-1))) {
  }
  return std::exchange(pending_, {});
}

void PipedTool::closeInput() {
  if (input_ >= 0) ::close(std::exchange(input_, -1));
}

void PipedTool::closeOutput() {
  if (output_ >= 0) ::close(std::exchange(output_, -1));
}

ToolResult PipedTool::wait() {
  ToolResult result;
  if (pid_ > 0) waitTool(std::exchange(pid_, -1), result);
  result.err = readWholeFile(spawn_.stderrPath);
  return result;
}

}  // namespace marrowfen::testing
