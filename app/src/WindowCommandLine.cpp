// SPDX-License-Identifier: GPL-3.0-or-later
#include "WindowCommandLine.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <cstdio>
#include <vector>

#include "marrowfen/cli/LocaleText.h"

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
      "Qt 自己的选项（-style、-platform、-session 等）交给 Qt 处理。\n"
      "\n"
      "选项：\n"
      "  -h, --help     显示本帮助并退出\n"
      "  -v, --version  显示名称和版本并退出\n");
}

}  // namespace

WindowCommandLine readWindowCommandLine(int argc, char** argv) {
  if (argc <= 1) return {};
  // A core application only: it needs no display, and is gone before the
  // window's own application starts. It reads a copy of the arguments: it may
  // take some out, and QApplication wants them all.
  std::vector<char*> arguments(argv, argv + argc + 1);
  int coreArgc = argc;
  QCoreApplication application(coreArgc, arguments.data());
  QCoreApplication::setApplicationName(QStringLiteral("marrowfen"));
  QCoreApplication::setApplicationVersion(QStringLiteral(MARROWFEN_VERSION));
  QCommandLineParser parser;
  // Qt's options are single-dash words ("-style"), not bundles of letters.
  parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
  parser.setApplicationDescription(QStringLiteral(
      "Opens the Marrowfen window: tells whether a Wangwang ID is on the first page of\n"
      "Taobao's search results for an item name. Without options it opens the window;\n"
      "marrowfen-check does the same from the command line. Qt's own options\n"
      "(-style, -platform, -session …) are passed on to Qt."));
  // Not addHelpOption(): its --help-all lists Qt's own options at length. Both
  // read like marrowfen-check's.
  const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                QStringLiteral("Show this help and exit."));
  parser.addOption(help);
  const QCommandLineOption version({QStringLiteral("v"), QStringLiteral("version")},
                                   QStringLiteral("Show the name and version and exit."));
  parser.addOption(version);
  // Qt's options that take a value, so that the value ("-qwindowtitle -v")
  // is never read as an option of the window's.
  QCommandLineOption platform(QStringLiteral("platform"), QString(), QStringLiteral("name"));
  platform.setFlags(QCommandLineOption::HiddenFromHelp);
  parser.addOption(platform);
  QCommandLineOption display(QStringLiteral("display"), QString(), QStringLiteral("name"));
  display.setFlags(QCommandLineOption::HiddenFromHelp);
  parser.addOption(display);
  for (const char* name : {"platformpluginpath", "platformtheme", "plugin", "qwindowgeometry",
                           "geometry", "qwindowtitle", "title", "qwindowicon", "icon", "session",
                           "style", "stylesheet", "name", "visual"}) {
    QCommandLineOption qtOption(QString::fromLatin1(name), QString(), QStringLiteral("value"));
    qtOption.setFlags(QCommandLineOption::HiddenFromHelp);
    parser.addOption(qtOption);
  }
  // Unknown options and operands are no error: they are left alone.
  static_cast<void>(parser.parse(QCoreApplication::arguments()));
  if (parser.isSet(help)) {
    print(stdout, marrowfen::chineseMessages() ? chineseHelp() : parser.helpText());
    return {0, false};
  }
  if (parser.isSet(version)) {
    print(stdout, QStringLiteral("marrowfen %1\n").arg(QCoreApplication::applicationVersion()));
    return {0, false};
  }
  return {std::nullopt, parser.isSet(platform) || parser.isSet(display)};
}
