#pragma once
// The viewers take the whole of the window they are put into.

#include <QLayout>
#include <QVBoxLayout>
#include <QWidget>

// Puts `w` into `parent`, filling it: into its layout, or a new one.
inline void FillParent(QWidget *w, QWidget *parent) {
  w->QWidget::setParent(parent);
  if (!parent)
    return;
  QLayout *layout = parent->layout();
  if (!layout) {
    layout = new QVBoxLayout(parent);
    layout->setContentsMargins(0, 0, 0, 0);
  }
  layout->addWidget(w);
}
