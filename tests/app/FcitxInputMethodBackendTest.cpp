// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

#include "QtPrinters.h"
#include "marrowfen/app/FcitxInputMethodBackend.h"

#ifndef FAKE_FCITX_CONTROLLER
#error "FAKE_FCITX_CONTROLLER must name the fake fcitx5 program"
#endif

namespace {

// A private message bus of the test's own, so no desktop session is touched.
class PrivateBus : public ::testing::Test {
 protected:
  void SetUp() override {
    if (QStandardPaths::findExecutable(QStringLiteral("dbus-daemon")).isEmpty()) {
      GTEST_SKIP() << "dbus-daemon not installed";
    }
    daemon.start(QStringLiteral("dbus-daemon"),
                 {QStringLiteral("--session"), QStringLiteral("--nofork"),
                  QStringLiteral("--print-address")});
    ASSERT_TRUE(daemon.waitForStarted());
    ASSERT_TRUE(QTest::qWaitFor([this] { return daemon.canReadLine(); }, 10'000));
    address = QString::fromUtf8(daemon.readLine()).trimmed();
    ASSERT_FALSE(address.isEmpty());
  }

  void TearDown() override {
    for (QProcess* process : {&fake, &daemon}) {
      if (process->state() != QProcess::NotRunning) {
        process->kill();
        process->waitForFinished();
      }
    }
  }

  QDBusConnection connect(const QString& name) {
    return QDBusConnection::connectToBus(address, name);
  }

  void startFakeFcitx() {
    fake.start(QStringLiteral(FAKE_FCITX_CONTROLLER), {address});
    ASSERT_TRUE(fake.waitForStarted());
    QDBusConnection watcher = connect(QStringLiteral("watcher"));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
          return watcher.interface()
              ->isServiceRegistered(QStringLiteral("org.fcitx.Fcitx5"))
              .value();
        },
        10'000));
  }

  QProcess daemon;
  QProcess fake;
  QString address;
};

TEST_F(PrivateBus, FcitxIsAskedByDisplayNameAndSwitchedByUniqueName) {
  startFakeFcitx();
  FcitxInputMethodBackend backend(connect(QStringLiteral("backend")));
  EXPECT_EQ(backend.currentInputMethod(), QStringLiteral("Keyboard - English (US)"));
  // The user's group, not every engine fcitx5 could load.
  EXPECT_EQ(backend.installedInputMethods(),
            (QStringList{QStringLiteral("Keyboard - English (US)"), QStringLiteral("Pinyin")}));
  backend.switchTo(QStringLiteral("Pinyin"));
  EXPECT_EQ(backend.currentInputMethod(), QStringLiteral("Pinyin"));
  backend.switchTo(QStringLiteral("Keyboard - English (US)"));
  EXPECT_EQ(backend.currentInputMethod(), QStringLiteral("Keyboard - English (US)"));
}

TEST_F(PrivateBus, WithoutFcitxNothingIsListedOrSwitched) {
  FcitxInputMethodBackend onBus(connect(QStringLiteral("no-fcitx")));
  FcitxInputMethodBackend offBus(QDBusConnection::connectToBus(
      QStringLiteral("unix:path=/nonexistent/bus"), QStringLiteral("no-bus")));
  for (FcitxInputMethodBackend* backend : {&onBus, &offBus}) {
    EXPECT_TRUE(backend->currentInputMethod().isEmpty());
    EXPECT_TRUE(backend->installedInputMethods().isEmpty());
    backend->switchTo(QStringLiteral("Pinyin"));
    EXPECT_TRUE(backend->currentInputMethod().isEmpty());
  }
}

}  // namespace
