// SPDX-License-Identifier: GPL-3.0-or-later
#include "marrowfen/app/HistoryPage.h"

#include <QFileDialog>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

#include "HistoryCsvExport.h"
#include "marrowfen/app/HistoryTableModel.h"
#include "marrowfen/app/PlaceChart.h"
#include "ReadOnlyRows.h"
#include "marrowfen/history/HistoryRecorder.h"
#include "marrowfen/history/PlaceSeries.h"

namespace marrowfen::app {

HistoryPage::HistoryPage(QWidget* parent)
    : QWidget(parent),
      model_(new HistoryTableModel(this)),
      table_(new QTableView(this)),
      emptyNote_(new QLabel(
          QStringLiteral("还没有查询记录：每次查询的结果会记在这里，选中一行可看名次变化"), this)),
      exportButton_(new QPushButton(QStringLiteral("导出 CSV"), this)) {
  table_->setObjectName(QStringLiteral("HistoryTable"));
  table_->setModel(model_);
  showAsReadOnlyRows(table_);
  table_->setAccessibleName(QStringLiteral("历史记录"));
  emptyNote_->setObjectName(QStringLiteral("HistoryEmptyNote"));
  emptyNote_->setWordWrap(true);
  emptyNote_->setAlignment(Qt::AlignCenter);
  emptyNote_->setAccessibleName(emptyNote_->text());
  exportButton_->setObjectName(QStringLiteral("ExportCsvButton"));
  exportButton_->setAutoDefault(true);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(2, 2, 2, 2);
  layout->setSpacing(2);
  layout->addWidget(emptyNote_, 1);
  layout->addWidget(table_, 1);
  // The chart goes here once made (chart()).
  layout->addWidget(exportButton_, 0, Qt::AlignRight);

  saveFileChooser_ = [this] {
    return QFileDialog::getSaveFileName(this, QStringLiteral("导出 CSV"),
                                        QStringLiteral("marrowfen-history.csv"),
                                        QStringLiteral("CSV (*.csv)"));
  };
  connect(table_->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
          &HistoryPage::showSelectedSearch);
  connect(model_, &HistoryTableModel::readFailed, this, [this](const QString& text) {
    emit message(QStringLiteral("无法读取历史记录：") + text);
  });
  connect(exportButton_, &QPushButton::clicked, this, &HistoryPage::exportClicked);
  showRows();
}

HistoryPage::~HistoryPage() {
  export_.reset();  // stopped and waited for, the target left as it was
  // The model reads from the store: it lets go first.
  model_->setStore(nullptr);
}

void HistoryPage::setHistory(marrowfen::history::HistoryRecorder* recorder) {
  recorder_ = recorder;
  store_ = nullptr;
  model_->setStore(nullptr);
  if (isVisible()) open();
  showRows();
}

void HistoryPage::setSaveFileChooser(std::function<QString()> chooser) {
  saveFileChooser_ = std::move(chooser);
}

void HistoryPage::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  open();
}

void HistoryPage::open() {
  if (store_ || !recorder_) return;
  // Null until the first answer is kept: reading makes no file.
  store_ = recorder_->existingStore();
  if (!store_) return;
  model_->setStore(store_);
  showRows();
  if (model_->rowCount() > 0) table_->selectRow(0);
}

PlaceChart* HistoryPage::chart() {
  if (chart_ != nullptr) return chart_;
  chart_ = new PlaceChart(this);
  chart_->setObjectName(QStringLiteral("PlaceChart"));
  chart_->setFocusPolicy(Qt::NoFocus);  // nothing in it to work with the keys
  chart_->setAccessibleName(QStringLiteral("位置走势"));
  chart_->setVisible(false);
  auto* box = qobject_cast<QVBoxLayout*>(layout());
  box->insertWidget(box->indexOf(exportButton_), chart_, 2);
  return chart_;
}

void HistoryPage::answerStored() {
  if (!isVisible() && !store_) return;  // read when the page shows
  if (!store_) {
    open();
    return;
  }
  model_->reload();
  showRows();
  if (model_->rowCount() > 0) table_->selectRow(0);
}

// With no answer yet a line says what will appear, the chart waits for a row
// to be chosen, and there is nothing to export.
void HistoryPage::showRows() {
  const bool empty = model_->rowCount() == 0;
  emptyNote_->setVisible(empty);
  table_->setVisible(!empty);
  exportButton_->setEnabled(!empty && !export_);
  const bool charted = !empty && table_->currentIndex().isValid();
  if (charted || chart_ != nullptr) chart()->setVisible(charted);
}

void HistoryPage::showSelectedSearch() {
  const int row = table_->currentIndex().row();
  if (!store_ || row < 0 || row >= model_->rowCount()) {
    if (chart_ != nullptr) chart_->showSeries({});
    showRows();
    return;
  }
  const marrowfen::Answer& selected = model_->answerAt(row);
  std::vector<marrowfen::Answer> answers;
  const auto error = store_->forEach({selected.words, selected.wangwangId},
                                     [&](const marrowfen::history::StoredAnswer& stored) {
                                       answers.push_back(stored.answer);
                                       return true;
                                     });
  if (error)
    emit message(QStringLiteral("无法读取历史记录：") + QString::fromStdString(error->message));
  chart()->showSeries(marrowfen::history::placeSeries(std::move(answers)));
  showRows();
}

void HistoryPage::startExport(const QString& path) {
  if (export_ || !recorder_) return;
  export_ = std::make_unique<HistoryCsvExport>(recorder_->file(), path);
  connect(export_.get(), &HistoryCsvExport::progress, this, [this](qint64 rows) {
    emit message(QStringLiteral("正在导出 CSV：已写 %1 条…").arg(rows));
  });
  connect(
      export_.get(), &HistoryCsvExport::exported, this,
      [this, path](bool written, qint64 rows, const QString& error) {
        // The thread has finished its work; it is reaped here, after its last signal.
        export_.reset();
        showRows();
        emit message(written ? QStringLiteral("已导出 %1 条：").arg(rows) + path
                             : QStringLiteral("无法导出：") + error);
        emit exportFinished(written);
      },
      Qt::QueuedConnection);
  showRows();
  emit message(QStringLiteral("正在导出 CSV…"));
  export_->start();
}

void HistoryPage::exportClicked() {
  const QString path = saveFileChooser_();
  if (!path.isEmpty()) startExport(path);
}

}  // namespace marrowfen::app
