// SPDX-License-Identifier: GPL-3.0-or-later
// marrowfen-check used as a hostile user would use it: IDs that the page holds
// whoever is listed, IDs with blanks or written escaped, bodies cut short in
// their compression, closed or abandoned output, paces and proxy settings
// that do not make sense. Each answer must be the true one, or a failure
// that says why; none may be lost.

#include <gtest/gtest.h>

#include <csignal>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "marrowfen/check/PageVerdict.h"
#include "marrowfen/check/TextDecoder.h"
#include "support/FixtureServer.h"
#include "support/ResultsPage.h"
#include "support/ToolTest.h"

namespace {

using marrowfen::testing::FixtureServer;
using marrowfen::testing::Request;
using marrowfen::testing::Response;
using marrowfen::testing::ToolResult;
using marrowfen::testing::ToolSpawn;

class ToolUnderHostileUse : public marrowfen::testing::ToolTest {
 protected:
  // A results page for the searched words that lists "shop-a" only.
  FixtureServer server{[](const Request& request) {
    return marrowfen::testing::resultsResponse(request, "<p>shop-a</p>");
  }};

  ToolUnderHostileUse() : ToolTest("marrowfen-hostile") { defaults.proxy = server.address(""); }

  // One query with --json, its object parsed back.
  nlohmann::json json(const std::string& itemName, const std::string& id, int expectedStatus) {
    const ToolResult r = run({"--json", itemName, id});
    EXPECT_EQ(r.status, expectedStatus) << r.err;
    try {
      return nlohmann::json::parse(r.out);
    } catch (const nlohmann::json::exception& e) {
      ADD_FAILURE() << "not JSON: " << r.out;
      return {};
    }
  }
};

std::string utf8(std::u16string_view text) { return marrowfen::utf16ToUtf8(text); }

TEST_F(ToolUnderHostileUse, IdThatThePageNamesOnlyInItsOwnFixedText) {
  struct Case {
    const char* name;
    std::string itemName, id;
    std::string reason;
  };
  const Case cases[] = {
      {"part of the search words", "小米 手机", "小米", utf8(marrowfen::IdInWordsReason)},
      {"part of the page's title", "连衣裙", "淘宝", utf8(marrowfen::IdInFixedTextReason)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const nlohmann::json object = json(c.itemName, c.id, 2);
    EXPECT_EQ(object.value("result", ""), "failed");
    EXPECT_EQ(object.value("failure", ""), "ambiguous-id");
    EXPECT_EQ(object.value("reason", ""), c.reason);
  }
  // The plain line says so too.
  const ToolResult line = run({"小米 手机", "小米"});
  EXPECT_EQ(line.out, "淘宝搜索第一页:小米 手机[查询失败]\n");
  EXPECT_NE(line.err.find(utf8(marrowfen::IdInWordsReason)), std::string::npos) << line.err;
}

TEST_F(ToolUnderHostileUse, FieldsOfBlanksOnlyGetTheirNotices) {
  struct Case {
    std::string itemName, id, notice;
  };
  const Case cases[] = {
      {"连衣裙", "   ", "旺旺不能为空！"},
      {"连衣裙", "\u3000", "旺旺不能为空！"},
      {"  ", "shop-a", "宝贝名称不能为空！"},
      {"\u3000", "shop-a", "宝贝名称不能为空！"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.itemName + "/" + c.id);
    const ToolResult r = run({c.itemName, c.id});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find(c.notice), std::string::npos) << r.err;
  }
  EXPECT_TRUE(server.requests().empty());
}

TEST_F(ToolUnderHostileUse, BlanksAroundAnIdAreNoPartOfIt) {
  // As a spreadsheet exports it: a trailing blank, or an ideographic one.
  const ToolResult batch =
      run({"--pace", "0", "--batch", "-"},
          "连衣裙\tshop-a \n连衣裙\t shop-a\n连衣裙\tshop-a\u3000\n连衣裙\tshop-b \n");
  EXPECT_EQ(batch.out,
            "淘宝搜索第一页:连衣裙[存在]\n淘宝搜索第一页:连衣裙[存在]\n"
            "淘宝搜索第一页:连衣裙[存在]\n淘宝搜索第一页:连衣裙[不存在]\n");
  EXPECT_EQ(batch.status, 1);
  EXPECT_EQ(run({"连衣裙", "shop-a "}).status, 0);
}

TEST_F(ToolUnderHostileUse, AnIdThePageWritesEscapedIsFound) {
  struct Case {
    const char* name;
    std::string listing;
  };
  const Case cases[] = {
      {"hexadecimal character references", "<a>&#x5C0F;&#x7C73;&#x5E97;</a>"},
      {"decimal character references", "<a>&#23567;&#31859;&#24215;</a>"},
      {"\\u escapes in inline JSON", "<script>g={\"nick\":\"\\u5c0f\\u7c73\\u5e97\"}</script>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    server.setHandler([&](const Request& request) {
      return marrowfen::testing::resultsResponse(request, c.listing);
    });
    const ToolResult r = run({"连衣裙", "小米店"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "淘宝搜索第一页:连衣裙[存在]\n");
  }
}

TEST_F(ToolUnderHostileUse, ACompressedBodyCutShortIsBrokenOff) {
  struct Case {
    const char* name;
    bool finished;
    std::string id;
    int status;
    std::string line;
    std::string kind;
  };
  const Case cases[] = {
      {"cut short, the ID not yet arrived", false, "shop-b", 2, "淘宝搜索第一页:连衣裙[查询失败]",
       "broken-off"},
      {"cut short after the ID", false, "shop-a", 0, "淘宝搜索第一页:连衣裙[存在]", ""},
      {"whole, the ID absent", true, "shop-b", 1, "淘宝搜索第一页:连衣裙[不存在]", ""},
      {"whole, the ID present", true, "shop-a", 0, "淘宝搜索第一页:连衣裙[存在]", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    server.setHandler([&](const Request& request) {
      const std::string page = marrowfen::testing::resultsPage(request, "<p>shop-a</p>");
      Response response = Response::html(page);
      // The stream is flushed after each piece, so what was sent decodes.
      response.pieces = Response::split(page, {page.size() - std::string("</body></html>").size()});
      response.gzip = true;
      response.gzipUnfinished = !c.finished;
      if (!c.finished) response.pieces.pop_back();  // the page's last tags never come
      return response;
    });
    const nlohmann::json object = json("连衣裙", c.id, c.status);
    EXPECT_EQ(object.value("line", ""), c.line);
    const bool named = object.contains("failure") && object["failure"].is_string();
    EXPECT_EQ(named ? object["failure"].get<std::string>() : "", c.kind);
  }
}

TEST_F(ToolUnderHostileUse, AClosedStandardOutputIsAnError) {
  const std::vector<std::vector<std::string>> runs = {
      {"连衣裙", "shop-a"}, {"--json", "连衣裙", "shop-a"}, {"--pace", "0", "--batch", "-"}};
  for (const auto& args : runs) {
    SCOPED_TRACE(::testing::PrintToString(args));
    ToolSpawn spawn = spawnOf(args, "连衣裙\tshop-a\n");
    spawn.closeStdout = true;
    const ToolResult r = run(spawn);
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("标准输出已关闭"), std::string::npos) << r.err;
  }
  // Nothing was asked whose answer would go nowhere.
  EXPECT_TRUE(server.requests().empty());
}

TEST_F(ToolUnderHostileUse, AReaderThatWentAwayEndsTheToolBySigpipe) {
  std::string input;
  for (int i = 0; i < 20; ++i) input += "a\tshop-a\n";
  // SIGPIPE as a shell leaves it.
  const ToolResult r =
      runForAReaderThatLeaves(spawnOf({"--pace", "0", "--batch", "-"}, input), SIG_DFL);

  EXPECT_EQ(r.signal, SIGPIPE);
  // Quietly, as grep and curl end.
  EXPECT_EQ(r.err.find("无法写入标准输出"), std::string::npos);
  EXPECT_LT(server.requests().size(), 20u);
}

TEST_F(ToolUnderHostileUse, APaceThatOverflowsIsAUsageError) {
  for (const char* pace : {"1e10", "86400.5", "1e400", "inf", "nan", "-0.5"}) {
    SCOPED_TRACE(pace);
    const ToolResult r = run({"--pace", pace, "--batch", "-"}, "a\tshop-a\nb\tshop-a\n");
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("--pace 需要 0 到 86400 之间的秒数"), std::string::npos) << r.err;
  }
  EXPECT_TRUE(server.requests().empty());
  // The ends of the range are paces; one line makes no wait.
  for (const char* pace : {"0", "86400"}) {
    SCOPED_TRACE(pace);
    EXPECT_EQ(run({"--pace", pace, "--batch", "-"}, "a\tshop-a\n").status, 0);
  }
}

TEST_F(ToolUnderHostileUse, AProxyThatCannotBeParsedFailsAsProxyBothWays) {
  for (const char* proxy : {"http://exa mple:3128", "ftp://proxy.example:21", "http://[::1"}) {
    for (const bool browser : {false, true}) {
      SCOPED_TRACE(std::string(proxy) + (browser ? " --browser" : ""));
      std::vector<std::string> args{"--json", "连衣裙", "shop-a"};
      if (browser) args.insert(args.begin(), "--browser");
      ToolSpawn spawn = spawnOf(args);
      spawn.engine = browser;
      spawn.proxy = proxy;
      const ToolResult r = run(spawn);
      EXPECT_EQ(r.status, 2);
      const nlohmann::json object = nlohmann::json::parse(r.out, nullptr, false);
      ASSERT_FALSE(object.is_discarded()) << r.out << r.err;
      EXPECT_EQ(object.value("failure", ""), "proxy");
      // The engine asks over https, the plain check over http: each names its own.
      EXPECT_NE(object.value("reason", "").find(browser ? "https_proxy" : "http_proxy"),
                std::string::npos);
    }
  }
}

TEST_F(ToolUnderHostileUse, AProxysRequestForCredentialsIsKindProxy) {
  server.setHandler([](const Request&) {
    Response response = Response::html("<p>shop-a</p>");
    response.status = 407;
    response.headers = {{"Proxy-Authenticate", "Basic realm=\"proxy\""}};
    return response;
  });
  const nlohmann::json object = json("连衣裙", "shop-a", 2);
  EXPECT_EQ(object.value("failure", ""), "proxy");
  EXPECT_EQ(object.value("reason", ""), "代理服务器拒绝连接 407");
}

TEST_F(ToolUnderHostileUse, OptionsFollowOperandsUnderPosixlyCorrect) {
  ToolSpawn spawn = spawnOf({"连衣裙", "shop-a", "--pace", "0", "--json"});
  spawn.environment = {"POSIXLY_CORRECT=1"};
  const ToolResult r = run(spawn);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(r.out.starts_with("{")) << r.out;
  // "--" still ends the options.
  spawn = spawnOf({"--", "--json", "shop-a"});
  spawn.environment = {"POSIXLY_CORRECT=1"};
  EXPECT_EQ(run(spawn).out, "淘宝搜索第一页:--json[存在]\n");
}

TEST_F(ToolUnderHostileUse, AnAmbiguousAbbreviationIsCalledAmbiguous) {
  const ToolResult ambiguous = run({"--b", "x"});
  EXPECT_EQ(ambiguous.status, 2);
  EXPECT_NE(ambiguous.err.find("选项有歧义：--b（--batch、--browser）"), std::string::npos)
      << ambiguous.err;
  const ToolResult unknown = run({"--bogus", "x"});
  EXPECT_NE(unknown.err.find("未知选项：--bogus"), std::string::npos) << unknown.err;
  // A prefix of one option alone is that option.
  EXPECT_EQ(run({"--ba=-"}, "连衣裙\tshop-a\n").status, 0);
  EXPECT_EQ(server.requests().size(), 1u);
}

TEST_F(ToolUnderHostileUse, HelpGivesTheLocaleVariablesInTheOrderThatApplies) {
  const ToolResult help = run({"--help"});
  EXPECT_NE(help.out.find("LC_ALL,\nLC_CTYPE, LANG"), std::string::npos) << help.out;
}

}  // namespace
