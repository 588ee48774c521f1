// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

class QTableView;

// The window's lists (历史, 关注) alike: read-only, one whole row chosen at a
// time, rows as tall as a line of the table's font, the last column filling
// the width.
void showAsReadOnlyRows(QTableView* table);
