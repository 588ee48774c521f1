// SPDX-License-Identifier: GPL-3.0-or-later
// How long the "历史" page keeps the window busy before its first screen of a
// history shows: opening the file, the first page of rows, the chart of the
// newest search, and the paint. Prints microseconds.
//
//   history_page_timer HISTORY_FILE

#include <QApplication>
#include <chrono>
#include <cstdio>

#include "marrowfen/app/HistoryPage.h"
#include "marrowfen/app/HistoryTableModel.h"
#include "marrowfen/history/HistoryRecorder.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: history_page_timer HISTORY_FILE\n", stderr);
    return 2;
  }
  const std::filesystem::path file = argv[1];
  int qtArgc = 1;
  QApplication application(qtArgc, argv);
  marrowfen::history::HistoryRecorder recorder(file, {});
  HistoryPage page;
  page.resize(517, 239);
  const auto start = std::chrono::steady_clock::now();
  page.setHistory(&recorder);
  page.show();
  page.repaint();  // the first screen, drawn before the time is read
  QCoreApplication::processEvents();
  const auto elapsed = std::chrono::steady_clock::now() - start;
  std::printf("%lld\n",
              static_cast<long long>(
                  std::chrono::duration_cast<std::chrono::microseconds>(elapsed).count()));
  return page.model()->rowCount() > 0 ? 0 : 1;
}
