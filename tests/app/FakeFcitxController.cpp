// SPDX-License-Identifier: GPL-3.0-or-later
// Stands in for fcitx5 on a test's private D-Bus: answers the controller
// methods the window uses from a fixed list of input methods.
//   FakeFcitxController BUS_ADDRESS
#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusVirtualObject>
#include <cstdio>

namespace {

// One entry of AvailableInputMethods: (ssssssb).
struct AvailableEntry {
  QString uniqueName, displayName, nativeName, icon, label, language;
  bool configurable = false;
};

// One entry of a group: (unique name, layout).
struct GroupItem {
  QString uniqueName, layout;
};

}  // namespace

Q_DECLARE_METATYPE(AvailableEntry)
Q_DECLARE_METATYPE(GroupItem)

QDBusArgument& operator<<(QDBusArgument& out, const AvailableEntry& entry) {
  out.beginStructure();
  out << entry.uniqueName << entry.displayName << entry.nativeName << entry.icon << entry.label
      << entry.language << entry.configurable;
  out.endStructure();
  return out;
}
const QDBusArgument& operator>>(const QDBusArgument& in, AvailableEntry& entry) {
  in.beginStructure();
  in >> entry.uniqueName >> entry.displayName >> entry.nativeName >> entry.icon >> entry.label >>
      entry.language >> entry.configurable;
  in.endStructure();
  return in;
}
QDBusArgument& operator<<(QDBusArgument& out, const GroupItem& item) {
  out.beginStructure();
  out << item.uniqueName << item.layout;
  out.endStructure();
  return out;
}
const QDBusArgument& operator>>(const QDBusArgument& in, GroupItem& item) {
  in.beginStructure();
  in >> item.uniqueName >> item.layout;
  in.endStructure();
  return in;
}

namespace {

// Everything fcitx5 could load; only the first two are in the user's group.
const QList<AvailableEntry> Available = {
    {"keyboard-us", "Keyboard - English (US)", "", "input-keyboard", "En", "en", true},
    {"pinyin", "Pinyin", "拼音", "fcitx-pinyin", "拼", "zh_CN", true},
    {"mozc", "Mozc", "", "fcitx-mozc", "あ", "ja", true},
};
const QList<GroupItem> Group = {{"keyboard-us", ""}, {"pinyin", ""}};

class Controller : public QDBusVirtualObject {
 public:
  QString introspect(const QString&) const override { return {}; }

  bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
    if (message.interface() != QLatin1String("org.fcitx.Fcitx.Controller1")) {
      return false;
    }
    const QString member = message.member();
    QDBusMessage reply = message.createReply();
    if (member == QLatin1String("CurrentInputMethod")) {
      reply << current_;
    } else if (member == QLatin1String("CurrentInputMethodGroup")) {
      reply << QStringLiteral("Default");
    } else if (member == QLatin1String("InputMethodGroupInfo")) {
      reply << QStringLiteral("us") << QVariant::fromValue(Group);
    } else if (member == QLatin1String("AvailableInputMethods")) {
      reply << QVariant::fromValue(Available);
    } else if (member == QLatin1String("SetCurrentIM")) {
      // fcitx5 knows its input methods by unique name only.
      const QString wanted = message.arguments().value(0).toString();
      for (const AvailableEntry& entry : Available) {
        if (entry.uniqueName == wanted) {
          current_ = wanted;
        }
      }
    } else {
      reply = message.createErrorReply(QDBusError::UnknownMethod, member);
    }
    connection.send(reply);
    return true;
  }

 private:
  QString current_ = QStringLiteral("keyboard-us");
};

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication application(argc, argv);
  if (argc != 2) {
    std::fputs("usage: FakeFcitxController BUS_ADDRESS\n", stderr);
    return 1;
  }
  qDBusRegisterMetaType<AvailableEntry>();
  qDBusRegisterMetaType<QList<AvailableEntry>>();
  qDBusRegisterMetaType<GroupItem>();
  qDBusRegisterMetaType<QList<GroupItem>>();
  QDBusConnection bus =
      QDBusConnection::connectToBus(QString::fromLocal8Bit(argv[1]), QStringLiteral("fake"));
  Controller controller;
  if (!bus.registerVirtualObject(QStringLiteral("/controller"), &controller) ||
      !bus.registerService(QStringLiteral("org.fcitx.Fcitx5"))) {
    std::fputs("cannot register on the bus\n", stderr);
    return 1;
  }
  return application.exec();
}
