// SPDX-License-Identifier: GPL-3.0-or-later
// The "关注" page: the daily watch's list as the window shows and edits it,
// with each search's last answer, and the switch for the daily timer. The
// page is found and worked as a screen reader works it, on an X display:
// the tab, the table, the buttons and the switch by their roles and names.

#include <unistd.h>

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QComboBox>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "AccessibleTree.h"
#include "MainWindowFixture.h"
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
    // Without a screen reader Qt lets a table's accessible cells go stale.
    ASSERT_TRUE(QAccessible::isActive()) << "no accessibility bus (run by accessible_test.sh)";
    fs::create_directories(list.parent_path());
    watchPage(*form)->setSystemctl(systemctl.function());
    form->setWatchList(list);
  }
  void TearDown() override {
    MainWindowFixture::TearDown();
    fs::remove_all(dir);
  }

  QAccessibleInterface* control(QAccessible::Role role, const char16_t* name) const {
    return findAccessible(form.get(), role, QString::fromUtf16(name));
  }
  QAccessibleInterface* tab(const char16_t* name) const {
    return control(QAccessible::PageTab, name);
  }
  QAccessibleInterface* table() const { return control(QAccessible::Table, u"关注的搜索"); }
  QAccessibleInterface* addButton() const { return control(QAccessible::PushButton, u"加入关注"); }
  QAccessibleInterface* removeButton() const { return control(QAccessible::PushButton, u"移除"); }
  QAccessibleInterface* dailySwitch() const {
    return control(QAccessible::CheckBox, u"每天自动检查");
  }

  // Opens the page by its tab, as a seller who cannot see the screen does.
  void open() {
    ASSERT_TRUE(doAccessibleAction(tab(u"关注"), QAccessibleActionInterface::pressAction()))
        << "no tab 关注 to press";
    ASSERT_NE(table(), nullptr);
    ASSERT_TRUE(QTest::qWaitFor([this] { return !table()->state().invisible; }, 10'000))
        << "the page did not show";
  }

  // Types into one of the main page's boxes, found by its name.
  void type(const char16_t* box, const QString& text) {
    QAccessibleInterface* edit = control(QAccessible::EditableText, box);
    ASSERT_NE(edit, nullptr) << "no box " << QString::fromUtf16(box).toStdString();
    edit->setText(QAccessible::Value, text);
  }

  // Presses a button and waits (generously) for what the press should do.
  static bool press(QAccessibleInterface* button, const std::function<bool()>& done) {
    return doAccessibleAction(button, QAccessibleActionInterface::pressAction()) &&
           QTest::qWaitFor(done, 10'000);
  }

  // Whether the status bar says `text`, read as a screen reader reads it.
  bool statusSays(const QString& text) const {
    return findAccessible(QAccessible::queryAccessibleInterface(statusBar(*form)),
                          [&](QAccessibleInterface* panel) {
                            return panel->text(QAccessible::Name).contains(text);
                          }) != nullptr;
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
  std::ofstream(list, std::ios::binary) << "连衣裙 夏\tseller_one\nno tab here\n男鞋\tseller_two\n";
  keepFoundAt7(u"连衣裙 夏", u"seller_one");
  form->setHistoryFile(history);
  ASSERT_NO_FATAL_FAILURE(open());
  ASSERT_EQ(accessibleRowCount(table()), 3);
  const QStringList checked = accessibleRow(table(), 0);
  EXPECT_EQ(checked.mid(0, 3),
            (QStringList{QStringLiteral("连衣裙 夏"), QStringLiteral("seller_one"),
                         QStringLiteral("[存在] 第 7 位")}));
  EXPECT_FALSE(checked.value(3).isEmpty()) << "no time of the check";
  EXPECT_EQ(accessibleRow(table(), 1),
            (QStringList{QStringLiteral("no tab here"), QString(),
                         QStringLiteral("无法读取：缺少制表符"), QStringLiteral("第 2 行"),
                         QString()}));
  EXPECT_EQ(accessibleRow(table(), 2),
            (QStringList{QStringLiteral("男鞋"), QStringLiteral("seller_two"),
                         QStringLiteral("还没有检查"), QString(), QStringLiteral("电脑")}));
}

TEST_F(WatchPageInWindow, AddsTheMainPagesSearchAndRemovesOneKeepingTheRest) {
  // Made by hand: a line the window cannot read, and no line feed at the end.
  std::ofstream(list, std::ios::binary) << "连衣裙 夏\tseller_one\nno tab here\n男鞋\tseller_two";
  ASSERT_NO_FATAL_FAILURE(type(u"宝贝名称", QStringLiteral("帽子")));
  ASSERT_NO_FATAL_FAILURE(type(u"旺旺", QStringLiteral("seller_three")));
  ASSERT_NO_FATAL_FAILURE(open());
  ASSERT_NE(addButton(), nullptr);
  ASSERT_NE(removeButton(), nullptr);
  EXPECT_TRUE(removeButton()->state().disabled) << "nothing is selected to remove";

  const std::string added =
      "连衣裙 夏\tseller_one\nno tab here\n男鞋\tseller_two\n帽子\tseller_three\n";
  EXPECT_TRUE(press(addButton(), [&] { return fileBytes(list) == added; })) << fileBytes(list);
  EXPECT_EQ(accessibleRowCount(table()), 4);
  EXPECT_EQ(accessibleRow(table(), 3).mid(0, 3),
            (QStringList{QStringLiteral("帽子"), QStringLiteral("seller_three"),
                         QStringLiteral("还没有检查")}));
  // Once is enough.
  EXPECT_TRUE(press(addButton(), [&] { return statusSays(QStringLiteral("已在关注列表中")); }))
      << "the second add was not refused";
  EXPECT_EQ(fileBytes(list), added);
  EXPECT_EQ(accessibleRowCount(table()), 4);

  ASSERT_TRUE(table()->tableInterface()->selectRow(0));
  EXPECT_FALSE(removeButton()->state().disabled);
  const std::string removed = "no tab here\n男鞋\tseller_two\n帽子\tseller_three\n";
  EXPECT_TRUE(press(removeButton(), [&] { return fileBytes(list) == removed; })) << fileBytes(list);
  // The line it cannot read goes as well.
  ASSERT_TRUE(table()->tableInterface()->selectRow(0));
  const std::string unreadableGone = "男鞋\tseller_two\n帽子\tseller_three\n";
  EXPECT_TRUE(press(removeButton(), [&] { return fileBytes(list) == unreadableGone; }))
      << fileBytes(list);
  EXPECT_EQ(accessibleRow(table(), 0).value(0), QStringLiteral("男鞋"));
  EXPECT_EQ(accessibleRowCount(table()), 2);
}

// A line and an answer, or two lines, typed with other blanks are one search.
TEST_F(WatchPageInWindow, ASearchTypedWithOtherBlanksIsTheSameSearch) {
  std::ofstream(list, std::ios::binary) << "连衣裙 夏\tseller_one\n";
  keepFoundAt7(u"连衣裙\u3000夏 ", u" seller_one");
  form->setHistoryFile(history);
  ASSERT_NO_FATAL_FAILURE(open());
  ASSERT_EQ(accessibleRowCount(table()), 1);
  EXPECT_EQ(accessibleRow(table(), 0).mid(0, 3),
            (QStringList{QStringLiteral("连衣裙 夏"), QStringLiteral("seller_one"),
                         QStringLiteral("[存在] 第 7 位")}));

  ASSERT_NO_FATAL_FAILURE(type(u"宝贝名称", QStringLiteral("连衣裙\u00a0 夏")));
  ASSERT_NO_FATAL_FAILURE(type(u"旺旺", QStringLiteral("seller_one ")));
  EXPECT_TRUE(press(addButton(), [&] { return statusSays(QStringLiteral("已在关注列表中")); }))
      << "the same search was not refused";
  EXPECT_EQ(fileBytes(list), "连衣裙 夏\tseller_one\n");
  EXPECT_EQ(accessibleRowCount(table()), 1);
}

// Each search is looked at where its line's third column says: the page
// shows where, and each search's own last answer; one added is looked at
// where the 查看 box says.
TEST_F(WatchPageInWindow, EachSearchIsLookedAtOnTheComputerThePhoneOrBoth) {
  std::ofstream(list, std::ios::binary)
      << "连衣裙 夏\tseller_one\tphone\n男鞋\tseller_two\tboth\n帽子\tseller_three\tpc\n";
  keepFoundAt7(u"连衣裙 夏", u"seller_one");  // the computer's: not this line's
  keepFoundAt7(u"男鞋", u"seller_two", marrowfen::Where::Phone);
  form->setHistoryFile(history);
  ASSERT_NO_FATAL_FAILURE(open());
  ASSERT_EQ(accessibleRowCount(table()), 3);
  EXPECT_EQ(accessibleRow(table(), 0).value(2), QStringLiteral("还没有检查"));
  EXPECT_EQ(accessibleRow(table(), 0).value(4), QStringLiteral("手机"));
  EXPECT_EQ(accessibleRow(table(), 1).value(2), QStringLiteral("手机 [存在] 第 7 位"));
  EXPECT_EQ(accessibleRow(table(), 1).value(4), QStringLiteral("电脑和手机"));
  EXPECT_EQ(accessibleRow(table(), 2).value(4), QStringLiteral("电脑"));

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
    watchPage(*form)->whereBox()->setCurrentIndex(a.choice);
    ASSERT_NO_FATAL_FAILURE(type(u"宝贝名称", QString::fromUtf8(a.item)));
    ASSERT_NO_FATAL_FAILURE(type(u"旺旺", QStringLiteral("seller_four")));
    expected += a.line;
    EXPECT_TRUE(press(addButton(), [&] { return fileBytes(list) == expected; }))
        << fileBytes(list);
  }
}

TEST_F(WatchPageInWindow, DailySwitchTurnsTheUserTimerOnAndOff) {
  ASSERT_NO_FATAL_FAILURE(open());
  ASSERT_NE(dailySwitch(), nullptr);
  ASSERT_FALSE(dailySwitch()->state().disabled);
  EXPECT_FALSE(dailySwitch()->state().checked);
  systemctl.calls.clear();
  ASSERT_TRUE(doAccessibleAction(dailySwitch(), QAccessibleActionInterface::toggleAction()));
  EXPECT_TRUE(systemctl.calls.contains(QStringList{
      QStringLiteral("enable"), QStringLiteral("--now"), QStringLiteral("marrowfen-watch.timer")}));
  EXPECT_TRUE(systemctl.timerEnabled);
  EXPECT_TRUE(dailySwitch()->state().checked);
  ASSERT_TRUE(doAccessibleAction(dailySwitch(), QAccessibleActionInterface::toggleAction()));
  EXPECT_TRUE(
      systemctl.calls.contains(QStringList{QStringLiteral("disable"), QStringLiteral("--now"),
                                           QStringLiteral("marrowfen-watch.timer")}));
  EXPECT_FALSE(systemctl.timerEnabled);
  EXPECT_FALSE(dailySwitch()->state().checked);

  // No systemd user instance: nothing to switch, and the reason said. The
  // page asks again each time it is shown.
  systemctl.userInstance = false;
  ASSERT_TRUE(doAccessibleAction(tab(u"历史"), QAccessibleActionInterface::pressAction()));
  ASSERT_NO_FATAL_FAILURE(open());
  EXPECT_TRUE(dailySwitch()->state().disabled);
  EXPECT_FALSE(dailySwitch()->state().checked);
  EXPECT_TRUE(dailySwitch()
                  ->text(QAccessible::Description)
                  .contains(QStringLiteral("没有 systemd 用户实例")))
      << dailySwitch()->text(QAccessible::Description).toStdString();
  EXPECT_FALSE(doAccessibleAction(dailySwitch(), QAccessibleActionInterface::toggleAction()))
      << "a greyed switch can still be toggled";
}

}  // namespace

}  // namespace marrowfen::app
