// SPDX-License-Identifier: GPL-3.0-or-later
#include "ReadOnlyRows.h"

#include <QHeaderView>
#include <QTableView>

void showAsReadOnlyRows(QTableView* table) {
  table->setSelectionBehavior(QAbstractItemView::SelectRows);
  table->setSelectionMode(QAbstractItemView::SingleSelection);
  table->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table->verticalHeader()->hide();
  table->verticalHeader()->setDefaultSectionSize(table->fontMetrics().height() + 4);
  table->horizontalHeader()->setStretchLastSection(true);
}
