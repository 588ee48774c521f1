// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QFutureWatcher>
#include <QString>
#include <QWidget>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

#include "marrowfen/app/InputMethodBackend.h"
#include "marrowfen/app/PressQueue.h"
#include "marrowfen/app/QueryStatus.h"
#include "marrowfen/browser/BrowserEngine.h"
#include "marrowfen/check/Answer.h"
#include "marrowfen/check/AnswerSubscriber.h"
#include "marrowfen/check/Checker.h"
#include "marrowfen/check/QueryFirstPage.h"

class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QUrl;

namespace marrowfen::history {
class HistoryRecorder;
}

namespace marrowfen::app {

class DoubleClickLineEdit;
class EngineClient;
class GuiHandoff;
class HistoryPage;
class InputMethodSwitch;
class StatusPanel;
class WatchPage;

// The input method the input boxes ask for while they have the focus.
inline constexpr char BoxInputMethodName[] = "中文(简体) - 百度输入法";

// The program's one window: the search page (the item-name and Wangwang boxes,
// "查询", "清空" and the results), the 关于, 历史 and 关注 pages, the link and
// buttons below them, and a status bar of two panels: the query's on the left,
// the pages' messages on the right. Its controls are named by their roles
// (queryButton, itemNameBox, resultsBox …).
class MainWindow : public QWidget, private marrowfen::AnswerSubscriber {
  Q_OBJECT

 public:
  // `inputMethods` is the desktop's input-method switcher; null uses fcitx5's.
  explicit MainWindow(std::unique_ptr<InputMethodBackend> inputMethods = nullptr,
                      QWidget* parent = nullptr);
  ~MainWindow() override;

  // Where and how "查询" checks; the search host defaults to the build-time one.
  void setQueryOptions(const marrowfen::QueryOptions& options);
  // How the browser engine starts when a check needs it; an empty path looks
  // beside the program for the plug-in and its helper program.
  void setBrowserOptions(const marrowfen::browser::EngineOptions& options,
                         std::string pluginPath = {});
  // The browser engine's helper process while it runs, else 0.
  qint64 browserProcessId() const;
  // How a notice is shown; the default is a modal box with one OK button.
  void setNoticePresenter(std::function<void(const QString&)> presenter);
  // How a link is opened; false means no browser took it. The default asks the desktop.
  void setWebPageOpener(std::function<bool(const QUrl&)> opener);
  // Keeps every answer in `file` and shows them on the "历史" page; without
  // it the window keeps none.
  void setHistoryFile(const std::filesystem::path& file);
  // The daily watch's list, which the "关注" page shows and edits; without
  // it the page has nothing to show.
  void setWatchList(const std::filesystem::path& file);

  bool queryRunning() const;

 signals:
  // A query's outcome has been carried out (line appended or notice shown).
  void queryFinished();

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void createControls();
  // The 历史 and 关注 pages, made in their tabs the first time they are opened.
  HistoryPage* makeHistoryPage(QWidget* tab);
  WatchPage* makeWatchPage(QWidget* tab);
  void setTabOrderOfControls();
  void centreOnDesktop();
  void query();
  void startQuery(PressQueue::Press press);
  void queryDone();
  void finishQuery();
  void showProgress();
  void applyBrowserOptions();
  void startEngineLook(std::u16string itemName, marrowfen::SellerKey seller,
                       std::function<void(marrowfen::EngineLook)> finish);
  // The checker's answers reach the window's thread through the handoff: the
  // history keeps each one, and only then is it shown.
  void subscribeToAnswers();
  // Shows an answer the history holds (if there is one).
  void answered(const marrowfen::Answer& answer) override;
  void appendResultLine(const QString& line);
  void openLink(const QUrl& url);

  // The controls the window works with after building them.
  QPushButton* quitButton_ = nullptr;
  QPushButton* updateButton_ = nullptr;
  QTabWidget* pages_ = nullptr;
  QPushButton* queryButton_ = nullptr;
  DoubleClickLineEdit* itemNameBox_ = nullptr;
  QPushButton* clearButton_ = nullptr;
  QLineEdit* wangwangBox_ = nullptr;
  QPlainTextEdit* resultsBox_ = nullptr;
  // Null until their tabs make them.
  HistoryPage* historyPage_ = nullptr;
  WatchPage* watchPage_ = nullptr;
  // The watch list the 关注 page shows once made.
  std::optional<std::filesystem::path> watchList_;
  QPushButton* groupButton_ = nullptr;
  StatusPanel* queryPanel_ = nullptr;
  StatusPanel* messagePanel_ = nullptr;

  marrowfen::QueryOptions queryOptions_;
  std::function<void(const QString&)> noticePresenter_;
  std::function<bool(const QUrl&)> webPageOpener_;
  QFutureWatcher<marrowfen::CheckReport> queryWatcher_;
  // Shared with the running query, which may outlive the window.
  std::shared_ptr<std::stop_source> queryCancel_;
  // The checker runs off this thread; the handoff brings its engine looks and
  // answers here. Both are shared with the running query.
  std::shared_ptr<GuiHandoff> handoff_;
  std::shared_ptr<marrowfen::Checker> checker_;
  PressQueue waiting_;
  QueryStatus status_;
  marrowfen::browser::EngineOptions browserOptions_;
  std::string browserPluginPath_;
  EngineClient* browser_ = nullptr;
  std::unique_ptr<marrowfen::history::HistoryRecorder> history_;
  InputMethodSwitch* inputMethodSwitch_ = nullptr;
  bool centred_ = false;
};

}  // namespace marrowfen::app
