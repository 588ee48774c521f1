// SPDX-License-Identifier: GPL-3.0-or-later
// The peer for the window's start-up: a Qt Widgets window of the same size,
// started the same way, showing one Chinese label and nothing of ours. Any
// window with Chinese text in it pays for the fonts and the shaping; the
// label makes the peer pay them too.

#include <QApplication>
#include <QLabel>
#include <QWidget>

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  QWidget window;
  window.setWindowTitle("BareQtWindow");
  window.setFixedSize(525, 328);
  QLabel label(QStringLiteral("淘宝搜索第一页"), &window);
  label.move(12, 12);
  window.show();
  return application.exec();
}
