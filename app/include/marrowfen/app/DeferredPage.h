// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QWidget>
#include <functional>

namespace marrowfen::app {

// A page of a tab widget whose contents are made the first time they are
// shown or asked for: a page no one opens costs the window's start nothing.
class DeferredPage : public QWidget {
  Q_OBJECT

 public:
  // `make` builds the contents as a child of the page it is given.
  explicit DeferredPage(std::function<QWidget*(QWidget* page)> make, QWidget* parent = nullptr);

  // The contents, made now if they were not yet.
  QWidget* contents();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  std::function<QWidget*(QWidget* page)> make_;
  QWidget* contents_ = nullptr;
};

}  // namespace marrowfen::app
