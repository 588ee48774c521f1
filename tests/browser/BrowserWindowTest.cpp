// The window meets a login wall: the plain check is sent to the login host,
// the engine shows the login page in a window of its own, the seller logs in
// (xdotool types into it on the virtual display), the line says "[存在]" and
// the status bar the listing's place.
// Runs under xvfb-run, on the real X platform.

#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <QWidget>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <system_error>

#include "BrowserTestEnvironment.h"
#include "InMemoryInputMethods.h"
#include "app/DoubleClickLineEdit.h"
#include "app/StatusPanel.h"
#include "app/Unit1.h"
#include "support/FixtureServer.h"
#include "support/ScriptedMarketplace.h"

namespace {

using marrowfen::testing::BrowserTestEnvironment;
using marrowfen::testing::FixtureServer;
using marrowfen::testing::Request;
using namespace std::chrono_literals;

const QString LoginTitle = QStringLiteral("淘宝登录 - Quillstead");
const QString Head = QStringLiteral("淘宝搜索第一页:");

QWidget* loginWindow() {
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if (widget->isVisible() && widget->windowTitle() == LoginTitle) return widget;
  }
  return nullptr;
}

// One for the whole process: the engine takes its proxy, and its HOME's
// trust in the test authority, once, when it starts.
marrowfen::testing::Handler behindALoginWall() {
  return marrowfen::testing::scriptedMarketplace(
      {.listings = {{"shop-a"}, {"seller_one"}}, .loginRequired = true});
}

FixtureServer& server() {
  static FixtureServer marketplace(behindALoginWall());
  static const bool trusted = [] {
    marrowfen::testing::serveOverTls(marketplace);
    char pattern[] = "/tmp/marrowfen-window-home-XXXXXX";
    const std::filesystem::path home = ::mkdtemp(pattern);
    ::setenv("HOME", home.c_str(), 1);
    return BrowserTestEnvironment::trustTestAuthority(home);
  }();
  EXPECT_TRUE(trusted) << "certutil could not trust the test authority";
  return marketplace;
}

// Chromium's context serves the whole process, and a login made in one test
// could carry into the next: the login comes last. Each test has a data
// folder of its own.
class BrowserWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/marrowfen-window-XXXXXX";
    home_ = ::mkdtemp(pattern);
    // The engine reads these when it starts, on the first check that needs it.
    ::setenv("XDG_DATA_HOME", (home_ / "data").c_str(), 1);
    ::setenv("http_proxy", server().address("").c_str(), 1);
    ::setenv("https_proxy", server().address("").c_str(), 1);
    seenRequests_ = server().requests().size();
    ::setenv("no_proxy", "", 1);

    auto inputMethods = std::make_shared<InputMethodRecord>();
    form = std::make_unique<TForm1>(std::make_unique<InMemoryInputMethods>(inputMethods));
    form->setNoticePresenter([](const QString& text) { ADD_FAILURE() << text.toStdString(); });
    form->setBrowserOptions({}, MARROWFEN_BROWSER_PLUGIN);
    form->show();
  }

  void TearDown() override {
    form.reset();
    // Chromium may still be writing there as the engine winds down.
    std::error_code ignored;
    std::filesystem::remove_all(home_, ignored);
  }

  // Whether this test's requests include one for `path`.
  bool requested(std::string_view path) const {
    const auto requests = server().requests();
    for (std::size_t i = seenRequests_; i < requests.size(); ++i)
      if (requests[i].target.find(path) != std::string::npos) return true;
    return false;
  }

  void ask(const QString& itemName, const QString& wangwangId) {
    form->Edit_searchkey->setText(itemName);
    form->Edit_wangwang->setText(wangwangId);
    QTest::mouseClick(form->Button4, Qt::LeftButton);
  }

  // The plain check fails at the login host first, then the engine opens its window.
  QWidget* waitForLoginWindow() {
    bool browsing = false;
    [[maybe_unused]] const bool shown = QTest::qWaitFor(
        [&] {
          browsing = browsing || form->StatusPanel1->text() == QStringLiteral("正在用浏览器查询…");
          return loginWindow() != nullptr;
        },
        120'000);
    EXPECT_TRUE(browsing);
    return loginWindow();
  }

  std::size_t seenRequests_ = 0;
  std::filesystem::path home_;
  std::unique_ptr<TForm1> form;
};

TEST_F(BrowserWindow, ClosingTheLoginWindowFailsAsNotLoggedIn) {
  ask(QStringLiteral("连衣裙"), QStringLiteral("seller_one"));
  QWidget* view = waitForLoginWindow();
  ASSERT_NE(view, nullptr) << form->Memo1->toPlainText().toStdString();
  view->close();  // as the close box does: a close event
  ASSERT_TRUE(QTest::qWaitFor([&] { return !form->queryRunning(); }, 30'000));
  EXPECT_EQ(form->Memo1->toPlainText(), Head + QStringLiteral("连衣裙[查询失败]"));
  EXPECT_EQ(form->StatusPanel1->text(), QStringLiteral("未登录"));
  EXPECT_FALSE(requested("/havanaone/login/submit"));
}

// The plain check saw a results page that names the words without the ID;
// the engine, on a page that never asked for its listings, knows no better.
TEST_F(BrowserWindow, APageWithoutListingDataLeavesThePlainAbsenceStanding) {
  server().setHandler(
      marrowfen::testing::scriptedMarketplace({.listings = {{"shop-a"}}, .neverAsks = true}));
  const std::shared_ptr<void> restore(nullptr,
                                      [](void*) { server().setHandler(behindALoginWall()); });
  ask(QStringLiteral("连衣裙"), QStringLiteral("seller_one"));
  bool browsing = false;
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        browsing = browsing || form->StatusPanel1->text() == QStringLiteral("正在用浏览器查询…");
        return !form->queryRunning();
      },
      120'000));
  EXPECT_TRUE(browsing);
  EXPECT_TRUE(requested("https://s.taobao.com/search?"));
  EXPECT_EQ(form->Memo1->toPlainText(), Head + QStringLiteral("连衣裙[不存在]"));
  EXPECT_TRUE(form->StatusPanel1->text().isEmpty()) << form->StatusPanel1->text().toStdString();
}

TEST_F(BrowserWindow, TheSellerLogsInThroughTheWindowAndTheLineSaysPresent) {
  ask(QStringLiteral("连衣裙"), QStringLiteral("seller_one"));
  QWidget* view = waitForLoginWindow();
  ASSERT_NE(view, nullptr) << form->Memo1->toPlainText().toStdString() << " / "
                           << form->StatusPanel1->text().toStdString();
  ASSERT_TRUE(QTest::qWaitFor([&] { return requested("/havanaone/login/login.htm"); }, 60'000));
  // The focus is in the page: what the seller types lands in its form.
  EXPECT_TRUE(QTest::qWaitForWindowActive(view, 10'000));
  QTest::qWait(1500);  // the form's own focus, set by the page as it loads
  for (int attempt = 0; attempt < 5 && !requested("/havanaone/login/submit"); ++attempt) {
    QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("type"), QStringLiteral("--delay"),
                                                  QStringLiteral("40"), QStringLiteral("seller")});
    QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Return")});
    [[maybe_unused]] const bool sent =
        QTest::qWaitFor([&] { return requested("/havanaone/login/submit"); }, 5000);
  }
  ASSERT_TRUE(QTest::qWaitFor([&] { return !form->queryRunning(); }, 120'000));
  // The line as ever; the listing's place, from the listing data, in the status bar.
  EXPECT_EQ(form->Memo1->toPlainText(), Head + QStringLiteral("连衣裙[存在]"));
  EXPECT_EQ(form->StatusPanel1->text(), QStringLiteral("第 2 位"));
  EXPECT_EQ(loginWindow(), nullptr);  // closed once the results showed
}

}  // namespace

int main(int argc, char** argv) {
  if (!std::getenv("DISPLAY")) {
    std::puts("needs an X display (run under xvfb-run): skipped");
    return 77;
  }
  QApplication application(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
