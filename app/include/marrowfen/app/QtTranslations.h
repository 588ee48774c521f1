// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

class QCoreApplication;

// Installs Qt's own Simplified Chinese texts (standard buttons, edit boxes'
// context menus) whatever the locale, since the window is Chinese throughout.
// Returns false, leaving Qt's English, where the translations are missing.
bool installQtTranslations(QCoreApplication& application);
