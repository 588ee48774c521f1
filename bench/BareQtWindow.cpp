// SPDX-License-Identifier: GPL-3.0-or-later
// The peer for the window's start-up: an empty Qt Widgets window of the same
// size, started the same way, with nothing of ours in it.

#include <QApplication>
#include <QWidget>

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  QWidget window;
  window.setWindowTitle("BareQtWindow");
  window.setFixedSize(525, 328);
  window.show();
  return application.exec();
}
