// SPDX-License-Identifier: GPL-3.0-or-later
// marrowfen-check end to end: the real binary, its search sent through
// http_proxy to a fixture server on 127.0.0.1, so nothing leaves the machine.

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "support/FixtureServer.h"
#include "support/ResultsPage.h"
#include "support/ToolTest.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using marrowfen::testing::FixtureServer;
using marrowfen::testing::PipedTool;
using marrowfen::testing::Request;
using marrowfen::testing::Response;
using marrowfen::testing::ToolResult;
using marrowfen::testing::ToolSpawn;

// "淘宝搜索第一页:" and the marks in GBK, as a zh_CN.GBK terminal shows them.
const std::string GbkLineHead = "\xCC\xD4\xB1\xA6\xCB\xD1\xCB\xF7\xB5\xDA\xD2\xBB\xD2\xB3:";
const std::string GbkFound = "[\xB4\xE6\xD4\xDA]";
const std::string GbkDress = "\xC1\xAC\xD2\xC2\xC8\xB9";  // 连衣裙

class CommandLine : public marrowfen::testing::ToolTest {
 protected:
  // The marketplace as the tool will see it through the proxy: the page for
  // a search lists "shop-a" unless the query asks for something else.
  FixtureServer server{[](const Request& request) {
    const auto q = request.queryParameter("q").value_or("");
    if (q == "error") return Response{.status = 500, .pieces = {"<p>shop-a</p>"}};
    if (q == "empty") return marrowfen::testing::resultsResponse(request, "<p>nobody here</p>");
    return marrowfen::testing::resultsResponse(request, "<p>shop-a</p><p>旺旺:店主乙</p>");
  }};

  CommandLine() : ToolTest("marrowfen-cli") { defaults.proxy = server.address(""); }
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
      // Options mix with the operands, as with getopt_long.
      {{"连衣裙", "--pace", "0", "shop-a"}, 0, "淘宝搜索第一页:连衣裙[存在]\n", false},
      {{"连衣裙", "shop-a", "--pace=0"}, 0, "淘宝搜索第一页:连衣裙[存在]\n", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[0]);
    const ToolResult r = run(c.args);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(!r.err.empty(), c.reasonOnStderr) << r.err;
  }
  // Every search went to the marketplace's host, through the proxy.
  for (const auto& request : server.requests())
    EXPECT_TRUE(request.target.starts_with("http://s.taobao.com/search?")) << request.target;
}

// The reason in words, then the search address to open in a browser.
TEST_F(CommandLine, FailureGivesTheReasonAndTheSearchAddress) {
  const ToolResult r = run({"error", "shop-a"});
  ASSERT_EQ(server.requests().size(), 1u);
  EXPECT_EQ(r.err, "服务器返回错误 500\n搜索地址: " + server.requests()[0].target + "\n");
}

// The seller's override of the marketplace data (~/.config/marrowfen/
// marketplace.json): a broken one stops every check, naming the file and the
// field; a good one is what the checks ask by.
TEST_F(CommandLine, AMarketplaceOverrideIsUsedAndABrokenOneStopsEveryCheck) {
  const fs::path file = dir / "home/.config/marrowfen/marketplace.json";
  fs::create_directories(file.parent_path());
  nlohmann::json json = nlohmann::json::parse(std::ifstream(MARROWFEN_MARKETPLACE_DATA));
  json["blockMarkers"].push_back(5);
  std::ofstream(file) << json.dump(2);
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"连衣裙", "shop-a"}, {"--batch", "-"}, {"--watch", "-"}}) {
    SCOPED_TRACE(args[0]);
    const ToolResult r = run(args, "连衣裙\tshop-a\n");
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "marrowfen-check: 市场数据文件 " + file.string() +
                         "：字段 blockMarkers[7] 应为字符串\n");
  }
  EXPECT_TRUE(server.requests().empty());
  // What needs no marketplace still answers.
  EXPECT_EQ(run({"--version"}).status, 0);
  EXPECT_EQ(run({"--history"}).status, 0);

  // The page lists shop-a, but beside a marker the override calls a wall.
  json["blockMarkers"].back() = "旺旺:";
  json["lineHead"] = "淘宝新搜索第一页:";
  std::ofstream(file) << json.dump(2);
  const ToolResult r = run({"连衣裙", "shop-a"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, "淘宝新搜索第一页:连衣裙[查询失败]\n");
  EXPECT_TRUE(r.err.starts_with("淘宝要求验证")) << r.err;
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
      {{"--bogus", "x"}, "--bogus"},
      {{"--pace", "-1", "a", "b"}, "--pace"},
      {{"--pace", "soon", "a", "b"}, "soon"},
      {{"--input-charset", "GBK", "a", "b"}, "--input-charset"},
      {{"--batch", "-", "a", "b"}, "--batch"},
      {{"--batch", "/nonexistent/queries.tsv"}, "/nonexistent/queries.tsv"},
      {{"--batch", "-", "--input-charset", "no-such-charset"}, "no-such-charset"},
      // A line break or a tab would split the result line or a batch line.
      {{"连衣裙\n夏", "shop-a"}, "宝贝名称不能含有制表符或换行符"},
      {{"连衣裙", "shop\ta"}, "旺旺不能含有制表符或换行符"},
      {{"连衣裙\r", "shop-a"}, "宝贝名称不能含有制表符或换行符"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    const ToolResult r = run(c.args, "a\tb\n");
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find(c.errContains), std::string::npos) << r.err;
  }
  EXPECT_TRUE(server.requests().empty());
}

TEST_F(CommandLine, HelpAndVersion) {
  const ToolResult help = run({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_TRUE(help.out.starts_with("Usage:\n")) << help.out;
  EXPECT_NE(help.out.find("ITEM_NAME WANGWANG_ID"), std::string::npos);
  EXPECT_NE(help.out.find("--batch"), std::string::npos);
  const ToolResult version = run({"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_TRUE(version.out.starts_with("marrowfen-check " MARROWFEN_VERSION "\n")) << version.out;
  EXPECT_TRUE(server.requests().empty());
}

// --help speaks the language the locale asks for messages in: Chinese
// under a Chinese one, English otherwise; both list the same options.
TEST_F(CommandLine, HelpSpeaksTheLocalesLanguage) {
  struct Case {
    const char* name;
    std::string lang;
    std::vector<std::string> environment;
    bool chinese;
  };
  const Case cases[] = {
      {"the C locale", "C.UTF-8", {}, false},
      {"simplified Chinese", "zh_CN.UTF-8", {}, true},
      {"traditional Chinese", "zh_TW.UTF-8", {}, true},
      {"an English locale", "en_US.UTF-8", {}, false},
      {"LC_MESSAGES before LANG", "C.UTF-8", {"LC_MESSAGES=zh_CN.UTF-8"}, true},
      {"LC_ALL before both", "zh_CN.UTF-8", {"LC_ALL=C.UTF-8", "LC_MESSAGES=zh_CN.UTF-8"}, false},
  };
  const auto optionsIn = [](const std::string& text) {
    std::set<std::string> options;
    const std::regex option("--[a-z][a-z-]*");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), option);
         it != std::sregex_iterator(); ++it)
      options.insert(it->str());
    return options;
  };
  std::set<std::string> english;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ToolSpawn spawn = spawnOf({"--help"});
    spawn.lang = c.lang;
    spawn.environment = c.environment;
    const ToolResult r = run(spawn);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(r.out.starts_with(c.chinese ? "用法：\n" : "Usage:\n")) << r.out;
    EXPECT_EQ(r.out.find(c.chinese ? "Fetches" : "下载淘宝"), std::string::npos);
    if (english.empty()) english = optionsIn(r.out);
    EXPECT_EQ(optionsIn(r.out), english);
  }
  // The comparison saw the options, from the first to the last listed.
  EXPECT_TRUE(english.contains("--batch") && english.contains("--version"));
}

// A file that is not there, standard input that is a folder and a full disk
// read in Chinese; the system's English stays for --json's scripts.
TEST_F(CommandLine, SystemErrorsAreToldInChinese) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string stdinPath, stdoutPath;
    std::string err;
  };
  const std::string missing = (dir / "missing.tsv").string();
  const Case cases[] = {
      {"a missing batch file",
       {"--batch", missing},
       "",
       "",
       "marrowfen-check: 无法打开文件 " + missing + ": 文件或目录不存在\n"},
      {"standard input that is a folder",
       {"--batch", "-"},
       dir.string(),
       "",
       "marrowfen-check: 读取出错：标准输入: 是目录，不是文件\n"},
      {"a full disk",
       {"连衣裙", "shop-a"},
       "",
       "/dev/full",
       "marrowfen-check: 无法写入标准输出：磁盘已满\n"},
      {"a missing batch file, --json",
       {"--json", "--batch", missing},
       "",
       "",
       "marrowfen-check: 无法打开文件 " + missing + ": 文件或目录不存在（" +
           std::make_error_code(std::errc::no_such_file_or_directory).message() + "）\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ToolSpawn spawn = spawnOf(c.args);
    if (!c.stdinPath.empty()) spawn.stdinPath = c.stdinPath;
    if (!c.stdoutPath.empty()) spawn.stdoutPath = c.stdoutPath;
    const ToolResult r = run(spawn);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, c.err);
  }
}

// The arguments are read in the locale's charset, searched for as typed, and
// the line shows them as typed; a byte that does not decode is no name.
TEST_F(CommandLine, ArgumentsAreReadAndShownInTheLocalesCharset) {
  struct Case {
    const char* name;
    std::string lang;
    std::string itemName;
    int status;
    std::string out;
    std::string searched;  // the words the server saw, in UTF-8; empty: no request
  };
  const Case cases[] = {
      {"UTF-8 locale", "C.UTF-8", "连衣裙", 0, "淘宝搜索第一页:连衣裙[存在]\n", "连衣裙"},
      {"the C locale reads UTF-8", "C", "连衣裙", 0, "淘宝搜索第一页:连衣裙[存在]\n", "连衣裙"},
      {"GBK locale", "zh_CN.GBK", GbkDress, 0, GbkLineHead + GbkDress + GbkFound + "\n", "连衣裙"},
      {"GBK bytes in a UTF-8 locale", "C.UTF-8", GbkDress, 2, "", ""},
      {"invalid UTF-8", "C.UTF-8",
       "a\xFF"
       "b",
       2, "", ""},
      {"a GBK lead byte without its trail", "zh_CN.GBK", "a\xC1", 2, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::size_t before = server.requests().size();
    ToolSpawn spawn = spawnOf({c.itemName, "shop-a"});
    spawn.lang = c.lang;
    const ToolResult r = run(spawn);
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_EQ(r.out, c.out);
    const auto requests = server.requests();
    if (c.searched.empty()) {
      EXPECT_EQ(requests.size(), before);
      EXPECT_FALSE(r.err.empty());
    } else {
      ASSERT_EQ(requests.size(), before + 1);
      EXPECT_EQ(marrowfen::testing::searchedWords(requests.back()), c.searched);
    }
  }
}

TEST_F(CommandLine, BatchRunsEachLineInOrderOverOneConnection) {
  const std::string input =
      "连衣裙\tshop-a\n"
      "\n"
      "empty\tshop-a\n"
      "no tab on this line\n"
      "连衣裙\t\n"
      "error\tshop-a\r\r\n"
      "two\ttabs\there\n"
      "bad \xFF byte\tshop-a\n"
      "男鞋\t店主乙";
  const ToolResult r = run({"--pace", "0", "--batch", "-"}, input);
  EXPECT_EQ(r.out,
            "淘宝搜索第一页:连衣裙[存在]\n"
            "淘宝搜索第一页:empty[不存在]\n"
            "淘宝搜索第一页:error[查询失败]\n"
            "淘宝搜索第一页:男鞋[存在]\n");
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("第 4 行: 缺少制表符"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("第 5 行: 旺旺不能为空！"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("第 6 行: 服务器返回错误 500\n第 6 行: 搜索地址: http://s.taobao.com/"),
            std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find("第 7 行: 第三栏应为 pc（电脑）、phone（手机）或 both（两者）"),
            std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find("第 8 行: 含有不能按 UTF-8 解码的字节"), std::string::npos) << r.err;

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
      // No query is no answer: "everything found" would be a lie.
      {"only empty lines", "\n\r\n\n", 2},
      {"empty input", "", 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(run({"--batch", "-", "--pace", "0"}, c.input).status, c.status);
  }
}

// Files as other programs save them: each is read as typed, or refused.
TEST_F(CommandLine, BatchFilesInTheirCharsets) {
  struct Case {
    const char* name;
    std::string bytes;
    std::vector<std::string> extraArgs;
    int status;
    std::string out;
    std::string err;  // contained in standard error; empty: nothing there
  };
  const Case cases[] = {
      {"UTF-8", "连衣裙\tshop-a\n", {}, 0, "淘宝搜索第一页:连衣裙[存在]\n", ""},
      {"UTF-8 with a byte-order mark",
       "\xEF\xBB\xBF连衣裙\tshop-a\n",
       {},
       0,
       "淘宝搜索第一页:连衣裙[存在]\n",
       ""},
      {"UTF-16LE",
       std::string("\xFF\xFE\xDE\x8F\x63\x88\xD9\x88\t\0s\0h\0o\0p\0-\0a\0\r\0\n\0", 26),
       {},
       0,
       "淘宝搜索第一页:连衣裙[存在]\n",
       ""},
      {"UTF-16BE",
       std::string("\xFE\xFF\x8F\xDE\x88\x63\x88\xD9\0\t\0s\0h\0o\0p\0-\0a", 22),
       {},
       0,
       "淘宝搜索第一页:连衣裙[存在]\n",
       ""},
      {"GBK named",
       GbkDress + "\tshop-a\n",
       {"--input-charset", "GBK"},
       0,
       "淘宝搜索第一页:连衣裙[存在]\n",
       ""},
      {"GBK not named", GbkDress + "\tshop-a\n", {}, 2, "", "第 1 行: 含有不能按 UTF-8 解码的字节"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path file = writeFile("queries.tsv", c.bytes);
    std::vector<std::string> args{"--pace", "0", "--batch", file.string()};
    args.insert(args.end(), c.extraArgs.begin(), c.extraArgs.end());
    const ToolResult r = run(args);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.out, c.out);
    if (c.err.empty()) {
      EXPECT_EQ(r.err, "");
    } else {
      EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
    }
  }
  // Only the decodable files made a request, each for the words as typed.
  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 5u);
  for (const auto& request : requests)
    EXPECT_EQ(marrowfen::testing::searchedWords(request), "连衣裙");
}

TEST_F(CommandLine, BatchThatIsNoFileIsAnError) {
  const ToolResult directory = run({"--batch", dir.string()});
  EXPECT_EQ(directory.status, 2);
  EXPECT_EQ(directory.out, "");
  EXPECT_NE(directory.err.find(dir.string()), std::string::npos) << directory.err;
  EXPECT_TRUE(server.requests().empty());
}

// A lost answer must not pass for a given one.
TEST_F(CommandLine, FailedWriteToStandardOutputEndsWithStatusTwo) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string input;
  };
  const Case cases[] = {
      {"one query", {"连衣裙", "shop-a"}, ""},
      {"a batch stops at the first failed write",
       {"--pace", "0", "--batch", "-"},
       "a\tshop-a\nb\tshop-a\nc\tshop-a\n"},
      {"json", {"--json", "连衣裙", "shop-a"}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::size_t before = server.requests().size();
    ToolSpawn spawn = spawnOf(c.args, c.input);
    spawn.stdoutPath = "/dev/full";
    const ToolResult r = run(spawn);
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("无法写入标准输出"), std::string::npos) << r.err;
    EXPECT_EQ(server.requests().size(), before + 1);
  }
}

// With SIGPIPE ignored (as many shells and services leave it), a reader that
// goes away must end the batch with status 2, not let it run to "success".
TEST_F(CommandLine, ReaderThatGoesAwayEndsTheBatch) {
  std::string input;
  for (int i = 0; i < 20; ++i) input += "a\tshop-a\n";
  // A pace keeps the tool from writing all 20 lines into the pipe before the
  // reader has gone: the pipe would hold them all, and no write would fail.
  const ToolResult r =
      runForAReaderThatLeaves(spawnOf({"--pace", "0.2", "--batch", "-"}, input), SIG_IGN);

  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("无法写入标准输出"), std::string::npos);
  EXPECT_LT(server.requests().size(), 20u);
}

// Each line is answered as soon as it is read: the first result arrives while
// the producer still holds its input open.
TEST_F(CommandLine, SlowProducerSeesEachAnswerBeforeItsNextLine) {
  PipedTool tool(spawnOf({"--pace", "0", "--batch", "-"}), PipedTool::Input::Pipe);
  ASSERT_TRUE(tool.started());
  ASSERT_TRUE(tool.write("连衣裙\tshop-a\n"));
  EXPECT_EQ(tool.readLine(), "淘宝搜索第一页:连衣裙[存在]\n");  // input is still open
  ASSERT_TRUE(tool.write("empty\tshop-a\n"));
  EXPECT_EQ(tool.readLine(), "淘宝搜索第一页:empty[不存在]\n");
  tool.closeInput();
  const ToolResult r = tool.wait();
  EXPECT_EQ(r.status, 1);
}

// By default a batch waits a second between two requests; --pace 0 does not.
TEST_F(CommandLine, BatchKeepsItsPace) {
  const std::string input = "a\tshop-a\nb\tshop-a\nc\tshop-a\n";
  const ToolResult paced = run({"--batch", "-"}, input);
  EXPECT_EQ(paced.status, 0);
  EXPECT_GE(paced.elapsed, 2s);  // two waits between three requests
  const ToolResult halfSecond = run({"--batch", "-", "--pace", "0.5"}, input);
  EXPECT_GE(halfSecond.elapsed, 1s);
  EXPECT_LT(halfSecond.elapsed, 2s);
}

TEST_F(CommandLine, JsonOutputParsesBackWithEveryField) {
  const std::string input = "连衣裙\tshop-a\nempty\tshop-a\nerror\tshop-a\n\tshop-a\n";
  const ToolResult r = run({"--json", "--pace", "0", "--batch", "-"}, input);
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "");  // all of it is in the objects
  std::vector<nlohmann::json> objects;
  std::istringstream lines(r.out);
  for (std::string line; std::getline(lines, line);)
    objects.push_back(nlohmann::json::parse(line));  // throws, failing the test, if not JSON
  ASSERT_EQ(objects.size(), 4u);

  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 3u);
  struct Expected {
    std::string item, result;
    nlohmann::json line, reason, failure, httpStatus;
    long lineNumber;
  };
  const Expected expected[] = {
      {"连衣裙", "found", "淘宝搜索第一页:连衣裙[存在]", nullptr, nullptr, nullptr, 1},
      {"empty", "absent", "淘宝搜索第一页:empty[不存在]", nullptr, nullptr, nullptr, 2},
      {"error", "failed", "淘宝搜索第一页:error[查询失败]", "服务器返回错误 500", "http-status",
       500, 3},
      {"", "notice", nullptr, "宝贝名称不能为空！", nullptr, nullptr, 4},
  };
  for (std::size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    const auto& o = objects[i];
    const auto& e = expected[i];
    EXPECT_EQ(o.at("item"), e.item);
    EXPECT_EQ(o.at("id"), "shop-a");
    EXPECT_EQ(o.at("result"), e.result);
    EXPECT_EQ(o.at("line"), e.line);
    EXPECT_EQ(o.at("reason"), e.reason);
    EXPECT_EQ(o.at("failure"), e.failure);
    EXPECT_EQ(o.at("line_number"), e.lineNumber);
    EXPECT_EQ(o.at("way"), "plain");
    EXPECT_TRUE(o.at("time").is_string());
    // The plain check reads no listing data: no position is known.
    EXPECT_TRUE(o.at("position").is_null());
    EXPECT_TRUE(o.at("ad").is_null());
    if (i < 3) {
      ASSERT_TRUE(o.at("seconds").is_number());
      EXPECT_GT(o.at("seconds").get<double>(), 0.0);
      EXPECT_LT(o.at("seconds").get<double>(), 60.0);
      EXPECT_EQ(o.at("address"), requests[i].target);
      EXPECT_EQ(o.at("final_address"), requests[i].target);
      EXPECT_EQ(o.at("http_status"), e.httpStatus.is_null() ? nlohmann::json(200) : e.httpStatus);
    } else {
      EXPECT_TRUE(o.at("seconds").is_null()) << "a notice looked at nothing";
      EXPECT_TRUE(o.at("address").is_null());
      EXPECT_TRUE(o.at("http_status").is_null());
    }
  }

  // A single query has no line number.
  const ToolResult single = run({"--json", "连衣裙", "shop-a"});
  EXPECT_EQ(single.status, 0);
  const auto object = nlohmann::json::parse(single.out);
  EXPECT_EQ(object.at("result"), "found");
  EXPECT_FALSE(object.contains("line_number"));
}

// A million lines are answered line by line: memory stays that of one query
// whatever the input's length, and the run ends in reasonable time.
TEST_F(CommandLine, MillionLineBatchKeepsItsMemory) {
  constexpr long Lines = 1'000'000;
  [[maybe_unused]] constexpr long PeakMemoryBoundKiB = 64 * 1024;  // not under ASan
  server.keepRequests(false);
  // Two kinds of lines, so the output shows they stayed in order.
  const std::string pair = "a\tshop-a\nempty\tshop-a\n";
  std::string input;
  input.reserve(pair.size() * Lines / 2);
  for (long i = 0; i < Lines / 2; ++i) input += pair;
  ToolSpawn spawn = spawnOf({"--pace", "0", "--batch", "-"}, input);
  input = std::string();
  const ToolResult r = run(spawn);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(server.requestCount(), static_cast<std::size_t>(Lines));
  const std::string found = "淘宝搜索第一页:a[存在]\n", absent = "淘宝搜索第一页:empty[不存在]\n";
  EXPECT_EQ(r.out.size(), (found.size() + absent.size()) * Lines / 2);
  EXPECT_TRUE(r.out.starts_with(found + absent));
  EXPECT_TRUE(r.out.ends_with(found + absent));
#ifndef MARROWFEN_UNDER_ASAN
  // Shadow memory and the quarantine make the figure meaningless there.
  EXPECT_LT(r.peakMemoryKiB, PeakMemoryBoundKiB) << "peak resident set in KiB";
#endif
  std::printf("%ld lines in %.1f s, peak resident set %ld KiB\n", Lines,
              std::chrono::duration<double>(r.elapsed).count(), r.peakMemoryKiB);
}

TEST_F(CommandLine, BatchReadsAFile) {
  const fs::path file = writeFile("queries.tsv", "连衣裙\tshop-a\nempty\tshop-a\n");
  const ToolResult r = run({"--batch", file.string(), "--pace", "0"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "淘宝搜索第一页:连衣裙[存在]\n淘宝搜索第一页:empty[不存在]\n");
}

}  // namespace
