// SPDX-License-Identifier: GPL-3.0-or-later
#include "marrowfen/app/StyleRegistry.h"

#include <QApplication>
#include <QPalette>
#include <QStyle>
#include <QStyleFactory>
#include <array>

namespace {

struct NamedStyle {
  const char* name;
  const char* baseStyle;
  QPalette (*palette)();
};

QPalette emeraldLightSlatePalette() {
  const QColor slate50(0xf1, 0xf5, 0xf9);
  const QColor slate100(0xe2, 0xe8, 0xf0);
  const QColor slate300(0xcb, 0xd5, 0xe1);
  const QColor slate500(0x64, 0x74, 0x8b);
  const QColor slate800(0x1e, 0x29, 0x3b);
  const QColor emerald(0x05, 0x96, 0x69);
  const QColor emeraldDark(0x04, 0x78, 0x57);

  QPalette palette;
  palette.setColor(QPalette::Window, slate100);
  palette.setColor(QPalette::WindowText, slate800);
  palette.setColor(QPalette::Base, Qt::white);
  palette.setColor(QPalette::AlternateBase, slate50);
  palette.setColor(QPalette::Text, slate800);
  palette.setColor(QPalette::PlaceholderText, slate500);
  palette.setColor(QPalette::Button, slate50);
  palette.setColor(QPalette::ButtonText, slate800);
  palette.setColor(QPalette::BrightText, Qt::white);
  palette.setColor(QPalette::Highlight, emerald);
  palette.setColor(QPalette::HighlightedText, Qt::white);
  palette.setColor(QPalette::Link, emeraldDark);
  palette.setColor(QPalette::LinkVisited, emeraldDark);
  palette.setColor(QPalette::ToolTipBase, slate50);
  palette.setColor(QPalette::ToolTipText, slate800);
  palette.setColor(QPalette::Light, Qt::white);
  palette.setColor(QPalette::Midlight, slate50);
  palette.setColor(QPalette::Mid, slate300);
  palette.setColor(QPalette::Dark, slate500);
  palette.setColor(QPalette::Shadow, slate800);
  for (const auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
    palette.setColor(QPalette::Disabled, role, slate500);
  }
  return palette;
}

const std::array<NamedStyle, 1> registry{{
    {StyleRegistry::EmeraldLightSlate, "Fusion", &emeraldLightSlatePalette},
}};

const NamedStyle* findStyle(const QString& name) {
  for (const auto& style : registry) {
    if (name == QLatin1String(style.name)) {
      return &style;
    }
  }
  return nullptr;
}

}  // namespace

QStringList StyleRegistry::styleNames() {
  QStringList names;
  for (const auto& style : registry) {
    names << QString::fromLatin1(style.name);
  }
  return names;
}

bool StyleRegistry::trySetStyle(QApplication& application, const QString& name,
                                const std::function<void(const QString&)>& reportError) {
  const NamedStyle* style = findStyle(name);
  QStyle* base = style ? QStyleFactory::create(QString::fromLatin1(style->baseStyle)) : nullptr;
  if (!base) {
    if (reportError) {
      reportError(QStringLiteral("Style '%1' not found").arg(name));
    }
    return false;
  }
  application.setStyle(base);  // the application takes ownership
  application.setPalette(style->palette());
  return true;
}
