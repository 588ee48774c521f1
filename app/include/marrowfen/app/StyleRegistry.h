// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>
#include <functional>

class QApplication;

// The visual styles the program knows by name, each a Qt style with our palette.
namespace StyleRegistry {

inline constexpr char EmeraldLightSlate[] = "Emerald Light Slate";

QStringList styleNames();

// Applies the style called `name` to the whole application. An unknown name
// leaves the current look alone and hands "Style '<name>' not found" to
// `reportError`; returns whether the style was applied.
bool trySetStyle(QApplication& application, const QString& name,
                 const std::function<void(const QString&)>& reportError);

}  // namespace StyleRegistry
