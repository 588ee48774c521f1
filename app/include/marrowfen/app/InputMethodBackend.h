// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>

// What the input-method switch needs of the desktop: input methods are known
// by the display names under which the desktop lists them.
class InputMethodBackend {
 public:
  virtual ~InputMethodBackend() = default;

  // The input method or keyboard layout now active; empty when unknown.
  virtual QString currentInputMethod() = 0;
  // The input methods the user has set up; empty where none can be switched.
  virtual QStringList installedInputMethods() = 0;
  virtual void switchTo(const QString& displayName) = 0;
};
