#pragma once

#include <QWebEngineView>

namespace marrowfen::browser {

// The window in which the seller logs in or solves a captcha. Says when the
// seller closed it, as opposed to the program.
class SellerView : public QWebEngineView {
  Q_OBJECT

 public:
  SellerView();
  // Hides the window without reporting it as the seller's doing.
  void dismiss();

 signals:
  void closedBySeller();

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  bool dismissing_ = false;
};

}  // namespace marrowfen::browser
