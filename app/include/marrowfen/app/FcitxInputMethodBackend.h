// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDBusConnection>
#include <QHash>

#include "marrowfen/app/InputMethodBackend.h"

// Switches input methods through fcitx5's D-Bus controller on the session bus.
// Where no session bus or no fcitx5 runs, it lists nothing and switches nothing.
class FcitxInputMethodBackend : public InputMethodBackend {
 public:
  explicit FcitxInputMethodBackend(QDBusConnection bus = QDBusConnection::sessionBus());

  QString currentInputMethod() override;
  QStringList installedInputMethods() override;
  void switchTo(const QString& displayName) override;

 private:
  QDBusMessage callController(const QString& method, const QVariantList& arguments = {});
  void loadNames();

  QDBusConnection bus_;
  bool running_ = false;
  QHash<QString, QString> displayNames_;  // fcitx's unique name -> display name
};
