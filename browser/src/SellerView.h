// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QWidget>

#include "marrowfen/browser/BrowserEngine.h"

class QLabel;
class QWebEnginePage;
class QWebEngineView;

namespace marrowfen::browser {

// The window in which the seller logs in or solves a captcha: a line saying
// that it closes by itself, above the page. Says when the seller closed it,
// as opposed to the program.
class SellerView : public QWidget {
  Q_OBJECT

 public:
  SellerView();

  void setPage(QWebEnginePage* page);
  // Titles the window for the wall it shows: CheckStage::Login or Verification.
  void showWall(CheckStage wall);
  // Sizes and centres the window on the screen of `near` (the primary screen
  // when `near` is empty).
  void placeNear(const WindowPlace& near);
  // Hides the window without reporting it as the seller's doing.
  void dismiss();

 signals:
  void closedBySeller();

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  QLabel* note_;
  QWebEngineView* web_;
  bool dismissing_ = false;
};

}  // namespace marrowfen::browser
