// SPDX-License-Identifier: GPL-3.0-or-later
#include "marrowfen/app/MessageBoxes.h"

#include <QMessageBox>

#include "marrowfen/app/ApplicationTitle.h"

void showNoticeBox(QWidget* parent, const QString& text) {
  QMessageBox box(QMessageBox::NoIcon, applicationTitle(), text, QMessageBox::Ok, parent);
  box.exec();
}

void showErrorBox(QWidget* parent, const QString& text) {
  QMessageBox box(QMessageBox::Critical, applicationTitle(), text, QMessageBox::Close, parent);
  box.exec();
}
