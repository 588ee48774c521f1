// SPDX-License-Identifier: GPL-3.0-or-later
// The watch tells the desktop: one notification for what a run found
// changed, one saying what to do about a wall (a lapsed login, a
// verification), none otherwise. A private session bus carries them to a
// stand-in notification service.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/FixtureServer.h"
#include "support/ResultsPage.h"
#include "support/ToolTest.h"

namespace {

namespace fs = std::filesystem;
using marrowfen::testing::FixtureServer;
using marrowfen::testing::Request;
using marrowfen::testing::Response;
using marrowfen::testing::ToolResult;
using marrowfen::testing::ToolSpawn;

enum class Market { Listed, Unlisted, LoginWall, VerificationWall };

// A program of the test's own, its standard output read through a pipe,
// ended when the test ends.
class Helper {
 public:
  Helper(std::vector<std::string> argv, std::vector<std::string> environment) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return;
    marrowfen::testing::Spawn spawn;
    spawn.argv = std::move(argv);
    spawn.environment = std::move(environment);
    spawn.out = {"", fds[1]};
    spawn.err = {"/dev/null"};
    pid_ = marrowfen::testing::spawnProcess(spawn);
    ::close(fds[1]);
    output_ = fds[0];
  }
  ~Helper() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
    }
    if (output_ >= 0) ::close(output_);
  }
  Helper(const Helper&) = delete;
  Helper& operator=(const Helper&) = delete;

  // Its first line of output, without the line feed; empty when none came in time.
  std::string firstLine() {
    std::string line;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (line.find('\n') == std::string::npos && std::chrono::steady_clock::now() < until) {
      pollfd ready{output_, POLLIN, 0};
      if (::poll(&ready, 1, 200) <= 0) continue;
      char buffer[256];
      const ssize_t got = ::read(output_, buffer, sizeof buffer);
      if (got <= 0) break;
      line.append(buffer, static_cast<std::size_t>(got));
    }
    return line.substr(0, line.find('\n'));
  }

 private:
  pid_t pid_ = -1;
  int output_ = -1;
};

class WatchNotifications : public marrowfen::testing::ToolTest {
 protected:
  std::atomic<Market> market{Market::Listed};
  FixtureServer server{[this](const Request& request) {
    switch (market.load()) {
      case Market::LoginWall:
        if (request.target.starts_with("http://login.taobao.com/"))
          return Response::html("<html><title>登录</title></html>");
        return Response::redirect("http://login.taobao.com/member/login.jhtml");
      case Market::VerificationWall:
        return Response::html(
            "<html><head><meta charset=\"utf-8\"><title>验证码拦截</title></head><body>"
            "<punish-component></punish-component></body></html>",
            "text/html; charset=utf-8");
      case Market::Unlisted:
        return marrowfen::testing::resultsResponse(request, "<p>someone else</p>");
      case Market::Listed:
        break;
    }
    return marrowfen::testing::resultsResponse(request, "<p>shop-a</p>");
  }};
  fs::path list = dir / "watch.tsv";
  fs::path log = dir / "notifications.log";

  WatchNotifications() : ToolTest("marrowfen-cli-notify") {
    defaults.proxy = server.address("");
    defaults.dataHome = (dir / "data").string();
  }

  // Starts a session bus of the test's own and the stand-in service on it.
  void SetUp() override {
    ToolTest::SetUp();
    bus_ = std::make_unique<Helper>(std::vector<std::string>{"/usr/bin/dbus-daemon", "--session",
                                                             "--nofork", "--print-address=1"},
                                    std::vector<std::string>{});
    address_ = bus_->firstLine();
    ASSERT_FALSE(address_.empty()) << "no session bus";
    service_ =
        std::make_unique<Helper>(std::vector<std::string>{FAKE_NOTIFICATION_SERVICE, log.string()},
                                 std::vector<std::string>{"DBUS_SESSION_BUS_ADDRESS=" + address_});
    ASSERT_EQ(service_->firstLine(), "ready");
    defaults.environment = {"DBUS_SESSION_BUS_ADDRESS=" + address_};
    std::ofstream(list) << "连衣裙 夏\tshop-a\n男鞋\tshop-a\n";
  }
  void TearDown() override {
    service_.reset();
    bus_.reset();
    ToolTest::TearDown();
  }

  ToolResult watch(Market now, std::vector<std::string> more = {}) {
    market = now;
    std::vector<std::string> args{"--watch", list.string()};
    args.insert(args.end(), more.begin(), more.end());
    return run(args);
  }

  // Every notification the service was sent so far, "summary<TAB>body".
  std::vector<std::string> notifications() const {
    std::vector<std::string> lines;
    std::ifstream in(log);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

 private:
  std::unique_ptr<Helper> bus_, service_;
  std::string address_;
};

TEST_F(WatchNotifications, ARunThatFindsChangesSendsOneAndAQuietRunNone) {
  EXPECT_EQ(watch(Market::Listed).status, 3);
  EXPECT_EQ(watch(Market::Listed).status, 0);
  EXPECT_EQ(watch(Market::Unlisted).status, 3);
  EXPECT_EQ(notifications(),
            (std::vector<std::string>{
                "Marrowfen：2 个搜索有变化\t连衣裙 夏：首次查询：[存在]|男鞋：首次查询：[存在]",
                "Marrowfen：2 个搜索有变化\t连衣裙 夏：离开第一页|男鞋：离开第一页"}));
  // One search changed: it is the notification's own line.
  std::ofstream(list) << "连衣裙 夏\tshop-a\n";
  EXPECT_EQ(watch(Market::Listed).status, 3);
  EXPECT_EQ(notifications().back(), "连衣裙 夏：进入第一页\t");
}

// A wall says what to do, once until a check works again: the lapsed login
// and the verification the marketplace asks for, each in its own words.
TEST_F(WatchNotifications, AWallIsToldOnceUntilACheckWorksAgain) {
  struct Case {
    const char* name;
    Market wall;
    std::string notification;
  };
  const Case cases[] = {
      {"login", Market::LoginWall,
       "淘宝登录已失效：请打开 Marrowfen 登录\t或在终端运行 marrowfen-check --login"},
      {"verification", Market::VerificationWall,
       "淘宝要求验证：请打开 Marrowfen 查询一次，完成验证\t或在终端运行 marrowfen-check --login"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    defaults.dataHome = (dir / c.name).string();  // a history of its own
    const std::size_t before = notifications().size();
    const auto sent = [&] {
      const std::vector<std::string> all = notifications();
      return std::vector<std::string>(all.begin() + static_cast<std::ptrdiff_t>(before), all.end());
    };
    EXPECT_EQ(watch(Market::Listed).status, 3);
    EXPECT_EQ(watch(c.wall).status, 2);
    EXPECT_EQ(watch(c.wall).status, 2);
    ASSERT_EQ(sent().size(), 2u);
    EXPECT_EQ(sent()[1], c.notification);
    // Working again is no change against the last answer that worked; the
    // next wall is told again.
    EXPECT_EQ(watch(Market::Listed).status, 0);
    EXPECT_EQ(watch(c.wall).status, 2);
    EXPECT_EQ(sent(), (std::vector<std::string>{sent()[0], c.notification, c.notification}));
  }
}

TEST_F(WatchNotifications, NoneWhenTurnedOffOrWithoutASessionBus) {
  EXPECT_EQ(watch(Market::Listed, {"--no-notify"}).status, 3);
  defaults.environment = {"DBUS_SESSION_BUS_ADDRESS=unix:path=" + (dir / "no-bus").string()};
  const ToolResult r = watch(Market::Unlisted);
  EXPECT_EQ(r.status, 3);
  EXPECT_EQ(r.err, "") << "no bus is no error";
  EXPECT_TRUE(notifications().empty());
  // --no-notify belongs to the watch.
  EXPECT_EQ(run({"--no-notify", "连衣裙", "shop-a"}).status, 2);
}

TEST_F(WatchNotifications, WatchWithTheHistoryTurnedOffIsRefused) {
  ToolSpawn spawn = spawnOf({"--watch", list.string()});
  spawn.environment.push_back("MARROWFEN_NO_HISTORY=1");
  const ToolResult r = run(spawn);
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("MARROWFEN_NO_HISTORY=1"), std::string::npos) << r.err;
  EXPECT_TRUE(server.requests().empty());
}

}  // namespace
