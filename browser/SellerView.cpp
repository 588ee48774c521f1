#include "browser/SellerView.h"

#include <QCloseEvent>

#include "browser/BrowserEngine.h"

namespace marrowfen::browser {

SellerView::SellerView() {
  setWindowTitle(QString::fromStdU16String(std::u16string(LoginWindowTitle)));
  // Room for the marketplace's login form and its QR code.
  resize(1000, 760);
}

void SellerView::dismiss() {
  dismissing_ = true;
  close();
  dismissing_ = false;
}

void SellerView::closeEvent(QCloseEvent* event) {
  QWebEngineView::closeEvent(event);
  if (!dismissing_) emit closedBySeller();
}

}  // namespace marrowfen::browser
