// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/WindowCommandLine.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <cstdio>

#include "cli/LocaleText.h"

namespace {

void print(std::FILE* stream, const QString& text) {
  std::fputs(text.toLocal8Bit().constData(), stream);
}

// The help under a Chinese locale, as marrowfen-check gives its own.
QString chineseHelp() {
  return QStringLiteral(
      "用法：marrowfen [选项]\n"
      "打开 Marrowfen 窗口：查看某个旺旺 ID 是否出现在淘宝按宝贝名称搜索的第一页。\n"
      "不带选项时打开窗口；marrowfen-check 在命令行中做同样的事。\n"
      "\n"
      "选项：\n"
      "  -h, --help     显示本帮助并退出\n"
      "  -v, --version  显示名称和版本并退出\n");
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
    print(stdout, marrowfen::chineseMessages() ? chineseHelp() : parser.helpText());
    return 0;
  }
  if (parser.isSet(version)) {
    print(stdout, QStringLiteral("marrowfen %1\n").arg(QCoreApplication::applicationVersion()));
    return 0;
  }
  return std::nullopt;
}
