// SPDX-License-Identifier: GPL-3.0-or-later
#include <QAccessible>
#include <QFontMetricsF>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTextLayout>

#include "MainWindowFixture.h"
#include "marrowfen/app/ClickableLabel.h"
#include "marrowfen/app/DoubleClickLineEdit.h"
#include "marrowfen/app/FormFont.h"

namespace marrowfen::app {

namespace {

using Window = MainWindowFixture;

QWidget* control(MainWindow& form, const char* name) {
  return form.findChild<QWidget*>(QString::fromLatin1(name));
}

// The focus as the window's controls are named; the page tabs count as the page control.
QString focusedControlName() {
  QWidget* focus = QApplication::focusWidget();
  if (!focus) {
    return QStringLiteral("<none>");
  }
  if (qobject_cast<QTabBar*>(focus)) {
    return focus->parentWidget()->objectName();
  }
  return focus->objectName();
}

TEST_F(Window, CaptionsAndTexts) {
  EXPECT_EQ(form->windowTitle(), QStringLiteral("Marrowfen1.01.20140402"));
  EXPECT_EQ(form->objectName(), QStringLiteral("MainWindow"));
  ASSERT_EQ(pages(*form)->count(), 4);
  EXPECT_EQ(pages(*form)->tabText(0), QStringLiteral("Marrowfen"));
  EXPECT_EQ(pages(*form)->tabText(1), QStringLiteral("关于"));
  EXPECT_EQ(pages(*form)->tabText(2), QStringLiteral("历史"));
  EXPECT_EQ(pages(*form)->tabText(3), QStringLiteral("关注"));
  EXPECT_EQ(pages(*form)->currentWidget(), searchPage(*form));

  struct Case {
    const char* name;
    QString text;
  };
  const Case cases[] = {
      {"quitButton", QStringLiteral("退出")},
      {"updateButton", QStringLiteral("软件更新")},
      {"groupButton", QStringLiteral("淘宝卖家交流QQ群")},
      {"queryButton", QStringLiteral("查询")},
      {"clearButton", QStringLiteral("清空")},
      {"siteLink", QStringLiteral("Brindlewick")},
      {"boxesCaption",
       QStringLiteral("宝贝名称") + QString(55, QLatin1Char(' ')) + QStringLiteral("旺旺")},
      {"aboutLabel", QStringLiteral("Harrowdene www.harrowdene.example      我为人人 人人为我")},
      {"itemNameBox", QString()},
      {"wangwangBox", QString()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QWidget* widget = control(*form, c.name);
    ASSERT_NE(widget, nullptr);
    // Word joiners, which keep the About page's motto whole, are not seen.
    const QVariant text = widget->property("text");
    EXPECT_EQ(text.toString().remove(QChar(0x2060)), c.text);
  }
  EXPECT_TRUE(resultsBox(*form)->toPlainText().isEmpty());
  EXPECT_TRUE(searchGroup(*form)->title().isEmpty());
  EXPECT_TRUE(resultsGroup(*form)->title().isEmpty());
  EXPECT_TRUE(queryPanel(*form)->text().isEmpty());
  EXPECT_TRUE(messagePanel(*form)->text().isEmpty());
}

TEST_F(Window, EveryControlHasItsParentAndGeometry) {
  struct Case {
    const char* name;
    const char* parent;
    QRect geometry;
  };
  const Case cases[] = {
      {"siteLink", "MainWindow", {16, 284, 72, 13}},
      {"statusBar", "MainWindow", {0, 309, 525, 19}},
      {"quitButton", "MainWindow", {442, 279, 75, 25}},
      {"updateButton", "MainWindow", {352, 279, 75, 25}},
      {"pages", "MainWindow", {0, 0, 525, 265}},
      {"searchGroup", "searchPage", {0, 0, 517, 53}},
      {"boxesCaption", "searchGroup", {24, 22, 237, 13}},
      {"queryButton", "searchGroup", {397, 18, 51, 25}},
      {"itemNameBox", "searchGroup", {78, 18, 147, 21}},
      {"clearButton", "searchGroup", {454, 18, 51, 25}},
      {"wangwangBox", "searchGroup", {264, 18, 120, 21}},
      {"resultsGroup", "searchPage", {0, 53, 517, 178}},
      {"resultsBox", "resultsGroup", {2, 15, 513, 161}},
      {"groupButton", "MainWindow", {214, 279, 123, 25}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QWidget* widget = control(*form, c.name);
    ASSERT_NE(widget, nullptr);
    ASSERT_NE(widget->parentWidget(), nullptr);
    EXPECT_EQ(widget->parentWidget()->objectName(), QString::fromLatin1(c.parent));
    EXPECT_EQ(widget->geometry(), c.geometry);
  }
  // The About label keeps its place and width and only grows downwards.
  const QRect about = aboutLabel(*form)->geometry();
  EXPECT_EQ(aboutLabel(*form)->parentWidget(), aboutPage(*form));
  EXPECT_EQ(about.topLeft(), QPoint(128, 112));
  EXPECT_EQ(about.width(), 255);
  EXPECT_GE(about.height(), aboutLabel(*form)->heightForWidth(255));
  EXPECT_TRUE(aboutLabel(*form)->wordWrap());
  EXPECT_EQ(pages(*form)->widget(0), searchPage(*form));
  EXPECT_EQ(pages(*form)->widget(1), aboutPage(*form));
}

TEST_F(Window, FixedClientAreaWithoutMaximiseOrHelp) {
  EXPECT_EQ(form->size(), QSize(525, 328));
  EXPECT_EQ(form->minimumSize(), QSize(525, 328));
  EXPECT_EQ(form->maximumSize(), QSize(525, 328));
  const Qt::WindowFlags flags = form->windowFlags();
  EXPECT_TRUE(flags.testFlag(Qt::CustomizeWindowHint));
  EXPECT_TRUE(flags.testFlag(Qt::WindowTitleHint));
  EXPECT_TRUE(flags.testFlag(Qt::WindowSystemMenuHint));
  EXPECT_TRUE(flags.testFlag(Qt::WindowMinimizeButtonHint));
  EXPECT_TRUE(flags.testFlag(Qt::WindowCloseButtonHint));
  EXPECT_FALSE(flags.testFlag(Qt::WindowMaximizeButtonHint));
  EXPECT_FALSE(flags.testFlag(Qt::WindowContextHelpButtonHint));
  EXPECT_FALSE(statusBar(*form)->isSizeGripEnabled());
}

TEST_F(Window, CentredOnTheWholeDesktop) {
  const QRect desktop = form->screen()->virtualGeometry();
  const QRect frame = form->frameGeometry();
  EXPECT_EQ(frame.left(),
            std::max(desktop.left(), desktop.left() + desktop.width() / 2 - frame.width() / 2));
  EXPECT_EQ(frame.top(),
            std::max(desktop.top(), desktop.top() + desktop.height() / 2 - frame.height() / 2));
}

TEST_F(Window, StatusBarHasTwoPanelsTheFirst300Wide) {
  EXPECT_EQ(queryPanel(*form)->parentWidget(), statusBar(*form));
  EXPECT_EQ(messagePanel(*form)->parentWidget(), statusBar(*form));
  EXPECT_EQ(queryPanel(*form)->width(), 300);
  // The second panel takes the rest of the bar.
  EXPECT_GT(messagePanel(*form)->geometry().left(), queryPanel(*form)->geometry().right());
  EXPECT_GE(messagePanel(*form)->geometry().right(), statusBar(*form)->width() - 10);
  EXPECT_EQ(statusBar(*form)->focusPolicy(), Qt::NoFocus);
}

TEST_F(Window, ResultsListWrapsScrollsVerticallyAndIsEditable) {
  EXPECT_EQ(resultsBox(*form)->lineWrapMode(), QPlainTextEdit::WidgetWidth);
  EXPECT_EQ(resultsBox(*form)->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
  EXPECT_NE(resultsBox(*form)->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
  EXPECT_FALSE(resultsBox(*form)->isReadOnly());
  EXPECT_TRUE(resultsBox(*form)->tabChangesFocus());
}

// The item-name and ID boxes show an example while empty, where the box is
// wide enough for all of it (nothing moves); otherwise the example is the box's
// tool tip, never cut short. The item-name box has room for its own.
TEST_F(Window, EmptyBoxesShowAnExampleWhereTheyHaveRoom) {
  struct Case {
    QLineEdit* box;
    QString example;
  };
  const Case cases[] = {
      {itemNameBox(*form), QStringLiteral("例如：连衣裙 夏季")},
      {wangwangBox(*form), QStringLiteral("你的旺旺 ID、店铺名或宝贝链接")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.box->objectName().toStdString());
    const bool shown = c.box->placeholderText() == c.example;
    EXPECT_NE(shown, c.box->toolTip() == c.example);
    if (shown) {
      EXPECT_LE(QFontMetrics(c.box->font()).horizontalAdvance(c.example), c.box->width());
    } else {
      EXPECT_TRUE(c.box->placeholderText().isEmpty());
    }
    EXPECT_TRUE(c.box->text().isEmpty());  // an example, never a value
  }
  EXPECT_EQ(itemNameBox(*form)->placeholderText(), QStringLiteral("例如：连衣裙 夏季"));
}

// The link at the bottom left looks like one: a pointing hand, and an
// underline while the mouse is over it, with its text, place and size kept.
TEST_F(Window, LinkLooksLikeALinkOnHover) {
  ClickableLabel& link = *siteLink(*form);
  const QRect place = link.geometry();
  EXPECT_EQ(link.cursor().shape(), Qt::PointingHandCursor);
  EXPECT_FALSE(link.font().underline());
  QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
  QApplication::sendEvent(&link, &enter);
  EXPECT_TRUE(link.font().underline());
  EXPECT_EQ(link.geometry(), place);
  EXPECT_EQ(link.text(), QStringLiteral("Brindlewick"));
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(&link, &leave);
  EXPECT_FALSE(link.font().underline());
  EXPECT_EQ(link.geometry(), place);
}

// The caption of the input boxes is checked under every font set by the font-set tests.
TEST_F(Window, EveryTextFitsItsControl) {
  expectButtonsAndLinkFit(*form);
  const QFontMetricsF metrics(siteLink(*form)->font());
  EXPECT_LE(metrics.height(), siteLink(*form)->height() + 1);
  // The status bar takes the desktop's status font; everything else shares the window's.
  EXPECT_EQ(statusBar(*form)->font().family(), QApplication::font(statusBar(*form)).family());
  EXPECT_EQ(resultsBox(*form)->font(), form->font());
  EXPECT_EQ(boxesCaption(*form)->font(), form->font());
}

TEST_F(Window, ScreenReadersNameTheBoxesAndTheResults) {
  struct Case {
    QWidget* widget;
    QString name;
  };
  const Case cases[] = {
      {itemNameBox(*form), QStringLiteral("宝贝名称")},
      {wangwangBox(*form), QStringLiteral("旺旺")},
      {resultsBox(*form), QStringLiteral("查询结果")},
      // Read without the joiners that keep the motto whole.
      {aboutLabel(*form),
       QStringLiteral("Harrowdene www.harrowdene.example      我为人人 人人为我")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.widget->objectName().toStdString());
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(c.widget);
    ASSERT_NE(accessible, nullptr);
    EXPECT_EQ(accessible->text(QAccessible::Name), c.name);
  }
  // The names are heard, not seen: the one shared caption stays as it was.
  EXPECT_EQ(boxesCaption(*form)->text(), inputBoxesCaption());
}

// Where the lines start when `text` wraps at `width` in `font`, as a word-wrapping
// label wraps it; counted in the text without its word joiners.
QList<qsizetype> lineStarts(const QString& text, const QFont& font, qreal width) {
  QTextLayout layout(text, font);
  QTextOption option;
  option.setWrapMode(QTextOption::WordWrap);
  layout.setTextOption(option);
  QList<qsizetype> starts;
  layout.beginLayout();
  for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
    line.setLineWidth(width);
    starts << text.left(line.textStart()).remove(QChar(0x2060)).size();
  }
  layout.endLayout();
  return starts;
}

TEST_F(Window, TheMottoBreaksOnlyAtItsBlank) {
  const QString text = aboutLabel(*form)->text();
  const qsizetype motto =
      QString(text).remove(QChar(0x2060)).indexOf(QStringLiteral("我为人人 人人为我"));
  ASSERT_GE(motto, 0);
  // Every scale, the label's width growing with the text, and both narrower
  // and wider labels than that.
  for (int pixelSize = 9; pixelSize <= 22; ++pixelSize) {
    for (const qreal widthFactor : {0.5, 0.8, 1.0, 1.2}) {
      QFont font = aboutLabel(*form)->font();
      font.setPixelSize(pixelSize);
      const qreal width = 255.0 * pixelSize / 11 * widthFactor;
      SCOPED_TRACE(testing::Message() << pixelSize << " px, " << width << " wide");
      for (const qsizetype start : lineStarts(text, font, width)) {
        const bool insideFirstHalf = start > motto && start < motto + 4;
        const bool insideSecondHalf = start > motto + 5 && start < motto + 9;
        EXPECT_FALSE(insideFirstHalf || insideSecondHalf) << "a line starts at " << start;
      }
    }
  }
  EXPECT_GE(aboutLabel(*form)->height(), aboutLabel(*form)->heightForWidth(255));
}

// Made on first opening, the pages must still show at once and at full size,
// as if they had been there from the start.
TEST_F(Window, HistoryAndWatchPagesAreMadeWhenFirstOpenedAndShowAtOnce) {
  const std::pair<int, const char*> cases[] = {{2, "historyPage"}, {3, "watchPage"}};
  for (const auto& [index, name] : cases) {
    SCOPED_TRACE(name);
    EXPECT_EQ(control(*form, name), nullptr) << "made before its tab was opened";
    pages(*form)->setCurrentIndex(index);
    QWidget* page = control(*form, name);
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(page->isVisible());
    EXPECT_EQ(page->geometry(), pages(*form)->currentWidget()->rect());
    pages(*form)->setCurrentIndex(0);
    pages(*form)->setCurrentIndex(index);
    EXPECT_EQ(form->findChildren<QWidget*>(QString::fromLatin1(name)).size(), 1)
        << "made again on the second opening";
  }
}

TEST_F(Window, FocusStartsOnExit) { EXPECT_EQ(QApplication::focusWidget(), quitButton(*form)); }

TEST_F(Window, TabVisitsTheControlsInOrderOnEachPage) {
  struct Case {
    int page;
    QStringList order;
  };
  const Case cases[] = {
      {0,
       {"updateButton", "pages", "queryButton", "itemNameBox", "clearButton", "wangwangBox",
        "resultsBox", "groupButton", "quitButton"}},
      {1, {"updateButton", "pages", "groupButton", "quitButton"}},
      // No history yet: the page holds a line of text and nothing to work.
      {2, {"updateButton", "pages", "groupButton", "quitButton"}},
      // No watch list given: only the (empty) table takes the focus.
      {3, {"updateButton", "pages", "WatchTable", "groupButton", "quitButton"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.page);
    pages(*form)->setCurrentIndex(c.page);
    quitButton(*form)->setFocus(Qt::OtherFocusReason);
    ASSERT_EQ(focusedControlName(), QStringLiteral("quitButton"));
    QStringList visited;
    for (qsizetype i = 0; i < c.order.size(); ++i) {
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
      visited << focusedControlName();
    }
    EXPECT_EQ(visited, c.order);
  }
}

TEST_F(Window, SpaceAndEnterClickTheFocusedButton) {
  const Qt::Key keys[] = {Qt::Key_Space, Qt::Key_Return, Qt::Key_Enter};
  for (const Qt::Key key : keys) {
    SCOPED_TRACE(key);
    form->show();
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    quitButton(*form)->setFocus(Qt::OtherFocusReason);
    QTest::keyClick(quitButton(*form), key);
    EXPECT_FALSE(form->isVisible()) << "退出 was not clicked";
  }
}

TEST_F(Window, EnterAndEscapeInAnInputBoxClickNothing) {
  itemNameBox(*form)->setText(QStringLiteral("连衣裙"));
  for (QWidget* box :
       {static_cast<QWidget*>(itemNameBox(*form)), static_cast<QWidget*>(wangwangBox(*form))}) {
    SCOPED_TRACE(box->objectName().toStdString());
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape}) {
      box->setFocus(Qt::OtherFocusReason);
      QTest::keyClick(box, key);
      EXPECT_TRUE(form->isVisible());
      EXPECT_FALSE(form->queryRunning());
      EXPECT_TRUE(notices.isEmpty());
      EXPECT_TRUE(queryPanel(*form)->text().isEmpty());
    }
  }
  EXPECT_EQ(itemNameBox(*form)->text(), QStringLiteral("连衣裙"));
}

TEST_F(Window, EnterInTheResultsListStartsANewLine) {
  resultsBox(*form)->setFocus(Qt::OtherFocusReason);
  QTest::keyClicks(resultsBox(*form), QStringLiteral("note"));
  QTest::keyClick(resultsBox(*form), Qt::Key_Return);
  QTest::keyClicks(resultsBox(*form), QStringLiteral("more"));
  EXPECT_EQ(resultsBox(*form)->toPlainText(), QStringLiteral("note\nmore"));
  EXPECT_EQ(QApplication::focusWidget(), resultsBox(*form));
  EXPECT_TRUE(form->isVisible());
}

TEST_F(Window, ClearEmptiesTheResultsList) {
  const QString contents[] = {QString(), QStringLiteral("淘宝搜索第一页:a[存在]\n我的笔记\n\n")};
  for (const QString& text : contents) {
    SCOPED_TRACE(text.toStdString());
    resultsBox(*form)->setPlainText(text);
    QTest::mouseClick(clearButton(*form), Qt::LeftButton);
    EXPECT_TRUE(resultsBox(*form)->toPlainText().isEmpty());
    EXPECT_EQ(resultsBox(*form)->document()->blockCount(), 1);
  }
}

TEST_F(Window, DoubleClickEmptiesOnlyTheItemNameBox) {
  itemNameBox(*form)->setText(QStringLiteral("真丝 连衣裙"));
  wangwangBox(*form)->setText(QStringLiteral("seller one"));
  QTest::mouseDClick(wangwangBox(*form), Qt::LeftButton);
  EXPECT_EQ(wangwangBox(*form)->text(), QStringLiteral("seller one"));
  EXPECT_EQ(itemNameBox(*form)->text(), QStringLiteral("真丝 连衣裙"));
  QTest::mouseDClick(itemNameBox(*form), Qt::LeftButton);
  EXPECT_TRUE(itemNameBox(*form)->text().isEmpty());
  EXPECT_EQ(wangwangBox(*form)->text(), QStringLiteral("seller one"));
}

TEST_F(Window, InputBoxesSwitchTheInputMethodWhileFocused) {
  const QString boxInputMethod = QString::fromUtf8(BoxInputMethodName);
  itemNameBox(*form)->setFocus(Qt::TabFocusReason);
  EXPECT_EQ(inputMethods->current, boxInputMethod);
  resultsBox(*form)->setFocus(Qt::TabFocusReason);
  EXPECT_EQ(inputMethods->current, boxInputMethod);
  queryButton(*form)->setFocus(Qt::TabFocusReason);
  EXPECT_EQ(inputMethods->current, QStringLiteral("English (US)"));
  // A button's focus alone switches nothing.
  const auto switchesSoFar = inputMethods->switches.size();
  clearButton(*form)->setFocus(Qt::TabFocusReason);
  EXPECT_EQ(inputMethods->switches.size(), switchesSoFar);
}

}  // namespace

}  // namespace marrowfen::app
