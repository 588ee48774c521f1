// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>
#include <memory>

#include "marrowfen/app/InputMethodBackend.h"

// A desktop's input methods held in memory; records every switch. The record
// is shared so a test can read it after the switch has taken the backend.
struct InputMethodRecord {
  QString current;
  QStringList installed;
  QStringList switches;
};

class InMemoryInputMethods : public InputMethodBackend {
 public:
  explicit InMemoryInputMethods(
      std::shared_ptr<InputMethodRecord> record = std::make_shared<InputMethodRecord>())
      : record_(std::move(record)) {}

  QString currentInputMethod() override { return record_->current; }
  QStringList installedInputMethods() override { return record_->installed; }
  void switchTo(const QString& displayName) override {
    record_->switches << displayName;
    record_->current = displayName;
  }

 private:
  std::shared_ptr<InputMethodRecord> record_;
};
