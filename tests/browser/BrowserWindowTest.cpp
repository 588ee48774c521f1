// SPDX-License-Identifier: GPL-3.0-or-later
// The window with the browser engine, on a virtual X display against the
// scripted marketplace: queued presses, the seller's window for a login or a
// verification (shown by the engine's helper process, so it is looked at
// through the X server), its place on the screen, and the engine let go when
// idle. Runs under xvfb-run, on the real X platform.

#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QSet>
#include <QTest>
#include <QWidget>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <system_error>

#include "BrowserTestEnvironment.h"
#include "InMemoryInputMethods.h"
#include "MainWindowControls.h"
#include "marrowfen/app/DoubleClickLineEdit.h"
#include "marrowfen/app/MainWindow.h"
#include "marrowfen/app/StatusPanel.h"
#include "support/FixtureServer.h"
#include "support/ScriptedMarketplace.h"
#include "support/X11Windows.h"

namespace marrowfen::app {

namespace {

using marrowfen::testing::BrowserTestEnvironment;
using marrowfen::testing::FixtureServer;
using marrowfen::testing::MarketplaceScript;
using marrowfen::testing::Request;
using namespace std::chrono_literals;

const std::string LoginTitle = "淘宝登录 - Quillstead";
const std::string VerificationTitle = "淘宝验证 - Quillstead";
const std::string MainTitle = "Marrowfen1.01.20140402";
const QString Head = QStringLiteral("淘宝搜索第一页:");
const QString PaceStatus = QStringLiteral("为免被淘宝视为抓取，两次浏览器查询至少间隔 1.5 秒");

// This process's descendants that belong to the engine: its helper program
// and Chromium's processes under it.
int engineProcesses() {
  namespace fs = std::filesystem;
  std::map<long, long> parentOf;
  std::map<long, std::string> commandOf;
  for (const auto& entry : fs::directory_iterator("/proc")) {
    const std::string name = entry.path().filename();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    const long pid = std::stol(name);
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    if (!std::getline(stat, line)) continue;
    const auto close = line.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream rest(line.substr(close + 2));
    char state = 0;
    long parent = 0;
    rest >> state >> parent;
    if (state == 'Z') continue;
    parentOf[pid] = parent;
    std::ifstream cmdline(entry.path() / "cmdline");
    std::getline(cmdline, commandOf[pid], '\0');
  }
  int count = 0;
  for (const auto& [pid, command] : commandOf) {
    if (command.find("QtWebEngineProcess") == std::string::npos &&
        command.find("marrowfen-engine") == std::string::npos)
      continue;
    for (long up = parentOf[pid]; up > 1; up = parentOf.count(up) ? parentOf[up] : 0) {
      if (up == ::getpid()) {
        ++count;
        break;
      }
    }
  }
  return count;
}

class BrowserWindow : public ::testing::Test {
 protected:
  void TearDown() override {
    form.reset();  // the engine's helper ends with the window
    std::error_code ignored;
    std::filesystem::remove_all(home_, ignored);
  }

  // A window whose engine reaches the marketplace of `script` only, with a
  // data folder of its own; its engine's searches `searchGap` apart when given.
  void open(MarketplaceScript script, marrowfen::browser::EngineOptions options = {},
            std::optional<std::chrono::milliseconds> searchGap = std::nullopt) {
    server = std::make_unique<FixtureServer>(marrowfen::testing::scriptedMarketplace(script));
    char pattern[] = "/tmp/marrowfen-window-XXXXXX";
    home_ = ::mkdtemp(pattern);
    // The engine's helper takes these when it starts; its HOME's NSS
    // database trusts the test authority behind the stand-in's https.
    marrowfen::testing::serveOverTls(*server);
    ASSERT_TRUE(BrowserTestEnvironment::trustTestAuthority(home_))
        << "certutil could not trust the test authority";
    ::setenv("HOME", home_.c_str(), 1);
    ::setenv("XDG_DATA_HOME", (home_ / "data").c_str(), 1);
    ::setenv("http_proxy", server->address("").c_str(), 1);
    ::setenv("https_proxy", server->address("").c_str(), 1);
    ::setenv("no_proxy", "", 1);

    auto inputMethods = std::make_shared<InputMethodRecord>();
    form = std::make_unique<MainWindow>(std::make_unique<InMemoryInputMethods>(inputMethods));
    form->setNoticePresenter([](const QString& text) { ADD_FAILURE() << text.toStdString(); });
    form->setBrowserOptions(options, MARROWFEN_BROWSER_PLUGIN);
    if (searchGap) {
      marrowfen::QueryOptions query;
      query.marketplace.engineSearchGap = *searchGap;
      form->setQueryOptions(query);
    }
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
  }

  bool requested(std::string_view path) const {
    for (const Request& request : server->requests())
      if (request.target.find(path) != std::string::npos) return true;
    return false;
  }

  void ask(const QString& itemName, const QString& wangwangId = QStringLiteral("seller_one")) {
    itemNameBox(*form)->setText(itemName);
    wangwangBox(*form)->setText(wangwangId);
    QTest::mouseClick(queryButton(*form), Qt::LeftButton);
  }

  // Waits for the seller's window of that title; its id, or 0.
  unsigned long waitForView(const std::string& title) {
    unsigned long id = 0;
    [[maybe_unused]] const bool shown = QTest::qWaitFor(
        [&] { return (id = marrowfen::testing::findTopLevel(title).id) != 0; }, 120'000);
    return id;
  }

  std::string transcript() const {
    return resultsBox(*form)->toPlainText().toStdString() + " / " +
           queryPanel(*form)->text().toStdString();
  }

  std::unique_ptr<FixtureServer> server;
  std::filesystem::path home_;
  std::unique_ptr<MainWindow> form;
};

TEST_F(BrowserWindow, TheViewTellsWhatItWantsAndClosingItSaysWhatWasLeftUndone) {
  struct Case {
    const char* name;
    MarketplaceScript script;
    std::string title;
    QString status;
    QString reason;
  };
  const Case cases[] = {
      {"login",
       {.listings = {{"seller_one"}}, .loginRequired = true},
       LoginTitle,
       QStringLiteral("请在弹出的窗口中登录淘宝"),
       QStringLiteral("登录窗口已关闭，未登录")},
      {"captcha",
       {.listings = {{"seller_one"}}, .captcha = true},
       VerificationTitle,
       QStringLiteral("请在弹出的窗口中完成淘宝的验证"),
       QStringLiteral("验证窗口已关闭")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    open(c.script);
    ask(QStringLiteral("连衣裙"));
    const unsigned long view = waitForView(c.title);
    ASSERT_NE(view, 0u) << transcript();
    EXPECT_TRUE(QTest::qWaitFor([&] { return queryPanel(*form)->text() == c.status; }, 10'000))
        << transcript();
    marrowfen::testing::closeTopLevel(view);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !form->queryRunning(); }, 30'000));
    EXPECT_EQ(resultsBox(*form)->toPlainText(), Head + QStringLiteral("连衣裙[查询失败]"));
    EXPECT_EQ(queryPanel(*form)->text(), c.reason);
    EXPECT_FALSE(requested("/havanaone/login/submit"));
    TearDown();
  }
}

TEST_F(BrowserWindow, QueryWithTheViewOpenRaisesItAndWaitsItsTurn) {
  open({.listings = {{"seller_one"}}, .loginRequired = true});
  ask(QStringLiteral("连衣裙"));
  const unsigned long view = waitForView(LoginTitle);
  ASSERT_NE(view, 0u) << transcript();
  ASSERT_TRUE(QTest::qWaitFor([&] { return queryPanel(*form)->text() != QString(); }, 10'000));

  // The seller brings the main window to the front: the view goes behind it.
  form->raise();
  form->activateWindow();
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return marrowfen::testing::stackedAbove(MainTitle, LoginTitle); }, 10'000));
  ask(QStringLiteral("半身裙"));
  EXPECT_TRUE(QTest::qWaitFor(
      [&] { return marrowfen::testing::stackedAbove(LoginTitle, MainTitle); }, 10'000));
  EXPECT_EQ(queryPanel(*form)->text(), QStringLiteral("请在弹出的窗口中登录淘宝"));

  // The waiting press is answered once the first is: it meets the login too.
  marrowfen::testing::closeTopLevel(view);
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return resultsBox(*form)->toPlainText().count(QLatin1Char('[')) == 1; }, 30'000));
  const unsigned long again = waitForView(LoginTitle);
  ASSERT_NE(again, 0u) << transcript();
  marrowfen::testing::closeTopLevel(again);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !form->queryRunning(); }, 30'000));
  EXPECT_EQ(resultsBox(*form)->toPlainText(), Head + QStringLiteral("连衣裙[查询失败]\n") + Head +
                                                  QStringLiteral("半身裙[查询失败]"));
}

TEST_F(BrowserWindow, ClosingTheMainWindowClosesTheViewAndDropsEveryPress) {
  open({.listings = {{"seller_one"}}, .loginRequired = true});
  ask(QStringLiteral("连衣裙"));
  ASSERT_NE(waitForView(LoginTitle), 0u) << transcript();
  ask(QStringLiteral("半身裙"));
  const auto searches = [&] {
    std::size_t count = 0;
    for (const Request& request : server->requests())
      if (request.target.find("/search?") != std::string::npos) ++count;
    return count;
  };
  const std::size_t searchesBefore = searches();
  EXPECT_TRUE(form->close());
  EXPECT_TRUE(QTest::qWaitFor([&] { return engineProcesses() == 0; }, 30'000));
  EXPECT_EQ(marrowfen::testing::findTopLevel(LoginTitle).id, 0u);
  EXPECT_FALSE(form->queryRunning());
  QTest::qWait(500);
  EXPECT_EQ(searches(), searchesBefore);  // the waiting press asked nothing
  EXPECT_TRUE(resultsBox(*form)->toPlainText().isEmpty());
}

TEST_F(BrowserWindow, TenPressesGiveTenLinesInTheOrderPressed) {
  // The product's 5 s would make this test a minute long.
  open({.listings = {{"shop-a"}, {"seller_one"}}, .listingsDelay = 200ms}, {}, 1500ms);
  QStringList expected;
  for (int i = 0; i < 10; ++i) {
    const QString words = QStringLiteral("款式%1").arg(i);
    // Every other one names a seller who is not listed.
    ask(words, i % 2 ? QStringLiteral("nobody") : QStringLiteral("seller_one"));
    expected << Head + words + (i % 2 ? QStringLiteral("[不存在]") : QStringLiteral("[存在]"));
  }
  EXPECT_EQ(queryPanel(*form)->text(), QStringLiteral("正在查询…（还有 9 个）"));

  QSet<QString> statuses;
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        statuses << queryPanel(*form)->text();
        return !form->queryRunning();
      },
      300'000))
      << transcript();
  EXPECT_EQ(resultsBox(*form)->toPlainText(), expected.join(u'\n'));
  // Each went through the engine, the pace between them told.
  EXPECT_TRUE(statuses.contains(PaceStatus));
  EXPECT_TRUE(statuses.contains(QStringLiteral("正在用浏览器查询…（还有 8 个）")));
}

TEST_F(BrowserWindow, TheViewFitsTheScreenAndIsCentredOnIt) {
  open({.listings = {{"seller_one"}}, .loginRequired = true});
  ask(QStringLiteral("连衣裙"));
  const unsigned long id = waitForView(LoginTitle);
  ASSERT_NE(id, 0u) << transcript();
  // Qt sets its size and place before it maps the window; let it settle.
  QTest::qWait(500);
  const auto view = marrowfen::testing::findTopLevel(LoginTitle);
  const auto [width, height] = marrowfen::testing::screenSize();
  SCOPED_TRACE(std::to_string(view.width) + "x" + std::to_string(view.height) + "+" +
               std::to_string(view.left) + "+" + std::to_string(view.top) + " on " +
               std::to_string(width) + "x" + std::to_string(height));
  EXPECT_GE(view.left, 0);
  EXPECT_GE(view.top, 0);
  EXPECT_LE(view.left + view.width, width);
  EXPECT_LE(view.top + view.height, height);
  const int scale = std::getenv("QT_SCALE_FACTOR") ? 2 : 1;  // rounding to whole logical pixels
  EXPECT_NEAR(view.left, (width - view.width) / 2, scale);
  EXPECT_NEAR(view.top, (height - view.height) / 2, scale);
  marrowfen::testing::closeTopLevel(id);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !form->queryRunning(); }, 30'000));
}

TEST_F(BrowserWindow, TheEngineLetsGoOfItsProcessesWhenIdleAndComesBackForTheNextCheck) {
  marrowfen::browser::EngineOptions options;
  options.idleRelease = 3s;
  open({.listings = {{"seller_one"}}, .listingsDelay = 200ms}, options, 1000ms);
  EXPECT_EQ(engineProcesses(), 0);

  for (const QString& words : {QStringLiteral("连衣裙"), QStringLiteral("半身裙")}) {
    SCOPED_TRACE(words.toStdString());
    resultsBox(*form)->clear();
    ask(words, QStringLiteral("nobody"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !form->queryRunning(); }, 120'000));
    EXPECT_EQ(resultsBox(*form)->toPlainText(), Head + words + QStringLiteral("[不存在]"));
    // Kept for the next check a while…
    EXPECT_NE(form->browserProcessId(), 0);
    EXPECT_GE(engineProcesses(), 2);  // the helper and Chromium's own
    QTest::qWait(1000);
    EXPECT_GE(engineProcesses(), 2);
    // …then let go, every process of it.
    EXPECT_TRUE(QTest::qWaitFor([&] { return engineProcesses() == 0; }, 30'000))
        << engineProcesses() << " engine processes left";
    EXPECT_EQ(form->browserProcessId(), 0);
  }
}

// Neither way of looking saw a listing: the plain page names the words and
// draws nothing, and the engine's page never asks for its listings. No
// evidence of absence: a failure that says so.
TEST_F(BrowserWindow, APageWithoutListingsIsNoAbsence) {
  open({.listings = {{"shop-a"}}, .neverAsks = true});
  ask(QStringLiteral("连衣裙"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !form->queryRunning(); }, 120'000));
  EXPECT_TRUE(requested("https://s.taobao.com/search?"));
  EXPECT_EQ(resultsBox(*form)->toPlainText(), Head + QStringLiteral("连衣裙[查询失败]"));
  EXPECT_TRUE(queryPanel(*form)->text().contains(QStringLiteral("没有读到宝贝列表")))
      << transcript();
}

// Listing data without nicks, the seller named by the shop's title: the
// status bar tells every listing of the seller's, the organic place and the ad.
TEST_F(BrowserWindow, TheStatusBarShowsEveryPlaceOfTheSellersListings) {
  const marrowfen::testing::StandInListing other{"shop-a", "A店", false, "新款", false};
  const marrowfen::testing::StandInListing paid{"shop-b", "B店", true, "新款", false};
  open({.listings = {paid,
                     other,
                     {"店主乙", "乙的店", false, "夏", false},
                     other,
                     {"店主乙", "乙的店", true, "秋", false}}});
  ask(QStringLiteral("连衣裙"), QStringLiteral("乙的店"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !form->queryRunning(); }, 120'000));
  EXPECT_EQ(resultsBox(*form)->toPlainText(), Head + QStringLiteral("连衣裙[存在]"));
  EXPECT_EQ(queryPanel(*form)->text(), QStringLiteral("第 3 位（自然第 2 位）、第 5 位（广告）"))
      << transcript();
}

TEST_F(BrowserWindow, TheSellerLogsInThroughTheViewAndTheLineSaysPresent) {
  open({.listings = {{"shop-a"}, {"seller_one"}}, .loginRequired = true});
  ask(QStringLiteral("连衣裙"));
  const unsigned long view = waitForView(LoginTitle);
  ASSERT_NE(view, 0u) << transcript();
  ASSERT_TRUE(QTest::qWaitFor([&] { return requested("/havanaone/login/login.htm"); }, 60'000));
  QTest::qWait(1500);  // the form's own focus, set by the page as it loads
  // The focus is in the page: what the seller types lands in its form.
  for (int attempt = 0; attempt < 5 && !requested("/havanaone/login/submit"); ++attempt) {
    QProcess::execute(QStringLiteral("xdotool"),
                      {QStringLiteral("windowfocus"), QString::number(view)});
    QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("type"), QStringLiteral("--delay"),
                                                  QStringLiteral("40"), QStringLiteral("seller")});
    QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Return")});
    [[maybe_unused]] const bool sent =
        QTest::qWaitFor([&] { return requested("/havanaone/login/submit"); }, 5000);
  }
  ASSERT_TRUE(QTest::qWaitFor([&] { return !form->queryRunning(); }, 120'000));
  // The line as ever; the listing's place, from the listing data, in the status bar.
  EXPECT_EQ(resultsBox(*form)->toPlainText(), Head + QStringLiteral("连衣裙[存在]"));
  EXPECT_EQ(queryPanel(*form)->text(), QStringLiteral("第 2 位（自然第 2 位）"));
  EXPECT_EQ(marrowfen::testing::findTopLevel(LoginTitle).id, 0u);  // closed once the results showed
}

}  // namespace
}  // namespace marrowfen::app

int main(int argc, char** argv) {
  if (!std::getenv("DISPLAY")) {
    std::puts("needs an X display (run under xvfb-run): skipped");
    return 77;
  }
  QApplication application(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
