// SPDX-License-Identifier: GPL-3.0-or-later
#include "SellerView.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QVBoxLayout>
#include <QWebEngineView>

#include "ViewPlacement.h"

namespace marrowfen::browser {

namespace {

// Room for the marketplace's login form and its QR code, and the line above.
constexpr QSize PreferredSize(1000, 760);

QString text(std::u16string_view words) { return QString::fromStdU16String(std::u16string(words)); }

}  // namespace

SellerView::SellerView() : note_(new QLabel(this)), web_(new QWebEngineView(this)) {
  note_->setText(text(ClosesByItselfNote));
  note_->setWordWrap(true);
  note_->setContentsMargins(8, 4, 8, 4);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(note_);
  layout->addWidget(web_, 1);
  // What the seller types goes to the page.
  setFocusProxy(web_);
  showWall(CheckStage::Login);
}

void SellerView::setPage(QWebEnginePage* page) { web_->setPage(page); }

void SellerView::showWall(CheckStage wall) {
  setWindowTitle(
      text(wall == CheckStage::Verification ? VerificationWindowTitle : LoginWindowTitle));
}

void SellerView::placeNear(const WindowPlace& near) {
  QScreen* screen = nullptr;
  if (near.width > 0 && near.height > 0) {
    screen =
        QGuiApplication::screenAt(QPoint(near.left + near.width / 2, near.top + near.height / 2));
  }
  if (!screen) screen = QGuiApplication::primaryScreen();
  if (!screen) return;
  const QMargins frame(near.frameLeft, near.frameTop, near.frameRight, near.frameBottom);
  setGeometry(placeSellerView(PreferredSize, screen->availableGeometry(), frame));
}

void SellerView::dismiss() {
  dismissing_ = true;
  close();
  dismissing_ = false;
}

void SellerView::closeEvent(QCloseEvent* event) {
  QWidget::closeEvent(event);
  if (!dismissing_) emit closedBySeller();
}

}  // namespace marrowfen::browser
