// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QStringList>
#include <QWidget>
#include <functional>

namespace marrowfen::app {

// The window as a screen reader sees it: controls found by their role and the
// name they are read out by, walking the tree of accessible interfaces from the
// window down. The interfaces belong to Qt's cache and are not deleted here.

// The first interface under `root` (itself included), depth first, that
// `wanted` accepts; null when there is none.
inline QAccessibleInterface* findAccessible(
    QAccessibleInterface* root, const std::function<bool(QAccessibleInterface*)>& wanted) {
  if (!root) return nullptr;
  if (wanted(root)) return root;
  for (int i = 0; i < root->childCount(); ++i)
    if (QAccessibleInterface* found = findAccessible(root->child(i), wanted)) return found;
  return nullptr;
}

inline QAccessibleInterface* findAccessible(QWidget* window, QAccessible::Role role,
                                            const QString& name) {
  return findAccessible(
      QAccessible::queryAccessibleInterface(window), [&](QAccessibleInterface* control) {
        return control->role() == role && control->text(QAccessible::Name) == name;
      });
}

// Does the named action ("Press", "Toggle", …) as assistive technology does;
// false when the control offers no such action.
inline bool doAccessibleAction(QAccessibleInterface* control, const QString& action) {
  QAccessibleActionInterface* actions = control ? control->actionInterface() : nullptr;
  if (!actions || !actions->actionNames().contains(action)) return false;
  actions->doAction(action);
  return true;
}

// A table's row as read out, cell by cell; empty when the table has no such row.
inline QStringList accessibleRow(QAccessibleInterface* table, int row) {
  QAccessibleTableInterface* cells = table ? table->tableInterface() : nullptr;
  QStringList texts;
  if (!cells || row < 0 || row >= cells->rowCount()) return texts;
  for (int column = 0; column < cells->columnCount(); ++column) {
    QAccessibleInterface* cell = cells->cellAt(row, column);
    texts << (cell ? cell->text(QAccessible::Name) : QString());
  }
  return texts;
}

inline int accessibleRowCount(QAccessibleInterface* table) {
  QAccessibleTableInterface* cells = table ? table->tableInterface() : nullptr;
  return cells ? cells->rowCount() : -1;
}

}  // namespace marrowfen::app
