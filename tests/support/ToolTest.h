// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A test of the real marrowfen-check: a folder of its own for the tool's
// input, output and files, and the tool started there.

#include <gtest/gtest.h>
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "support/TestFolder.h"
#include "support/ToolProcess.h"

namespace marrowfen::testing {

class ToolTest : public TestFolder {
 protected:
  using TestFolder::TestFolder;

  // Standard input holds `input`; standard output and error go to files in
  // the folder. The rest is taken from `defaults`.
  ToolSpawn spawnOf(std::vector<std::string> args, const std::string& input = "") const;
  ToolResult run(const ToolSpawn& spawn) const;
  ToolResult run(std::vector<std::string> args, const std::string& input = "") const;

  // The tool writing to a reader that goes away once it has a first piece,
  // as `head -1` does; the tool inherits `sigpipe` as its SIGPIPE action.
  ToolResult runForAReaderThatLeaves(const ToolSpawn& spawn, void (*sigpipe)(int)) const;

  // A file in the folder holding `bytes`.
  std::filesystem::path writeFile(const std::string& name, const std::string& bytes) const;

  // What every start shares: the proxy, the history's home, more variables.
  ToolSpawn defaults;
};

// The tool with a pipe from its standard output, and one to its standard
// input unless that is a file: to speak with it line by line, or to go away
// while it writes. It is killed and reaped if the test ends first.
class PipedTool {
 public:
  enum class Input { File, Pipe };
  PipedTool(ToolSpawn spawn, Input input);
  ~PipedTool();
  PipedTool(const PipedTool&) = delete;
  PipedTool& operator=(const PipedTool&) = delete;

  bool started() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }

  bool write(std::string_view text);
  // The next line, its newline kept; what there is when the output ends or
  // nothing comes for `patience`.
  std::string readLine(std::chrono::milliseconds patience = std::chrono::seconds(20));
  // What one read gives (after what readLine kept back), waiting up to `patience`.
  std::string readSome(std::chrono::milliseconds patience = std::chrono::seconds(20));
  // All until the output ends.
  std::string readRest();
  void closeInput();
  void closeOutput();  // as `head -1` does once it has its line
  // Waits for its end; `err` holds its standard error.
  ToolResult wait();

 private:
  bool fill(std::chrono::milliseconds patience);

  ToolSpawn spawn_;
  pid_t pid_ = -1;
  int input_ = -1;
  int output_ = -1;
  std::string pending_;
};

}  // namespace marrowfen::testing
