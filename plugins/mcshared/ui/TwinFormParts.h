#pragma once
// The small makers and setters the analysis frames' forms are built and
// shown with: edits, track bars, boxes, rows and groups made in one call,
// and values written to a control only when they differ from what it shows
// (so that no change signal fires for a value it has already). Header only.

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QSlider>
#include <QSpinBox>
#include <QString>
#include <QStringList>
#include <QVBoxLayout>

#include <string>

namespace twin_form {

inline QSpinBox *Spin(QWidget *parent, int low, int high, int value) {
  auto *s = new QSpinBox(parent);
  s->setRange(low, high);
  s->setValue(value);
  return s;
}

inline QDoubleSpinBox *DSpin(QWidget *parent, double low, double high, double value, double step = 1,
                             int decimals = 2) {
  auto *s = new QDoubleSpinBox(parent);
  s->setDecimals(decimals);
  s->setRange(low, high);
  s->setSingleStep(step);
  s->setValue(value);
  return s;
}

inline QSlider *Track(QWidget *parent, int low, int high, int position) {
  auto *t = new QSlider(Qt::Horizontal, parent);
  t->setRange(low, high);
  t->setValue(position);
  return t;
}

inline QCheckBox *Check(QWidget *parent, const QString &caption, bool on = false) {
  auto *c = new QCheckBox(caption, parent);
  c->setChecked(on);
  return c;
}

inline QComboBox *Combo(QWidget *parent, const QStringList &items, int index) {
  auto *c = new QComboBox(parent);
  c->addItems(items);
  c->setCurrentIndex(index);
  return c;
}

// An edit that takes digits only.
inline QLineEdit *Digits(QWidget *parent, const QString &text) {
  auto *e = new QLineEdit(text, parent);
  e->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9]*"), e));
  e->setMaximumWidth(60);
  return e;
}

inline QHBoxLayout *Row(QVBoxLayout *into) {
  auto *r = new QHBoxLayout;
  into->addLayout(r);
  return r;
}

inline void Labelled(QHBoxLayout *row, QWidget *parent, const QString &label, QWidget *w) {
  row->addWidget(new QLabel(label, parent));
  row->addWidget(w);
}

// "short|long": the short part is the tooltip, the long one the status tip.
// The widget, given its object name.
template <class W> W *Named(W *w, const char *name) {
  w->setObjectName(name);
  return w;
}

inline void SetHint(QWidget *widget, const QString &hint) {
  const int bar = hint.indexOf('|');
  widget->setToolTip(bar < 0 ? hint : hint.left(bar));
  widget->setStatusTip(bar < 0 ? hint : hint.mid(bar + 1));
}

inline QVBoxLayout *Group(QVBoxLayout *into, QWidget *parent, const QString &title) {
  auto *g = new QGroupBox(title, parent);
  into->addWidget(g);
  return new QVBoxLayout(g);
}

inline void Put(QLineEdit *e, const std::string &text) {
  const QString t = QString::fromStdString(text);
  if (e->text() != t)
    e->setText(t);
}
inline void Put(QLabel *l, const std::string &text) {
  const QString t = QString::fromStdString(text);
  if (l->text() != t)
    l->setText(t);
}
inline void Put(QSpinBox *s, int v) {
  if (s->value() != v)
    s->setValue(v);
}
inline void Put(QSlider *s, int v) {
  if (s->value() != v)
    s->setValue(v);
}
inline void Put(QDoubleSpinBox *s, double v) {
  if (s->value() != v)
    s->setValue(v);
}
inline void Put(QComboBox *c, int index) {
  if (c->currentIndex() != index)
    c->setCurrentIndex(index);
}
// A radio button is only ever checked: its group unchecks the others.
inline void Put(QRadioButton *b, bool on) {
  if (on && !b->isChecked())
    b->setChecked(true);
}

} // namespace twin_form
