// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QThread>
#include <atomic>
#include <filesystem>

// "导出 CSV" off the GUI thread, so a large history never freezes the window.
// It reads through a connection of its own and writes through a QSaveFile:
// the target is replaced only once the whole export is on disk, so a full
// disk leaves the file that was there as it was.
class HistoryCsvExport : public QThread {
  Q_OBJECT

 public:
  HistoryCsvExport(std::filesystem::path history, QString target, QObject* parent = nullptr);
  // Stops the export where it is (the target untouched) and waits for it.
  ~HistoryCsvExport() override;

  // How many answers go between two progress reports.
  static constexpr qint64 ProgressRows = 5000;

 signals:
  void progress(qint64 rows);
  // `error` says why it failed, as the system or SQLite put it.
  void exported(bool written, qint64 rows, const QString& error);

 protected:
  void run() override;

 private:
  std::filesystem::path history_;
  QString target_;
  std::atomic_bool stop_{false};
};
