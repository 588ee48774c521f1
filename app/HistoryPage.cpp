#include "app/HistoryPage.h"

#include <QFile>
#include <QFileDialog>
#include <QHeaderView>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

#include "app/HistoryTableModel.h"
#include "app/PlaceChart.h"
#include "history/HistoryFormat.h"
#include "history/PlaceSeries.h"

HistoryPage::HistoryPage(QWidget* parent)
    : QWidget(parent),
      model_(new HistoryTableModel(this)),
      table_(new QTableView(this)),
      chart_(new PlaceChart(this)),
      exportButton_(new QPushButton(QStringLiteral("导出 CSV"), this)) {
  table_->setObjectName(QStringLiteral("HistoryTable"));
  table_->setModel(model_);
  table_->setSelectionBehavior(QAbstractItemView::SelectRows);
  table_->setSelectionMode(QAbstractItemView::SingleSelection);
  table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table_->verticalHeader()->hide();
  table_->verticalHeader()->setDefaultSectionSize(table_->fontMetrics().height() + 4);
  table_->horizontalHeader()->setStretchLastSection(true);
  table_->setAccessibleName(QStringLiteral("历史记录"));
  chart_->setObjectName(QStringLiteral("PlaceChart"));
  chart_->setFocusPolicy(Qt::NoFocus);  // nothing in it to work with the keys
  chart_->setAccessibleName(QStringLiteral("位置走势"));
  exportButton_->setObjectName(QStringLiteral("ExportCsvButton"));
  exportButton_->setAutoDefault(true);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(2, 2, 2, 2);
  layout->setSpacing(2);
  layout->addWidget(table_, 1);
  layout->addWidget(chart_, 2);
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
}

HistoryPage::~HistoryPage() {
  // The model reads from the store: it lets go first.
  model_->setStore(nullptr);
}

void HistoryPage::setHistoryFile(std::filesystem::path file) {
  file_ = std::move(file);
  if (isVisible()) open();
}

void HistoryPage::setSaveFileChooser(std::function<QString()> chooser) {
  saveFileChooser_ = std::move(chooser);
}

void HistoryPage::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  open();
}

void HistoryPage::open() {
  if (opened_ || !file_) return;
  opened_ = true;
  auto opened = marrowfen::history::HistoryStore::open(*file_);
  if (auto* error = std::get_if<marrowfen::history::HistoryError>(&opened)) {
    emit message(QStringLiteral("无法读取历史记录：") + QString::fromStdString(error->message));
    return;
  }
  store_.emplace(std::move(std::get<marrowfen::history::HistoryStore>(opened)));
  model_->setStore(&*store_);
  if (model_->rowCount() > 0) table_->selectRow(0);
}

void HistoryPage::answerStored() {
  if (!store_) return;
  model_->reload();
  if (model_->rowCount() > 0) table_->selectRow(0);
}

void HistoryPage::showSelectedSearch() {
  const int row = table_->currentIndex().row();
  if (!store_ || row < 0 || row >= model_->rowCount()) {
    chart_->showSeries({});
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
  chart_->showSeries(marrowfen::history::placeSeries(std::move(answers)));
}

bool HistoryPage::exportCsv(const QString& path, QString* error) {
  QFile out(path);
  if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
    if (error) *error = out.errorString();
    return false;
  }
  const auto record = [](const QStringList& texts) {
    std::vector<std::string> fields;
    for (const QString& text : texts) fields.push_back(text.toStdString());
    return marrowfen::history::csvRecord(fields) + "\r\n";
  };
  // The byte-order mark tells spreadsheets the text is UTF-8.
  bool written = out.write("\xEF\xBB\xBF") == 3;
  const auto write = [&](const QStringList& texts) {
    const std::string text = record(texts);
    written = written && out.write(text.data(), static_cast<qint64>(text.size())) ==
                             static_cast<qint64>(text.size());
    return written;
  };
  write(HistoryTableModel::headerTexts());
  if (store_) {
    const auto failed = store_->forEach({}, [&](const marrowfen::history::StoredAnswer& stored) {
      return write(HistoryTableModel::rowTexts(stored.answer));
    });
    if (failed) {
      if (error) *error = QString::fromStdString(failed->message);
      return false;
    }
  }
  if (!written || !out.flush()) {
    if (error) *error = out.errorString();
    return false;
  }
  return true;
}

void HistoryPage::exportClicked() {
  const QString path = saveFileChooser_();
  if (path.isEmpty()) return;
  QString error;
  if (exportCsv(path, &error)) {
    emit message(QStringLiteral("已导出：") + path);
  } else {
    emit message(QStringLiteral("无法导出：") + error);
  }
}
