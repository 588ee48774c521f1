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
#include "app/ClickableLabel.h"
#include "app/DoubleClickLineEdit.h"
#include "app/FormFont.h"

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
  EXPECT_EQ(form->objectName(), QStringLiteral("Form1"));
  EXPECT_EQ(SoftCode, QStringLiteral("KELDORMAVINE"));
  EXPECT_EQ(SoftTitle, QStringLiteral("Marrowfen"));
  ASSERT_EQ(form->PageControl1->count(), 4);
  EXPECT_EQ(form->PageControl1->tabText(0), QStringLiteral("Marrowfen"));
  EXPECT_EQ(form->PageControl1->tabText(1), QStringLiteral("关于"));
  EXPECT_EQ(form->PageControl1->tabText(2), QStringLiteral("历史"));
  EXPECT_EQ(form->PageControl1->tabText(3), QStringLiteral("关注"));
  EXPECT_EQ(form->PageControl1->currentWidget(), form->TabSheet1);

  struct Case {
    const char* name;
    QString text;
  };
  const Case cases[] = {
      {"Button1", QStringLiteral("退出")},
      {"Button2", QStringLiteral("软件更新")},
      {"Button3", QStringLiteral("淘宝卖家交流QQ群")},
      {"Button4", QStringLiteral("查询")},
      {"Button5", QStringLiteral("清空")},
      {"Label3", QStringLiteral("Brindlewick")},
      {"Label2",
       QStringLiteral("宝贝名称") + QString(55, QLatin1Char(' ')) + QStringLiteral("旺旺")},
      {"Label1", QStringLiteral("Harrowdene www.harrowdene.example      我为人人 人人为我")},
      {"Edit_SoftVer", QStringLiteral("1.01.20140402")},
      {"Edit_searchkey", QString()},
      {"Edit_wangwang", QString()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QWidget* widget = control(*form, c.name);
    ASSERT_NE(widget, nullptr);
    // Word joiners, which keep the About page's motto whole, are not seen.
    const QVariant text = widget->property("text");
    EXPECT_EQ(text.toString().remove(QChar(0x2060)), c.text);
  }
  EXPECT_TRUE(form->Memo1->toPlainText().isEmpty());
  EXPECT_TRUE(form->GroupBox1->title().isEmpty());
  EXPECT_TRUE(form->GroupBox2->title().isEmpty());
  EXPECT_TRUE(form->StatusPanel1->text().isEmpty());
  EXPECT_TRUE(form->StatusPanel2->text().isEmpty());
}

TEST_F(Window, EveryControlHasItsParentAndGeometry) {
  struct Case {
    const char* name;
    const char* parent;
    QRect geometry;
  };
  const Case cases[] = {
      {"Label3", "Form1", {16, 284, 72, 13}},
      {"StatusBar1", "Form1", {0, 309, 525, 19}},
      {"Button1", "Form1", {442, 279, 75, 25}},
      {"Edit_SoftVer", "Form1", {151, 310, 121, 21}},
      {"Button2", "Form1", {352, 279, 75, 25}},
      {"PageControl1", "Form1", {0, 0, 525, 265}},
      {"GroupBox1", "TabSheet1", {0, 0, 517, 53}},
      {"Label2", "GroupBox1", {24, 22, 237, 13}},
      {"Button4", "GroupBox1", {397, 18, 51, 25}},
      {"Edit_searchkey", "GroupBox1", {78, 18, 147, 21}},
      {"Button5", "GroupBox1", {454, 18, 51, 25}},
      {"Edit_wangwang", "GroupBox1", {264, 18, 120, 21}},
      {"GroupBox2", "TabSheet1", {0, 53, 517, 178}},
      {"Memo1", "GroupBox2", {2, 15, 513, 161}},
      {"Button3", "Form1", {214, 279, 123, 25}},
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
  const QRect about = form->Label1->geometry();
  EXPECT_EQ(form->Label1->parentWidget(), form->TabSheet2);
  EXPECT_EQ(about.topLeft(), QPoint(128, 112));
  EXPECT_EQ(about.width(), 255);
  EXPECT_GE(about.height(), form->Label1->heightForWidth(255));
  EXPECT_TRUE(form->Label1->wordWrap());
  EXPECT_EQ(form->PageControl1->widget(0), form->TabSheet1);
  EXPECT_EQ(form->PageControl1->widget(1), form->TabSheet2);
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
  EXPECT_FALSE(form->StatusBar1->isSizeGripEnabled());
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
  EXPECT_EQ(form->StatusPanel1->parentWidget(), form->StatusBar1);
  EXPECT_EQ(form->StatusPanel2->parentWidget(), form->StatusBar1);
  EXPECT_EQ(form->StatusPanel1->width(), 300);
  // The second panel takes the rest of the bar.
  EXPECT_GT(form->StatusPanel2->geometry().left(), form->StatusPanel1->geometry().right());
  EXPECT_GE(form->StatusPanel2->geometry().right(), form->StatusBar1->width() - 10);
  EXPECT_EQ(form->StatusBar1->focusPolicy(), Qt::NoFocus);
}

TEST_F(Window, ResultsListWrapsScrollsVerticallyAndIsEditable) {
  EXPECT_EQ(form->Memo1->lineWrapMode(), QPlainTextEdit::WidgetWidth);
  EXPECT_EQ(form->Memo1->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
  EXPECT_NE(form->Memo1->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
  EXPECT_FALSE(form->Memo1->isReadOnly());
  EXPECT_TRUE(form->Memo1->tabChangesFocus());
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
      {form->Edit_searchkey, QStringLiteral("例如：连衣裙 夏季")},
      {form->Edit_wangwang, QStringLiteral("你的旺旺 ID、店铺名或宝贝链接")},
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
  EXPECT_EQ(form->Edit_searchkey->placeholderText(), QStringLiteral("例如：连衣裙 夏季"));
}

// The link at the bottom left looks like one: a pointing hand, and an
// underline while the mouse is over it, with its text, place and size kept.
TEST_F(Window, LinkLooksLikeALinkOnHover) {
  ClickableLabel& link = *form->Label3;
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

TEST_F(Window, VersionBoxIsHiddenAndNeverFocused) {
  EXPECT_FALSE(form->Edit_SoftVer->isVisible());
  for (int step = 0; step < 24; ++step) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_NE(QApplication::focusWidget(), form->Edit_SoftVer) << "after " << step + 1 << " tabs";
  }
  EXPECT_FALSE(form->Edit_SoftVer->isVisible());
}

// The caption of the input boxes is checked under every font set by the font-set tests.
TEST_F(Window, EveryTextFitsItsControl) {
  expectButtonsAndLinkFit(*form);
  const QFontMetricsF metrics(form->Label3->font());
  EXPECT_LE(metrics.height(), form->Label3->height() + 1);
  // The status bar takes the desktop's status font; everything else shares the window's.
  EXPECT_EQ(form->StatusBar1->font().family(), QApplication::font(form->StatusBar1).family());
  EXPECT_EQ(form->Memo1->font(), form->font());
  EXPECT_EQ(form->Label2->font(), form->font());
}

TEST_F(Window, ScreenReadersNameTheBoxesAndTheResults) {
  struct Case {
    QWidget* widget;
    QString name;
  };
  const Case cases[] = {
      {form->Edit_searchkey, QStringLiteral("宝贝名称")},
      {form->Edit_wangwang, QStringLiteral("旺旺")},
      {form->Memo1, QStringLiteral("查询结果")},
      // Read without the joiners that keep the motto whole.
      {form->Label1, QStringLiteral("Harrowdene www.harrowdene.example      我为人人 人人为我")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.widget->objectName().toStdString());
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(c.widget);
    ASSERT_NE(accessible, nullptr);
    EXPECT_EQ(accessible->text(QAccessible::Name), c.name);
  }
  // The names are heard, not seen: the one shared caption stays as it was.
  EXPECT_EQ(form->Label2->text(), inputBoxesCaption());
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
  const QString text = form->Label1->text();
  const qsizetype motto =
      QString(text).remove(QChar(0x2060)).indexOf(QStringLiteral("我为人人 人人为我"));
  ASSERT_GE(motto, 0);
  // Every scale, the label's width growing with the text, and both narrower
  // and wider labels than that.
  for (int pixelSize = 9; pixelSize <= 22; ++pixelSize) {
    for (const qreal widthFactor : {0.5, 0.8, 1.0, 1.2}) {
      QFont font = form->Label1->font();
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
  EXPECT_GE(form->Label1->height(), form->Label1->heightForWidth(255));
}

TEST_F(Window, FocusStartsOnExit) { EXPECT_EQ(QApplication::focusWidget(), form->Button1); }

TEST_F(Window, TabVisitsTheControlsInOrderOnEachPage) {
  struct Case {
    int page;
    QStringList order;
  };
  const Case cases[] = {
      {0,
       {"Button2", "PageControl1", "Button4", "Edit_searchkey", "Button5", "Edit_wangwang", "Memo1",
        "Button3", "Button1"}},
      {1, {"Button2", "PageControl1", "Button3", "Button1"}},
      // No history yet: the page holds a line of text and nothing to work.
      {2, {"Button2", "PageControl1", "Button3", "Button1"}},
      // No watch list given: only the (empty) table takes the focus.
      {3, {"Button2", "PageControl1", "WatchTable", "Button3", "Button1"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.page);
    form->PageControl1->setCurrentIndex(c.page);
    form->Button1->setFocus(Qt::OtherFocusReason);
    ASSERT_EQ(focusedControlName(), QStringLiteral("Button1"));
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
    form->Button1->setFocus(Qt::OtherFocusReason);
    QTest::keyClick(form->Button1, key);
    EXPECT_FALSE(form->isVisible()) << "退出 was not clicked";
  }
}

TEST_F(Window, EnterAndEscapeInAnInputBoxClickNothing) {
  form->Edit_searchkey->setText(QStringLiteral("连衣裙"));
  for (QWidget* box :
       {static_cast<QWidget*>(form->Edit_searchkey), static_cast<QWidget*>(form->Edit_wangwang)}) {
    SCOPED_TRACE(box->objectName().toStdString());
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape}) {
      box->setFocus(Qt::OtherFocusReason);
      QTest::keyClick(box, key);
      EXPECT_TRUE(form->isVisible());
      EXPECT_FALSE(form->queryRunning());
      EXPECT_TRUE(notices.isEmpty());
      EXPECT_TRUE(form->StatusPanel1->text().isEmpty());
    }
  }
  EXPECT_EQ(form->Edit_searchkey->text(), QStringLiteral("连衣裙"));
}

TEST_F(Window, EnterInTheResultsListStartsANewLine) {
  form->Memo1->setFocus(Qt::OtherFocusReason);
  QTest::keyClicks(form->Memo1, QStringLiteral("note"));
  QTest::keyClick(form->Memo1, Qt::Key_Return);
  QTest::keyClicks(form->Memo1, QStringLiteral("more"));
  EXPECT_EQ(form->Memo1->toPlainText(), QStringLiteral("note\nmore"));
  EXPECT_EQ(QApplication::focusWidget(), form->Memo1);
  EXPECT_TRUE(form->isVisible());
}

TEST_F(Window, ClearEmptiesTheResultsList) {
  const QString contents[] = {QString(), QStringLiteral("淘宝搜索第一页:a[存在]\n我的笔记\n\n")};
  for (const QString& text : contents) {
    SCOPED_TRACE(text.toStdString());
    form->Memo1->setPlainText(text);
    QTest::mouseClick(form->Button5, Qt::LeftButton);
    EXPECT_TRUE(form->Memo1->toPlainText().isEmpty());
    EXPECT_EQ(form->Memo1->document()->blockCount(), 1);
  }
}

TEST_F(Window, DoubleClickEmptiesOnlyTheItemNameBox) {
  form->Edit_searchkey->setText(QStringLiteral("真丝 连衣裙"));
  form->Edit_wangwang->setText(QStringLiteral("seller one"));
  QTest::mouseDClick(form->Edit_wangwang, Qt::LeftButton);
  EXPECT_EQ(form->Edit_wangwang->text(), QStringLiteral("seller one"));
  EXPECT_EQ(form->Edit_searchkey->text(), QStringLiteral("真丝 连衣裙"));
  QTest::mouseDClick(form->Edit_searchkey, Qt::LeftButton);
  EXPECT_TRUE(form->Edit_searchkey->text().isEmpty());
  EXPECT_EQ(form->Edit_wangwang->text(), QStringLiteral("seller one"));
}

TEST_F(Window, InputBoxesSwitchTheInputMethodWhileFocused) {
  const QString boxInputMethod = QString::fromUtf8(BoxInputMethodName);
  form->Edit_searchkey->setFocus(Qt::TabFocusReason);
  EXPECT_EQ(inputMethods->current, boxInputMethod);
  form->Memo1->setFocus(Qt::TabFocusReason);
  EXPECT_EQ(inputMethods->current, boxInputMethod);
  form->Button4->setFocus(Qt::TabFocusReason);
  EXPECT_EQ(inputMethods->current, QStringLiteral("English (US)"));
  // A button's focus alone switches nothing.
  const auto switchesSoFar = inputMethods->switches.size();
  form->Button5->setFocus(Qt::TabFocusReason);
  EXPECT_EQ(inputMethods->switches.size(), switchesSoFar);
}

}  // namespace
