// SPDX-License-Identifier: GPL-3.0-or-later
#include "HistoryCsvExport.h"

#include <QSaveFile>
#include <string>
#include <variant>

#include "marrowfen/history/HistoryFormat.h"
#include "marrowfen/history/HistoryStore.h"

HistoryCsvExport::HistoryCsvExport(std::filesystem::path history, QString target, QObject* parent)
    : QThread(parent), history_(std::move(history)), target_(std::move(target)) {}

HistoryCsvExport::~HistoryCsvExport() {
  stop_ = true;
  wait();
}

void HistoryCsvExport::run() {
  using namespace marrowfen::history;
  QSaveFile out(target_);
  if (!out.open(QIODevice::WriteOnly)) {
    emit exported(false, 0, out.errorString());
    return;
  }
  const auto write = [&out](const std::string& bytes) {
    return out.write(bytes.data(), static_cast<qint64>(bytes.size())) ==
           static_cast<qint64>(bytes.size());
  };
  bool written = write(historyCsvStart());
  qint64 rows = 0;
  QString error;
  auto opened = HistoryStore::openExisting(history_);
  if (const auto* unopened = std::get_if<HistoryError>(&opened)) {
    error = QString::fromStdString(unopened->message);
  } else if (auto* store = std::get_if<HistoryStore>(&opened)) {
    const auto failed = store->forEach({}, [&](const StoredAnswer& stored) {
      written = written && write(historyCsvRecord(stored.answer));
      if (++rows % ProgressRows == 0) emit progress(rows);
      return written && !stop_;
    });
    if (failed) error = QString::fromStdString(failed->message);
  }
  if (!written) error = out.errorString();
  if (error.isEmpty() && stop_) error = QStringLiteral("已取消");
  if (!error.isEmpty()) {
    out.cancelWriting();
    emit exported(false, rows, error);
    return;
  }
  // The buffered rest goes to disk here, and only then replaces the target.
  if (!out.commit()) {
    emit exported(false, rows, out.errorString());
    return;
  }
  emit exported(true, rows, {});
}
