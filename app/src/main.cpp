// SPDX-License-Identifier: GPL-3.0-or-later
#include <fontconfig/fontconfig.h>

#include <QApplication>
#include <QEvent>
#include <QIcon>
#include <QImage>
#include <QTimer>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <thread>

#include "marrowfen/app/ApplicationTitle.h"
#include "marrowfen/app/MainWindow.h"
#include "marrowfen/app/MessageBoxes.h"
#include "marrowfen/app/QtTranslations.h"
#include "marrowfen/app/StyleRegistry.h"
#include "WindowCommandLine.h"
#include "marrowfen/history/HistoryLocation.h"
#include "marrowfen/check/MarketplaceFile.h"

namespace marrowfen::app {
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
  for (const int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
    icon.addFile(QStringLiteral(":/icons/%1x%1/marrowfen.png").arg(size), QSize(size, size));
  }
  return icon;
}

// Runs a piece of work once, right after the watched widget's first frame:
// what that frame does not show need not hold it back.
class AfterFirstFrame : public QObject {
 public:
  AfterFirstFrame(QWidget* widget, std::function<void()> work)
      : QObject(widget), work_(std::move(work)) {
    widget->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint) {
      watched->removeEventFilter(this);
      // Queued, so it runs once the painted frame has gone out to the display.
      QTimer::singleShot(0, this, [this] {
        work_();
        deleteLater();
      });
    }
    return false;
  }

 private:
  std::function<void()> work_;
};

int runWindow(int argc, char** argv) {
  const WindowCommandLine commandLine = readWindowCommandLine(argc, argv);
  if (commandLine.answered) return *commandLine.answered;
  if (!commandLine.displayOnCommandLine && !displayAvailable()) {
    std::fputs("marrowfen needs a graphical desktop, but no display was found.\n", stderr);
    return 1;
  }

  // Past a file-size limit (ulimit -f) the history's writes fail as on a full
  // disk, which the window reports, instead of the signal closing it.
  std::signal(SIGXFSZ, SIG_IGN);

  // Reading the font configuration takes several milliseconds: let it overlap
  // with connecting to the display rather than follow it.
  std::jthread fontConfiguration([] { FcInit(); });
  // Qt takes its own options (-style, -session …) out of the arguments.
  QApplication application(argc, argv);
  fontConfiguration.join();  // the window's font is chosen below
  application.setDesktopFileName(QStringLiteral(MARROWFEN_APP_ID));
  installQtTranslations(application);
  setApplicationTitle(QStringLiteral("Quillstead"));
  StyleRegistry::trySetStyle(application, QString::fromLatin1(StyleRegistry::EmeraldLightSlate),
                             [](const QString& error) { showErrorBox(nullptr, error); });

  // A broken override is the seller's to mend: checking with the shipped data
  // instead would answer from facts the seller has said are out of date.
  auto marketplace = loadMarketplace(history::defaultMarketplaceFile());
  if (const auto* error = std::get_if<MarketplaceFileError>(&marketplace)) {
    std::fprintf(stderr, "marrowfen: %s\n", error->message().c_str());
    showErrorBox(nullptr, QString::fromStdString(error->message()));
    return 1;
  }

  // Qt loads every image plug-in it has for the first image it reads, which
  // the first frame's group boxes do: let that overlap with building the
  // window. It ends before the window shows: no other image is read meanwhile.
  std::jthread imagePlugins(
      [] { const QImage firstImage(QStringLiteral(":/icons/16x16/marrowfen.png")); });
  MainWindow window;
  QueryOptions query;
  query.marketplace = std::get<Marketplace>(std::move(marketplace));
  window.setQueryOptions(query);
  if (!history::historyTurnedOff()) {
    if (auto file = history::defaultHistoryFile()) window.setHistoryFile(*file);
  }
  if (auto list = history::defaultWatchList()) window.setWatchList(*list);
  imagePlugins.join();
  // Every size of the icon is decoded and sent to the display at once, and the
  // first frame does not show it.
  new AfterFirstFrame(&window, [] { QApplication::setWindowIcon(applicationIcon()); });
  window.show();
  const int exitCode = application.exec();
  if (window.queryRunning()) {
    // The window is closed and its transfer told to stop; a slow server or name
    // lookup must not keep the process alive, and there is nothing to save.
    std::_Exit(exitCode);
  }
  return exitCode;
}

}  // namespace
}  // namespace marrowfen::app

int main(int argc, char** argv) {
  return marrowfen::app::runWindow(argc, argv);
}
