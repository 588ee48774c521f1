// SPDX-License-Identifier: GPL-3.0-or-later
// The window keeps every answer and shows them on the "历史" page: the table,
// the chart of a search's place, and "导出 CSV".

#include <unistd.h>

#include <QChart>
#include <QDateTimeAxis>
#include <QGraphicsScene>
#include <QGraphicsTextItem>
#include <QLineEdit>
#include <QLineSeries>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScatterSeries>
#include <QTableView>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "FormFixture.h"
#include "app/DoubleClickLineEdit.h"
#include "app/HistoryPage.h"
#include "app/HistoryTableModel.h"
#include "app/PlaceChart.h"
#include "history/HistoryStore.h"
#include "support/FixtureServer.h"
#include "support/ResultsPage.h"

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
  answer.place = place;
  answer.time = std::chrono::system_clock::time_point(std::chrono::hours(24 * (20000 + day)));
  return answer;
}

class HistoryPageInWindow : public FormFixture {
 protected:
  void SetUp() override {
    FormFixture::SetUp();
    marrowfen::QueryOptions options;
    options.marketplace = marrowfen::taobao().servedAt("http://" + server.host());
    form->setQueryOptions(options);
    fs::create_directories(dir);
  }
  void TearDown() override {
    FormFixture::TearDown();
    fs::remove_all(dir);
  }

  void ask(const QString& itemName, const QString& wangwangId) {
    form->Edit_searchkey->setText(itemName);
    form->Edit_wangwang->setText(wangwangId);
    QTest::mouseClick(form->Button4, Qt::LeftButton);
    ASSERT_TRUE(waitForQuery());
  }

  void store(const std::vector<Answer>& answers) {
    auto opened = marrowfen::history::HistoryStore::open(file);
    ASSERT_TRUE(std::holds_alternative<marrowfen::history::HistoryStore>(opened));
    for (const Answer& answer : answers)
      ASSERT_FALSE(std::get<marrowfen::history::HistoryStore>(opened).record(answer));
  }

  HistoryPage* page() const { return form->TabSheet3; }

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

  form->PageControl1->setCurrentIndex(2);
  ASSERT_EQ(page()->model()->rowCount(), 2);
  EXPECT_EQ(rowTexts(0).mid(1), (QStringList{QStringLiteral("连衣裙"), QStringLiteral("Seller_one"),
                                             QStringLiteral("[不存在]"), QString()}));
  EXPECT_EQ(rowTexts(1).mid(1), (QStringList{QStringLiteral("连衣裙"), QStringLiteral("seller_one"),
                                             QStringLiteral("[存在]"), QString()}));

  // A new answer shows at the top while the page is open.
  form->PageControl1->setCurrentIndex(0);
  ask(QStringLiteral("男鞋"), QStringLiteral("seller_one"));
  EXPECT_EQ(page()->model()->rowCount(), 3);
  EXPECT_EQ(rowTexts(0)[1], QStringLiteral("男鞋"));

  const fs::path csv = dir / "export.csv";
  page()->setSaveFileChooser([&] { return QString::fromStdString(csv.string()); });
  form->PageControl1->setCurrentIndex(2);
  QTest::mouseClick(page()->exportButton(), Qt::LeftButton);
  std::string expected = "\xEF\xBB\xBF时间,宝贝名称,旺旺,结果,位置\r\n";
  // Texts without commas or quotes, so the table's own texts joined are the CSV.
  for (int row = 0; row < 3; ++row) expected += rowTexts(row).join(',').toStdString() + "\r\n";
  const std::string written = fileBytes(csv);
  EXPECT_EQ(written, expected);
  EXPECT_TRUE(form->StatusPanel2->text().startsWith(QStringLiteral("已导出")));
}

TEST_F(HistoryPageInWindow, HistoryThatCannotBeWrittenCostsNoAnswer) {
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << std::string(8192, 'x');
  form->setHistoryFile(file);
  ask(QStringLiteral("连衣裙"), QStringLiteral("seller_one"));
  const QString warning = form->StatusPanel2->text();
  EXPECT_TRUE(warning.startsWith(QStringLiteral("无法写入历史记录"))) << warning.toStdString();
  ask(QStringLiteral("男鞋"), QStringLiteral("seller_one"));
  EXPECT_EQ(form->Memo1->toPlainText(),
            QStringLiteral("淘宝搜索第一页:连衣裙[存在]\n淘宝搜索第一页:男鞋[存在]"));
  EXPECT_EQ(form->StatusPanel2->text(), warning);
  EXPECT_TRUE(fileBytes(file) == std::string(8192, 'x')) << "the file changed";
}

TEST_F(HistoryPageInWindow, LargeHistoryIsReadAPageAtATime) {
  std::vector<Answer> answers;
  for (int day = 0; day < 450; ++day) answers.push_back(storedAnswer(day, AnswerResult::Found, 1));
  store(answers);
  form->setHistoryFile(file);
  form->PageControl1->setCurrentIndex(2);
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
  form->PageControl1->setCurrentIndex(2);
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
  EXPECT_EQ(lines, (std::vector<std::vector<double>>{{7, 49}, {3}}));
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

// The time axis names the days, "MM-dd", and its range holds every answer
// drawn, failures too; its labels show inside the small chart.
TEST_F(HistoryPageInWindow, ChartsTimeAxisShowsTheDaysOfTheAnswers) {
  store({storedAnswer(0, AnswerResult::Failed, {}), storedAnswer(3, AnswerResult::Found, 7),
         storedAnswer(9, AnswerResult::Absent, {}), storedAnswer(12, AnswerResult::Failed, {})});
  form->setHistoryFile(file);
  form->PageControl1->setCurrentIndex(2);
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

}  // namespace
