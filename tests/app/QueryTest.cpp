// SPDX-License-Identifier: GPL-3.0-or-later
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <chrono>
#include <thread>

#include "MainWindowFixture.h"
#include "marrowfen/app/DoubleClickLineEdit.h"
#include "support/FixtureServer.h"
#include "support/ResultsPage.h"

namespace {

using marrowfen::testing::FixtureServer;
using marrowfen::testing::Request;
using marrowfen::testing::Response;
using namespace std::chrono_literals;

const QString Head = QStringLiteral("淘宝搜索第一页:");

// A results page for the request's words that lists `seller`, answered after `delay`.
Response listingPage(const Request& request, std::string_view seller,
                     std::chrono::milliseconds delay = 0ms) {
  Response response =
      marrowfen::testing::resultsResponse(request, "<a>" + std::string(seller) + "</a>");
  if (delay > 0ms) {
    // The head goes out at once, the listing only after the delay.
    response.pieces = Response::split(response.pieces.front(), {6});
    response.pieceDelay = delay;
  }
  return response;
}

struct PaintCounter : QObject {
  int count = 0;
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint) {
      ++count;
    }
    return QObject::eventFilter(watched, event);
  }
};

class Query : public MainWindowFixture {
 protected:
  void SetUp() override {
    MainWindowFixture::SetUp();
    marrowfen::QueryOptions options;
    options.marketplace = marrowfen::taobao().servedAt("http://" + server.host());
    form->setQueryOptions(options);
  }

  void ask(const QString& itemName, const QString& wangwangId) {
    itemNameBox(*form)->setText(itemName);
    wangwangBox(*form)->setText(wangwangId);
    QTest::mouseClick(queryButton(*form), Qt::LeftButton);
  }

  FixtureServer server{[](const Request& request) { return listingPage(request, "seller_one"); }};
};

TEST_F(Query, AnEmptyFieldShowsItsNoticeAndAsksNothing) {
  struct Case {
    QString itemName;
    QString wangwangId;
    QString notice;
  };
  const Case cases[] = {
      {QString(), QString(), QStringLiteral("宝贝名称不能为空！")},
      {QString(), QStringLiteral("seller_one"), QStringLiteral("宝贝名称不能为空！")},
      {QStringLiteral("连衣裙"), QString(), QStringLiteral("旺旺不能为空！")},
  };
  resultsBox(*form)->setPlainText(QStringLiteral("kept"));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.notice.toStdString());
    notices.clear();
    ask(c.itemName, c.wangwangId);
    ASSERT_TRUE(waitForQuery());
    EXPECT_EQ(notices, QStringList{c.notice});
    EXPECT_EQ(resultsBox(*form)->toPlainText(), QStringLiteral("kept"));
    EXPECT_TRUE(queryPanel(*form)->text().isEmpty());
  }
  EXPECT_TRUE(server.requests().empty());
}

TEST_F(Query, ResultLinesAreAppendedOnALineOfTheirOwn) {
  struct Case {
    QString before;
    QString after;
  };
  const QString line = Head + QStringLiteral("真丝 连衣裙[存在]");
  const Case cases[] = {
      {QString(), line},
      {QStringLiteral("my note"), QStringLiteral("my note\n") + line},
      {QStringLiteral("my note\n"), QStringLiteral("my note\n") + line},
      {Head + QStringLiteral("a[不存在]"), Head + QStringLiteral("a[不存在]\n") + line},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.before.toStdString());
    resultsBox(*form)->setPlainText(c.before);
    ask(QStringLiteral("真丝 连衣裙"), QStringLiteral("seller_one"));
    ASSERT_TRUE(waitForQuery());
    EXPECT_EQ(resultsBox(*form)->toPlainText(), c.after);
  }
  EXPECT_TRUE(notices.isEmpty());
}

TEST_F(Query, FoundAndNotFoundLinesArriveInTheOrderAsked) {
  ask(QStringLiteral("连衣裙"), QStringLiteral("seller_one"));
  ASSERT_TRUE(waitForQuery());
  ask(QStringLiteral("连衣裙"), QStringLiteral("Seller_one"));  // case matters
  ASSERT_TRUE(waitForQuery());
  ask(QStringLiteral("连衣裙"), QStringLiteral("seller_one"));
  ASSERT_TRUE(waitForQuery());
  EXPECT_EQ(resultsBox(*form)->toPlainText(), Head + QStringLiteral("连衣裙[存在]\n") + Head +
                                                  QStringLiteral("连衣裙[不存在]\n") + Head +
                                                  QStringLiteral("连衣裙[存在]"));
  EXPECT_EQ(server.requests().size(), 3u);
}

TEST_F(Query, TheWindowStaysAliveAndQueuesPressesWhileASlowAnswerIsComing) {
  server.setHandler(
      [](const Request& request) { return listingPage(request, "seller_one", 800ms); });
  ask(QStringLiteral("连衣裙"), QStringLiteral("seller_one"));
  ASSERT_TRUE(form->queryRunning());
  EXPECT_EQ(queryPanel(*form)->text(), QStringLiteral("正在查询…"));
  ASSERT_TRUE(server.waitForRequests(1, 5s));

  // The window's thread is free: it repaints, and further presses wait their
  // turn with the boxes' texts as they were at the press, Enter's too.
  QSignalSpy finished(form.get(), &MainWindow::queryFinished);
  PaintCounter paints;
  form->installEventFilter(&paints);
  form->update();
  EXPECT_TRUE(QTest::qWaitFor([&] { return paints.count > 0; }, 1000));
  ask(QStringLiteral("半身裙"), QStringLiteral("seller_one"));
  EXPECT_EQ(queryPanel(*form)->text(), QStringLiteral("正在查询…（还有 1 个）"));
  itemNameBox(*form)->setText(QStringLiteral("衬衫"));
  queryButton(*form)->setFocus(Qt::OtherFocusReason);
  QTest::keyClick(queryButton(*form), Qt::Key_Return);
  EXPECT_EQ(queryPanel(*form)->text(), QStringLiteral("正在查询…（还有 2 个）"));
  itemNameBox(*form)->setText(QStringLiteral("typed later"));
  EXPECT_TRUE(resultsBox(*form)->toPlainText().isEmpty());

  // After the first answer the next one runs, and the count goes down.
  ASSERT_TRUE(QTest::qWaitFor([&] { return finished.count() == 1; }, 10'000));
  EXPECT_EQ(queryPanel(*form)->text(), QStringLiteral("正在查询…（还有 1 个）"));
  ASSERT_TRUE(waitForQuery(20'000));
  EXPECT_EQ(finished.count(), 3);
  EXPECT_EQ(server.requests().size(), 3u);
  EXPECT_EQ(resultsBox(*form)->toPlainText(), Head + QStringLiteral("连衣裙[存在]\n") + Head +
                                                  QStringLiteral("半身裙[存在]\n") + Head +
                                                  QStringLiteral("衬衫[存在]"));
  EXPECT_TRUE(queryPanel(*form)->text().isEmpty());
}

TEST_F(Query, ClearingDuringQueuedQueriesEmptiesOnlyTheResults) {
  server.setHandler(
      [](const Request& request) { return listingPage(request, "seller_one", 500ms); });
  resultsBox(*form)->setPlainText(QStringLiteral("earlier line"));
  for (const QString& words : {QStringLiteral("甲"), QStringLiteral("乙"), QStringLiteral("丙")})
    ask(words, QStringLiteral("seller_one"));
  QTest::mouseClick(clearButton(*form), Qt::LeftButton);
  EXPECT_TRUE(resultsBox(*form)->toPlainText().isEmpty());
  EXPECT_EQ(wangwangBox(*form)->text(), QStringLiteral("seller_one"));
  EXPECT_EQ(queryPanel(*form)->text(), QStringLiteral("正在查询…（还有 2 个）"));
  ASSERT_TRUE(waitForQuery(20'000));
  EXPECT_EQ(resultsBox(*form)->toPlainText(), Head + QStringLiteral("甲[存在]\n") + Head +
                                                  QStringLiteral("乙[存在]\n") + Head +
                                                  QStringLiteral("丙[存在]"));
}

TEST_F(Query, AFailedCheckShowsItsReasonUntilTheNextQuery) {
  server.setHandler([](const Request&) {
    Response response = Response::html("<p>seller_one</p>");
    response.status = 500;
    return response;
  });
  ask(QStringLiteral("连衣裙"), QStringLiteral("seller_one"));
  ASSERT_TRUE(waitForQuery());
  EXPECT_EQ(resultsBox(*form)->toPlainText(), Head + QStringLiteral("连衣裙[查询失败]"));
  marrowfen::QueryOptions options;
  options.marketplace = marrowfen::taobao().servedAt("http://" + server.host());
  const auto direct = marrowfen::QueryFirstPage(u"连衣裙", u"seller_one", options);
  ASSERT_FALSE(direct.reason.empty());
  EXPECT_EQ(queryPanel(*form)->text(), QString::fromStdU16String(direct.reason));

  server.setHandler([](const Request& request) { return listingPage(request, "seller_one"); });
  ask(QStringLiteral("连衣裙"), QStringLiteral("seller_one"));
  ASSERT_TRUE(waitForQuery());
  EXPECT_TRUE(queryPanel(*form)->text().isEmpty());
  EXPECT_EQ(resultsBox(*form)->toPlainText(),
            Head + QStringLiteral("连衣裙[查询失败]\n") + Head + QStringLiteral("连衣裙[存在]"));
}

TEST_F(Query, ClosingDuringAQueryStopsTheTransferAtOnce) {
  // The server takes the request and never answers; only cancelling ends the transfer.
  server.setHandler([](const Request& request) {
    Response response = listingPage(request, "seller_one");
    response.fault = Response::Fault::StallBeforeHead;
    return response;
  });
  ask(QStringLiteral("连衣裙"), QStringLiteral("seller_one"));
  ASSERT_TRUE(server.waitForRequests(1, 5s));
  ASSERT_TRUE(form->queryRunning());
  ask(QStringLiteral("半身裙"), QStringLiteral("seller_one"));  // waits its turn

  QSignalSpy finished(form.get(), &MainWindow::queryFinished);
  EXPECT_TRUE(form->close());
  EXPECT_FALSE(form->isVisible());
  // The stall time-out is 30 s: ending well before it means the close stopped the transfer.
  EXPECT_TRUE(finished.wait(10'000));
  EXPECT_FALSE(form->queryRunning());
  QTest::qWait(300);  // a queued press would have asked by now
  EXPECT_EQ(server.requests().size(), 1u);
  EXPECT_EQ(finished.count(), 1);
  EXPECT_TRUE(resultsBox(*form)->toPlainText().isEmpty());
  EXPECT_TRUE(notices.isEmpty());
}

}  // namespace
