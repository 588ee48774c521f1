// SPDX-License-Identifier: GPL-3.0-or-later
// The window keeps every answer and shows them on the "历史" page: the table,
// the chart of a search's place, and "导出 CSV".

#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <QAccessible>
#include <QChart>
#include <QDateTimeAxis>
#include <QGraphicsScene>
#include <QGraphicsTextItem>
#include <QLabel>
#include <QLegend>
#include <QLegendMarker>
#include <QLineEdit>
#include <QLineSeries>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScatterSeries>
#include <QSignalSpy>
#include <QTableView>
#include <QValueAxis>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "AccessibleTree.h"
#include "MainWindowFixture.h"
#include "marrowfen/app/DoubleClickLineEdit.h"
#include "marrowfen/app/HistoryPage.h"
#include "marrowfen/app/HistoryTableModel.h"
#include "marrowfen/app/PlaceChart.h"
#include "marrowfen/history/HistoryFormat.h"
#include "marrowfen/history/HistoryStore.h"
#include "support/FixtureServer.h"
#include "support/ResultsPage.h"
#include "support/ToolProcess.h"

namespace marrowfen::app {

namespace {

namespace fs = std::filesystem;
using marrowfen::Answer;
using marrowfen::AnswerResult;
using marrowfen::testing::FixtureServer;
using marrowfen::testing::Request;

std::string fileBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

Answer storedAnswer(int day, AnswerResult result, std::optional<int> place,
                    std::u16string words = u"连衣裙") {
  Answer answer;
  answer.words = std::move(words);
  answer.wangwangId = u"seller_one";
  answer.result = result;
  answer.position = place;
  answer.time = std::chrono::system_clock::time_point(std::chrono::hours(24 * (20000 + day)));
  return answer;
}

class HistoryPageInWindow : public MainWindowFixture {
 protected:
  void SetUp() override {
    MainWindowFixture::SetUp();
    marrowfen::QueryOptions options;
    options.marketplace = marrowfen::shippedMarketplace().servedAt("http://" + server.host());
    form->setQueryOptions(options);
    fs::create_directories(dir);
  }
  void TearDown() override {
    MainWindowFixture::TearDown();
    fs::remove_all(dir);
  }

  void ask(const QString& itemName, const QString& wangwangId) {
    itemNameBox(*form)->setText(itemName);
    wangwangBox(*form)->setText(wangwangId);
    QTest::mouseClick(queryButton(*form), Qt::LeftButton);
    ASSERT_TRUE(waitForQuery());
  }

  void store(const std::vector<Answer>& answers) {
    auto opened = marrowfen::history::HistoryStore::open(file);
    ASSERT_TRUE(std::holds_alternative<marrowfen::history::HistoryStore>(opened));
    for (const Answer& answer : answers)
      ASSERT_FALSE(std::get<marrowfen::history::HistoryStore>(opened).record(answer));
  }

  HistoryPage* page() const { return historyPage(*form); }

  QStringList rowTexts(int row) const {
    QStringList texts;
    for (int column = 0; column < page()->model()->columnCount(); ++column)
      texts << page()->model()->index(row, column).data().toString();
    return texts;
  }

  FixtureServer server{[](const Request& request) {
    return marrowfen::testing::resultsResponse(request, "<a>seller_one</a>");
  }};
  fs::path dir =
      fs::temp_directory_path() / ("marrowfen-app-history-" + std::to_string(::getpid()) + "-" +
                                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
  fs::path file = dir / "marrowfen" / "history.sqlite3";
};

TEST_F(HistoryPageInWindow, EveryAnswerIsKeptShownAndExported) {
  form->setHistoryFile(file);
  ask(QStringLiteral("连衣裙"), QStringLiteral("seller_one"));
  ask(QStringLiteral("连衣裙"), QStringLiteral("Seller_one"));
  ask(QString(), QStringLiteral("seller_one"));  // a notice is no answer
  ASSERT_EQ(notices.size(), 1);

  pages(*form)->setCurrentIndex(2);
  ASSERT_EQ(page()->model()->rowCount(), 2);
  EXPECT_EQ(rowTexts(0).mid(1), (QStringList{QStringLiteral("连衣裙"), QStringLiteral("Seller_one"),
                                             QStringLiteral("[不存在]"), QString()}));
  EXPECT_EQ(rowTexts(1).mid(1), (QStringList{QStringLiteral("连衣裙"), QStringLiteral("seller_one"),
                                             QStringLiteral("[存在]"), QString()}));

  // A new answer shows at the top while the page is open.
  pages(*form)->setCurrentIndex(0);
  ask(QStringLiteral("男鞋"), QStringLiteral("seller_one"));
  EXPECT_EQ(page()->model()->rowCount(), 3);
  EXPECT_EQ(rowTexts(0)[1], QStringLiteral("男鞋"));

  // The one CSV form, the command line's too: every stored field, UTC, CRLF.
  const fs::path csv = dir / "export.csv";
  page()->setSaveFileChooser([&] { return QString::fromStdString(csv.string()); });
  pages(*form)->setCurrentIndex(2);
  QSignalSpy finished(page(), &HistoryPage::exportFinished);
  QTest::mouseClick(page()->exportButton(), Qt::LeftButton);
  ASSERT_TRUE(finished.wait(10'000));
  EXPECT_TRUE(finished.at(0).at(0).toBool());
  const std::string written = fileBytes(csv);
  ASSERT_TRUE(written.starts_with(marrowfen::history::historyCsvStart())) << written;
  const auto records = QString::fromStdString(written).split(QStringLiteral("\r\n"));
  ASSERT_EQ(records.size(), 5) << written;  // the header, three answers, the end
  EXPECT_TRUE(records[1].contains(QStringLiteral(",男鞋,seller_one,found,"))) << written;
  EXPECT_TRUE(records[2].contains(QStringLiteral(",连衣裙,Seller_one,absent,"))) << written;
  EXPECT_TRUE(records[3].contains(QStringLiteral(",连衣裙,seller_one,found,"))) << written;
  EXPECT_TRUE(messagePanel(*form)->text().startsWith(QStringLiteral("已导出 3 条")))
      << messagePanel(*form)->text().toStdString();
}

TEST_F(HistoryPageInWindow, HistoryThatCannotBeWrittenCostsNoAnswer) {
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << std::string(8192, 'x');
  form->setHistoryFile(file);
  ask(QStringLiteral("连衣裙"), QStringLiteral("seller_one"));
  const QString warning = messagePanel(*form)->text();
  EXPECT_TRUE(warning.startsWith(QStringLiteral("无法写入历史记录"))) << warning.toStdString();
  ask(QStringLiteral("男鞋"), QStringLiteral("seller_one"));
  EXPECT_EQ(resultsBox(*form)->toPlainText(),
            QStringLiteral("淘宝搜索第一页:连衣裙[存在]\n淘宝搜索第一页:男鞋[存在]"));
  EXPECT_EQ(messagePanel(*form)->text(), warning);
  EXPECT_TRUE(fileBytes(file) == std::string(8192, 'x')) << "the file changed";
}

TEST_F(HistoryPageInWindow, LargeHistoryIsReadAPageAtATime) {
  std::vector<Answer> answers;
  for (int day = 0; day < 450; ++day) answers.push_back(storedAnswer(day, AnswerResult::Found, 1));
  store(answers);
  form->setHistoryFile(file);
  pages(*form)->setCurrentIndex(2);
  EXPECT_EQ(page()->model()->rowCount(), HistoryTableModel::PageRows);
  page()->table()->scrollToBottom();
  QCoreApplication::processEvents();
  EXPECT_GT(page()->model()->rowCount(), HistoryTableModel::PageRows);
  while (page()->model()->canFetchMore({})) page()->model()->fetchMore({});
  EXPECT_EQ(page()->model()->rowCount(), 450);
}

// The chart of the selected search: a line per unbroken run of places,
// "[不存在]" drawn below place 48, a failure a gap between two runs.
TEST_F(HistoryPageInWindow, ChartDrawsTheSelectedSearchsPlaces) {
  store({storedAnswer(0, AnswerResult::Found, 7), storedAnswer(1, AnswerResult::Absent, {}),
         storedAnswer(2, AnswerResult::Failed, {}), storedAnswer(3, AnswerResult::Found, 3),
         storedAnswer(4, AnswerResult::Found, {}),
         storedAnswer(5, AnswerResult::Found, 40, u"男鞋")});
  form->setHistoryFile(file);
  pages(*form)->setCurrentIndex(2);
  page()->table()->selectRow(1);  // 连衣裙, the newest of its answers

  std::vector<std::vector<double>> lines;
  std::vector<double> scattered;
  for (QAbstractSeries* series : page()->chart()->chart()->series()) {
    if (auto* line = qobject_cast<QLineSeries*>(series);
        line && series->type() == QAbstractSeries::SeriesTypeLine) {
      lines.emplace_back();
      for (const QPointF& point : line->points()) lines.back().push_back(point.y());
    } else if (auto* points = qobject_cast<QScatterSeries*>(series)) {
      for (const QPointF& point : points->points()) scattered.push_back(point.y());
    }
  }
  EXPECT_EQ(lines, (std::vector<std::vector<double>>{{7, PlaceChart::AbsentRow}, {3}}));
  EXPECT_EQ(scattered, (std::vector<double>{PlaceChart::UnplacedRow}));
  EXPECT_TRUE(page()->chart()->chart()->axes(Qt::Vertical).value(0)->isReverse());

  page()->table()->selectRow(0);  // 男鞋
  lines.clear();
  for (QAbstractSeries* series : page()->chart()->chart()->series())
    if (auto* line = qobject_cast<QLineSeries*>(series)) {
      lines.emplace_back();
      for (const QPointF& point : line->points()) lines.back().push_back(point.y());
    }
  EXPECT_EQ(lines, (std::vector<std::vector<double>>{{40}}));
}

// The chart of a search holds its answers typed with other blanks, and none
// of another search; the table shows each as it was typed.
TEST_F(HistoryPageInWindow, ChartOfASearchHoldsItsAnswersTypedWithOtherBlanks) {
  store({storedAnswer(0, AnswerResult::Found, 7, u"连衣裙 夏"),
         storedAnswer(1, AnswerResult::Found, 5, u"连衣裙\u3000夏 "),
         storedAnswer(2, AnswerResult::Found, 40, u"连衣裙夏"),
         storedAnswer(3, AnswerResult::Found, 2, u" 连衣裙\u00a0夏")});
  form->setHistoryFile(file);
  pages(*form)->setCurrentIndex(2);
  const auto linesOfTheChart = [this] {
    std::vector<std::vector<double>> lines;
    for (QAbstractSeries* series : page()->chart()->chart()->series())
      if (auto* line = qobject_cast<QLineSeries*>(series)) {
        lines.emplace_back();
        for (const QPointF& point : line->points()) lines.back().push_back(point.y());
      }
    return lines;
  };
  EXPECT_EQ(rowTexts(0).value(1), QStringLiteral(" 连衣裙\u00a0夏"));
  EXPECT_EQ(rowTexts(2).value(1), QStringLiteral("连衣裙\u3000夏 "));
  for (const int row : {0, 2, 3}) {
    SCOPED_TRACE(row);
    page()->table()->selectRow(row);
    EXPECT_EQ(linesOfTheChart(), (std::vector<std::vector<double>>{{7, 5, 2}}));
  }
  page()->table()->selectRow(1);  // 连衣裙夏
  EXPECT_EQ(linesOfTheChart(), (std::vector<std::vector<double>>{{40}}));
}

// The time axis names the days, "MM-dd", and its range holds every answer
// drawn, failures too; its labels show inside the small chart.
TEST_F(HistoryPageInWindow, ChartsTimeAxisShowsTheDaysOfTheAnswers) {
  store({storedAnswer(0, AnswerResult::Failed, {}), storedAnswer(3, AnswerResult::Found, 7),
         storedAnswer(9, AnswerResult::Absent, {}), storedAnswer(12, AnswerResult::Failed, {})});
  form->setHistoryFile(file);
  pages(*form)->setCurrentIndex(2);
  page()->table()->selectRow(0);
  QChart* chart = page()->chart()->chart();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !chart->series().isEmpty(); }, 5'000));

  auto* time = qobject_cast<QDateTimeAxis*>(chart->axes(Qt::Horizontal).value(0));
  ASSERT_NE(time, nullptr) << "the time axis is no date axis";
  EXPECT_EQ(time->format(), QStringLiteral("MM-dd"));
  const auto at = [](int day) {
    return QDateTime::fromMSecsSinceEpoch(
        std::chrono::duration_cast<std::chrono::milliseconds>(
            storedAnswer(day, AnswerResult::Found, {}).time.time_since_epoch())
            .count());
  };
  EXPECT_LE(time->min(), at(0));
  EXPECT_GE(time->max(), at(12));
  EXPECT_LT(time->min().daysTo(time->max()), 14) << "the range is not much wider than the answers";

  // The labels as drawn: visible, whole, and inside the chart's view.
  const QRectF view =
      page()->chart()->mapToScene(page()->chart()->viewport()->rect()).boundingRect();
  const QRegularExpression day(QStringLiteral("^\\d\\d-\\d\\d$"));
  const auto shownDays = [&] {
    std::vector<QGraphicsTextItem*> shown;
    for (QGraphicsItem* item : page()->chart()->scene()->items()) {
      auto* text = dynamic_cast<QGraphicsTextItem*>(item);
      if (text && text->isVisible() && day.match(text->toPlainText()).hasMatch())
        shown.push_back(text);
    }
    return shown;
  };
  EXPECT_TRUE(QTest::qWaitFor([&] { return shownDays().size() >= 2; }, 2'000))
      << "fewer than two days named on the time axis";
  for (const QGraphicsTextItem* text : shownDays())
    EXPECT_TRUE(view.contains(text->sceneBoundingRect())) << text->toPlainText().toStdString();
}

// A search checked on one day only stood on the chart's left edge, an answer
// on the page without a place was a tick on its top border, and place 48 sat
// on the "[不存在]" line.
TEST_F(HistoryPageInWindow, ChartGivesEveryMarkRoomAndNamesIt) {
  Answer later = storedAnswer(0, AnswerResult::Found, 48);
  later.time += std::chrono::hours(3);
  store({storedAnswer(0, AnswerResult::Found, {}), later,
         storedAnswer(0, AnswerResult::Absent, {}, u"男鞋")});
  form->setHistoryFile(file);
  pages(*form)->setCurrentIndex(2);
  page()->table()->selectRow(0);  // 连衣裙, its newest answer
  QChart* chart = page()->chart()->chart();

  auto* time = qobject_cast<QDateTimeAxis*>(chart->axes(Qt::Horizontal).value(0));
  ASSERT_NE(time, nullptr);
  const qint64 from = time->min().toMSecsSinceEpoch(), to = time->max().toMSecsSinceEpoch();
  const auto msecs = [](const Answer& answer) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(answer.time.time_since_epoch())
        .count();
  };
  EXPECT_GE(to - from, 24 * 3600 * 1000);
  // Both answers of the day in the middle third of its span.
  EXPECT_GT(msecs(storedAnswer(0, AnswerResult::Found, {})), from + (to - from) / 3);
  EXPECT_LT(msecs(later), to - (to - from) / 3);

  auto* place = qobject_cast<QValueAxis*>(chart->axes(Qt::Vertical).value(0));
  ASSERT_NE(place, nullptr);
  const qreal top = place->min(), bottom = place->max();
  const qreal span = bottom - top;
  // Room to draw a mark between the border and the unplaced row, and
  // between place 48 and the absent row (a twentieth of the height each).
  EXPECT_GE(PlaceChart::UnplacedRow - top, span / 20);
  EXPECT_GE(1 - PlaceChart::UnplacedRow, span / 20);
  EXPECT_GE(PlaceChart::AbsentRow - 48, span / 20);
  EXPECT_GE(bottom - PlaceChart::AbsentRow, span / 40);

  // The legend as laid out: each kind of mark named once.
  const auto named = [&] {
    QStringList labels;
    for (QLegendMarker* marker : chart->legend()->markers())
      if (marker->isVisible()) labels << marker->label();
    return labels;
  };
  const QStringList expected{QStringLiteral("名次"), QStringLiteral("[存在]，名次未知")};
  EXPECT_TRUE(QTest::qWaitFor([&] { return named() == expected; }, 2'000))
      << named().join('|').toStdString();
}

// An answer that found the seller's listing twice, organically and as an ad:
// its row reads every place, as the status bar said it, to a screen reader too.
TEST_F(HistoryPageInWindow, ARowReadsEveryPlaceOfTheSellersListings) {
  Answer answer = storedAnswer(1, AnswerResult::Found, 6);
  answer.organicPosition = 4;
  answer.ad = false;
  answer.listings = {
      {.position = 6, .organicPosition = 4, .ad = false, .itemId = u"1001", .title = u"连衣裙 夏"},
      {.position = 32,
       .organicPosition = std::nullopt,
       .ad = true,
       .itemId = u"1002",
       .title = u"连衣裙 新款"},
  };
  ASSERT_NO_FATAL_FAILURE(store({answer}));
  form->setHistoryFile(file);

  ASSERT_TRUE(
      doAccessibleAction(findAccessible(form.get(), QAccessible::PageTab, QStringLiteral("历史")),
                         QAccessibleActionInterface::pressAction()))
      << "no tab 历史 to press";
  QAccessibleInterface* table =
      findAccessible(form.get(), QAccessible::Table, QStringLiteral("历史记录"));
  ASSERT_NE(table, nullptr);
  EXPECT_FALSE(table->state().invisible);
  ASSERT_EQ(accessibleRowCount(table), 1);
  EXPECT_EQ(
      accessibleRow(table, 0).mid(1),
      (QStringList{QStringLiteral("连衣裙"), QStringLiteral("seller_one"), QStringLiteral("[存在]"),
                   QStringLiteral("第 6 位（自然第 4 位）、第 32 位（广告）")}));
}

// A seller's first look at the page: a line saying what will appear there,
// no chart, and nothing to export, until the first answer is kept.
TEST_F(HistoryPageInWindow, EmptyHistorySaysWhatWillAppearAndHasNothingToExport) {
  form->setHistoryFile(file);
  pages(*form)->setCurrentIndex(2);
  QLabel* note = page()->emptyNote();
  EXPECT_TRUE(note->isVisible());
  QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(note);
  ASSERT_NE(accessible, nullptr);
  EXPECT_EQ(accessible->text(QAccessible::Name),
            QStringLiteral("还没有查询记录：每次查询的结果会记在这里，选中一行可看名次变化"));
  EXPECT_FALSE(page()->table()->isVisible());
  EXPECT_FALSE(page()->chart()->isVisible());
  EXPECT_FALSE(page()->exportButton()->isEnabled());
  EXPECT_FALSE(fs::exists(file)) << "looking made the file";

  pages(*form)->setCurrentIndex(0);
  ask(QStringLiteral("连衣裙"), QStringLiteral("seller_one"));
  pages(*form)->setCurrentIndex(2);
  EXPECT_FALSE(note->isVisible());
  EXPECT_TRUE(page()->table()->isVisible());
  EXPECT_TRUE(page()->chart()->isVisible());
  EXPECT_TRUE(page()->exportButton()->isEnabled());
  // The table comes into the tab order after the tabs.
  pages(*form)->setFocus(Qt::OtherFocusReason);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  EXPECT_EQ(QApplication::focusWidget(), page()->table());
}

// Exporting over a file on a full disk destroyed the file and said "未知错误".
// A file-size limit fails the writes as a full disk does.
TEST_F(HistoryPageInWindow, ExportOnAFullDiskKeepsTheOldFileAndSaysWhy) {
  std::vector<Answer> answers;
  for (int day = 0; day < 3000; ++day) answers.push_back(storedAnswer(day, AnswerResult::Found, 1));
  store(answers);
  form->setHistoryFile(file);
  pages(*form)->setCurrentIndex(2);
  const fs::path csv = dir / "kept.csv";
  std::ofstream(csv, std::ios::binary) << "the seller's old export";

  rlimit previous{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &previous), 0);
  const auto previousSignal = ::signal(SIGXFSZ, SIG_IGN);
  const rlimit limit{64 * 1024, previous.rlim_max};
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
  QSignalSpy finished(page(), &HistoryPage::exportFinished);
  page()->startExport(QString::fromStdString(csv.string()));
  const bool ended = finished.wait(20'000);
  ::setrlimit(RLIMIT_FSIZE, &previous);
  ::signal(SIGXFSZ, previousSignal);

  ASSERT_TRUE(ended);
  EXPECT_FALSE(finished.at(0).at(0).toBool());
  EXPECT_EQ(fileBytes(csv), "the seller's old export");
  const QString said = messagePanel(*form)->text();
  EXPECT_TRUE(said.startsWith(QStringLiteral("无法导出："))) << said.toStdString();
  EXPECT_FALSE(said.contains(QStringLiteral("未知错误"))) << said.toStdString();
  EXPECT_GT(said.size(), QStringLiteral("无法导出：").size()) << "no reason given";
  for (const auto& entry : fs::directory_iterator(dir))
    EXPECT_FALSE(entry.path().filename().string().starts_with("kept.csv.")) << entry.path();
}

// A million rows froze the window while they were written: the export runs
// beside the window, which keeps answering and shows how far it has come.
TEST_F(HistoryPageInWindow, LargeExportLeavesTheWindowFreeAndShowsProgress) {
  std::vector<Answer> answers;
  for (int day = 0; day < 12'000; ++day)
    answers.push_back(storedAnswer(day, AnswerResult::Found, 1 + day % 48));
  store(answers);
  form->setHistoryFile(file);
  pages(*form)->setCurrentIndex(2);
  QStringList said;
  QObject::connect(page(), &HistoryPage::message, [&](const QString& text) { said << text; });
  QSignalSpy finished(page(), &HistoryPage::exportFinished);
  const fs::path csv = dir / "all.csv";
  page()->startExport(QString::fromStdString(csv.string()));
  // Back from the call at once, with the export under way and no second one.
  EXPECT_TRUE(page()->exporting());
  EXPECT_FALSE(page()->exportButton()->isEnabled());
  ASSERT_TRUE(finished.wait(60'000));
  EXPECT_TRUE(finished.at(0).at(0).toBool());
  EXPECT_TRUE(page()->exportButton()->isEnabled());
  EXPECT_TRUE(said.filter(QStringLiteral("正在导出 CSV：已写 10000 条")).size() == 1)
      << said.join('|').toStdString();
  const std::string written = fileBytes(csv);
  EXPECT_EQ(std::count(written.begin(), written.end(), '\n'), 12'001);
}

// The command line writing beside the window while its 历史 page is open:
// every answer either one gave is kept, and the file stays sound. Opening the
// page once dropped the window's locks, and a batch then removed the log the
// window was still writing.
TEST_F(HistoryPageInWindow, PageOpenBesideABatchLosesNoAnswerOfEither) {
  form->setHistoryFile(file);
  std::string batch;
  for (int i = 0; i < 200; ++i) batch += "批量" + std::to_string(i) + "\tseller_one\n";
  std::ofstream(dir / "batch.tsv") << batch;
  marrowfen::testing::ToolSpawn tool;
  tool.args = {"--pace", "0", "--batch", (dir / "batch.tsv").string()};
  tool.proxy = server.address("");
  tool.home = (dir / "home").string();
  tool.dataHome = dir.string();
  tool.stdoutPath = (dir / "batch.out").string();
  tool.stderrPath = (dir / "batch.err").string();

  int windowAnswers = 0;
  for (int round = 0; round < 2; ++round) {
    ask(QStringLiteral("窗口"), QStringLiteral("seller_one"));
    ++windowAnswers;
    pages(*form)->setCurrentIndex(2);
    pages(*form)->setCurrentIndex(0);
    const pid_t running = marrowfen::testing::startTool(tool);
    ASSERT_GT(running, 0);
    ask(QStringLiteral("窗口"), QStringLiteral("seller_one"));
    ++windowAnswers;
    marrowfen::testing::ToolResult result;
    marrowfen::testing::waitTool(running, result);
    ASSERT_EQ(result.status, 0) << fileBytes(dir / "batch.err");
    const std::string printed = fileBytes(dir / "batch.out");
    EXPECT_EQ(std::count(printed.begin(), printed.end(), '\n'), 200);
  }
  ask(QStringLiteral("窗口"), QStringLiteral("seller_one"));
  ++windowAnswers;
  form.reset();  // as 退出 does

  auto opened = marrowfen::history::HistoryStore::openExisting(file);
  ASSERT_TRUE(std::holds_alternative<marrowfen::history::HistoryStore>(opened));
  int kept = 0, keptOfWindow = 0;
  EXPECT_FALSE(std::get<marrowfen::history::HistoryStore>(opened).forEach(
      {}, [&](const marrowfen::history::StoredAnswer& stored) {
        ++kept;
        if (stored.answer.words == u"窗口") ++keptOfWindow;
        return true;
      }));
  EXPECT_EQ(keptOfWindow, windowAnswers);
  EXPECT_EQ(kept, windowAnswers + 2 * 200);
}

}  // namespace

}  // namespace marrowfen::app
