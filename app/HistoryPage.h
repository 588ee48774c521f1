// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QWidget>
#include <filesystem>
#include <functional>
#include <optional>

#include "marrowfen/check/AnswerSubscriber.h"
#include "history/HistoryStore.h"

class HistoryTableModel;
class PlaceChart;
class QPushButton;
class QTableView;

// The "历史" page: the stored answers, newest first, a chart of the selected
// search's place over time, and "导出 CSV". The file is opened the first time
// the page shows, so the window starts without it.
class HistoryPage : public QWidget {
  Q_OBJECT

 public:
  explicit HistoryPage(QWidget* parent = nullptr);
  ~HistoryPage() override;

  void setHistoryFile(std::filesystem::path file);
  // Where "导出 CSV" writes; the default asks with a file dialog. Empty: cancelled.
  void setSaveFileChooser(std::function<QString()> chooser);
  // A new answer was stored: the table starts from the newest again.
  void answerStored();

  // Writes every stored answer as the table shows it; false with a message on failure.
  bool exportCsv(const QString& path, QString* error = nullptr);

  QTableView* table() const { return table_; }
  PlaceChart* chart() const { return chart_; }
  QPushButton* exportButton() const { return exportButton_; }
  HistoryTableModel* model() const { return model_; }

 signals:
  // For the status bar: a history that cannot be read, an export's outcome.
  void message(const QString& text);

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void open();
  void showSelectedSearch();
  void exportClicked();

  std::optional<std::filesystem::path> file_;
  std::optional<marrowfen::history::HistoryStore> store_;
  bool opened_ = false;
  std::function<QString()> saveFileChooser_;
  HistoryTableModel* model_;
  QTableView* table_;
  PlaceChart* chart_;
  QPushButton* exportButton_;
};
