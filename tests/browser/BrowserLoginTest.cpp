// SPDX-License-Identifier: GPL-3.0-or-later
// marrowfen-check --login on a virtual X display, the seller played with
// xdotool: the login window, the form, and a --browser query after it that
// finds the ID with the stored login. Runs under xvfb-run.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "BrowserTestEnvironment.h"
#include "support/FixtureServer.h"
#include "support/ScriptedMarketplace.h"

namespace {

using marrowfen::testing::BrowserTestEnvironment;
using marrowfen::testing::ChildResult;
using marrowfen::testing::FixtureServer;
using marrowfen::testing::Request;
using namespace std::chrono_literals;

constexpr char WindowTitle[] = "淘宝登录 - Quillstead";

std::string targets(const FixtureServer& server) {
  std::string list;
  for (const Request& request : server.requests()) list += request.target + "\n";
  return list;
}

bool requested(const FixtureServer& server, std::string_view path) {
  for (const Request& request : server.requests())
    if (request.target.find(path) != std::string::npos) return true;
  return false;
}

// Whether the profile's cookie file holds the fixture's session: the engine
// stores cookie names in the clear, so its bytes are enough to tell.
bool sessionStored(const std::filesystem::path& home) {
  std::ifstream file(home / "data/marrowfen/browser/Cookies", std::ios::binary);
  const std::string bytes{std::istreambuf_iterator<char>(file), {}};
  return bytes.find(marrowfen::testing::SessionCookie) != std::string::npos;
}

class BrowserLogin : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs an X display (run under xvfb-run)";
  }

  FixtureServer server{marrowfen::testing::scriptedMarketplace(
      {.listings = {{"shop-a"}, {"店主乙"}}, .loginRequired = true})};
  BrowserTestEnvironment environment{server};

  ChildResult run(std::vector<std::string> args, std::function<void()> seller = {}) {
    return environment.runCheck(std::move(args), {"", 180s, true, std::move(seller)});
  }
};

TEST_F(BrowserLogin, TheSellerLogsInAndTheNextBrowserCheckSeesTheListings) {
  // Once the login form is there, type an account into it and press Enter;
  // again every few seconds until the form has been sent.
  std::optional<std::chrono::steady_clock::time_point> formShown, lastTry;
  int tries = 0;
  const auto seller = [&] {
    const auto now = std::chrono::steady_clock::now();
    if (!formShown) {
      if (requested(server, "/havanaone/login/login.htm")) formShown = now;
      return;
    }
    if (requested(server, "/havanaone/login/submit") || now - *formShown < 1500ms ||
        (lastTry && now - *lastTry < 5s) || tries >= 6)
      return;
    lastTry = now;
    ++tries;
    const std::string command = std::string("xdotool search --name '^") + WindowTitle +
                                "$' windowfocus --sync type --delay 40 seller; "
                                "xdotool key Return";
    [[maybe_unused]] const int ignored = std::system(command.c_str());
  };
  const ChildResult login = run({"--login"}, seller);
  EXPECT_EQ(login.status, 0) << login.err << targets(server);
  EXPECT_GE(tries, 1);
  // The login outlives the program that took it.
  EXPECT_TRUE(sessionStored(environment.home()));
  // The search it opened is the default one, sent to the login host first.
  const auto requests = server.requests();
  ASSERT_FALSE(requests.empty());
  EXPECT_EQ(requests.front().queryParameter("q"),
            "%E8%BF%9E%E8%A1%A3%E8%A3%99");  // 连衣裙 in UTF-8

  const ChildResult check = run({"--browser", "连衣裙", "店主乙"});
  EXPECT_EQ(check.status, 0) << check.err;
  EXPECT_EQ(check.out, "淘宝搜索第一页:连衣裙[存在]\n");
  const auto last = server.requests();
  bool searchedWithCookie = false;
  for (std::size_t i = requests.size(); i < last.size(); ++i) {
    if (last[i].target.starts_with("https://s.taobao.com/search?"))
      searchedWithCookie = last[i].header("Cookie").value_or("").find(
                               marrowfen::testing::SessionCookie) != std::string::npos;
  }
  EXPECT_TRUE(searchedWithCookie);
  // and the check that used it leaves it for the next one.
  EXPECT_TRUE(sessionStored(environment.home()));
}

TEST_F(BrowserLogin, ClosingTheWindowFirstFails) {
  bool closed = false;
  const auto seller = [&] {
    if (closed || !requested(server, "/havanaone/login/login.htm")) return;
    closed = true;
    const std::string command =
        std::string(CLOSE_WINDOW_PATH) + " '" + WindowTitle + "' 1000 760 30";
    EXPECT_EQ(std::system(command.c_str()), 0);
  };
  const ChildResult login = run({"--login", "男鞋"}, seller);
  EXPECT_TRUE(closed);
  EXPECT_EQ(login.status, 2) << login.err;
  EXPECT_FALSE(requested(server, "/havanaone/login/submit"));
}

}  // namespace
