#pragma once
// The small pieces the batch window's tab files build their controls with.

#include "parameters/TBatchAttrib.h"

#include <QCheckBox>
#include <QLayout>
#include <QString>

#include <string>

namespace batchtab {

inline QString Q(const std::string &s) { return QString::fromStdString(s); }
inline std::string S(const QString &s) { return s.toStdString(); }
inline TBatchAttrib &Batch() { return *TBatchAttrib::GetInstance(); }

template <class W> W *Named(W *widget, const char *name) {
  widget->setObjectName(name);
  return widget;
}

// A check box at the end of `layout`.
inline QCheckBox *Check(QLayout *layout, const char *caption, const char *name) {
  auto *box = Named(new QCheckBox(caption), name);
  layout->addWidget(box);
  return box;
}

} // namespace batchtab
