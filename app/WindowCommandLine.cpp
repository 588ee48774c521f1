// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/WindowCommandLine.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <cstdio>

namespace {

void print(std::FILE* stream, const QString& text) {
  std::fputs(text.toLocal8Bit().constData(), stream);
}

}  // namespace

std::optional<int> answerCommandLine(int argc, char** argv) {
  if (argc <= 1) return std::nullopt;
  // A core application only: it needs no display, and is gone before the
  // window's own application starts.
  QCoreApplication application(argc, argv);
  QCoreApplication::setApplicationName(QStringLiteral("marrowfen"));
  QCoreApplication::setApplicationVersion(QStringLiteral(MARROWFEN_VERSION));
  QCommandLineParser parser;
  parser.setApplicationDescription(QStringLiteral(
      "Opens the Marrowfen window: tells whether a Wangwang ID is on the first page of\n"
      "Taobao's search results for an item name. Without options it opens the window;\n"
      "marrowfen-check does the same from the command line."));
  // Not addHelpOption(): its --help-all lists Qt's own options, which the
  // window does not take. Both read like marrowfen-check's.
  const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                QStringLiteral("Show this help and exit."));
  parser.addOption(help);
  const QCommandLineOption version({QStringLiteral("v"), QStringLiteral("version")},
                                   QStringLiteral("Show the name and version and exit."));
  parser.addOption(version);
  if (!parser.parse(QCoreApplication::arguments())) {
    print(stderr,
          QStringLiteral("marrowfen: %1\nTry 'marrowfen --help'.\n").arg(parser.errorText()));
    return 2;
  }
  if (!parser.positionalArguments().isEmpty()) {
    print(stderr, QStringLiteral("marrowfen: unexpected argument '%1'\nTry 'marrowfen --help'.\n")
                      .arg(parser.positionalArguments().constFirst()));
    return 2;
  }
  if (parser.isSet(help)) {
    print(stdout, parser.helpText());
    return 0;
  }
  if (parser.isSet(version)) {
    print(stdout, QStringLiteral("marrowfen %1\n").arg(QCoreApplication::applicationVersion()));
    return 0;
  }
  return std::nullopt;
}
