// SPDX-License-Identifier: GPL-3.0-or-later
#include "marrowfen/app/WatchPage.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QProcess>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTableWidget>
#include <QVBoxLayout>

#include "ReadOnlyRows.h"
#include "WatchListFile.h"
#include "marrowfen/history/HistoryFormat.h"
#include "marrowfen/history/HistoryRecorder.h"
#include "marrowfen/history/TimeText.h"

namespace marrowfen::app {

namespace {

enum Column { Words, Id, LastAnswer, CheckedAt, Looks, ColumnCount };

// What the 查看 box offers, in its order.
const std::vector<Where> WhereChoices[] = {{Where::Pc}, {Where::Phone}, {Where::Pc, Where::Phone}};

QString whereLabel(const std::vector<Where>& wheres) {
  if (wheres.size() > 1) return QStringLiteral("电脑和手机");
  return !wheres.empty() && wheres.front() == Where::Phone ? QStringLiteral("手机")
                                                            : QStringLiteral("电脑");
}

QString fromUtf16(const std::u16string& text) { return QString::fromStdU16String(text); }

// Why a line of the list cannot be read, as the batch says it.
QString problemText(cli::BatchLine::Problem problem) {
  switch (problem) {
    case cli::BatchLine::Problem::NoTab:
      return QStringLiteral("无法读取：缺少制表符");
    case cli::BatchLine::Problem::ExtraTab:
      return QStringLiteral("无法读取：制表符多于两个");
    case cli::BatchLine::Problem::NoSuchWhere:
      return QStringLiteral("无法读取：第三栏应为 pc、phone 或 both");
    case cli::BatchLine::Problem::Undecodable:
      return QStringLiteral("无法读取：不是 UTF-8 文字");
    case cli::BatchLine::Problem::LineBreak:
      return QStringLiteral("无法读取：含有回车或换行符");
    case cli::BatchLine::Problem::TooLong:
      return QStringLiteral("无法读取：行过长");
    case cli::BatchLine::Problem::None:
      break;
  }
  return {};
}

std::optional<int> runSystemctl(const QStringList& args) {
  QProcess process;
  process.start(QStringLiteral("systemctl"), QStringList{QStringLiteral("--user")} + args);
  if (!process.waitForFinished(10'000) || process.exitStatus() != QProcess::NormalExit)
    return std::nullopt;
  return process.exitCode();
}

}  // namespace

WatchPage::WatchPage(QWidget* parent)
    : QWidget(parent),
      systemctl_(runSystemctl),
      table_(new QTableWidget(0, ColumnCount, this)),
      addButton_(new QPushButton(QStringLiteral("加入关注"), this)),
      removeButton_(new QPushButton(QStringLiteral("移除"), this)),
      dailySwitch_(new QCheckBox(QStringLiteral("每天自动检查"), this)),
      whereBox_(new QComboBox(this)) {
  table_->setObjectName(QStringLiteral("WatchTable"));
  table_->setAccessibleName(QStringLiteral("关注的搜索"));
  table_->setHorizontalHeaderLabels({QStringLiteral("宝贝名称"), QStringLiteral("旺旺"),
                                     QStringLiteral("最近结果"), QStringLiteral("检查时间"),
                                     QStringLiteral("查看")});
  whereBox_->setObjectName(QStringLiteral("WatchWhereBox"));
  whereBox_->setAccessibleName(QStringLiteral("在哪里查看"));
  for (const auto& wheres : WhereChoices) whereBox_->addItem(whereLabel(wheres));
  showAsReadOnlyRows(table_);
  addButton_->setObjectName(QStringLiteral("AddWatchButton"));
  removeButton_->setObjectName(QStringLiteral("RemoveWatchButton"));
  dailySwitch_->setObjectName(QStringLiteral("DailyWatchSwitch"));

  auto* buttons = new QHBoxLayout;
  buttons->addWidget(dailySwitch_);
  buttons->addStretch(1);
  buttons->addWidget(whereBox_);
  buttons->addWidget(addButton_);
  buttons->addWidget(removeButton_);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(2, 2, 2, 2);
  layout->setSpacing(2);
  layout->addWidget(table_, 1);
  layout->addLayout(buttons);

  connect(addButton_, &QPushButton::clicked, this, &WatchPage::addClicked);
  connect(removeButton_, &QPushButton::clicked, this, &WatchPage::removeClicked);
  connect(dailySwitch_, &QCheckBox::toggled, this, &WatchPage::dailyToggled);
  connect(table_, &QTableWidget::itemSelectionChanged, this,
          [this] { removeButton_->setEnabled(list_ && !table_->selectedItems().isEmpty()); });
  reload();
}

WatchPage::~WatchPage() = default;

void WatchPage::setWatchList(std::filesystem::path file) {
  list_ = std::make_unique<WatchListFile>(std::move(file));
  if (isVisible()) reload();
}

void WatchPage::setHistory(marrowfen::history::HistoryRecorder* recorder) { recorder_ = recorder; }

void WatchPage::setSystemctl(Systemctl systemctl) {
  systemctl_ = std::move(systemctl);
  if (isVisible()) showTimerState();
}

void WatchPage::setSearchSource(std::function<std::pair<QString, QString>()> source) {
  searchSource_ = std::move(source);
}

void WatchPage::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  reload();
}

void WatchPage::reload() {
  table_->setRowCount(0);
  addButton_->setEnabled(list_ && searchSource_);
  whereBox_->setEnabled(addButton_->isEnabled());
  removeButton_->setEnabled(false);
  if (!list_) {
    dailySwitch_->setEnabled(false);
    return;
  }
  std::string error;
  const auto entries = list_->read(&error);
  if (!entries) emit message(QStringLiteral("无法读取关注列表：") + QString::fromStdString(error));
  marrowfen::history::HistoryStore* store = recorder_ ? recorder_->existingStore() : nullptr;
  for (const auto& entry : entries.value_or(std::vector<WatchListFile::Entry>{})) {
    const int row = table_->rowCount();
    table_->insertRow(row);
    const auto cell = [&](Column column, const QString& text) {
      auto* item = new QTableWidgetItem(text);
      item->setToolTip(text);  // the columns are narrow
      item->setData(Qt::UserRole, static_cast<qlonglong>(entry.line.lineNumber));
      table_->setItem(row, column, item);
    };
    if (entry.line.problem != cli::BatchLine::Problem::None) {
      // Shown as the line is, so a hand edit that went wrong can be found.
      cell(Words, QString::fromUtf8(entry.text));
      cell(Id, QString());
      cell(LastAnswer, problemText(entry.line.problem));
      cell(CheckedAt, QStringLiteral("第 %1 行").arg(entry.line.lineNumber));
      continue;
    }
    cell(Words, fromUtf16(entry.line.itemName));
    cell(Id, fromUtf16(entry.line.wangwangId));
    cell(Looks, whereLabel(entry.line.wheres));
    // Each search it is looked at, its own last answer; the phone's named.
    const std::vector<Where> wheres =
        entry.line.wheres.empty() ? std::vector<Where>{Where::Pc} : entry.line.wheres;
    QString last, when;
    for (const Where where : wheres) {
      if (!store) break;
      auto found = store->last(entry.line.itemName, entry.line.wangwangId, false, where);
      auto* answer = std::get_if<std::optional<marrowfen::Answer>>(&found);
      if (!answer || !*answer) continue;
      const QString text = fromUtf16(marrowfen::history::resultText(**answer));
      const QString named =
          where == Where::Phone ? fromUtf16(marrowfen::history::whereText(where)) + u' ' + text : text;
      last = last.isEmpty() ? named : last + QStringLiteral("；") + named;
      when = QString::fromStdString(marrowfen::history::localMinute((*answer)->time));
    }
    cell(LastAnswer, last.isEmpty() ? QStringLiteral("还没有检查") : last);
    cell(CheckedAt, when);
  }
  showTimerState();
}

void WatchPage::addClicked() {
  if (!list_ || !searchSource_) return;
  const auto [words, id] = searchSource_();
  const auto choice = static_cast<std::size_t>(std::max(whereBox_->currentIndex(), 0));
  if (auto error =
          list_->add(words.toStdU16String(), id.toStdU16String(), WhereChoices[choice])) {
    emit message(QStringLiteral("无法加入关注：") + QString::fromStdString(*error));
    return;
  }
  reload();
  emit message(QStringLiteral("已加入关注：") + words);
}

void WatchPage::removeClicked() {
  const auto selected = table_->selectedItems();
  if (!list_ || selected.isEmpty()) return;
  const long lineNumber = selected.front()->data(Qt::UserRole).toLongLong();
  const QString words = table_->item(selected.front()->row(), Words)->text();
  if (auto error = list_->remove(lineNumber)) {
    emit message(QStringLiteral("无法移除：") + QString::fromStdString(*error));
  } else {
    emit message(QStringLiteral("已移除：") + words);
  }
  reload();
}

// The switch shows the timer as systemd has it; without a user instance of
// systemd (no login session, a container) there is nothing to turn on.
void WatchPage::showTimerState() {
  const QSignalBlocker quiet(dailySwitch_);
  const auto reachable = systemctl_({QStringLiteral("show-environment")});
  if (!list_ || !reachable || *reachable != 0) {
    dailySwitch_->setChecked(false);
    dailySwitch_->setEnabled(false);
    dailySwitch_->setToolTip(
        QStringLiteral("没有 systemd 用户实例，无法每天自动检查：请在桌面会话中登录后再试"));
    return;
  }
  const auto enabled = systemctl_({QStringLiteral("is-enabled"), QString::fromLatin1(TimerUnit)});
  dailySwitch_->setEnabled(true);
  dailySwitch_->setToolTip(QStringLiteral("每天检查一次关注列表里的搜索"));
  dailySwitch_->setChecked(enabled && *enabled == 0);
}

void WatchPage::dailyToggled(bool on) {
  const auto done = systemctl_({on ? QStringLiteral("enable") : QStringLiteral("disable"),
                                QStringLiteral("--now"), QString::fromLatin1(TimerUnit)});
  if (!done || *done != 0) {
    emit message(on ? QStringLiteral("无法打开每天自动检查")
                    : QStringLiteral("无法关闭每天自动检查"));
  } else {
    emit message(on ? QStringLiteral("已打开每天自动检查") : QStringLiteral("已关闭每天自动检查"));
  }
  showTimerState();
}

}  // namespace marrowfen::app
