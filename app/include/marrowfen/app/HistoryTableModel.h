// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QAbstractTableModel>
#include <QStringList>
#include <vector>

#include "marrowfen/history/HistoryStore.h"

// The stored answers, newest first, read a page at a time as the table
// scrolls, so that a large history opens at once.
class HistoryTableModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  static constexpr int PageRows = 200;

  explicit HistoryTableModel(QObject* parent = nullptr);

  // Null shows nothing. The store outlives the model's use of it.
  void setStore(marrowfen::history::HistoryStore* store);
  // From the newest answer again.
  void reload();

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  bool canFetchMore(const QModelIndex& parent) const override;
  void fetchMore(const QModelIndex& parent) override;

  const marrowfen::Answer& answerAt(int row) const {
    return rows_[static_cast<std::size_t>(row)].answer;
  }
  // The columns' texts for an answer, as the table shows them.
  static QStringList rowTexts(const marrowfen::Answer& answer);
  static QStringList headerTexts();

 signals:
  // Reading failed; the table keeps what it had.
  void readFailed(const QString& message);

 private:
  marrowfen::history::HistoryStore* store_ = nullptr;
  std::vector<marrowfen::history::StoredAnswer> rows_;
  bool atEnd_ = true;
};
