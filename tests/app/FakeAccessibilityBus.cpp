// SPDX-License-Identifier: GPL-3.0-or-later
// Stands in for a desktop's accessibility bus launcher on a test's private
// D-Bus, with a screen reader turned on: Qt's AT-SPI bridge then takes the
// same bus for its accessibility bus and keeps every accessible interface up
// to date, as it does on a desktop where a screen reader runs.
//   FakeAccessibilityBus BUS_ADDRESS     (prints "ready" once registered)
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <cstdio>

namespace {

class Launcher : public QDBusVirtualObject {
 public:
  explicit Launcher(QString address) : address_(std::move(address)) {}

  QString introspect(const QString&) const override { return {}; }

  bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
    QDBusMessage reply = message.createReply();
    const QString member = message.member();
    if (message.interface() == QLatin1String("org.a11y.Bus") &&
        member == QLatin1String("GetAddress")) {
      reply << address_;
    } else if (message.interface() == QLatin1String("org.freedesktop.DBus.Properties") &&
               member == QLatin1String("Get") &&
               message.arguments().value(0).toString() == QLatin1String("org.a11y.Status")) {
      // IsEnabled and ScreenReaderEnabled: both on.
      reply << QVariant::fromValue(QDBusVariant(true));
    } else {
      reply = message.createErrorReply(QDBusError::UnknownMethod, member);
    }
    connection.send(reply);
    return true;
  }

 private:
  QString address_;
};

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication application(argc, argv);
  if (argc != 2) {
    std::fputs("usage: FakeAccessibilityBus BUS_ADDRESS\n", stderr);
    return 1;
  }
  const QString address = QString::fromLocal8Bit(argv[1]);
  QDBusConnection bus = QDBusConnection::connectToBus(address, QStringLiteral("fake"));
  Launcher launcher(address);
  if (!bus.registerVirtualObject(QStringLiteral("/org/a11y/bus"), &launcher) ||
      !bus.registerService(QStringLiteral("org.a11y.Bus"))) {
    std::fputs("cannot register on the bus\n", stderr);
    return 1;
  }
  std::puts("ready");
  std::fflush(stdout);
  return application.exec();
}
