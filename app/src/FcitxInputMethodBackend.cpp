// SPDX-License-Identifier: GPL-3.0-or-later
#include "marrowfen/app/FcitxInputMethodBackend.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>

namespace {

const QString Service = QStringLiteral("org.fcitx.Fcitx5");
const QString Path = QStringLiteral("/controller");
const QString Interface = QStringLiteral("org.fcitx.Fcitx.Controller1");
// The window's thread waits for these answers, so a hung daemon must not hold it long.
constexpr int ReplyTimeoutMs = 500;

QString firstString(const QDBusMessage& reply) {
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
    return {};
  }
  return reply.arguments().constFirst().toString();
}

}  // namespace

FcitxInputMethodBackend::FcitxInputMethodBackend(QDBusConnection bus) : bus_(std::move(bus)) {
  running_ = bus_.isConnected() && bus_.interface() &&
             bus_.interface()->isServiceRegistered(Service).value();
  if (running_) {
    loadNames();
  }
}

QDBusMessage FcitxInputMethodBackend::callController(const QString& method,
                                                     const QVariantList& arguments) {
  QDBusMessage call = QDBusMessage::createMethodCall(Service, Path, Interface, method);
  call.setArguments(arguments);
  return bus_.call(call, QDBus::Block, ReplyTimeoutMs);
}

void FcitxInputMethodBackend::loadNames() {
  const QDBusMessage reply = callController(QStringLiteral("AvailableInputMethods"));
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
    return;
  }
  // a(ssssssb): unique name, display name, native name, icon, label, language, configurable
  const auto list = reply.arguments().constFirst().value<QDBusArgument>();
  list.beginArray();
  while (!list.atEnd()) {
    QString uniqueName, displayName, nativeName, icon, label, language;
    bool configurable = false;
    list.beginStructure();
    list >> uniqueName >> displayName >> nativeName >> icon >> label >> language >> configurable;
    list.endStructure();
    displayNames_.insert(uniqueName, displayName.isEmpty() ? uniqueName : displayName);
  }
  list.endArray();
}

QString FcitxInputMethodBackend::currentInputMethod() {
  if (!running_) {
    return {};
  }
  const QString unique = firstString(callController(QStringLiteral("CurrentInputMethod")));
  return displayNames_.value(unique, unique);
}

QStringList FcitxInputMethodBackend::installedInputMethods() {
  if (!running_) {
    return {};
  }
  // The user's own list is the current group's, not every engine fcitx5 could load.
  const QString group = firstString(callController(QStringLiteral("CurrentInputMethodGroup")));
  const QDBusMessage reply = callController(QStringLiteral("InputMethodGroupInfo"), {group});
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() < 2) {
    return {};
  }
  // (s layout, a(ss) items): each item is (unique name, layout)
  QStringList installed;
  const auto items = reply.arguments().at(1).value<QDBusArgument>();
  items.beginArray();
  while (!items.atEnd()) {
    QString uniqueName, layout;
    items.beginStructure();
    items >> uniqueName >> layout;
    items.endStructure();
    installed << displayNames_.value(uniqueName, uniqueName);
  }
  items.endArray();
  return installed;
}

void FcitxInputMethodBackend::switchTo(const QString& displayName) {
  if (!running_) {
    return;
  }
  QString unique = displayName;
  for (auto it = displayNames_.constBegin(); it != displayNames_.constEnd(); ++it) {
    if (it.value() == displayName) {
      unique = it.key();
      break;
    }
  }
  callController(QStringLiteral("SetCurrentIM"), {unique});
}
