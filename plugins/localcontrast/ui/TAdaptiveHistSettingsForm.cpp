/*
 * Builds the settings dialog by hand, with fixed positions, and registers it as the one the
 * equalisation asks for its values. The maker installed at the end creates a form with the
 * caller's two pointers, and ask() runs it modally. OK has the typed values checked and then
 * writes them through the pointers before the dialog closes; Cancel leaves them as they were.
 */
#include "plugins/localcontrast/ui/TAdaptiveHistSettingsForm.h"

#include "utilities/ui/TIconManager.h"
#include "utilities/ui/TMessageBoxes.h"

#include <QDoubleSpinBox>
#include <QLabel>
#include <QPushButton>

namespace {

QDoubleSpinBox *SpinEdit(QWidget *parent, const char *name, double maximum, double value, int top) {
  auto *edit = new QDoubleSpinBox(parent);
  edit->setObjectName(name);
  // The range comes before the value: a spin box holds its value to the current range, and the
  // default maximum of 99.99 would cut the preset 300.
  edit->setRange(0, maximum);
  edit->setDecimals(1);
  edit->setSingleStep(0.1);
  edit->setValue(value);
  edit->setGeometry(120, top, 97, 24);
  return edit;
}

QLabel *Caption(QWidget *parent, const char *name, const char *text, int top) {
  auto *label = new QLabel(text, parent);
  label->setObjectName(name);
  // Four pixels lower than its field, which centres the 16-pixel text on the 24-pixel box.
  label->setGeometry(32, top + 4, 80, 16);
  return label;
}

} // namespace

TAdaptiveHistSettingsForm::TAdaptiveHistSettingsForm(QWidget *owner, int *clipFactor, int *windowSize)
    : QDialog(owner), clipFactor(clipFactor), windowSize(windowSize) {
  setWindowTitle("Adaptive hist. settings");
  setFont(QFont("Tahoma", 8));
  setFixedSize(248, 205);
  Label1 = Caption(this, "Label1", "Clip factor:", 40);
  Label2 = Caption(this, "Label2", "Window size:", 88);
  ClipFactorEdit = SpinEdit(this, "ClipFactorEdit", kAdaptiveClipFactorMax, 300, 40);
  WinSizeEdit = SpinEdit(this, "WinSizeEdit", kAdaptiveWindowSizeMax, 30, 88);
  OKBitBtn = new QPushButton("OK", this);
  OKBitBtn->setObjectName("OKBitBtn");
  OKBitBtn->setDefault(true);
  OKBitBtn->setGeometry(40, 152, 75, 27);
  TIconManager::SetGlyph(OKBitBtn, 47);
  connect(OKBitBtn, &QPushButton::clicked, this, &TAdaptiveHistSettingsForm::OKBitBtnClick);
  // The run can be given up here: nothing is made without OK.
  CancelBitBtn = new QPushButton("Cancel", this);
  CancelBitBtn->setObjectName("CancelBitBtn");
  CancelBitBtn->setGeometry(133, 152, 75, 27);
  connect(CancelBitBtn, &QPushButton::clicked, this, &QDialog::reject);
}

void TAdaptiveHistSettingsForm::OKBitBtnClick() {
  // The values are checked as typed, before truncation.
  const std::string refusal = AdaptiveSettingsRefusal(ClipFactorEdit->value(), WinSizeEdit->value());
  if (!refusal.empty()) {
    TMessageBoxes::Warn(QString::fromStdString(refusal));
    // Without accept() the dialog stays open with the entries kept, so the user can correct them.
    return;
  }
  *clipFactor = static_cast<int>(ClipFactorEdit->value());
  *windowSize = static_cast<int>(WinSizeEdit->value());
  // Comes after the writes, so that the values are in place once ask() returns true.
  accept();
}

void InstallAdaptiveHistSettingsDialog(bool install) {
  if (!install) {
    // An empty maker replaces the installed one.
    AdaptiveSettingsDialog::setMaker({});
    return;
  }
  AdaptiveSettingsDialog::setMaker([](int *clipFactor, int *windowSize) -> AdaptiveSettingsDialog * {
    // The form has no parent, so Qt does not delete it; that is left to whoever asked for it.
    return new TAdaptiveHistSettingsForm(nullptr, clipFactor, windowSize);
  });
}
