// SPDX-License-Identifier: GPL-3.0-or-later
#include "marrowfen/app/MainWindow.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QStatusBar>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QTextBlock>
#include <QTextCursor>
#include <QtConcurrent/QtConcurrentRun>

#include "EngineClient.h"
#include "GuiHandoff.h"
#include "SpreadCaption.h"
#include "WebLinks.h"
#include "marrowfen/app/ClickableLabel.h"
#include "marrowfen/app/DeferredPage.h"
#include "marrowfen/app/DoubleClickLineEdit.h"
#include "marrowfen/app/FcitxInputMethodBackend.h"
#include "marrowfen/app/FormFont.h"
#include "marrowfen/app/HistoryPage.h"
#include "marrowfen/app/InputMethodSwitch.h"
#include "marrowfen/app/MessageBoxes.h"
#include "marrowfen/app/StatusPanel.h"
#include "marrowfen/app/WatchPage.h"
#include "marrowfen/app/WebAddresses.h"
#include "marrowfen/history/HistoryLocation.h"
#include "marrowfen/history/HistoryRecorder.h"

namespace marrowfen::app {

namespace {

// The product as the maker's pages know it: its code and version go into
// their addresses, its name into the title.
const QString ProductCode = QStringLiteral("KELDORMAVINE");
const QString ProductName = QStringLiteral("Marrowfen");
const QString Version = QStringLiteral(MARROWFEN_VERSION);

constexpr int ClientWidth = 525;
constexpr int ClientHeight = 328;
constexpr int FirstStatusPanelWidth = 300;

// Glues the characters of a Chinese phrase together so that a wrapping label
// breaks it only at its blanks; the joiner is invisible and has no width.
QString unbreakable(const QString& phrase) {
  QString glued;
  for (const QChar character : phrase) {
    if (!glued.isEmpty() && character != QLatin1Char(' ') && !glued.endsWith(QLatin1Char(' '))) {
      glued += QChar(0x2060);  // WORD JOINER
    }
    glued += character;
  }
  return glued;
}

template <typename Widget>
Widget* makeControl(QWidget* parent, const char* name, int left, int top, int width, int height) {
  auto* control = new Widget(parent);
  control->setObjectName(QString::fromLatin1(name));
  control->setGeometry(left, top, width, height);
  return control;
}

QPushButton* makeButton(QWidget* parent, const char* name, const QString& text, int left, int top,
                        int width, int height) {
  auto* button = makeControl<QPushButton>(parent, name, left, top, width, height);
  button->setText(text);
  button->setFocusPolicy(Qt::StrongFocus);
  // Outside a dialog Qt clicks a focused button on Space only; auto-default
  // makes Enter click it too, as the user expects.
  button->setAutoDefault(true);
  return button;
}

StatusPanel* makeStatusPanel(QStatusBar* bar, const char* name) {
  auto* panel = new StatusPanel(bar);
  panel->setObjectName(QString::fromLatin1(name));
  panel->setFrameShape(QFrame::Panel);
  panel->setFrameShadow(QFrame::Sunken);
  return panel;
}

// An example in an empty box, shown as its placeholder where the box is wide
// enough for all of it, so that nothing has to move; otherwise the box tells
// it when the mouse rests on it.
void giveExample(QLineEdit* box, const QString& example) {
  const int frame = box->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, box);
  // QLineEdit keeps two pixels either side of its text, inside the frame.
  const int room = box->width() - 2 * frame - 4;
  if (QFontMetrics(box->font()).horizontalAdvance(example) <= room) {
    box->setPlaceholderText(example);
  } else {
    box->setToolTip(example);
  }
}

}  // namespace

MainWindow::MainWindow(std::unique_ptr<InputMethodBackend> inputMethods, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                          Qt::WindowCloseButtonHint) {
  setObjectName(QStringLiteral("MainWindow"));
  setFixedSize(ClientWidth, ClientHeight);
  setFont(chooseFormFont());
  createControls();
  setTabOrderOfControls();

  if (!inputMethods) {
    inputMethods = std::make_unique<FcitxInputMethodBackend>();
  }
  inputMethodSwitch_ = new InputMethodSwitch(std::move(inputMethods), this);
  const QString inputMethodName = QString::fromUtf8(BoxInputMethodName);
  for (QWidget* box : {static_cast<QWidget*>(itemNameBox_), static_cast<QWidget*>(resultsBox_),
                       static_cast<QWidget*>(wangwangBox_)}) {
    inputMethodSwitch_->watch(box, inputMethodName);
  }

  browser_ = new EngineClient(this);
  handoff_ = std::make_shared<GuiHandoff>(
      this,
      [this](std::u16string itemName, marrowfen::SellerKey seller,
             std::function<void(marrowfen::EngineLook)> finish) {
        startEngineLook(std::move(itemName), std::move(seller), std::move(finish));
      },
      [this] { return queryCancel_ && !queryCancel_->stop_requested(); });
  subscribeToAnswers();
  setQueryOptions(queryOptions_);
  noticePresenter_ = [this](const QString& text) { showNoticeBox(this, text); };
  webPageOpener_ = openWebPage;
  connect(&queryWatcher_, &QFutureWatcherBase::finished, this, &MainWindow::queryDone);

  setWindowTitle(ProductName + Version);
  // No control is named to start with the focus: the first tab stop takes it.
  quitButton_->setFocus(Qt::OtherFocusReason);
}

MainWindow::~MainWindow() {
  // The pages read through the recorder, which goes before they do.
  if (historyPage_) historyPage_->setHistory(nullptr);
  if (watchPage_) watchPage_->setHistory(nullptr);
  if (queryCancel_) {
    queryCancel_->request_stop();
  }
  handoff_->detach();
}

void MainWindow::createControls() {
  auto* siteLink = makeControl<ClickableLabel>(this, "siteLink", 16, 284, 72, 13);
  siteLink->setText(QStringLiteral("Brindlewick"));
  // Labels size themselves to their text: some CJK fonts draw Latin letters wide.
  siteLink->resize(std::max(siteLink->width(), siteLink->sizeHint().width()), siteLink->height());
  connect(siteLink, &ClickableLabel::clicked, this,
          [this] { openLink(secondSiteUrl(ProductCode, Version)); });

  auto* statusBar = makeControl<QStatusBar>(this, "statusBar", 0, 309, 525, 19);
  statusBar->setSizeGripEnabled(false);
  statusBar->setFocusPolicy(Qt::NoFocus);
  queryPanel_ = makeStatusPanel(statusBar, "queryPanel");
  queryPanel_->setFixedWidth(FirstStatusPanelWidth);
  messagePanel_ = makeStatusPanel(statusBar, "messagePanel");
  statusBar->addWidget(queryPanel_);
  statusBar->addWidget(messagePanel_, 1);
  // The bar keeps its height; the desktop's status font shrinks to fit the panels.
  statusBar->layout()->activate();
  statusBar->setFont(
      fitStatusFont(QApplication::font(statusBar), queryPanel_->contentsRect().height()));

  quitButton_ = makeButton(this, "quitButton", QStringLiteral("退出"), 442, 279, 75, 25);
  connect(quitButton_, &QPushButton::clicked, this, &QWidget::close);

  updateButton_ = makeButton(this, "updateButton", QStringLiteral("软件更新"), 352, 279, 75, 25);
  connect(updateButton_, &QPushButton::clicked, this,
          [this] { openLink(updatePageUrl(ProductCode, Version)); });

  pages_ = makeControl<QTabWidget>(this, "pages", 0, 0, 525, 265);
  // Only its tab bar takes the focus; the page control itself would be a second
  // stop. (Setting a policy passes it on to the focus proxy, hence the order.)
  pages_->setFocusPolicy(Qt::NoFocus);
  pages_->tabBar()->setFocusPolicy(Qt::TabFocus);
  auto* searchPage = new QWidget;
  searchPage->setObjectName(QStringLiteral("searchPage"));
  auto* aboutPage = new QWidget;
  aboutPage->setObjectName(QStringLiteral("aboutPage"));
  pages_->addTab(searchPage, ProductName);
  pages_->addTab(aboutPage, QStringLiteral("关于"));
  // The history and watch pages are made when first opened: most starts
  // never open them, and making them cost a tenth of the window's start.
  auto* historyTab = new DeferredPage([this](QWidget* tab) { return makeHistoryPage(tab); });
  historyTab->setObjectName(QStringLiteral("historyTab"));
  pages_->addTab(historyTab, QStringLiteral("历史"));
  auto* watchTab = new DeferredPage([this](QWidget* tab) { return makeWatchPage(tab); });
  watchTab->setObjectName(QStringLiteral("watchTab"));
  pages_->addTab(watchTab, QStringLiteral("关注"));

  auto* searchGroup = makeControl<QGroupBox>(searchPage, "searchGroup", 0, 0, 517, 53);
  auto* boxesCaption = makeControl<SpreadCaption>(searchGroup, "boxesCaption", 24, 22, 237, 13);
  boxesCaption->setText(inputBoxesCaption());
  queryButton_ = makeButton(searchGroup, "queryButton", QStringLiteral("查询"), 397, 18, 51, 25);
  connect(queryButton_, &QPushButton::clicked, this, &MainWindow::query);
  itemNameBox_ = makeControl<DoubleClickLineEdit>(searchGroup, "itemNameBox", 78, 18, 147, 21);
  connect(itemNameBox_, &DoubleClickLineEdit::doubleClicked, itemNameBox_, &QLineEdit::clear);
  // One caption labels both boxes at once, so neither can take it as its buddy.
  itemNameBox_->setAccessibleName(QStringLiteral("宝贝名称"));
  giveExample(itemNameBox_, QStringLiteral("例如：连衣裙 夏季"));
  clearButton_ = makeButton(searchGroup, "clearButton", QStringLiteral("清空"), 454, 18, 51, 25);
  wangwangBox_ = makeControl<QLineEdit>(searchGroup, "wangwangBox", 264, 18, 120, 21);
  wangwangBox_->setAccessibleName(QStringLiteral("旺旺"));
  giveExample(wangwangBox_, QStringLiteral("你的旺旺 ID、店铺名或宝贝链接"));

  auto* resultsGroup = makeControl<QGroupBox>(searchPage, "resultsGroup", 0, 53, 517, 178);
  resultsBox_ = makeControl<QPlainTextEdit>(resultsGroup, "resultsBox", 2, 15, 513, 161);
  resultsBox_->setTabChangesFocus(true);
  resultsBox_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  resultsBox_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  resultsBox_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  resultsBox_->setAccessibleName(QStringLiteral("查询结果"));
  // "清空" empties the results only; waiting presses go on.
  connect(clearButton_, &QPushButton::clicked, resultsBox_, &QPlainTextEdit::clear);

  auto* aboutLabel = makeControl<QLabel>(aboutPage, "aboutLabel", 128, 112, 255, 13);
  aboutLabel->setWordWrap(true);
  const QString aboutText =
      QStringLiteral("Harrowdene ") +
      QString::fromUtf8(WebAddresses::SiteAddress.data(),
                        static_cast<qsizetype>(WebAddresses::SiteAddress.size())) +
      QString(6, QLatin1Char(' '));
  const QString motto = QStringLiteral("我为人人 人人为我");
  aboutLabel->setText(aboutText + unbreakable(motto));
  aboutLabel->setAccessibleName(aboutText + motto);
  // It keeps its width and grows downwards as the text wraps.
  aboutLabel->resize(aboutLabel->width(),
                     std::max(aboutLabel->height(), aboutLabel->heightForWidth(255)));

  groupButton_ =
      makeButton(this, "groupButton", QStringLiteral("淘宝卖家交流QQ群"), 214, 279, 123, 25);
  connect(groupButton_, &QPushButton::clicked, this, [this] { openLink(groupPageUrl()); });
}

HistoryPage* MainWindow::makeHistoryPage(QWidget* tab) {
  historyPage_ = new HistoryPage(tab);
  historyPage_->setObjectName(QStringLiteral("historyPage"));
  connect(historyPage_, &HistoryPage::message, messagePanel_, &StatusPanel::setText);
  historyPage_->setHistory(history_.get());
  setTabOrderOfControls();
  return historyPage_;
}

WatchPage* MainWindow::makeWatchPage(QWidget* tab) {
  watchPage_ = new WatchPage(tab);
  watchPage_->setObjectName(QStringLiteral("watchPage"));
  connect(watchPage_, &WatchPage::message, messagePanel_, &StatusPanel::setText);
  watchPage_->setHistory(history_.get());
  watchPage_->setSearchSource([this] {
    return std::pair{itemNameBox_->text(), wangwangBox_->text()};
  });
  if (watchList_) watchPage_->setWatchList(*watchList_);
  setTabOrderOfControls();
  return watchPage_;
}

void MainWindow::setTabOrderOfControls() {
  // Hidden pages' controls drop out of the chain by themselves, so one chain
  // serves every page, and the ring closes from the group button back to 退出.
  // The tab bar itself is named: ordering the page control would carry its
  // pages' controls along with it.
  // A page not yet made has no controls in it; the chain is set again once
  // it is made.
  std::vector<QWidget*> chain{quitButton_,  updateButton_, pages_->tabBar(), queryButton_,
                              itemNameBox_, clearButton_,  wangwangBox_,     resultsBox_};
  if (historyPage_) {
    chain.insert(chain.end(), {historyPage_->table(), historyPage_->exportButton()});
  }
  if (watchPage_) {
    chain.insert(chain.end(),
                 {watchPage_->table(), watchPage_->dailySwitch(), watchPage_->whereBox(),
                  watchPage_->addButton(), watchPage_->removeButton()});
  }
  chain.push_back(groupButton_);
  for (std::size_t i = 0; i + 1 < chain.size(); ++i) {
    setTabOrder(chain[i], chain[i + 1]);
  }
}

void MainWindow::setQueryOptions(const marrowfen::QueryOptions& options) {
  queryOptions_ = options;
  // A query under way keeps the checker it started with.
  marrowfen::CheckerOptions checking;
  checking.query = queryOptions_;
  checking.engineSearchBook =
      marrowfen::history::defaultSearchPaceFile().value_or(std::filesystem::path());
  checking.enginePaceWait = [this, handoff = handoff_](std::chrono::milliseconds,
                                                       std::chrono::milliseconds gap) {
    handoff->post([this, gap] {
      status_.waitsForEngineTurn(gap);
      showProgress();
    });
  };
  checker_ = std::make_shared<marrowfen::Checker>(checking, handoff_.get());
  checker_->subscribe(*handoff_);
  applyBrowserOptions();
}

void MainWindow::setNoticePresenter(std::function<void(const QString&)> presenter) {
  noticePresenter_ = std::move(presenter);
}

void MainWindow::setBrowserOptions(const marrowfen::browser::EngineOptions& options,
                                   std::string pluginPath) {
  browserOptions_ = options;
  browserPluginPath_ = std::move(pluginPath);
  applyBrowserOptions();
}

void MainWindow::applyBrowserOptions() {
  // The engine looks where the plain check looks.
  marrowfen::browser::EngineOptions options = browserOptions_;
  options.marketplace = queryOptions_.marketplace;
  browser_->setOptions(options, browserPluginPath_);
}

qint64 MainWindow::browserProcessId() const { return browser_->helperProcessId(); }

bool MainWindow::queryRunning() const { return queryCancel_ != nullptr || !waiting_.empty(); }

void MainWindow::setWebPageOpener(std::function<bool(const QUrl&)> opener) {
  webPageOpener_ = std::move(opener);
}

void MainWindow::openLink(const QUrl& url) {
  // Shown until the next query replaces it.
  if (!webPageOpener_(url)) {
    queryPanel_->setText(QueryStatus::noBrowserText());
  }
}

void MainWindow::query() {
  // As the boxes read now; a press while a query runs is answered in turn,
  // so lines arrive in the order asked.
  PressQueue::Press press{itemNameBox_->text().toStdU16String(),
                          wangwangBox_->text().toStdU16String()};
  if (!queryRunning()) {
    startQuery(std::move(press));
    return;
  }
  waiting_.add(std::move(press));
  // The seller may have lost the login window behind this one.
  if (status_.waitsForSeller()) {
    browser_->raiseView();
  }
  showProgress();
}

void MainWindow::startQuery(PressQueue::Press press) {
  queryCancel_ = std::make_shared<std::stop_source>();
  status_.restart();
  showProgress();
  queryWatcher_.setFuture(QtConcurrent::run(
      [press = std::move(press), cancel = queryCancel_, checker = checker_, handoff = handoff_] {
        static_cast<void>(handoff);  // the checker points at it: kept alive as long
        return checker->check(press.itemName, press.wangwangId, cancel->get_token());
      }));
}

void MainWindow::showProgress() { queryPanel_->setText(status_.text(waiting_.size())); }

void MainWindow::queryDone() {
  const bool cancelled = queryCancel_ && queryCancel_->stop_requested();
  queryCancel_.reset();
  if (cancelled) {
    queryPanel_->clear();
    emit queryFinished();
    return;
  }
  // An answer has been shown by now; a notice is shown here.
  const marrowfen::CheckReport report = queryWatcher_.result();
  if (report.answer && report.answer->isNotice()) {
    queryPanel_->clear();
    noticePresenter_(QString::fromStdU16String(report.answer->notice));
  } else if (!report.engineUnavailable.empty()) {
    // The plain answer stands; the status bar says why it was not looked at again.
    queryPanel_->setText(QString::fromStdString(report.engineUnavailable));
  }
  finishQuery();
}

void MainWindow::finishQuery() {
  emit queryFinished();
  if (auto next = waiting_.takeNext()) startQuery(std::move(*next));
}

void MainWindow::startEngineLook(std::u16string itemName, marrowfen::SellerKey seller,
                                 std::function<void(marrowfen::EngineLook)> finish) {
  using marrowfen::browser::CheckStage;
  // Closed while the look was on its way here.
  if (!queryCancel_ || queryCancel_->stop_requested()) {
    finish({});
    return;
  }
  status_.engineLooks();
  showProgress();
  const QRect inner = geometry();
  const QRect outer = frameGeometry();
  EngineClient::Check check;
  check.itemName = std::move(itemName);
  check.wangwangId = seller.text();
  // The history lives on this thread: what it learnt of a nick is asked here.
  check.known = history_ && !seller.isItem() ? history_->recall(seller.text()) : seller.known();
  check.near = {inner.left(),
                inner.top(),
                inner.width(),
                inner.height(),
                inner.left() - outer.left(),
                inner.top() - outer.top(),
                outer.right() - inner.right(),
                outer.bottom() - inner.bottom()};
  check.stage = [this](CheckStage stage) {
    status_.follow(stage);
    showProgress();
  };
  check.done = [finish](marrowfen::QueryOutcome outcome) { finish({std::move(outcome), {}}); };
  check.unavailable = [finish](const QString& reason) {
    finish({std::nullopt, reason.toStdString()});
  };
  browser_->check(std::move(check));
}

void MainWindow::setHistoryFile(const std::filesystem::path& file) {
  // One warning, in the second panel, which no query clears.
  history_ = std::make_unique<marrowfen::history::HistoryRecorder>(
      file, [this](const std::string& message) {
        messagePanel_->setText(QStringLiteral("无法写入历史记录：") +
                               QString::fromStdString(message));
      });
  if (historyPage_) historyPage_->setHistory(history_.get());
  if (watchPage_) watchPage_->setHistory(history_.get());
  subscribeToAnswers();
}

void MainWindow::subscribeToAnswers() {
  std::vector<marrowfen::AnswerSubscriber*> subscribers;
  if (history_) subscribers.push_back(history_.get());
  subscribers.push_back(this);
  handoff_->setSubscribers(std::move(subscribers));
}

void MainWindow::setWatchList(const std::filesystem::path& file) {
  watchList_ = file;
  if (watchPage_) watchPage_->setWatchList(file);
}

void MainWindow::answered(const marrowfen::Answer& answer) {
  if (history_ && historyPage_) historyPage_->answerStored();
  appendResultLine(QString::fromStdU16String(answer.line));
  queryPanel_->setText(QueryStatus::answerText(answer));
}

void MainWindow::appendResultLine(const QString& line) {
  // A cursor of our own leaves the user's caret and selection where they are.
  QTextCursor cursor(resultsBox_->document());
  cursor.movePosition(QTextCursor::End);
  if (!cursor.block().text().isEmpty()) {
    cursor.insertBlock();
  }
  cursor.insertText(line);
  QScrollBar* bar = resultsBox_->verticalScrollBar();
  bar->setValue(bar->maximum());
}

void MainWindow::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (!centred_) {
    centred_ = true;
    centreOnDesktop();
  }
}

void MainWindow::centreOnDesktop() {
  const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
  if (!screen) {
    return;
  }
  // The rectangle spanning every screen, not just the one the window is on.
  const QRect desktop = screen->virtualGeometry();
  const QSize outer = frameGeometry().size();
  const int left =
      std::max(desktop.left(), desktop.left() + desktop.width() / 2 - outer.width() / 2);
  const int top =
      std::max(desktop.top(), desktop.top() + desktop.height() / 2 - outer.height() / 2);
  move(left, top);
}

void MainWindow::closeEvent(QCloseEvent* event) {
  // The transfer is told to stop; nobody waits for it.
  if (queryCancel_) {
    queryCancel_->request_stop();
  }
  waiting_.clear();
  browser_->cancel();  // closes its login window too; its look ends with nothing
  handoff_->abandonLook();
  event->accept();
}

}  // namespace marrowfen::app
