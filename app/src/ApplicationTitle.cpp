// SPDX-License-Identifier: GPL-3.0-or-later
#include "marrowfen/app/ApplicationTitle.h"

namespace {
QString& storedTitle() {
  static QString title;
  return title;
}
}  // namespace

void setApplicationTitle(const QString& title) { storedTitle() = title; }

QString applicationTitle() { return storedTitle(); }
