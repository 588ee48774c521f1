// SPDX-License-Identifier: GPL-3.0-or-later
// The window's first engine check after start, measured from inside: the
// longest stall of its event loop from the press of "查询" to the line, and
// its resident memory with every process under it (the engine's helper and
// Chromium's), idle, at most during the check, and 70 s after it. With
// --bare, the same figures for a bare Qt window of the same size over the
// same spans, as the peer.
//
//   engine_window_bench [--bare] PLUGIN
//
// Prints "stall_ms idle_kib during_kib after_kib". The marketplace is the
// tests' scripted one, on 127.0.0.1, reached as the proxy.

#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>

#include "BrowserTestEnvironment.h"
#include "MainWindowControls.h"
#include "marrowfen/app/DoubleClickLineEdit.h"
#include "marrowfen/app/MainWindow.h"
#include "support/FixtureServer.h"
#include "support/ScriptedMarketplace.h"

namespace {

// Resident kibibytes of this process and all its descendants.
long residentWithChildren() {
  namespace fs = std::filesystem;
  std::map<long, long> parentOf, residentOf;
  for (const auto& entry : fs::directory_iterator("/proc")) {
    const std::string name = entry.path().filename();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream status(entry.path() / "status");
    long pid = std::stol(name), parent = 0, resident = 0;
    for (std::string line; std::getline(status, line);) {
      if (line.rfind("PPid:", 0) == 0) parent = std::stol(line.substr(5));
      if (line.rfind("VmRSS:", 0) == 0) resident = std::stol(line.substr(6));
    }
    parentOf[pid] = parent;
    residentOf[pid] = resident;
  }
  long total = 0;
  for (const auto& [pid, resident] : residentOf) {
    for (long up = pid; up > 1; up = parentOf.count(up) ? parentOf[up] : 0) {
      if (up == ::getpid()) {
        total += resident;
        break;
      }
    }
  }
  return total;
}

// The longest time the event loop took to come back to a 5 ms timer.
class StallMeter : public QObject {
 public:
  StallMeter() {
    connect(&tick_, &QTimer::timeout, this,
            [this] { longest_ = std::max(longest_, since_.restart()); });
    tick_.setTimerType(Qt::PreciseTimer);
  }
  void start() {
    longest_ = 0;
    since_.start();
    tick_.start(5);
  }
  qint64 stop() {
    tick_.stop();
    return longest_;
  }

 private:
  QTimer tick_;
  QElapsedTimer since_;
  qint64 longest_ = 0;
};

void waitWhileSampling(const std::function<bool()>& done, long& peak, int timeoutMs) {
  QElapsedTimer elapsed;
  elapsed.start();
  while (!done() && elapsed.elapsed() < timeoutMs) {
    QTest::qWait(200);
    peak = std::max(peak, residentWithChildren());
  }
}

}  // namespace

int main(int argc, char** argv) {
  const bool bare = argc == 3 && std::string(argv[1]) == "--bare";
  if (argc != 2 && !bare) {
    std::fprintf(stderr, "usage: %s [--bare] PLUGIN\n", argv[0]);
    return 2;
  }
  const std::string plugin = argv[argc - 1];
  marrowfen::testing::FixtureServer server(marrowfen::testing::scriptedMarketplace(
      {.listings = {{"shop-a"}, {"seller_one"}}, .listingsDelay = std::chrono::milliseconds(200)}));
  char pattern[] = "/tmp/marrowfen-bench-XXXXXX";
  const std::filesystem::path home = ::mkdtemp(pattern);
  // Today's page is https: the engine's helper trusts the stand-in through
  // the NSS database of the HOME it starts with.
  marrowfen::testing::serveOverTls(server);
  if (!marrowfen::testing::BrowserTestEnvironment::trustTestAuthority(home)) {
    std::fputs("certutil could not trust the test authority\n", stderr);
    return 1;
  }
  ::setenv("HOME", home.c_str(), 1);
  ::setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
  ::setenv("http_proxy", server.address("").c_str(), 1);
  ::setenv("https_proxy", server.address("").c_str(), 1);

  QApplication application(argc, argv);
  std::unique_ptr<QWidget> window;
  MainWindow* form = nullptr;
  if (bare) {
    window = std::make_unique<QWidget>();
    window->setFixedSize(525, 328);
  } else {
    auto made = std::make_unique<MainWindow>();
    made->setBrowserOptions({}, plugin);
    made->setNoticePresenter([](const QString&) {});
    form = made.get();
    window = std::move(made);
  }
  window->show();
  if (!QTest::qWaitForWindowExposed(window.get())) {
    std::fputs("the window was never shown\n", stderr);
    return 1;
  }
  QTest::qWait(2000);
  const long idle = residentWithChildren();

  StallMeter meter;
  meter.start();
  long during = idle;
  if (form) {
    itemNameBox(*form)->setText(QStringLiteral("连衣裙"));
    wangwangBox(*form)->setText(QStringLiteral("seller_one"));
    queryButton(*form)->click();
    waitWhileSampling([&] { return !form->queryRunning(); }, during, 120'000);
  } else {
    // As long as the window's first engine check takes on this machine.
    waitWhileSampling([] { return false; }, during, 8000);
  }
  const qint64 stall = meter.stop();
  if (form && !resultsBox(*form)->toPlainText().endsWith(QStringLiteral("[存在]"))) {
    std::fprintf(stderr, "the check did not find the ID: %s\n",
                 resultsBox(*form)->toPlainText().toStdString().c_str());
    return 1;
  }
  QTest::qWait(70'000);
  const long after = residentWithChildren();
  std::printf("%lld %ld %ld %ld\n", static_cast<long long>(stall), idle, during, after);
  window.reset();
  std::error_code ignored;
  std::filesystem::remove_all(home, ignored);
  return 0;
}
