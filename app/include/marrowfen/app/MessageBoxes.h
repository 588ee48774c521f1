// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

class QString;
class QWidget;

// A modal notice: one text, one OK button, the application title as caption.
void showNoticeBox(QWidget* parent, const QString& text);

// A modal error box with one Close button, the application title as caption.
void showErrorBox(QWidget* parent, const QString& text);
