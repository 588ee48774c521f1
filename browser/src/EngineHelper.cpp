// SPDX-License-Identifier: GPL-3.0-or-later
// marrowfen-engine: the browser engine for the window, in a process of its
// own. Chromium starts on the thread that made the application and holds it
// for seconds, and its helper processes live as long as the engine does; in
// a process of its own neither the start nor the memory weighs on the window,
// which ends this process when it no longer needs it.
//
//   marrowfen-engine PLUGIN MARKETPLACE
//
// MARKETPLACE is the window's marketplace as JSON (marketplaceJson), so the
// engine asks the same places, with the seller's override or a test's
// server, as the window does.
//
// Requests come on standard input and answers go to standard output, one
// JSON line each (browser/EngineWire.h); the end of the input ends it.

#include <unistd.h>

#include <QApplication>
#include <QSocketNotifier>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

#include "marrowfen/browser/EngineWire.h"
#include "marrowfen/browser/LoadEngine.h"
#include "marrowfen/check/MarketplaceFile.h"

namespace {

using namespace marrowfen::browser;

void send(const wire::Message& message) {
  const std::string line = wire::encode(message);
  std::string_view rest = line;
  while (!rest.empty()) {
    const ssize_t written = ::write(STDOUT_FILENO, rest.data(), rest.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return;  // the window is gone; the end of the input follows
    rest.remove_prefix(static_cast<std::size_t>(written));
  }
}

class Server {
 public:
  Server(EngineOptions options, std::string pluginPath)
      : options_(std::move(options)), pluginPath_(std::move(pluginPath)) {}

  // Takes what arrived on standard input; false at its end.
  bool read() {
    char chunk[4096];
    const ssize_t count = ::read(STDIN_FILENO, chunk, sizeof chunk);
    if (count < 0 && (errno == EINTR || errno == EAGAIN)) return true;
    if (count <= 0) return false;
    pending_.append(chunk, static_cast<std::size_t>(count));
    for (auto end = pending_.find('\n'); end != std::string::npos; end = pending_.find('\n')) {
      const std::string line = pending_.substr(0, end);
      pending_.erase(0, end + 1);
      if (const auto request = wire::decodeRequest(line)) handle(*request);
    }
    return true;
  }

  void stop() {
    if (engine_) engine_->cancel();
    engine_.reset();
  }

 private:
  void handle(const wire::Request& request) {
    if (std::holds_alternative<wire::RaiseRequest>(request)) {
      if (engine_) engine_->raiseView();
      return;
    }
    const auto& check = std::get<wire::CheckRequest>(request);
    if (!engine_) {
      auto loaded = loadEngine(options_, pluginPath_);
      if (!loaded.engine) {
        send(wire::Unavailable{loaded.error});
        return;
      }
      engine_ = std::move(loaded.engine);
    }
    engine_->checkWithSeller(
        check.itemName, marrowfen::SellerKey::read(check.wangwangId).knowing(check.known),
        check.near, [](CheckStage stage) { send(stage); },
        [](marrowfen::QueryOutcome outcome) { send(std::move(outcome)); });
  }

  EngineOptions options_;
  std::string pluginPath_;
  std::unique_ptr<Engine> engine_;
  std::string pending_;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s PLUGIN MARKETPLACE\n", argv[0]);
    return 2;
  }
  EngineOptions options;
  auto marketplace = marrowfen::readMarketplace(argv[2], "MARKETPLACE");
  if (const auto* error = std::get_if<marrowfen::MarketplaceFileError>(&marketplace)) {
    std::fprintf(stderr, "marrowfen-engine: %s\n", error->message().c_str());
    return 2;
  }
  options.marketplace = std::get<marrowfen::Marketplace>(std::move(marketplace));
  options.offscreen = false;
  const std::string pluginPath = argv[1];

  // WebEngine shares its GL contexts with the application's; the attribute
  // must precede the application. Qt sees no arguments of ours.
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  static char name[] = "marrowfen-engine";
  int qtArgc = 1;
  char* qtArgv[] = {name, nullptr};
  QApplication application(qtArgc, qtArgv);
  QApplication::setDesktopFileName(QStringLiteral("marrowfen"));
  // Closing the seller's window ends the check, not the engine.
  QApplication::setQuitOnLastWindowClosed(false);

  Server server(options, pluginPath);
  QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
  QObject::connect(&input, &QSocketNotifier::activated, &application, [&] {
    if (!server.read()) {
      input.setEnabled(false);
      QCoreApplication::quit();
    }
  });
  const int status = application.exec();
  // The engine's windows and pages go while the application is still there.
  server.stop();
  return status;
}
