// SPDX-License-Identifier: GPL-3.0-or-later
// marrowfen-check --evidence end to end, the plain check's side: what each
// check saw is kept in a folder of its own, for the owner's eyes only, and
// only when asked. (The engine's side is in tests/browser.)

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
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
using marrowfen::testing::FixtureServer;
using marrowfen::testing::readWholeFile;
using marrowfen::testing::Request;
using marrowfen::testing::Response;
using marrowfen::testing::ToolResult;
using marrowfen::testing::ToolSpawn;
using Json = nlohmann::json;

const std::string CaptchaPage =
    "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>验证码拦截</title></head><body>"
    "<!--rgv587_flag:sm--><punish-component></punish-component></body></html>";

// The permission bits, as ls shows them.
unsigned modeOf(const fs::path& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) return 0;
  return info.st_mode & 07777;
}

// Every path under `root`, relative to it.
std::set<std::string> everythingUnder(const fs::path& root) {
  std::set<std::string> found;
  std::error_code error;
  for (auto it = fs::recursive_directory_iterator(root, error);
       !error && it != fs::recursive_directory_iterator(); it.increment(error))
    found.insert(fs::relative(it->path(), root).string());
  return found;
}

std::vector<fs::path> checkFolders(const fs::path& evidence) {
  std::vector<fs::path> folders;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(evidence, error)) folders.push_back(entry.path());
  std::sort(folders.begin(), folders.end());
  return folders;
}

class EvidenceCommandLine : public marrowfen::testing::ToolTest {
 protected:
  // The page for "wall" is a captcha; any other lists shop-a, "large" after 8 KiB.
  FixtureServer server{[](const Request& request) {
    if (marrowfen::testing::searchedWords(request) == "wall")
      return Response::html(CaptchaPage, "text/html; charset=utf-8");
    return marrowfen::testing::resultsResponse(request, listingsFor(request));
  }};

  EvidenceCommandLine() : ToolTest("marrowfen-evidence") { defaults.proxy = server.address(""); }

  static std::string listingsFor(const Request& request) {
    const bool large = marrowfen::testing::searchedWords(request) == "large";
    return (large ? "<p>" + std::string(8192, '-') + "</p>" : "") + "<p>shop-a</p>";
  }

  // The page the server sent for `request`.
  static std::string servedFor(const Request& request) {
    if (marrowfen::testing::searchedWords(request) == "wall") return CaptchaPage;
    return marrowfen::testing::resultsPage(request, listingsFor(request));
  }
};

TEST_F(EvidenceCommandLine, KeepsWhatThePlainCheckSawForTheOwnerAlone) {
  struct Case {
    std::string item;
    std::string id;
    int status;
    std::string result;
    Json kind;
  };
  const Case cases[] = {
      {"连衣裙", "shop-a", 0, "found", nullptr},
      {"连衣裙", "shop-z", 1, "absent", nullptr},
      {"wall", "shop-a", 2, "failed", "blocked"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.result);
    // Two folders that are not there yet: the tool makes both.
    const fs::path evidence = dir / c.result / "evidence";
    const std::size_t before = server.requests().size();
    const ToolResult r = run({"--evidence", evidence.string(), c.item, c.id});
    EXPECT_EQ(r.status, c.status) << r.err;
    ASSERT_EQ(server.requests().size(), before + 1);
    const Request request = server.requests().back();

    EXPECT_EQ(modeOf(evidence), 0700u);
    EXPECT_EQ(modeOf(evidence.parent_path()), 0700u);
    const auto folders = checkFolders(evidence);
    ASSERT_EQ(folders.size(), 1u);
    const fs::path check = folders[0];
    EXPECT_TRUE(std::regex_match(check.filename().string(), std::regex("1-[0-9]{8}T[0-9]{6}Z")))
        << check;
    EXPECT_EQ(modeOf(check), 0700u);
    EXPECT_EQ(everythingUnder(check), (std::set<std::string>{"plain-page.html", "summary.json"}));
    for (const char* file : {"plain-page.html", "summary.json"})
      EXPECT_EQ(modeOf(check / file), 0600u) << file;

    // The page as the server sent it, byte for byte.
    EXPECT_EQ(readWholeFile(check / "plain-page.html"), servedFor(request));

    const Json summary = Json::parse(readWholeFile(check / "summary.json"), nullptr, false);
    ASSERT_TRUE(summary.is_object()) << readWholeFile(check / "summary.json");
    // The search went through the proxy, under the marketplace's own address.
    const std::string address = request.target;
    EXPECT_EQ(summary["item"], c.item);
    EXPECT_EQ(summary["id"], c.id);
    EXPECT_EQ(summary["result"], c.result);
    EXPECT_EQ(summary["failure"], c.kind);
    EXPECT_EQ(summary["address"], address);
    EXPECT_EQ(summary["http_status"], 200);
    EXPECT_EQ(summary["way"], "plain");
    EXPECT_EQ(summary["answered_by"], "plain");
    EXPECT_FALSE(summary.contains("line_number"));
    ASSERT_EQ(summary["looks"].size(), 1u);
    const Json& look = summary["looks"][0];
    EXPECT_EQ(look["way"], "plain");
    EXPECT_EQ(look["address"], address);
    EXPECT_EQ(look["final_address"], address);
    EXPECT_EQ(look["http_status"], 200);
    EXPECT_EQ(look["result"], c.result);
    EXPECT_EQ(look["page"], (Json{{"file", "plain-page.html"},
                                  {"form", "bytes"},
                                  {"charset", "UTF-8"},
                                  {"bytes", servedFor(request).size()},
                                  {"complete", true}}));
    EXPECT_EQ(look["listing_answers"], Json::array());
    EXPECT_EQ(look["listing_answer_read"], nullptr);
    // Why: a failure's reason, as standard error told it; else the page's words.
    ASSERT_TRUE(summary["why"].is_string());
    EXPECT_EQ(summary["why"], look["why"]);
    if (c.result == "failed") {
      EXPECT_EQ(summary["why"], summary["reason"]);
      EXPECT_NE(r.err.find(summary["reason"].get<std::string>()), std::string::npos) << r.err;
    } else {
      EXPECT_NE(summary["why"].get<std::string>().find("页面"), std::string::npos) << summary;
    }
  }
}

// Each checked line of a batch gets a folder named by its line; a line that
// was not checked (no tab, an empty ID) gets none.
TEST_F(EvidenceCommandLine, EachCheckedBatchLineGetsAFolderOfItsOwn) {
  const fs::path evidence = dir / "evidence";
  const fs::path batch =
      writeFile("batch.tsv", "连衣裙\tshop-a\nno tab here\n连衣裙\t  \nwall\tshop-a\n");
  const ToolResult r =
      run({"--pace", "0", "--evidence", evidence.string(), "--batch", batch.string()});
  EXPECT_EQ(r.status, 2) << r.err;
  const auto folders = checkFolders(evidence);
  ASSERT_EQ(folders.size(), 2u);
  const long lines[] = {1, 4};
  const char* results[] = {"found", "failed"};
  for (std::size_t i = 0; i < folders.size(); ++i) {
    SCOPED_TRACE(folders[i]);
    EXPECT_TRUE(folders[i].filename().string().starts_with(std::to_string(lines[i]) + "-"));
    const Json summary = Json::parse(readWholeFile(folders[i] / "summary.json"), nullptr, false);
    ASSERT_TRUE(summary.is_object());
    EXPECT_EQ(summary["line_number"], lines[i]);
    EXPECT_EQ(summary["result"], results[i]);
    EXPECT_TRUE(fs::exists(folders[i] / "plain-page.html"));
  }
}

TEST_F(EvidenceCommandLine, WithoutTheOptionNothingIsWritten) {
  const ToolSpawn spawn = spawnOf({"连衣裙", "shop-a"});
  const auto before = everythingUnder(dir);
  const ToolResult r = run(spawn);
  EXPECT_EQ(r.status, 0) << r.err;
  std::set<std::string> written;
  for (const std::string& path : everythingUnder(dir)) {
    if (!before.contains(path)) written.insert(path);
  }
  // Only the streams the test gave the tool, and the (empty) home the launcher made for it.
  for (const char* given : {"stdout", "stderr", "home"}) written.erase(given);
  EXPECT_TRUE(written.empty()) << ::testing::PrintToString(written);
}

TEST_F(EvidenceCommandLine, AFolderThatIsNotTheOwnersToWriteInIsRefusedBeforeAnyCheck) {
  const fs::path target = dir / "target";
  fs::create_directories(target);
  fs::create_symlink(target, dir / "link");
  writeFile("file", "x");
  // Another user's folder: root can make one; anyone else meets root's own.
  fs::path foreign = dir / "foreign";
  fs::create_directories(foreign);
  if (::chown(foreign.c_str(), 65534, 65534) != 0) foreign = "/";
  const std::string conflict = "--evidence 不能与 --history 或 --login 同用";
  struct Case {
    const char* name;
    std::string folder;
    std::vector<std::string> rest;
    std::string errContains;
    bool engine = false;  // without, the tool runs --plain, which --login refuses first
  };
  const Case cases[] = {
      {"a symbolic link to a folder", (dir / "link").string(), {"连衣裙", "shop-a"}, "符号链接"},
      {"the same named with slashes at its end",
       (dir / "link").string() + "//",
       {"连衣裙", "shop-a"},
       "符号链接"},
      {"a file", (dir / "file").string(), {"连衣裙", "shop-a"}, "不是目录"},
      {"a folder under a file", (dir / "file" / "sub").string(), {"连衣裙", "shop-a"}, "不是目录"},
      {"another user's folder", foreign.string(), {"连衣裙", "shop-a"}, "不属于你"},
      {"an empty name", "", {"连衣裙", "shop-a"}, "--evidence 需要一个目录"},
      {"with --history", target.string(), {"--history"}, conflict},
      {"with --login", target.string(), {"--login"}, conflict, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args{"--evidence", c.folder};
    args.insert(args.end(), c.rest.begin(), c.rest.end());
    ToolSpawn spawn = spawnOf(args);
    spawn.engine = c.engine;
    const ToolResult r = run(spawn);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find(c.errContains), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("--help"), std::string::npos) << r.err;
  }
  EXPECT_TRUE(server.requests().empty());
  EXPECT_TRUE(fs::is_empty(target));
  EXPECT_TRUE(fs::is_empty(dir / "foreign"));
}

// A file-size limit (ulimit -f) that the pages outgrow and the answers do
// not: said once on standard error, and every answer is given all the same.
TEST_F(EvidenceCommandLine, WritingThatFailsWarnsOnceAndCostsNoAnswer) {
  const fs::path evidence = dir / "evidence";
  const fs::path batch = writeFile("batch.tsv", "large\tshop-a\nlarge\tshop-z\n");
  ToolSpawn spawn =
      spawnOf({"--pace", "0", "--evidence", evidence.string(), "--batch", batch.string()});
  spawn.launcher = {"/usr/bin/prlimit", "--fsize=1024", "--"};
  const ToolResult r = run(spawn);
  EXPECT_EQ(r.signal, 0);
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_EQ(r.out, "淘宝搜索第一页:large[存在]\n淘宝搜索第一页:large[不存在]\n");
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  EXPECT_TRUE(r.err.starts_with("marrowfen-check: 无法保存查询所见（答案照常给出）：" +
                                evidence.string() + "/1-"))
      << r.err;
  EXPECT_NE(r.err.find("/plain-page.html: "), std::string::npos) << r.err;
}

}  // namespace
