// SPDX-License-Identifier: GPL-3.0-or-later
#include "marrowfen/app/DeferredPage.h"

#include <QVBoxLayout>

namespace marrowfen::app {

DeferredPage::DeferredPage(std::function<QWidget*(QWidget* page)> make, QWidget* parent)
    : QWidget(parent), make_(std::move(make)) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
}

QWidget* DeferredPage::contents() {
  if (contents_ == nullptr) {
    contents_ = make_(this);
    layout()->addWidget(contents_);
    if (isVisible()) {
      // A child added to a shown page would otherwise show a turn of the
      // event loop later, and first at its default size.
      contents_->setGeometry(rect());
      contents_->show();
    }
  }
  return contents_;
}

void DeferredPage::showEvent(QShowEvent* event) {
  // Made before the page draws, so its first frame already shows them.
  contents();
  QWidget::showEvent(event);
}

}  // namespace marrowfen::app
