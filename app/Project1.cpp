#include <QApplication>
#include <QIcon>
#include <cstdio>
#include <cstdlib>

#include "app/ApplicationTitle.h"
#include "app/MessageBoxes.h"
#include "app/StyleRegistry.h"
#include "app/Unit1.h"

namespace {

bool isSet(const char* name) {
  const char* value = std::getenv(name);
  return value && *value;
}

// Without this check Qt answers a missing display with a stack of plugin warnings and an abort.
bool displayAvailable() {
  return isSet("DISPLAY") || isSet("WAYLAND_DISPLAY") || isSet("QT_QPA_PLATFORM");
}

QIcon applicationIcon() {
  QIcon icon;
  for (const int size : {20, 40, 64, 128, 256}) {
    icon.addFile(QStringLiteral(":/icons/%1x%1/marrowfen.png").arg(size), QSize(size, size));
  }
  return icon;
}

}  // namespace

int main(int, char**) {
  if (!displayAvailable()) {
    std::fputs("marrowfen needs a graphical desktop, but no display was found.\n", stderr);
    return 1;
  }

  // The program takes no arguments: Qt sees none, so "-style" and the like are ignored too.
  static char programName[] = "marrowfen";
  int argc = 1;
  char* argv[] = {programName, nullptr};
  QApplication application(argc, argv);
  application.setDesktopFileName(QStringLiteral("marrowfen"));
  application.setWindowIcon(applicationIcon());
  setApplicationTitle(QStringLiteral("Quillstead"));
  StyleRegistry::trySetStyle(application, QString::fromLatin1(StyleRegistry::EmeraldLightSlate),
                             [](const QString& error) { showErrorBox(nullptr, error); });

  TForm1 Form1;
  Form1.show();
  const int exitCode = application.exec();
  if (Form1.queryRunning()) {
    // The window is closed and its transfer told to stop; a slow server or name
    // lookup must not keep the process alive, and there is nothing to save.
    std::_Exit(exitCode);
  }
  return exitCode;
}
