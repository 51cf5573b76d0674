/*
 * Shows a RescaleSettingsStruct as rows of a switch with its spin boxes and copies the edited
 * state back when OK is pressed. The constructor loads the struct, UpdateActionUpdate keeps the
 * enabled states in step with the switches, and OKBitBtnClick is the one place that writes.
 * Cancelling therefore leaves the struct untouched. The struct is borrowed, so it must outlive the
 * dialog.
 */
#include "app/ui/TPixelRescaleForm.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QVBoxLayout>

#include <limits>

TPixelRescaleForm::TPixelRescaleForm(QWidget *owner, RescaleSettingsStruct *s) : QDialog(owner), settings(s) {
  setWindowTitle("Image rescale");
  auto *main = new QVBoxLayout(this);
  auto *limits = new QGroupBox("Set pixel limits: ", this);
  auto *grid = new QGridLayout(limits);
  // Two decimals also limit what is kept: a loaded 0.126 becomes 0.13 in the box, and OK writes
  // 0.13 back.
  auto spin = [this](double upper) {
    auto *e = new QDoubleSpinBox(this);
    e->setDecimals(2);
    e->setSingleStep(0.1);
    e->setRange(-std::numeric_limits<double>::max(), upper);
    return e;
  };
  // Without an explicit range a QDoubleSpinBox stops at 99.99, too low for pixel values.
  const double none = std::numeric_limits<double>::max();
  fMaxChk = new QCheckBox("Set pixels GREATER than:", limits);
  fMinChk = new QCheckBox("Set pixels LESS than:", limits);
  fEqualChk = new QCheckBox("Set pixels EQUAL to:", limits);
  fMaxEdit = spin(none);
  fMinEdit = spin(none);
  fEqualEdit = spin(none);
  setMaxEdit = spin(none);
  setMinEdit = spin(none);
  setEqualEdit = spin(none);
  int row = 0;
  // The tuples copy the pointers, so all six spin boxes must have been created before this loop.
  for (auto [chk, limit, value] :
       {std::tuple{fMaxChk, fMaxEdit, setMaxEdit}, std::tuple{fMinChk, fMinEdit, setMinEdit},
        std::tuple{fEqualChk, fEqualEdit, setEqualEdit}}) {
    grid->addWidget(chk, row, 0);
    grid->addWidget(limit, row, 1);
    grid->addWidget(new QLabel("to value:", limits), row, 2);
    grid->addWidget(value, row, 3);
    connect(chk, &QCheckBox::toggled, this, &TPixelRescaleForm::UpdateActionUpdate);
    ++row;
  }
  main->addWidget(limits);
  auto *global = new QGroupBox("Global rescale", this);
  auto *g = new QGridLayout(global);
  fRescaleChk = new QCheckBox("Rescale to gloal average pixel value:", global);
  // The target alone has an upper bound. A stored average of 12000 would load as 10000, and OK
  // would store that.
  RescaleToEdit = spin(10000);
  g->addWidget(fRescaleChk, 0, 0);
  g->addWidget(RescaleToEdit, 0, 1);
  connect(fRescaleChk, &QCheckBox::toggled, this, &TPixelRescaleForm::UpdateActionUpdate);
  main->addWidget(global);
  auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  connect(buttons, &QDialogButtonBox::accepted, this, &TPixelRescaleForm::OKBitBtnClick);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  main->addWidget(buttons);

  fMaxChk->setChecked(s->setGreater != 0);
  fMinChk->setChecked(s->setLess != 0);
  fEqualChk->setChecked(s->setEqual != 0);
  fMaxEdit->setValue(s->greaterThan);
  fMinEdit->setValue(s->lessThan);
  fEqualEdit->setValue(s->equalTo);
  setMaxEdit->setValue(s->greaterValue);
  setMinEdit->setValue(s->lessValue);
  setEqualEdit->setValue(s->equalValue);
  RescaleToEdit->setValue(s->targetAverage);
  fRescaleChk->setChecked(false);
  // Needed because toggled fires only on a change: a switch that starts and stays off emits
  // nothing, and its spin boxes would remain enabled.
  UpdateActionUpdate();
}

// Disabling a spin box keeps its value, so OK still stores the numbers of rows that are switched
// off.
void TPixelRescaleForm::UpdateActionUpdate() {
  fMaxEdit->setEnabled(fMaxChk->isChecked());
  setMaxEdit->setEnabled(fMaxChk->isChecked());
  fMinEdit->setEnabled(fMinChk->isChecked());
  setMinEdit->setEnabled(fMinChk->isChecked());
  fEqualEdit->setEnabled(fEqualChk->isChecked());
  setEqualEdit->setEnabled(fEqualChk->isChecked());
  RescaleToEdit->setEnabled(fRescaleChk->isChecked());
}

void TPixelRescaleForm::OKBitBtnClick() {
  settings->setGreater = fMaxChk->isChecked();
  settings->setLess = fMinChk->isChecked();
  settings->setEqual = fEqualChk->isChecked();
  settings->rescale = fRescaleChk->isChecked();
  settings->greaterThan = static_cast<float>(fMaxEdit->value());
  settings->lessThan = static_cast<float>(fMinEdit->value());
  settings->equalTo = static_cast<float>(fEqualEdit->value());
  settings->greaterValue = static_cast<float>(setMaxEdit->value());
  settings->lessValue = static_cast<float>(setMinEdit->value());
  settings->equalValue = static_cast<float>(setEqualEdit->value());
  settings->targetAverage = static_cast<float>(RescaleToEdit->value());
  // Comes after the writes, so the struct is complete when exec returns Accepted to the caller.
  accept();
}
