// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QWidget>
#include <functional>
#include <memory>

#include "marrowfen/history/HistoryStore.h"

class QLabel;
class QPushButton;
class QTableView;

namespace marrowfen::history {
class HistoryRecorder;
}

namespace marrowfen::app {

class HistoryCsvExport;
class HistoryTableModel;
class PlaceChart;

// The "历史" page: the stored answers, newest first, a chart of the selected
// search's place over time, and "导出 CSV". It reads through the window's own
// connection to the history (one per process: another descriptor of the file
// closed beside it would drop that connection's locks), opened the first time
// the page shows, so the window starts without it.
class HistoryPage : public QWidget {
  Q_OBJECT

 public:
  explicit HistoryPage(QWidget* parent = nullptr);
  ~HistoryPage() override;

  // The window's recorder, which outlives its use here; null lets go of it.
  void setHistory(marrowfen::history::HistoryRecorder* recorder);
  // Where "导出 CSV" writes; the default asks with a file dialog. Empty: cancelled.
  void setSaveFileChooser(std::function<QString()> chooser);
  // A new answer was stored: the table starts from the newest again.
  void answerStored();

  // Writes every stored answer as CSV to `path` off the GUI thread; the
  // outcome comes as exportFinished and in the status bar.
  void startExport(const QString& path);
  bool exporting() const { return export_ != nullptr; }

  QTableView* table() const { return table_; }
  // Made when first needed: a chart is costly to make, and the window starts
  // on its other page.
  PlaceChart* chart();
  QPushButton* exportButton() const { return exportButton_; }
  QLabel* emptyNote() const { return emptyNote_; }
  HistoryTableModel* model() const { return model_; }

 signals:
  // For the status bar: a history that cannot be read, an export's progress and outcome.
  void message(const QString& text);
  void exportFinished(bool written);

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void open();
  void showRows();
  void showSelectedSearch();
  void exportClicked();

  marrowfen::history::HistoryRecorder* recorder_ = nullptr;
  marrowfen::history::HistoryStore* store_ = nullptr;
  std::function<QString()> saveFileChooser_;
  std::unique_ptr<HistoryCsvExport> export_;
  HistoryTableModel* model_;
  QTableView* table_;
  QLabel* emptyNote_;
  PlaceChart* chart_ = nullptr;
  QPushButton* exportButton_;
};

}  // namespace marrowfen::app
