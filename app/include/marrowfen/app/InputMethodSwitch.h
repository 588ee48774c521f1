// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QHash>
#include <QObject>
#include <QString>
#include <memory>

#include "marrowfen/app/InputMethodBackend.h"

class QWidget;

// Gives an input box its own input method: while a watched box has the focus,
// the keyboard uses the input method the box names, and afterwards returns to
// the layout that was active when the switch was created.
class InputMethodSwitch : public QObject {
  Q_OBJECT

 public:
  explicit InputMethodSwitch(std::unique_ptr<InputMethodBackend> backend,
                             QObject* parent = nullptr);
  ~InputMethodSwitch() override;

  void watch(QWidget* box, const QString& inputMethodName);

  // The rule itself, also driven by the watched boxes' focus changes.
  void focusEntered(const QString& inputMethodName);
  void focusLeft(const QString& inputMethodName);

  QString defaultLayout() const { return defaultLayout_; }
  QString defaultInputMethod() const { return defaultInputMethod_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  bool isDefault(const QString& inputMethodName) const;

  std::unique_ptr<InputMethodBackend> backend_;
  QString defaultLayout_;
  QString defaultInputMethod_;  // empty unless the default layout is an installed input method
  QHash<QObject*, QString> boxes_;
};
