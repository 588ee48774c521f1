// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

// The application's title: the caption of every notice box. Kept apart from
// QGuiApplication::applicationDisplayName, which X11 would append to the main
// window's caption.
void setApplicationTitle(const QString& title);
QString applicationTitle();
