#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QStringList>
#include <QTest>
#include <memory>

#include "InMemoryInputMethods.h"
#include "QtPrinters.h"
#include "app/StatusPanel.h"
#include "app/Unit1.h"

// One shown, active main window per test, with notices recorded instead of
// shown in a modal box and the input methods held in memory.
class FormFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    inputMethods = std::make_shared<InputMethodRecord>();
    inputMethods->current = QStringLiteral("English (US)");
    inputMethods->installed = {QStringLiteral("English (US)"),
                               QString::fromUtf8(BoxInputMethodName)};
    form = std::make_unique<TForm1>(std::make_unique<InMemoryInputMethods>(inputMethods));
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
  std::unique_ptr<TForm1> form;
  QStringList notices;
};
