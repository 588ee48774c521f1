// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QWidget>

#include "InMemoryInputMethods.h"
#include "QtPrinters.h"
#include "marrowfen/app/InputMethodSwitch.h"

namespace {

struct SwitchCase {
  const char* what;
  QString defaultLayout;
  QStringList installed;
  QString boxName;
  QStringList switchesOnFocusIn;
  QStringList switchesOnFocusOut;
};

// Keeps CTest's test list readable: the case's name instead of its bytes.
void PrintTo(const SwitchCase& c, std::ostream* out) { *out << c.what; }

class InputMethodRule : public ::testing::TestWithParam<SwitchCase> {};

TEST_P(InputMethodRule, SwitchesOnFocusInAndBackOnFocusOut) {
  const SwitchCase& c = GetParam();
  auto record = std::make_shared<InputMethodRecord>();
  record->current = c.defaultLayout;
  record->installed = c.installed;
  InputMethodSwitch ime(std::make_unique<InMemoryInputMethods>(record));

  ime.focusEntered(c.boxName);
  EXPECT_EQ(record->switches, c.switchesOnFocusIn);
  record->switches.clear();
  ime.focusLeft(c.boxName);
  EXPECT_EQ(record->switches, c.switchesOnFocusOut);
  EXPECT_EQ(ime.defaultLayout(), c.defaultLayout);
}

const QString Baidu = QStringLiteral("中文(简体) - 百度输入法");
const QString Us = QStringLiteral("English (US)");

INSTANTIATE_TEST_SUITE_P(
    Cases, InputMethodRule,
    ::testing::Values(SwitchCase{"nothing installed", Us, {}, Baidu, {}, {}},
                      SwitchCase{"named method installed", Us, {Us, Baidu}, Baidu, {Baidu}, {Us}},
                      SwitchCase{"named method missing: default layout",
                                 Us,
                                 {Us, QStringLiteral("Pinyin")},
                                 Baidu,
                                 {Us},
                                 {Us}},
                      SwitchCase{"names differ only in case",
                                 Us,
                                 {Us, QStringLiteral("pinyin")},
                                 QStringLiteral("PinYin"),
                                 {QStringLiteral("pinyin")},
                                 {Us}},
                      SwitchCase{"box names the default method",
                                 QStringLiteral("Pinyin"),
                                 {Us, QStringLiteral("Pinyin")},
                                 QStringLiteral("PINYIN"),
                                 {},
                                 {}},
                      SwitchCase{"default layout is not an installed method",
                                 QStringLiteral("us"),
                                 {QStringLiteral("Pinyin")},
                                 QStringLiteral("Pinyin"),
                                 {QStringLiteral("Pinyin")},
                                 {QStringLiteral("us")}}),
    [](const ::testing::TestParamInfo<SwitchCase>& testInfo) {
      std::string name;
      for (const char ch : std::string(testInfo.param.what)) {
        if (std::isalnum(static_cast<unsigned char>(ch))) {
          name += ch;
        }
      }
      return name;
    });

TEST(InputMethodSwitch, FollowsTheFocusOfWatchedBoxesOnly) {
  auto record = std::make_shared<InputMethodRecord>();
  record->current = Us;
  record->installed = {Us, Baidu};
  QWidget window;
  auto* watched = new QLineEdit(&window);
  auto* other = new QLineEdit(&window);
  auto* button = new QPushButton(&window);
  button->setFocusPolicy(Qt::StrongFocus);
  InputMethodSwitch ime(std::make_unique<InMemoryInputMethods>(record));
  ime.watch(watched, Baidu);
  window.show();
  window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

  button->setFocus();
  record->switches.clear();  // whatever the window's first focus did
  other->setFocus();
  EXPECT_TRUE(record->switches.isEmpty());
  watched->setFocus();
  EXPECT_EQ(record->switches, QStringList{Baidu});
  button->setFocus();
  EXPECT_EQ(record->switches, (QStringList{Baidu, Us}));
}

}  // namespace
