// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPalette>
#include <QStyle>
#include <QTimer>
#include <QTranslator>

#include "QtPrinters.h"
#include "marrowfen/app/ApplicationTitle.h"
#include "marrowfen/app/MessageBoxes.h"
#include "marrowfen/app/QtTranslations.h"
#include "marrowfen/app/StyleRegistry.h"

namespace {

// Restores the application's look after a test changed it.
class StyleRegistryTest : public ::testing::Test {
 protected:
  void TearDown() override {
    qApp->setStyle(originalStyle);
    qApp->setPalette(originalPalette);
  }
  const QString originalStyle = qApp->style()->name();
  const QPalette originalPalette = qApp->palette();
};

TEST_F(StyleRegistryTest, EmeraldLightSlateIsFusionWithItsPalette) {
  ASSERT_TRUE(StyleRegistry::styleNames().contains(QStringLiteral("Emerald Light Slate")));
  QStringList errors;
  ASSERT_TRUE(StyleRegistry::trySetStyle(*qApp, QStringLiteral("Emerald Light Slate"),
                                         [&](const QString& error) { errors << error; }));
  EXPECT_TRUE(errors.isEmpty());
  EXPECT_EQ(qApp->style()->name().toLower(), QStringLiteral("fusion"));
  EXPECT_EQ(qApp->palette().color(QPalette::Highlight), QColor(0x05, 0x96, 0x69));
  EXPECT_EQ(qApp->palette().color(QPalette::Window), QColor(0xe2, 0xe8, 0xf0));
}

TEST_F(StyleRegistryTest, AnUnknownNameIsReportedAndChangesNothing) {
  const QString names[] = {QStringLiteral("Emerald Dark Slate"),
                           QStringLiteral("emerald light slate"), QStringLiteral("Fusion"),
                           QString()};
  for (const QString& name : names) {
    SCOPED_TRACE(name.toStdString());
    QStringList errors;
    EXPECT_FALSE(
        StyleRegistry::trySetStyle(*qApp, name, [&](const QString& error) { errors << error; }));
    EXPECT_EQ(errors, QStringList{QStringLiteral("Style '%1' not found").arg(name)});
    EXPECT_EQ(qApp->style()->name(), originalStyle);
    EXPECT_EQ(qApp->palette(), originalPalette);
  }
}

// What a modal box showed, read while it is open, before it is dismissed.
struct SeenBox {
  QString title;
  QString text;
  QList<QMessageBox::StandardButton> buttons;
};

SeenBox dismissNextBox(const std::function<void()>& show) {
  SeenBox seen;
  QTimer::singleShot(0, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box) {
      return;
    }
    seen.title = box->windowTitle();
    seen.text = box->text();
    for (QAbstractButton* button : box->buttons()) {
      seen.buttons << box->standardButton(button);
    }
    box->done(0);
  });
  show();
  return seen;
}

TEST(MessageBoxes, NoticeAndErrorBoxesCarryTheApplicationTitleAndOneButton) {
  setApplicationTitle(QStringLiteral("Quillstead"));
  struct Case {
    const char* what;
    void (*show)(QWidget*, const QString&);
    QMessageBox::StandardButton button;
  };
  const Case cases[] = {
      {"notice", &showNoticeBox, QMessageBox::Ok},
      {"error", &showErrorBox, QMessageBox::Close},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const SeenBox seen = dismissNextBox([&] { c.show(nullptr, QStringLiteral("旺旺不能为空！")); });
    EXPECT_EQ(seen.title, QStringLiteral("Quillstead"));
    EXPECT_EQ(seen.text, QStringLiteral("旺旺不能为空！"));
    EXPECT_EQ(seen.buttons, QList<QMessageBox::StandardButton>{c.button});
  }
  // The title reaches the boxes without becoming the application's display name,
  // which X11 would append to the main window's caption.
  EXPECT_NE(QGuiApplication::applicationDisplayName(), QStringLiteral("Quillstead"));
}

// Qt's own texts in Chinese, whatever the locale the tests run under.
class QtTranslations : public ::testing::Test {
 protected:
  void TearDown() override {
    for (QTranslator* translator : qApp->findChildren<QTranslator*>()) {
      QCoreApplication::removeTranslator(translator);
      delete translator;
    }
  }
};

TEST_F(QtTranslations, StandardButtonsAndContextMenusReadChinese) {
  QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
  ASSERT_TRUE(installQtTranslations(*qApp));

  struct Case {
    const char* what;
    void (*show)(QWidget*, const QString&);
    QString button;
  };
  const Case cases[] = {
      {"notice", &showNoticeBox, QStringLiteral("确定")},
      {"error", &showErrorBox, QStringLiteral("关闭")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    QStringList buttons;
    QTimer::singleShot(0, [&] {
      if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
        for (QAbstractButton* button : box->buttons()) {
          buttons << button->text();
        }
        box->done(0);
      }
    });
    c.show(nullptr, QStringLiteral("旺旺不能为空！"));
    EXPECT_EQ(buttons, QStringList{c.button});
  }

  QLineEdit box;
  std::unique_ptr<QMenu> menu(box.createStandardContextMenu());
  QStringList actions;
  for (const QAction* action : menu->actions()) {
    actions << action->text().section(QLatin1Char('('), 0, 0).section(QLatin1Char('\t'), 0, 0);
  }
  for (const QString& expected : {QStringLiteral("撤消"), QStringLiteral("复制"),
                                  QStringLiteral("粘贴"), QStringLiteral("全选")}) {
    EXPECT_TRUE(actions.contains(expected)) << expected.toStdString();
  }
  QLocale::setDefault(QLocale::system());
}

}  // namespace
