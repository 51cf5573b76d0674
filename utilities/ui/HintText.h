#pragma once
// Hints written "short|long": the short part is the tooltip, the long one the
// status tip that a status line shows; a hint without a bar is both.

#include <QString>
#include <QWidget>

inline void SetHint(QWidget *widget, const QString &hint) {
  const int bar = hint.indexOf('|');
  widget->setToolTip(bar < 0 ? hint : hint.left(bar));
  widget->setStatusTip(bar < 0 ? hint : hint.mid(bar + 1));
}
