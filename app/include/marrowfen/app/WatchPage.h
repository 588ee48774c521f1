// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QWidget>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

class QCheckBox;
class QComboBox;
class QPushButton;
class QTableWidget;

namespace marrowfen::history {
class HistoryRecorder;
}

namespace marrowfen::app {

class WatchListFile;

// The "关注" page: the searches the daily watch checks (the same watch.tsv the
// command line's --watch reads), each with its last answer from the history,
// buttons to add the main page's search (on the computer's page, the
// phone's search or both: the line's third column) and remove one, and the switch that
// turns the daily systemd user timer on and off.
class WatchPage : public QWidget {
  Q_OBJECT

 public:
  // Runs `systemctl --user ARGS`; gives its exit status, or nothing when it
  // could not be run.
  using Systemctl = std::function<std::optional<int>(const QStringList& args)>;

  explicit WatchPage(QWidget* parent = nullptr);
  ~WatchPage() override;

  void setWatchList(std::filesystem::path file);
  // Where the last answers come from; null shows none. It outlives its use here.
  void setHistory(marrowfen::history::HistoryRecorder* recorder);
  // The default runs the systemctl program.
  void setSystemctl(Systemctl systemctl);
  // What "加入关注" adds: the main page's two boxes, as they are at the press.
  void setSearchSource(std::function<std::pair<QString, QString>()> source);
  // Reads the list and the timer's state again.
  void reload();

  QTableWidget* table() const { return table_; }
  QPushButton* addButton() const { return addButton_; }
  QPushButton* removeButton() const { return removeButton_; }
  QCheckBox* dailySwitch() const { return dailySwitch_; }
  // Where a search added is to be looked at: the computer's page, the
  // phone's search, or both.
  QComboBox* whereBox() const { return whereBox_; }

  static constexpr char TimerUnit[] = "marrowfen-watch.timer";

 signals:
  // For the status bar: what was done, or why it could not be.
  void message(const QString& text);

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void addClicked();
  void removeClicked();
  void dailyToggled(bool on);
  void showTimerState();

  std::unique_ptr<WatchListFile> list_;
  marrowfen::history::HistoryRecorder* recorder_ = nullptr;
  Systemctl systemctl_;
  std::function<std::pair<QString, QString>()> searchSource_;
  QTableWidget* table_;
  QPushButton* addButton_;
  QPushButton* removeButton_;
  QCheckBox* dailySwitch_;
  QComboBox* whereBox_;
};

}  // namespace marrowfen::app
