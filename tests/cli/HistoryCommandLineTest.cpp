// SPDX-License-Identifier: GPL-3.0-or-later
// marrowfen-check keeps every answer, lists them, and watches searches for
// changes; a history it cannot write costs no answer.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "marrowfen/history/HistoryStore.h"
#include "marrowfen/check/TextDecoder.h"
#include "support/FixtureServer.h"
#include "support/ResultsPage.h"
#include "support/ToolTest.h"

namespace {

namespace fs = std::filesystem;
using marrowfen::testing::FixtureServer;
using marrowfen::testing::PipedTool;
using marrowfen::testing::Request;
using marrowfen::testing::Response;
using marrowfen::testing::ToolResult;
using marrowfen::testing::ToolSpawn;

enum class Market { Listed, Unlisted, Broken };

class HistoryCommandLine : public marrowfen::testing::ToolTest {
 protected:
  std::atomic<Market> market{Market::Listed};
  FixtureServer server{[this](const Request& request) {
    switch (market.load()) {
      case Market::Broken:
        return Response{.status = 500, .pieces = {"<p>down</p>"}};
      case Market::Unlisted:
        return marrowfen::testing::resultsResponse(request, "<p>someone else</p>");
      case Market::Listed:
        break;
    }
    return marrowfen::testing::resultsResponse(request, "<p>shop-a</p>");
  }};

  fs::path dataHome = dir / "data";
  fs::path historyFile = dataHome / "marrowfen" / "history.sqlite3";

  HistoryCommandLine() : ToolTest("marrowfen-cli-history") {
    defaults.proxy = server.address("");
    defaults.dataHome = dataHome.string();
    defaults.environment = {"TZ=UTC"};
  }

  std::vector<marrowfen::Answer> stored() {
    auto opened = marrowfen::history::HistoryStore::open(historyFile);
    EXPECT_TRUE(std::holds_alternative<marrowfen::history::HistoryStore>(opened));
    std::vector<marrowfen::Answer> answers;
    if (auto* store = std::get_if<marrowfen::history::HistoryStore>(&opened)) {
      EXPECT_FALSE(store->forEach({}, [&](const marrowfen::history::StoredAnswer& s) {
        answers.push_back(s.answer);
        return true;
      }));
    }
    return answers;
  }

  static std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> result;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) result.push_back(line);
    return result;
  }

  // "2026-12-15 09:30  " is the time; the rest is what the test can know.
  static std::vector<std::string> withoutTimes(const std::string& text) {
    std::vector<std::string> result;
    for (const auto& line : lines(text))
      result.push_back(line.size() > 18 ? line.substr(18) : line);
    return result;
  }
};

TEST_F(HistoryCommandLine, EveryAnswerIsKeptAndListedNewestFirst) {
  const std::string batch = "连衣裙 夏\tshop-a\n\tshop-a\n男鞋\tnobody\n";
  EXPECT_EQ(run({"--pace", "0", "--batch", "-"}, batch).status, 2);  // the empty field
  market = Market::Broken;
  EXPECT_EQ(run({"连衣裙 夏", "shop-a"}).status, 2);

  // The notice is no answer; the failure is one.
  const ToolResult all = run({"--history"});
  EXPECT_EQ(all.status, 0) << all.err;
  EXPECT_EQ(withoutTimes(all.out), (std::vector<std::string>{
                                       "连衣裙 夏  shop-a  [查询失败] 服务器返回错误 500",
                                       "男鞋  nobody  [不存在]",
                                       "连衣裙 夏  shop-a  [存在]",
                                   }));
  EXPECT_EQ(withoutTimes(run({"--history", "连衣裙 夏"}).out).size(), 2u);
  EXPECT_EQ(withoutTimes(run({"--history", "连衣裙 夏", "nobody"}).out).size(), 0u);
  EXPECT_EQ(withoutTimes(run({"--history", "男鞋", "nobody"}).out),
            (std::vector<std::string>{"男鞋  nobody  [不存在]"}));

  const auto json = lines(run({"--history", "--json", "男鞋"}).out);
  ASSERT_EQ(json.size(), 1u);
  const auto object = nlohmann::json::parse(json[0]);
  EXPECT_EQ(object["item"], "男鞋");
  EXPECT_EQ(object["result"], "absent");
  EXPECT_EQ(object["way"], "plain");
  EXPECT_EQ(object["http_status"], 200);

  const auto csv = lines(run({"--history", "--csv"}).out);
  ASSERT_EQ(csv.size(), 4u);
  // As the window exports it: a byte-order mark and CRLF line ends.
  EXPECT_EQ(csv[0],
            "\xEF\xBB\xBFtime,words,id,result,position,ad,reason,failure,way,http_status,address,"
            "organic_position,positions,where\r");
  EXPECT_NE(csv[1].find(",连衣裙 夏,shop-a,failed,,,服务器返回错误 500,http-status,plain,500,"),
            std::string::npos)
      << csv[1];
}

// Typed with other blanks, at the check or at the listing, the words and the
// ID are one search; each answer is listed as it was typed.
TEST_F(HistoryCommandLine, OneSearchIsListedWhateverBlanksItWasTypedWith) {
  using Typed = std::vector<std::pair<std::string, std::string>>;
  const Typed search = {{"连衣裙 夏", "shop-a"},
                        {"连衣裙  夏 ", "shop-a"},
                        {"连衣裙　夏", "shop-a"},
                        {"连衣裙\u00a0夏", "shop-a"},
                        {" 连衣裙 夏", " shop-a　"}};
  const Typed others = {{"连衣裙夏", "shop-a"}, {"连衣裙 夏", "shop-b"}};
  Typed newestFirst;
  for (const Typed* typed : {&search, &others}) {
    for (const auto& [words, id] : *typed) {
      const ToolResult r = run({words, id});
      ASSERT_LE(r.status, 1) << words << " " << id << ": " << r.err;
      newestFirst.insert(newestFirst.begin(), {words, id});
    }
  }
  const auto listed = [&](std::vector<std::string> args) {
    args.insert(args.begin(), {"--history", "--json"});
    Typed pairs;
    for (const auto& line : lines(run(args).out)) {
      const auto object = nlohmann::json::parse(line);
      pairs.emplace_back(object["item"], object["id"]);
    }
    return pairs;
  };
  const auto only = [&](const auto& keep) {
    Typed kept;
    std::copy_if(newestFirst.begin(), newestFirst.end(), std::back_inserter(kept), keep);
    return kept;
  };
  const Typed answersOfTheSearch =
      only([&](const auto& typed) { return std::ranges::count(search, typed) > 0; });
  const Typed answersOfTheWords =
      only([&](const auto& typed) { return typed.first != "连衣裙夏"; });
  for (const auto& [words, id] : Typed{{"连衣裙 夏", "shop-a"},
                                       {"连衣裙　夏 ", " shop-a"},
                                       {"\t连衣裙\u00a0 夏", "shop-a\u00a0"}}) {
    SCOPED_TRACE("[" + words + "] [" + id + "]");
    EXPECT_EQ(listed({words, id}), answersOfTheSearch);
    EXPECT_EQ(listed({words}), answersOfTheWords);
  }
  EXPECT_EQ(listed({"连衣裙夏", "shop-a"}), (Typed{{"连衣裙夏", "shop-a"}}));
  const ToolResult none = run({"--history", "连衣裙 夏", "shop-c"});
  EXPECT_EQ(none.out, "");
  EXPECT_EQ(none.err, "没有历史记录\n");
}

TEST_F(HistoryCommandLine, TurnedOffByOptionOrEnvironment) {
  EXPECT_EQ(run({"--no-history", "连衣裙", "shop-a"}).status, 0);
  ToolSpawn spawn = spawnOf({"连衣裙", "shop-a"});
  spawn.environment.push_back("MARROWFEN_NO_HISTORY=1");
  EXPECT_EQ(run(spawn).status, 0);
  EXPECT_FALSE(fs::exists(historyFile));
  EXPECT_EQ(run({"连衣裙", "shop-a"}).status, 0);
  EXPECT_EQ(stored().size(), 1u);
}

TEST_F(HistoryCommandLine, UsageErrors) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--history", "--csv", "--json"},
        {"--history", "a", "b", "c"},
        {"--history", "--batch", "-"},
        {"--history", "--no-history"},
        {"--csv", "a", "b"},
        {"--watch", "-", "a", "b"},
        {"--watch", "-", "--no-history"}}) {
    SCOPED_TRACE(args[0] + " " + args[1]);
    const ToolResult r = run(args);
    EXPECT_EQ(r.status, 2);
    EXPECT_TRUE(r.out.empty());
    EXPECT_NE(r.err.find("--help"), std::string::npos) << r.err;
  }
  EXPECT_TRUE(server.requests().empty());
}

TEST_F(HistoryCommandLine, HistoryThatCannotBeWrittenWarnsOnceAndCostsNoAnswer) {
  fs::create_directories(historyFile.parent_path());
  std::ofstream(historyFile, std::ios::binary) << std::string(8192, 'x');
  const ToolResult r = run({"--pace", "0", "--batch", "-"}, "a\tshop-a\nb\tshop-a\nc\tnobody\n");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(lines(r.out),
            (std::vector<std::string>{"淘宝搜索第一页:a[存在]", "淘宝搜索第一页:b[存在]",
                                      "淘宝搜索第一页:c[不存在]"}));
  const auto warnings = lines(r.err);
  ASSERT_EQ(warnings.size(), 1u) << r.err;
  EXPECT_NE(warnings[0].find("无法写入历史记录"), std::string::npos);
  EXPECT_NE(warnings[0].find(historyFile.string()), std::string::npos);
  EXPECT_EQ(marrowfen::testing::readWholeFile(historyFile), std::string(8192, 'x'));

  // Listing it is an error, said once.
  const ToolResult listed = run({"--history"});
  EXPECT_EQ(listed.status, 2);
  EXPECT_EQ(lines(listed.err).size(), 1u) << listed.err;
}

TEST_F(HistoryCommandLine, ListingOnAMachineWithoutHistoryCreatesNothing) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--history"}, {"--history", "--csv"}, {"--history", "连衣裙"}}) {
    SCOPED_TRACE(args.back());
    const ToolResult r = run(args);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "没有历史记录\n");
  }
  EXPECT_FALSE(fs::exists(dataHome));
}

TEST_F(HistoryCommandLine, FifoAtTheHistoryPathHangsNeitherACheckNorTheListing) {
  fs::create_directories(historyFile.parent_path());
  ASSERT_EQ(::mkfifo(historyFile.c_str(), 0600), 0);
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"连衣裙", "shop-a"}, {"--history"}}) {
    SCOPED_TRACE(args[0]);
    PipedTool tool(spawnOf(args), PipedTool::Input::File);
    ASSERT_TRUE(tool.started());
    const std::string printed = tool.readLine(std::chrono::seconds(20));
    const bool listing = args[0] == "--history";
    // A hanging tool prints nothing and is killed when the test ends.
    if (!listing) {
      ASSERT_EQ(printed, "淘宝搜索第一页:连衣裙[存在]\n");
    }
    const ToolResult r = tool.wait();
    EXPECT_EQ(r.status, listing ? 2 : 0);
    ASSERT_EQ(lines(r.err).size(), 1u) << r.err;
    EXPECT_NE(r.err.find("不是普通文件"), std::string::npos) << r.err;
  }
  EXPECT_TRUE(fs::is_fifo(historyFile));
}

TEST_F(HistoryCommandLine, FileSizeLimitEndsNoBatch) {
  std::string batch;
  for (int i = 0; i < 300; ++i) batch += "item" + std::to_string(i) + "\tshop-a\n";
  ToolSpawn spawn = spawnOf({"--pace", "0", "--batch", writeFile("batch.tsv", batch).string()});
  // 40 KiB, as `ulimit -f 40` sets it: the history's log outgrows it, the answers do not.
  spawn.launcher = {"/usr/bin/prlimit", "--fsize=40960", "--"};
  const ToolResult r = run(spawn);
  EXPECT_EQ(r.signal, 0);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(lines(r.out).size(), 300u);
  const auto warnings = lines(r.err);
  ASSERT_EQ(warnings.size(), 1u) << r.err;
  EXPECT_NE(warnings[0].find("无法写入历史记录"), std::string::npos);
}

TEST_F(HistoryCommandLine, WordsThatSpreadsheetsOrTerminalsWouldObeyStayText) {
  // Neither a formula for a spreadsheet nor a colour change for a terminal.
  for (const char* words : {"=1+1", "@SUM(A1)", "red\x1b[31m words"})
    EXPECT_EQ(run({words, "shop-a"}).status, 0) << words;

  const auto csv = lines(run({"--history", "--csv"}).out);
  ASSERT_EQ(csv.size(), 4u);
  EXPECT_NE(csv[1].find(",red\x1b[31m words,"), std::string::npos) << csv[1];
  EXPECT_NE(csv[2].find(",'@SUM(A1),"), std::string::npos) << csv[2];
  EXPECT_NE(csv[3].find(",'=1+1,"), std::string::npos) << csv[3];

  const std::string listed = run({"--history"}).out;
  EXPECT_EQ(listed.find('\x1b'), std::string::npos) << listed;
  EXPECT_NE(listed.find("red\\x1b[31m words"), std::string::npos) << listed;
}

// Killed in the middle of a batch: every answer it printed had been kept,
// whether it came from a pipe (each answer kept as it comes) or from a file
// (quick answers kept a group at a time).
TEST_F(HistoryCommandLine, KilledBatchKeptEveryAnswerItPrinted) {
  for (const auto input : {PipedTool::Input::Pipe, PipedTool::Input::File}) {
    SCOPED_TRACE(input == PipedTool::Input::Pipe ? "pipe" : "file");
    std::error_code ignored;
    fs::remove_all(dataHome, ignored);
    const bool piped = input == PipedTool::Input::Pipe;
    // Enough that the run is still going when the test has read its first answers.
    const int count = piped ? 40 : 5000;
    std::string batch;
    for (int i = 0; i < count; ++i) batch += "item" + std::to_string(i) + "\tshop-a\n";
    const fs::path file = writeFile("batch.tsv", batch);
    PipedTool tool(spawnOf({"--pace", "0", "--batch", piped ? "-" : file.string()}), input);
    ASSERT_TRUE(tool.started());
    if (piped) {
      ASSERT_TRUE(tool.write(batch));
    }

    // Kill it once some answers are out, while it works on the rest.
    std::string printed;
    for (int i = 0; i < 10; ++i) printed += tool.readLine();
    ::kill(tool.pid(), SIGKILL);
    const ToolResult killed = tool.wait();
    printed += tool.readRest();
    EXPECT_EQ(killed.status, -1);  // it did not get to exit

    const auto printedLines = lines(printed);
    ASSERT_GE(printedLines.size(), 10u);
    std::vector<std::string> kept;
    for (const auto& answer : stored()) kept.push_back(marrowfen::utf16ToUtf8(answer.line));
    for (const auto& line : printedLines)
      EXPECT_NE(std::find(kept.begin(), kept.end(), line), kept.end()) << line << " was not kept";
  }
}

TEST_F(HistoryCommandLine, WatchTellsEachChangeOnceAndExitsByIt) {
  const fs::path list = dir / "watch.tsv";
  std::ofstream(list) << "连衣裙\tshop-a\n";
  struct Step {
    Market market;
    std::string out;
    int status;
  };
  const Step steps[] = {
      {Market::Listed, "连衣裙  shop-a  首次查询：[存在]\n", 3},
      {Market::Listed, "", 0},
      {Market::Unlisted, "连衣裙  shop-a  离开第一页\n", 3},
      {Market::Unlisted, "", 0},
      {Market::Listed, "连衣裙  shop-a  进入第一页\n", 3},
      // A failed check is no departure; a second one is not told again.
      {Market::Broken, "连衣裙  shop-a  查询失败（服务器返回错误 500）\n", 2},
      {Market::Broken, "", 2},
      // Back as it was before the failures: nothing changed.
      {Market::Listed, "", 0},
  };
  int number = 0;
  for (const Step& step : steps) {
    SCOPED_TRACE("run " + std::to_string(++number));
    market = step.market;
    const ToolResult r = run({"--watch", list.string()});
    EXPECT_EQ(r.out, step.out);
    EXPECT_EQ(r.status, step.status) << r.err;
  }
  EXPECT_EQ(stored().size(), std::size(steps));

  market = Market::Unlisted;
  const ToolResult json = run({"--watch", list.string(), "--json"});
  EXPECT_EQ(json.status, 3);
  const auto object = nlohmann::json::parse(json.out);
  EXPECT_EQ(object["change"], "left");
  EXPECT_EQ(object["text"], "离开第一页");
  EXPECT_EQ(object["item"], "连衣裙");
  EXPECT_EQ(object["result"], "absent");

  // A list that cannot be read is an error, and so is a bad line.
  EXPECT_EQ(run({"--watch", (dir / "missing.tsv").string()}).status, 2);
  std::ofstream(list) << "no tab here\n";
  EXPECT_EQ(run({"--watch", list.string()}).status, 2);
}

// The watch compares a line of its list with the last answer of its search,
// kept from a check typed with other blanks.
TEST_F(HistoryCommandLine, WatchComparesWithAnAnswerTypedWithOtherBlanks) {
  ASSERT_EQ(run({"连衣裙 夏", "shop-a"}).status, 0);
  const fs::path list = dir / "watch.tsv";
  std::ofstream(list) << "连衣裙　夏 \t shop-a\n";
  market = Market::Unlisted;
  ToolResult r = run({"--watch", list.string()});
  EXPECT_EQ(r.out, "连衣裙　夏    shop-a  离开第一页\n");
  EXPECT_EQ(r.status, 3) << r.err;

  std::ofstream(list) << "连衣裙\u00a0夏\tshop-a\n";
  market = Market::Listed;
  r = run({"--watch", list.string()});
  EXPECT_EQ(r.out, "连衣裙\u00a0夏  shop-a  进入第一页\n");
  EXPECT_EQ(r.status, 3) << r.err;
}

}  // namespace
