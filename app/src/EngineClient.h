// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <functional>
#include <string>

#include "marrowfen/browser/BrowserEngine.h"

class QProcess;

// The window's browser engine, run in a helper process (marrowfen-engine)
// so that neither Chromium's start, which holds its thread for seconds, nor
// its memory weighs on the window. The helper starts with the first check
// that needs it and is let go once it has had nothing to do for the options'
// `idleRelease`; its own helper processes end with it, and the next check
// starts it again.
class EngineClient : public QObject {
  Q_OBJECT

 public:
  struct Check {
    std::u16string itemName;
    std::u16string wangwangId;
    marrowfen::KnownSeller known;
    marrowfen::browser::WindowPlace near;
    std::function<void(marrowfen::browser::CheckStage)> stage;
    std::function<void(marrowfen::QueryOutcome)> done;
    // Instead of `done` when the engine cannot be used at all, with why.
    std::function<void(const QString&)> unavailable;
  };

  explicit EngineClient(QObject* parent = nullptr);
  ~EngineClient() override;

  // An empty plug-in path looks beside the program.
  void setOptions(const marrowfen::browser::EngineOptions& options, std::string pluginPath);

  // One check at a time; every callback comes from the event loop.
  void check(Check check);
  void raiseView();
  // Drops the running check without calling back, and lets the helper go.
  void cancel();

  bool checking() const { return current_.done != nullptr; }
  // The helper's process id while it runs, else 0.
  qint64 helperProcessId() const;

 private:
  void startHelper();
  void send();
  void readHelper();
  void helperEnded(QProcess* ended, const QString& reason);
  void release();

  marrowfen::browser::EngineOptions options_;
  std::string pluginPath_;
  QProcess* helper_ = nullptr;
  // Helpers told to go that have not ended yet: a new one waits for them, so
  // that two never hold the profile at once.
  QList<QPointer<QProcess>> leaving_;
  QByteArray received_;
  Check current_;
  QTimer idle_;
};
