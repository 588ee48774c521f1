// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/MainWindow.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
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

#include "app/ClickableLabel.h"
#include "app/DoubleClickLineEdit.h"
#include "app/EngineClient.h"
#include "app/FcitxInputMethodBackend.h"
#include "app/FormFont.h"
#include "app/GuiHandoff.h"
#include "app/HistoryPage.h"
#include "app/InputMethodSwitch.h"
#include "app/MessageBoxes.h"
#include "app/SpreadCaption.h"
#include "app/StatusPanel.h"
#include "app/WatchPage.h"
#include "app/WebAddresses.h"
#include "app/WebLinks.h"
#include "history/HistoryRecorder.h"

QString SoftCode;
QString SoftTitle;

namespace {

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
  setObjectName(QStringLiteral("Form1"));
  setFixedSize(ClientWidth, ClientHeight);
  setFont(chooseFormFont());
  createControls();
  setTabOrderOfControls();

  if (!inputMethods) {
    inputMethods = std::make_unique<FcitxInputMethodBackend>();
  }
  inputMethodSwitch_ = new InputMethodSwitch(std::move(inputMethods), this);
  const QString inputMethodName = QString::fromUtf8(BoxInputMethodName);
  for (QWidget* box : {static_cast<QWidget*>(Edit_SoftVer), static_cast<QWidget*>(Edit_searchkey),
                       static_cast<QWidget*>(Memo1), static_cast<QWidget*>(Edit_wangwang)}) {
    inputMethodSwitch_->watch(box, inputMethodName);
  }

  browser_ = new EngineClient(this);
  handoff_ = std::make_shared<GuiHandoff>(
      this,
      [this](std::u16string itemName, marrowfen::SellerKey seller,
             std::function<void(marrowfen::EngineLook)> finish) {
        startEngineLook(std::move(itemName), std::move(seller), std::move(finish));
      },
      [this](const marrowfen::Answer& answer) { showAnswer(answer); });
  setQueryOptions(queryOptions_);
  noticePresenter_ = [this](const QString& text) { showNoticeBox(this, text); };
  webPageOpener_ = openWebPage;
  connect(&queryWatcher_, &QFutureWatcherBase::finished, this, &MainWindow::queryDone);

  FormCreate();
  // No control is named to start with the focus: the first tab stop takes it.
  Button1->setFocus(Qt::OtherFocusReason);
}

MainWindow::~MainWindow() {
  // The page reads through the recorder, which goes before the page does.
  TabSheet3->setHistory(nullptr);
  TabSheet4->setHistory(nullptr);
  if (queryCancel_) {
    queryCancel_->cancel();
  }
  handoff_->detach();
}

void MainWindow::createControls() {
  Label3 = makeControl<ClickableLabel>(this, "Label3", 16, 284, 72, 13);
  Label3->setText(QStringLiteral("Brindlewick"));
  // Labels size themselves to their text: some CJK fonts draw Latin letters wide.
  Label3->resize(std::max(Label3->width(), Label3->sizeHint().width()), Label3->height());
  connect(Label3, &ClickableLabel::clicked, this, &MainWindow::Label3Click);

  StatusBar1 = makeControl<QStatusBar>(this, "StatusBar1", 0, 309, 525, 19);
  StatusBar1->setSizeGripEnabled(false);
  StatusBar1->setFocusPolicy(Qt::NoFocus);
  StatusPanel1 = makeStatusPanel(StatusBar1, "StatusPanel1");
  StatusPanel1->setFixedWidth(FirstStatusPanelWidth);
  StatusPanel2 = makeStatusPanel(StatusBar1, "StatusPanel2");
  StatusBar1->addWidget(StatusPanel1);
  StatusBar1->addWidget(StatusPanel2, 1);
  // The bar keeps its height; the desktop's status font shrinks to fit the panels.
  StatusBar1->layout()->activate();
  StatusBar1->setFont(
      fitStatusFont(QApplication::font(StatusBar1), StatusPanel1->contentsRect().height()));

  Button1 = makeButton(this, "Button1", QStringLiteral("退出"), 442, 279, 75, 25);
  connect(Button1, &QPushButton::clicked, this, &MainWindow::Button1Click);

  Edit_SoftVer = makeControl<QLineEdit>(this, "Edit_SoftVer", 151, 310, 121, 21);
  Edit_SoftVer->setText(QStringLiteral(MARROWFEN_VERSION));
  Edit_SoftVer->setFocusPolicy(Qt::NoFocus);
  Edit_SoftVer->hide();

  Button2 = makeButton(this, "Button2", QStringLiteral("软件更新"), 352, 279, 75, 25);
  connect(Button2, &QPushButton::clicked, this, &MainWindow::Button2Click);

  PageControl1 = makeControl<QTabWidget>(this, "PageControl1", 0, 0, 525, 265);
  // Only its tab bar takes the focus; the page control itself would be a second
  // stop. (Setting a policy passes it on to the focus proxy, hence the order.)
  PageControl1->setFocusPolicy(Qt::NoFocus);
  PageControl1->tabBar()->setFocusPolicy(Qt::TabFocus);
  TabSheet1 = new QWidget;
  TabSheet1->setObjectName(QStringLiteral("TabSheet1"));
  TabSheet2 = new QWidget;
  TabSheet2->setObjectName(QStringLiteral("TabSheet2"));
  PageControl1->addTab(TabSheet1, QString());
  PageControl1->addTab(TabSheet2, QStringLiteral("关于"));
  TabSheet3 = new HistoryPage;
  TabSheet3->setObjectName(QStringLiteral("TabSheet3"));
  PageControl1->addTab(TabSheet3, QStringLiteral("历史"));
  connect(TabSheet3, &HistoryPage::message, this,
          [this](const QString& text) { StatusPanel2->setText(text); });
  TabSheet4 = new WatchPage;
  TabSheet4->setObjectName(QStringLiteral("TabSheet4"));
  PageControl1->addTab(TabSheet4, QStringLiteral("关注"));
  connect(TabSheet4, &WatchPage::message, this,
          [this](const QString& text) { StatusPanel2->setText(text); });

  GroupBox1 = makeControl<QGroupBox>(TabSheet1, "GroupBox1", 0, 0, 517, 53);
  Label2 = makeControl<SpreadCaption>(GroupBox1, "Label2", 24, 22, 237, 13);
  Label2->setText(inputBoxesCaption());
  Button4 = makeButton(GroupBox1, "Button4", QStringLiteral("查询"), 397, 18, 51, 25);
  connect(Button4, &QPushButton::clicked, this, &MainWindow::Button4Click);
  Edit_searchkey = makeControl<DoubleClickLineEdit>(GroupBox1, "Edit_searchkey", 78, 18, 147, 21);
  connect(Edit_searchkey, &DoubleClickLineEdit::doubleClicked, this,
          &MainWindow::Edit_searchkeyDblClick);
  // Label2 captions both boxes at once, so neither can take it as its buddy.
  Edit_searchkey->setAccessibleName(QStringLiteral("宝贝名称"));
  giveExample(Edit_searchkey, QStringLiteral("例如：连衣裙 夏季"));
  Button5 = makeButton(GroupBox1, "Button5", QStringLiteral("清空"), 454, 18, 51, 25);
  connect(Button5, &QPushButton::clicked, this, &MainWindow::Button5Click);
  Edit_wangwang = makeControl<QLineEdit>(GroupBox1, "Edit_wangwang", 264, 18, 120, 21);
  Edit_wangwang->setAccessibleName(QStringLiteral("旺旺"));
  giveExample(Edit_wangwang, QStringLiteral("你的旺旺 ID、店铺名或宝贝链接"));

  GroupBox2 = makeControl<QGroupBox>(TabSheet1, "GroupBox2", 0, 53, 517, 178);
  Memo1 = makeControl<QPlainTextEdit>(GroupBox2, "Memo1", 2, 15, 513, 161);
  Memo1->setTabChangesFocus(true);
  Memo1->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  Memo1->setAccessibleName(QStringLiteral("查询结果"));

  Label1 = makeControl<QLabel>(TabSheet2, "Label1", 128, 112, 255, 13);
  Label1->setWordWrap(true);
  const QString aboutText =
      QStringLiteral("Harrowdene ") +
      QString::fromUtf8(WebAddresses::SiteAddress.data(),
                        static_cast<qsizetype>(WebAddresses::SiteAddress.size())) +
      QString(6, QLatin1Char(' '));
  const QString motto = QStringLiteral("我为人人 人人为我");
  Label1->setText(aboutText + unbreakable(motto));
  Label1->setAccessibleName(aboutText + motto);
  // It keeps its width and grows downwards as the text wraps.
  Label1->resize(Label1->width(), std::max(Label1->height(), Label1->heightForWidth(255)));

  Button3 = makeButton(this, "Button3", QStringLiteral("淘宝卖家交流QQ群"), 214, 279, 123, 25);
  connect(Button3, &QPushButton::clicked, this, &MainWindow::Button3Click);
}

void MainWindow::setTabOrderOfControls() {
  // Hidden pages' controls drop out of the chain by themselves, so one chain
  // serves both pages, and the ring closes from Button3 back to Button1.
  // The tab bar itself is named: ordering the page control would carry its
  // pages' controls along with it.
  QWidget* const chain[] = {Button1,
                            Button2,
                            PageControl1->tabBar(),
                            Button4,
                            Edit_searchkey,
                            Button5,
                            Edit_wangwang,
                            Memo1,
                            TabSheet3->table(),
                            TabSheet3->exportButton(),
                            TabSheet4->table(),
                            TabSheet4->dailySwitch(),
                            TabSheet4->addButton(),
                            TabSheet4->removeButton(),
                            Button3};
  for (std::size_t i = 0; i + 1 < std::size(chain); ++i) {
    setTabOrder(chain[i], chain[i + 1]);
  }
}

void MainWindow::setQueryOptions(const marrowfen::QueryOptions& options) {
  queryOptions_ = options;
  // A query under way keeps the checker it started with.
  marrowfen::CheckerOptions checking;
  checking.query = queryOptions_;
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

void MainWindow::FormCreate() {
  SoftCode = QStringLiteral("KELDORMAVINE");
  SoftTitle = QStringLiteral("Marrowfen");
  setWindowTitle(SoftTitle + Edit_SoftVer->text());
  PageControl1->setTabText(PageControl1->indexOf(TabSheet1), SoftTitle);
}

void MainWindow::Button1Click() { close(); }

void MainWindow::setWebPageOpener(std::function<bool(const QUrl&)> opener) {
  webPageOpener_ = std::move(opener);
}

void MainWindow::Button2Click() { openLink(updatePageUrl(SoftCode, Edit_SoftVer->text())); }

void MainWindow::Button3Click() { openLink(groupPageUrl()); }

void MainWindow::Label3Click() { openLink(secondSiteUrl(SoftCode, Edit_SoftVer->text())); }

void MainWindow::openLink(const QUrl& url) {
  // Shown until the next query replaces it.
  if (!webPageOpener_(url)) {
    StatusPanel1->setText(QueryStatus::noBrowserText());
  }
}

void MainWindow::Button4Click() {
  // As the boxes read now; a press while a query runs is answered in turn,
  // so lines arrive in the order asked.
  PressQueue::Press press{Edit_searchkey->text().toStdU16String(),
                          Edit_wangwang->text().toStdU16String()};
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
  queryCancel_ = std::make_shared<marrowfen::Cancellation>();
  status_.restart();
  showProgress();
  queryWatcher_.setFuture(QtConcurrent::run(
      [press = std::move(press), cancel = queryCancel_, checker = checker_, handoff = handoff_] {
        static_cast<void>(handoff);  // the checker points at it: kept alive as long
        return checker->check(press.itemName, press.wangwangId, cancel->token());
      }));
}

void MainWindow::showProgress() { StatusPanel1->setText(status_.text(waiting_.size())); }

void MainWindow::queryDone() {
  const bool cancelled = queryCancel_ && queryCancel_->cancelled();
  queryCancel_.reset();
  if (cancelled) {
    StatusPanel1->clear();
    emit queryFinished();
    return;
  }
  // An answer has been shown by now; a notice is shown here.
  const marrowfen::CheckReport report = queryWatcher_.result();
  if (report.answer && report.answer->isNotice()) {
    StatusPanel1->clear();
    noticePresenter_(QString::fromStdU16String(report.answer->notice));
  } else if (!report.engineUnavailable.empty()) {
    // The plain answer stands; the status bar says why it was not looked at again.
    StatusPanel1->setText(QString::fromStdString(report.engineUnavailable));
  }
  answered();
}

void MainWindow::answered() {
  emit queryFinished();
  if (auto next = waiting_.takeNext()) startQuery(std::move(*next));
}

void MainWindow::startEngineLook(std::u16string itemName, marrowfen::SellerKey seller,
                                 std::function<void(marrowfen::EngineLook)> finish) {
  using marrowfen::browser::CheckStage;
  // Closed while the look was on its way here.
  if (!queryCancel_ || queryCancel_->cancelled()) {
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
        StatusPanel2->setText(QStringLiteral("无法写入历史记录：") +
                              QString::fromStdString(message));
      });
  TabSheet3->setHistory(history_.get());
  TabSheet4->setHistory(history_.get());
}

void MainWindow::setWatchList(const std::filesystem::path& file) {
  TabSheet4->setSearchSource([this] {
    return std::pair{Edit_searchkey->text(), Edit_wangwang->text()};
  });
  TabSheet4->setWatchList(file);
}

void MainWindow::showAnswer(const marrowfen::Answer& answer) {
  // Decided just before the window stopped the query: no longer wanted.
  if (!queryCancel_ || queryCancel_->cancelled()) return;
  if (history_) {
    history_->answered(answer);
    TabSheet3->answerStored();
  }
  appendResultLine(QString::fromStdU16String(answer.line));
  StatusPanel1->setText(QueryStatus::answerText(answer));
}

void MainWindow::appendResultLine(const QString& line) {
  // A cursor of our own leaves the user's caret and selection where they are.
  QTextCursor cursor(Memo1->document());
  cursor.movePosition(QTextCursor::End);
  if (!cursor.block().text().isEmpty()) {
    cursor.insertBlock();
  }
  cursor.insertText(line);
  QScrollBar* bar = Memo1->verticalScrollBar();
  bar->setValue(bar->maximum());
}

void MainWindow::Button5Click() { Memo1->clear(); }

void MainWindow::Edit_searchkeyDblClick() { Edit_searchkey->clear(); }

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
    queryCancel_->cancel();
  }
  waiting_.clear();
  browser_->cancel();  // closes its login window too; its look ends with nothing
  handoff_->abandonLook();
  event->accept();
}
