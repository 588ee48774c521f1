// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QFontMetricsF>
#include <QPushButton>
#include <QStringList>
#include <QTest>
#include <memory>

#include "InMemoryInputMethods.h"
#include "MainWindowControls.h"
#include "QtPrinters.h"
#include "marrowfen/app/ClickableLabel.h"
#include "marrowfen/app/MainWindow.h"
#include "marrowfen/app/StatusPanel.h"

// One shown, active main window per test, with notices recorded instead of
// shown in a modal box and the input methods held in memory.
class MainWindowFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    inputMethods = std::make_shared<InputMethodRecord>();
    inputMethods->current = QStringLiteral("English (US)");
    inputMethods->installed = {QStringLiteral("English (US)"),
                               QString::fromUtf8(BoxInputMethodName)};
    form = std::make_unique<MainWindow>(std::make_unique<InMemoryInputMethods>(inputMethods));
    form->setNoticePresenter([this](const QString& text) { notices << text; });
    form->show();
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
  }

  void TearDown() override { form.reset(); }

  // Waits (generously) for the running query's outcome to be carried out.
  bool waitForQuery(int timeoutMs = 10'000) {
    return QTest::qWaitFor([this] { return !form->queryRunning(); }, timeoutMs);
  }

  std::shared_ptr<InputMethodRecord> inputMethods;
  std::unique_ptr<MainWindow> form;
  QStringList notices;
};

// Every button's text and the link label fit their controls in the font the
// window chose, whatever the font set.
inline void expectButtonsAndLinkFit(const MainWindow& form) {
  for (QPushButton* button : {quitButton(form), updateButton(form), groupButton(form),
                              queryButton(form), clearButton(form)}) {
    SCOPED_TRACE(button->objectName().toStdString());
    const QFontMetricsF metrics(button->font());
    EXPECT_LT(metrics.horizontalAdvance(button->text()), button->width() - 4);
    EXPECT_LE(metrics.height(), button->height() - 4);
  }
  const QFontMetricsF metrics(siteLink(form)->font());
  EXPECT_LE(metrics.horizontalAdvance(siteLink(form)->text()), siteLink(form)->width());
}
