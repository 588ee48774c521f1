// SPDX-License-Identifier: GPL-3.0-or-later
#include "marrowfen/app/HistoryTableModel.h"

#include "marrowfen/history/HistoryFormat.h"
#include "marrowfen/history/TimeText.h"
#include "marrowfen/check/QueryFirstPage.h"

namespace marrowfen::app {

namespace {

QString fromUtf16(const std::u16string& text) { return QString::fromStdU16String(text); }

}  // namespace

HistoryTableModel::HistoryTableModel(QObject* parent) : QAbstractTableModel(parent) {}

void HistoryTableModel::setStore(marrowfen::history::HistoryStore* store) {
  store_ = store;
  reload();
}

void HistoryTableModel::reload() {
  beginResetModel();
  rows_.clear();
  atEnd_ = store_ == nullptr;
  endResetModel();
  if (!atEnd_) fetchMore({});
}

int HistoryTableModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int HistoryTableModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(headerTexts().size());
}

QStringList HistoryTableModel::headerTexts() {
  return {QStringLiteral("时间"), QStringLiteral("宝贝名称"), QStringLiteral("旺旺"),
          QStringLiteral("结果"), QStringLiteral("位置")};
}

QStringList HistoryTableModel::rowTexts(const marrowfen::Answer& answer) {
  using marrowfen::AnswerResult;
  const std::u16string_view mark = answer.result == AnswerResult::Found    ? marrowfen::FoundMark
                                   : answer.result == AnswerResult::Absent ? marrowfen::NotFoundMark
                                                                           : marrowfen::FailedMark;
  const QString place = QString::fromStdU16String(marrowfen::history::positionsText(answer));
  return {QString::fromStdString(marrowfen::history::localMinute(answer.time)),
          fromUtf16(answer.words), fromUtf16(answer.wangwangId),
          QString::fromStdU16String(std::u16string(mark)), place};
}

QVariant HistoryTableModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rowCount()) return {};
  const marrowfen::Answer& answer = answerAt(index.row());
  if (role == Qt::DisplayRole) return rowTexts(answer).value(index.column());
  // Why a check failed, where the table has no room for it.
  if (role == Qt::ToolTipRole && !answer.reason.empty()) return fromUtf16(answer.reason);
  return {};
}

QVariant HistoryTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (role != Qt::DisplayRole || orientation != Qt::Horizontal) return {};
  return headerTexts().value(section);
}

bool HistoryTableModel::canFetchMore(const QModelIndex& parent) const {
  return !parent.isValid() && !atEnd_;
}

void HistoryTableModel::fetchMore(const QModelIndex& parent) {
  if (parent.isValid() || atEnd_) return;
  std::optional<marrowfen::history::StoredAnswer> after;
  if (!rows_.empty()) after = rows_.back();
  auto page = store_->page(after, PageRows);
  if (auto* error = std::get_if<marrowfen::history::HistoryError>(&page)) {
    atEnd_ = true;
    emit readFailed(QString::fromStdString(error->message));
    return;
  }
  auto& answers = std::get<std::vector<marrowfen::history::StoredAnswer>>(page);
  atEnd_ = answers.size() < static_cast<std::size_t>(PageRows);
  if (answers.empty()) return;
  const int first = rowCount();
  beginInsertRows({}, first, first + static_cast<int>(answers.size()) - 1);
  std::move(answers.begin(), answers.end(), std::back_inserter(rows_));
  endInsertRows();
}

}  // namespace marrowfen::app
