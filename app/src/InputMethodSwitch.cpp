// SPDX-License-Identifier: GPL-3.0-or-later
#include "marrowfen/app/InputMethodSwitch.h"

#include <QEvent>
#include <QWidget>

namespace {
QString findByName(const QStringList& installed, const QString& name) {
  for (const QString& entry : installed) {
    if (entry.compare(name, Qt::CaseInsensitive) == 0) {
      return entry;
    }
  }
  return {};
}
}  // namespace

InputMethodSwitch::InputMethodSwitch(std::unique_ptr<InputMethodBackend> backend, QObject* parent)
    : QObject(parent), backend_(std::move(backend)) {
  defaultLayout_ = backend_->currentInputMethod();
  defaultInputMethod_ = findByName(backend_->installedInputMethods(), defaultLayout_);
}

InputMethodSwitch::~InputMethodSwitch() = default;

void InputMethodSwitch::watch(QWidget* box, const QString& inputMethodName) {
  boxes_.insert(box, inputMethodName);
  box->installEventFilter(this);
  connect(box, &QObject::destroyed, this, [this](QObject* gone) { boxes_.remove(gone); });
}

bool InputMethodSwitch::isDefault(const QString& inputMethodName) const {
  return inputMethodName.compare(defaultInputMethod_, Qt::CaseInsensitive) == 0;
}

void InputMethodSwitch::focusEntered(const QString& inputMethodName) {
  const QStringList installed = backend_->installedInputMethods();
  if (installed.isEmpty() || isDefault(inputMethodName)) {
    return;
  }
  const QString named = findByName(installed, inputMethodName);
  backend_->switchTo(named.isEmpty() ? defaultLayout_ : named);
}

void InputMethodSwitch::focusLeft(const QString& inputMethodName) {
  // Nothing installed means nothing was switched on the way in.
  if (isDefault(inputMethodName) || backend_->installedInputMethods().isEmpty()) {
    return;
  }
  backend_->switchTo(defaultLayout_);
}

bool InputMethodSwitch::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut) {
    const auto box = boxes_.constFind(watched);
    if (box != boxes_.constEnd()) {
      if (event->type() == QEvent::FocusIn) {
        focusEntered(*box);
      } else {
        focusLeft(*box);
      }
    }
  }
  return QObject::eventFilter(watched, event);
}
