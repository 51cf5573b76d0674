/*
 * Lets the user choose smoothing widths and 2D or 3D mode, with the arithmetic and checks kept in
 * a rules struct that needs no widgets. The constructor derives starting widths from the voxel
 * size and shows them as text. OK sends the texts through validation and, only if all pass, stores
 * the widths in the caller's struct and closes the dialog. Both caller pointers are used without a
 * null check and must outlive the dialog.
 */
#include "utilities/ui/TGaussSmoothForm.h"

#include "platform/rtl/SysUtils.h"
#include "utilities/HelpSeriesdesk.h"
#include "utilities/ui/TIconManager.h"
#include "utilities/ui/TMessageBoxes.h"

#include <QAction>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include <cmath>

// Adding 0.5 before rounding down rounds to the nearest whole number. A voxel of 1.5 mm across
// gives 4.5 + 0.5 = 5, so 5 mm; a slice of 3 mm gives 6.5, rounded down to 6 mm.
void TGaussSmoothRules::InitialWidths(const GaussSmoothStruct &s, float &x, float &y, float &z) {
  x = std::floor(3 * s.voxelX + 0.5f);
  y = std::floor(3 * s.voxelY + 0.5f);
  z = std::floor(2 * s.voxelZ + 0.5f);
}

std::string TGaussSmoothRules::Show(float value) { return plat::Format("%4.1f", value); }

// Works through the axes in order and stops at the first refusal. Results are collected in a local
// array and copied at the end, so out is untouched unless all three are valid.
std::string TGaussSmoothRules::Validate(const std::string texts[3], const float voxel[3], float out[3]) {
  static const char *const kAxis[3] = {"x", "y", "z"};
  float values[3];
  for (int i = 0; i < 3; ++i) {
    double v = 0;
    if (!plat::TryStrToFloat(texts[i], v))
      return "'" + texts[i] + "' is not a valid floating point value";
    values[i] = static_cast<float>(v);
    // Zero and negative widths are refused, and so is anything above 100 voxels. With a voxel of
    // 1.5 mm, 150 still passes and 151 does not.
    if (values[i] <= 0 || values[i] > 100 * voxel[i])
      return std::string("Invalid FWHH in ") + kAxis[i] + "-direction";
  }
  for (int i = 0; i < 3; ++i)
    out[i] = values[i];
  return {};
}

TGaussSmoothForm::TGaussSmoothForm(QWidget *owner, GaussSmoothStruct *params, bool *mode3D)
    : QDialog(owner, Qt::Dialog | Qt::WindowStaysOnTopHint), smoothParams(params), is3D(mode3D) {
  setWindowTitle("Gaussian Smoothing");
  auto *grid = new QGridLayout(this);
  auto *fwhh = new QGroupBox("FWHH (mm) ");
  auto *fg = new QGridLayout(fwhh);
  FWHH_X = new QLineEdit;
  FWHH_Y = new QLineEdit;
  FWHH_Z = new QLineEdit;
  X_res = new QLabel;
  Y_res = new QLabel;
  Z_res = new QLabel;
  fg->addWidget(new QLabel("Resolution (mm):"), 0, 2);
  const char *const captions[3] = {"X (across):", "Y (down):", "Z (slice):"};
  QLineEdit *edits[3] = {FWHH_X, FWHH_Y, FWHH_Z};
  QLabel *res[3] = {X_res, Y_res, Z_res};
  for (int i = 0; i < 3; ++i) {
    fg->addWidget(new QLabel(captions[i]), i + 1, 0);
    fg->addWidget(edits[i], i + 1, 1);
    fg->addWidget(res[i], i + 1, 2);
  }
  grid->addWidget(fwhh, 0, 0, 1, 2);
  auto *mode = new QGroupBox("Mode");
  auto *mg = new QGridLayout(mode);
  Button2D = new QRadioButton("2D");
  Button3D = new QRadioButton("3D");
  Button2D->setChecked(true);
  mg->addWidget(Button2D, 0, 0);
  mg->addWidget(Button3D, 0, 1);
  grid->addWidget(mode, 1, 0, 1, 2);
  CancelButton = new QPushButton("Cancel");
  GoButton = new QPushButton("OK");
  GoButton->setDefault(true);
  TIconManager::SetGlyph(CancelButton, TIconManager::eiCancel);
  TIconManager::SetGlyph(GoButton, TIconManager::eiOk);
  grid->addWidget(CancelButton, 2, 0);
  grid->addWidget(GoButton, 2, 1);
  connect(GoButton, &QPushButton::clicked, this, &TGaussSmoothForm::GoButtonClick);
  connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
  connect(Button2D, &QRadioButton::clicked, this, &TGaussSmoothForm::Button2DClick);
  connect(Button3D, &QRadioButton::clicked, this, &TGaussSmoothForm::Button3DClick);
  // The dialog has no menu, so the action must be added to the dialog itself for F1 to reach it.
  auto *help = new QAction("Help", this);
  help->setShortcut(Qt::Key_F1);
  connect(help, &QAction::triggered, this, &TGaussSmoothForm::HelpActionExecute);
  addAction(help);

  // The starting widths come from the voxel size, so widths already held in the caller's struct
  // are not shown.
  TGaussSmoothRules::InitialWidths(*smoothParams, fwhhX, fwhhY, fwhhZ);
  FWHH_X->setText(QString::fromStdString(TGaussSmoothRules::Show(fwhhX)));
  FWHH_Y->setText(QString::fromStdString(TGaussSmoothRules::Show(fwhhY)));
  FWHH_Z->setText(QString::fromStdString(TGaussSmoothRules::Show(fwhhZ)));
  X_res->setText(QString::fromStdString(TGaussSmoothRules::Show(smoothParams->voxelX)));
  Y_res->setText(QString::fromStdString(TGaussSmoothRules::Show(smoothParams->voxelY)));
  Z_res->setText(QString::fromStdString(TGaussSmoothRules::Show(smoothParams->voxelZ)));
  // The slice width matters only in 3D, so its box follows the mode.
  FWHH_Z->setEnabled(*is3D);
}

// All three texts are checked in either mode, so the Z text must be valid even while its box is
// disabled.
void TGaussSmoothForm::GoButtonClick() {
  const std::string texts[3] = {FWHH_X->text().toStdString(), FWHH_Y->text().toStdString(),
                                FWHH_Z->text().toStdString()};
  const float voxel[3] = {smoothParams->voxelX, smoothParams->voxelY, smoothParams->voxelZ};
  float widths[3];
  const std::string refused = TGaussSmoothRules::Validate(texts, voxel, widths);
  if (!refused.empty()) {
    TMessageBoxes::ShowMessage(QString::fromStdString(refused));
    return;
  }
  fwhhX = widths[0];
  fwhhY = widths[1];
  fwhhZ = widths[2];
  // The caller's struct changes only from here on; a refused entry returns above without touching
  // it.
  smoothParams->fwhhX = fwhhX;
  smoothParams->fwhhY = fwhhY;
  smoothParams->fwhhZ = fwhhZ;
  *is3D = Button3D->isChecked();
  FWHH_Z->setEnabled(*is3D);
  accept();
}

// The mode goes into the caller's flag at the click itself, ahead of OK. The Z text is kept while
// its box is disabled, so switching back to 3D brings the same width.
void TGaussSmoothForm::Button2DClick() {
  *is3D = false;
  FWHH_Z->setEnabled(false);
}

void TGaussSmoothForm::Button3DClick() {
  *is3D = true;
  FWHH_Z->setEnabled(true);
}

void TGaussSmoothForm::HelpActionExecute() { HelpSeriesdesk::getInstance()->displaySection(20, 25); }
