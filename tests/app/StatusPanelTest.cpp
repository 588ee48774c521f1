// SPDX-License-Identifier: GPL-3.0-or-later
#include <QAccessible>
#include <QFontMetricsF>
#include <QStatusBar>

#include "MainWindowFixture.h"

namespace marrowfen::app {

namespace {

// The window made under a desktop whose status font is `points` large.
class StatusBarUnderDesktopFont : public MainWindowFixture {
 protected:
  void SetUp() override {}
  void TearDown() override {
    MainWindowFixture::TearDown();
    QApplication::setFont(QApplication::font(), "QStatusBar");
  }
  void makeWindow(qreal points) {
    QFont desktop = QApplication::font();
    desktop.setPointSizeF(points);
    QApplication::setFont(desktop, "QStatusBar");
    MainWindowFixture::SetUp();
  }
};

TEST_F(StatusBarUnderDesktopFont, TextFitsThePanelAtEveryDesktopSize) {
  const qreal sizes[] = {7, 8, 9, 10, 11, 12, 13, 16};
  for (const qreal points : sizes) {
    SCOPED_TRACE(points);
    makeWindow(points);
    EXPECT_EQ(statusBar(*form)->geometry(), QRect(0, 309, 525, 19));
    const QFont desktop = QApplication::font(statusBar(*form));
    const QFont shown = queryPanel(*form)->font();
    EXPECT_EQ(shown.family(), desktop.family());
    // Shrunk only where the desktop's size would not fit.
    const QRect area = queryPanel(*form)->contentsRect();
    if (QFontMetricsF(desktop).height() <= area.height()) {
      EXPECT_EQ(shown, desktop);
    } else {
      EXPECT_LT(QFontMetricsF(shown).height(), QFontMetricsF(desktop).height());
    }
    // The line is centred in the panel; no glyph of the status texts is cut.
    const QFontMetricsF metrics(shown);
    const qreal baseline = area.top() + (area.height() - metrics.height()) / 2 + metrics.ascent();
    for (const QString& text :
         {QStringLiteral("正在查询…"), QStringLiteral("无法打开网页：没有可用的浏览器"),
          QStringLiteral("服务器返回 HTTP 404，请稍后重试")}) {
      SCOPED_TRACE(text.toStdString());
      const QRectF ink = metrics.tightBoundingRect(text).translated(0, baseline);
      EXPECT_GE(ink.top(), area.top());
      EXPECT_LE(ink.bottom(), area.bottom() + 1);
    }
    MainWindowFixture::TearDown();
  }
}

using StatusPanels = MainWindowFixture;

TEST_F(StatusPanels, ATextWiderThanItsPanelIsElidedNotCut) {
  struct Case {
    const char* what;
    QString text;
    bool elided;
  };
  const Case cases[] = {
      {"short", QStringLiteral("正在查询…"), false},
      {"empty", QString(), false},
      {"long", QStringLiteral("无法连接到服务器：").repeated(8), true},
  };
  for (StatusPanel* panel : {queryPanel(*form), messagePanel(*form)}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(panel->objectName().toStdString() + " " + c.what);
      panel->setText(c.text);
      const QString shown = panel->shownText();
      EXPECT_EQ(panel->text(), c.text);
      EXPECT_LE(panel->fontMetrics().horizontalAdvance(shown), panel->contentsRect().width());
      if (c.elided) {
        EXPECT_TRUE(shown.endsWith(QStringLiteral("…")));
        EXPECT_TRUE(c.text.startsWith(shown.chopped(1)));
      } else {
        EXPECT_EQ(shown, c.text);
      }
      // A long text widens neither the panel nor the bar.
      EXPECT_EQ(statusBar(*form)->geometry(), QRect(0, 309, 525, 19));
      EXPECT_EQ(queryPanel(*form)->width(), 300);
    }
  }
}

TEST_F(StatusPanels, ScreenReadersReadTheWholeText) {
  const QString text = QStringLiteral("无法连接到服务器：").repeated(8);
  for (StatusPanel* panel : {queryPanel(*form), messagePanel(*form)}) {
    SCOPED_TRACE(panel->objectName().toStdString());
    panel->setText(text);
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(panel);
    ASSERT_NE(accessible, nullptr);
    EXPECT_EQ(accessible->text(QAccessible::Name), text);
  }
}

}  // namespace

}  // namespace marrowfen::app
