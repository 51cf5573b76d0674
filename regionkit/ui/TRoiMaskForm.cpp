/*
 * Builds a small dialog of fixed size whose controls start from the window domain's stored mask
 * choices and are handed back to it on OK. OK leaves the dialog open, so masking can be repeated
 * with other settings; the close button leads to closeEvent, which tells the domain and drops the
 * pointer. The domain may be null: the controls then take defaults and OK does nothing.
 */
#include "regionkit/ui/TRoiMaskForm.h"

#include "pixstore/WinDomainInterface.h"
#include "utilities/HelpSeriesdesk.h"
#include "utilities/ui/TIconManager.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <climits>
#include <cmath>

// Adding 0.5 before the floor sends negative halves upwards too: -2.5 becomes -2.0 and stays -2,
// where std::round would give -3. The result must fit an int.
int TRoiMaskForm::round(float value) { return static_cast<int>(std::floor(value + 0.5f)); }

TRoiMaskForm::TRoiMaskForm(QWidget *owner, WinDomainInterface *domain) : QDialog(owner), domain(domain) {
  setWindowTitle("ROI mask");
  setWindowFlags(windowFlags() | Qt::WindowStaysOnTopHint);
  // Qt deletes the dialog once a close is accepted, so it must be created with new, and pointers
  // to it are invalid afterwards.
  setAttribute(Qt::WA_DeleteOnClose);
  setFixedSize(200, 241);
  auto *layout = new QVBoxLayout(this);

  GroupBox1 = new QGroupBox("Mask pixels", this);
  auto *g1 = new QVBoxLayout(GroupBox1);
  MaskOutsideButton = new QRadioButton("Outside ROI", GroupBox1);
  MaskOutsideButton->setToolTip("Maks pixels outside ROI");
  MaskInsideButton = new QRadioButton("Inside ROI", GroupBox1);
  MaskInsideButton->setToolTip("Mask pixels inside ROI");
  g1->addWidget(MaskOutsideButton);
  g1->addWidget(MaskInsideButton);
  auto *valueRow = new QHBoxLayout;
  Label1 = new QLabel("Masked pixels' value:", GroupBox1);
  MaskValueSpinEdit = new QSpinBox(GroupBox1);
  // Must come before setValue: a spin box starts with the range 0 to 99 and would clamp a stored
  // -1000 to 0.
  MaskValueSpinEdit->setRange(INT_MIN, INT_MAX);
  MaskValueSpinEdit->setToolTip("Value of masked pixels");
  valueRow->addWidget(Label1);
  valueRow->addWidget(MaskValueSpinEdit);
  g1->addLayout(valueRow);
  layout->addWidget(GroupBox1);

  // Radio buttons exclude one another among siblings, so the scope pair needs its own parent to
  // stay independent of the inside/outside pair.
  GroupBox2 = new QGroupBox("Scope", this);
  auto *g2 = new QVBoxLayout(GroupBox2);
  CurrentImageScopeButton = new QRadioButton("Current Image", GroupBox2);
  CurrentImageScopeButton->setToolTip("Mask current image only");
  AllImageScopeButton = new QRadioButton("All Active Images", GroupBox2);
  AllImageScopeButton->setToolTip("Mask all images with visible ROI");
  g2->addWidget(CurrentImageScopeButton);
  g2->addWidget(AllImageScopeButton);
  layout->addWidget(GroupBox2);

  MaskCheckBox = new QCheckBox("Create binary mask from ROI", this);
  layout->addWidget(MaskCheckBox);
  auto *buttons = new QHBoxLayout;
  BitBtn1 = new QPushButton("Close", this);
  BitBtn2 = new QPushButton("OK", this);
  TIconManager::SetGlyph(BitBtn1, TIconManager::eiClose);
  TIconManager::SetGlyph(BitBtn2, TIconManager::eiOk);
  buttons->addWidget(BitBtn1);
  buttons->addWidget(BitBtn2);
  layout->addLayout(buttons);
  connect(BitBtn1, &QPushButton::clicked, this, &TRoiMaskForm::BitBtn1Click);
  connect(BitBtn2, &QPushButton::clicked, this, &TRoiMaskForm::BitBtn2Click);
  // The action sits in no menu; adding it to the dialog is what makes F1 work.
  auto *help = new QAction("Help", this);
  help->setShortcut(Qt::Key_F1);
  addAction(help);
  connect(help, &QAction::triggered, this, &TRoiMaskForm::HelpActionExecute);

  MaskValueSpinEdit->setValue(domain ? domain->getRoiMaskValue() : 0);
  (domain && domain->getRoiMaskInside() ? MaskInsideButton : MaskOutsideButton)->setChecked(true);
  (domain && domain->getRoiMaskAll() ? AllImageScopeButton : CurrentImageScopeButton)->setChecked(true);
  MaskCheckBox->setChecked(domain && domain->getCreateBinaryRoiMask());
  if (owner)
    move(owner->geometry().center() - rect().center());
}

void TRoiMaskForm::BitBtn2Click() {
  if (domain)
    domain->doRoiMask(MaskInsideButton->isChecked(), AllImageScopeButton->isChecked(),
                      MaskCheckBox->isChecked(), MaskValueSpinEdit->value());
}

void TRoiMaskForm::BitBtn1Click() { close(); }
void TRoiMaskForm::CancelButtonClick() { close(); }
void TRoiMaskForm::HelpActionExecute() { HelpSeriesdesk::getInstance()->displaySection(20, 32); }

void TRoiMaskForm::closeEvent(QCloseEvent *event) {
  event->accept();
  // The image window forgets the dialog, which frees itself on close.
  if (domain)
    domain->cancelRoiMask();
  // A further close event before the deletion must not call cancelRoiMask again.
  domain = nullptr;
}
