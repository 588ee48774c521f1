// SPDX-License-Identifier: GPL-3.0-or-later
// The "关注" page: the daily watch's list as the window shows and edits it,
// with each search's last answer, and the switch for the daily timer.

#include <unistd.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "MainWindowFixture.h"
#include "marrowfen/app/DoubleClickLineEdit.h"
#include "marrowfen/app/WatchPage.h"
#include "marrowfen/history/HistoryStore.h"

namespace marrowfen::app {

namespace {

namespace fs = std::filesystem;

std::string fileBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// systemctl as the page sees it: a user instance or none, the timer on or off.
struct FakeSystemctl {
  bool userInstance = true;
  bool timerEnabled = false;
  QList<QStringList> calls;

  WatchPage::Systemctl function() {
    return [this](const QStringList& args) -> std::optional<int> {
      calls << args;
      if (!userInstance) return 1;
      if (args.value(0) == QStringLiteral("enable")) timerEnabled = true;
      if (args.value(0) == QStringLiteral("disable")) timerEnabled = false;
      if (args.value(0) == QStringLiteral("is-enabled")) return timerEnabled ? 0 : 1;
      return 0;
    };
  }
};

class WatchPageInWindow : public MainWindowFixture {
 protected:
  void SetUp() override {
    MainWindowFixture::SetUp();
    fs::create_directories(dir);
    std::ofstream(list, std::ios::binary)
        << "连衣裙 夏\tseller_one\nno tab here\n男鞋\tseller_two\n";
    page()->setSystemctl(systemctl.function());
  }
  void TearDown() override {
    MainWindowFixture::TearDown();
    fs::remove_all(dir);
  }

  WatchPage* page() const { return watchPage(*form); }
  QStringList rowTexts(int row) const {
    QStringList texts;
    for (int column = 0; column < page()->table()->columnCount(); ++column) {
      const QTableWidgetItem* item = page()->table()->item(row, column);
      texts << (item ? item->text() : QString());
    }
    return texts;
  }
  void show() {
    form->setWatchList(list);
    pages(*form)->setCurrentIndex(3);
  }

  FakeSystemctl systemctl;
  fs::path dir =
      fs::temp_directory_path() / ("marrowfen-app-watch-" + std::to_string(::getpid()) + "-" +
                                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
  fs::path list = dir / "config" / "marrowfen" / "watch.tsv";
  fs::path history = dir / "data" / "marrowfen" / "history.sqlite3";

  // An answer in the history, found at place 7, as a check would keep it.
  void keepFoundAt7(std::u16string words, std::u16string id,
                    marrowfen::Where where = marrowfen::Where::Pc) {
    auto opened = marrowfen::history::HistoryStore::open(history);
    ASSERT_TRUE(std::holds_alternative<marrowfen::history::HistoryStore>(opened));
    marrowfen::Answer answer;
    answer.words = std::move(words);
    answer.wangwangId = std::move(id);
    answer.result = marrowfen::AnswerResult::Found;
    answer.position = 7;
    answer.where = where;
    answer.time = std::chrono::system_clock::now();
    ASSERT_FALSE(std::get<marrowfen::history::HistoryStore>(opened).record(answer));
  }
};

TEST_F(WatchPageInWindow, ListsTheFilesSearchesWithTheirLastAnswersAndLinesItCannotRead) {
  fs::create_directories(list.parent_path());
  std::ofstream(list, std::ios::binary) << "连衣裙 夏\tseller_one\nno tab here\n男鞋\tseller_two\n";
  keepFoundAt7(u"连衣裙 夏", u"seller_one");
  form->setHistoryFile(history);
  show();
  EXPECT_EQ(pages(*form)->tabText(3), QStringLiteral("关注"));
  ASSERT_EQ(page()->table()->rowCount(), 3);
  EXPECT_EQ(rowTexts(0).mid(0, 3),
            (QStringList{QStringLiteral("连衣裙 夏"), QStringLiteral("seller_one"),
                         QStringLiteral("[存在] 第 7 位")}));
  EXPECT_FALSE(rowTexts(0)[3].isEmpty()) << "no time of the check";
  EXPECT_EQ(rowTexts(1),
            (QStringList{QStringLiteral("no tab here"), QString(),
                         QStringLiteral("无法读取：缺少制表符"), QStringLiteral("第 2 行"),
                         QString()}));
  EXPECT_EQ(rowTexts(2), (QStringList{QStringLiteral("男鞋"), QStringLiteral("seller_two"),
                                      QStringLiteral("还没有检查"), QString(),
                                      QStringLiteral("电脑")}));
}

TEST_F(WatchPageInWindow, AddsTheMainPagesSearchAndRemovesOneKeepingTheRest) {
  fs::create_directories(list.parent_path());
  // Made by hand: a line the window cannot read, and no line feed at the end.
  std::ofstream(list, std::ios::binary) << "连衣裙 夏\tseller_one\nno tab here\n男鞋\tseller_two";
  show();
  itemNameBox(*form)->setText(QStringLiteral("帽子"));
  wangwangBox(*form)->setText(QStringLiteral("seller_three"));
  QTest::mouseClick(page()->addButton(), Qt::LeftButton);
  EXPECT_EQ(fileBytes(list),
            "连衣裙 夏\tseller_one\nno tab here\n男鞋\tseller_two\n帽子\tseller_three\n");
  ASSERT_EQ(page()->table()->rowCount(), 4);
  // Once is enough.
  QTest::mouseClick(page()->addButton(), Qt::LeftButton);
  EXPECT_EQ(page()->table()->rowCount(), 4);
  EXPECT_TRUE(messagePanel(*form)->text().contains(QStringLiteral("已在关注列表中")))
      << messagePanel(*form)->text().toStdString();

  page()->table()->selectRow(0);
  QTest::mouseClick(page()->removeButton(), Qt::LeftButton);
  EXPECT_EQ(fileBytes(list), "no tab here\n男鞋\tseller_two\n帽子\tseller_three\n");
  page()->table()->selectRow(0);  // the line it cannot read goes as well
  QTest::mouseClick(page()->removeButton(), Qt::LeftButton);
  EXPECT_EQ(fileBytes(list), "男鞋\tseller_two\n帽子\tseller_three\n");
  EXPECT_EQ(rowTexts(0)[0], QStringLiteral("男鞋"));
}

// A line and an answer, or two lines, typed with other blanks are one search.
TEST_F(WatchPageInWindow, ASearchTypedWithOtherBlanksIsTheSameSearch) {
  fs::create_directories(list.parent_path());
  std::ofstream(list, std::ios::binary) << "连衣裙 夏\tseller_one\n";
  keepFoundAt7(u"连衣裙\u3000夏 ", u" seller_one");
  form->setHistoryFile(history);
  show();
  ASSERT_EQ(page()->table()->rowCount(), 1);
  EXPECT_EQ(rowTexts(0).mid(0, 3),
            (QStringList{QStringLiteral("连衣裙 夏"), QStringLiteral("seller_one"),
                         QStringLiteral("[存在] 第 7 位")}));

  itemNameBox(*form)->setText(QStringLiteral("连衣裙\u00a0 夏"));
  wangwangBox(*form)->setText(QStringLiteral("seller_one "));
  QTest::mouseClick(page()->addButton(), Qt::LeftButton);
  EXPECT_EQ(fileBytes(list), "连衣裙 夏\tseller_one\n");
  EXPECT_TRUE(messagePanel(*form)->text().contains(QStringLiteral("已在关注列表中")))
      << messagePanel(*form)->text().toStdString();
}

// Each search is looked at where its line's third column says: the page
// shows where, and each search's own last answer; one added is looked at
// where the 查看 box says.
TEST_F(WatchPageInWindow, EachSearchIsLookedAtOnTheComputerThePhoneOrBoth) {
  fs::create_directories(list.parent_path());
  std::ofstream(list, std::ios::binary)
      << "连衣裙 夏\tseller_one\tphone\n男鞋\tseller_two\tboth\n帽子\tseller_three\tpc\n";
  keepFoundAt7(u"连衣裙 夏", u"seller_one");  // the computer's: not this line's
  keepFoundAt7(u"男鞋", u"seller_two", marrowfen::Where::Phone);
  form->setHistoryFile(history);
  show();
  ASSERT_EQ(page()->table()->rowCount(), 3);
  EXPECT_EQ(rowTexts(0)[2], QStringLiteral("还没有检查"));
  EXPECT_EQ(rowTexts(0)[4], QStringLiteral("手机"));
  EXPECT_EQ(rowTexts(1)[2], QStringLiteral("手机 [存在] 第 7 位"));
  EXPECT_EQ(rowTexts(1)[4], QStringLiteral("电脑和手机"));
  EXPECT_EQ(rowTexts(2)[4], QStringLiteral("电脑"));

  const struct {
    int choice;
    const char* item;
    const char* line;
  } added[] = {{1, "T恤", "T恤\tseller_four\tphone\n"},
               {2, "裤子", "裤子\tseller_four\tboth\n"},
               {0, "袜子", "袜子\tseller_four\n"}};
  std::string expected = fileBytes(list);
  for (const auto& a : added) {
    SCOPED_TRACE(a.item);
    page()->whereBox()->setCurrentIndex(a.choice);
    itemNameBox(*form)->setText(QString::fromUtf8(a.item));
    wangwangBox(*form)->setText(QStringLiteral("seller_four"));
    QTest::mouseClick(page()->addButton(), Qt::LeftButton);
    expected += a.line;
    EXPECT_EQ(fileBytes(list), expected);
  }
}

TEST_F(WatchPageInWindow, DailySwitchTurnsTheUserTimerOnAndOff) {
  show();
  QCheckBox* daily = page()->dailySwitch();
  ASSERT_TRUE(daily->isEnabled());
  EXPECT_FALSE(daily->isChecked());
  systemctl.calls.clear();
  QTest::mouseClick(daily, Qt::LeftButton);
  EXPECT_TRUE(systemctl.calls.contains(QStringList{
      QStringLiteral("enable"), QStringLiteral("--now"), QStringLiteral("marrowfen-watch.timer")}));
  EXPECT_TRUE(systemctl.timerEnabled);
  EXPECT_TRUE(daily->isChecked());
  QTest::mouseClick(daily, Qt::LeftButton);
  EXPECT_FALSE(systemctl.timerEnabled);
  EXPECT_FALSE(daily->isChecked());

  // No systemd user instance: nothing to switch, and the reason said.
  systemctl.userInstance = false;
  page()->reload();
  EXPECT_FALSE(daily->isEnabled());
  EXPECT_TRUE(daily->toolTip().contains(QStringLiteral("没有 systemd 用户实例")));
}

}  // namespace

}  // namespace marrowfen::app
