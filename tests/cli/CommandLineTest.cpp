// marrowfen-check end to end: the real binary, its search sent through
// http_proxy to a fixture server on 127.0.0.1, so nothing leaves the machine.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/FixtureServer.h"
#include "support/ResultsPage.h"

namespace {

namespace fs = std::filesystem;
using marrowfen::testing::FixtureServer;
using marrowfen::testing::Request;
using marrowfen::testing::Response;

struct ProcessResult {
  int status = -1;  // exit status; -1 when the process did not exit normally
  std::string out;
  std::string err;
};

std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

class CommandLine : public ::testing::Test {
 protected:
  // The marketplace as the tool will see it through the proxy: the page for
  // a search lists "shop-a" unless the query asks for something else.
  FixtureServer server{[](const Request& request) {
    const auto q = request.queryParameter("q").value_or("");
    if (q == "error") return Response{.status = 500, .pieces = {"<p>shop-a</p>"}};
    if (q == "empty") return marrowfen::testing::resultsResponse(request, "<p>nobody here</p>");
    return marrowfen::testing::resultsResponse(request, "<p>shop-a</p><p>旺旺:店主乙</p>");
  }};

  fs::path dir =
      fs::temp_directory_path() / ("marrowfen-cli-" + std::to_string(::getpid()) + "-" +
                                   ::testing::UnitTest::GetInstance()->current_test_info()->name());

  void SetUp() override { fs::create_directories(dir); }
  void TearDown() override { fs::remove_all(dir); }

  ProcessResult run(const std::vector<std::string>& args, const std::string& input = "") {
    const fs::path in = dir / "stdin", out = dir / "stdout", err = dir / "stderr";
    std::ofstream(in, std::ios::binary) << input;

    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, 0, in.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&files, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&files, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);

    std::vector<std::string> argStrings{MARROWFEN_CHECK_PATH};
    argStrings.insert(argStrings.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : argStrings) argv.push_back(a.data());
    argv.push_back(nullptr);

    // A clean environment: only the proxy that leads to the fixture.
    std::vector<std::string> envStrings{"LANG=C.UTF-8", "http_proxy=" + server.address(""),
                                        "https_proxy=" + server.address(""), "no_proxy="};
    std::vector<char*> envp;
    for (auto& e : envStrings) envp.push_back(e.data());
    envp.push_back(nullptr);

    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv[0], &files, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&files);
    ProcessResult result;
    if (spawned != 0) {
      ADD_FAILURE() << "cannot start " << argv[0];
      return result;
    }
    int wstatus = 0;
    waitpid(pid, &wstatus, 0);
    if (WIFEXITED(wstatus)) result.status = WEXITSTATUS(wstatus);
    result.out = readFile(out);
    result.err = readFile(err);
    return result;
  }
};

TEST_F(CommandLine, SingleQueryPrintsTheLineAndExitsWithItsStatus) {
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string out;
    bool reasonOnStderr;
  };
  const Case cases[] = {
      {{"连衣裙 夏", "shop-a"}, 0, "淘宝搜索第一页:连衣裙 夏[存在]\n", false},
      {{"连衣裙", "店主乙"}, 0, "淘宝搜索第一页:连衣裙[存在]\n", false},
      {{"连衣裙", "Shop-a"}, 1, "淘宝搜索第一页:连衣裙[不存在]\n", false},
      {{"empty", "shop-a"}, 1, "淘宝搜索第一页:empty[不存在]\n", false},
      // An error page that happens to contain the ID is still no result.
      {{"error", "shop-a"}, 2, "淘宝搜索第一页:error[查询失败]\n", true},
      {{"--", "--dash", "shop-a"}, 0, "淘宝搜索第一页:--dash[存在]\n", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[0]);
    const ProcessResult r = run(c.args);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(!r.err.empty(), c.reasonOnStderr) << r.err;
  }
  // Every search went to the marketplace's host, through the proxy.
  for (const auto& request : server.requests())
    EXPECT_TRUE(request.target.starts_with("http://s.taobao.com/search?")) << request.target;
}

TEST_F(CommandLine, FailureReasonIsInWordsTheSellerReads) {
  const ProcessResult r = run({"error", "shop-a"});
  EXPECT_NE(r.err.find("500"), std::string::npos) << r.err;
}

TEST_F(CommandLine, NoticesAndUsageErrorsPrintNoLineAndMakeNoRequest) {
  struct Case {
    std::vector<std::string> args;
    std::string errContains;
  };
  const Case cases[] = {
      {{"", "shop-a"}, "宝贝名称不能为空！"},
      {{"", ""}, "宝贝名称不能为空！"},
      {{"连衣裙", ""}, "旺旺不能为空！"},
      {{}, "--help"},
      {{"only-one"}, "--help"},
      {{"a", "b", "c"}, "--help"},
      {{"--batch"}, "--batch"},
      {{"--bogus", "x"}, "--help"},
      {{"--batch", "/nonexistent/queries.tsv"}, "/nonexistent/queries.tsv"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    const ProcessResult r = run(c.args);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find(c.errContains), std::string::npos) << r.err;
  }
  EXPECT_TRUE(server.requests().empty());
}

TEST_F(CommandLine, HelpExplainsBothModes) {
  const ProcessResult r = run({"--help"});
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("ITEM_NAME WANGWANG_ID"), std::string::npos);
  EXPECT_NE(r.out.find("--batch"), std::string::npos);
  EXPECT_TRUE(server.requests().empty());
}

TEST_F(CommandLine, BatchRunsEachLineInOrderOverOneConnection) {
  const std::string input =
      "连衣裙\tshop-a\n"
      "\n"
      "empty\tshop-a\n"
      "no tab on this line\n"
      "连衣裙\t\n"
      "error\tshop-a\r\n"
      "男鞋\t店主乙\n";
  const ProcessResult r = run({"--batch", "-"}, input);
  EXPECT_EQ(r.out,
            "淘宝搜索第一页:连衣裙[存在]\n"
            "淘宝搜索第一页:empty[不存在]\n"
            "淘宝搜索第一页:error[查询失败]\n"
            "淘宝搜索第一页:男鞋[存在]\n");
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("第 4 行"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("第 5 行: 旺旺不能为空！"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("第 6 行"), std::string::npos) << r.err;

  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 4u);
  EXPECT_EQ(requests[1].queryParameter("q"), "empty");
  EXPECT_EQ(requests[2].queryParameter("q"), "error");
  // The batch is ours: it keeps one connection alive across its queries.
  EXPECT_EQ(server.connectionCount(), 1u);
}

TEST_F(CommandLine, BatchExitStatusIsTheHighestOfTheSingleOnes) {
  struct Case {
    const char* name;
    std::string input;
    int status;
  };
  const Case cases[] = {
      {"all found", "a\tshop-a\nb\tshop-a\n", 0},
      {"one not found", "a\tshop-a\nempty\tshop-a\n", 1},
      {"not found then found", "empty\tshop-a\na\tshop-a\n", 1},
      {"a failure", "a\tshop-a\nerror\tshop-a\n", 2},
      {"only a malformed line", "no tab\n", 2},
      {"nothing to do", "\n\n", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(run({"--batch", "-"}, c.input).status, c.status);
  }
}

TEST_F(CommandLine, BatchReadsAFile) {
  const fs::path file = dir / "queries.tsv";
  std::ofstream(file) << "连衣裙\tshop-a\nempty\tshop-a\n";
  const ProcessResult r = run({"--batch", file.string()});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "淘宝搜索第一页:连衣裙[存在]\n淘宝搜索第一页:empty[不存在]\n");
}

}  // namespace
