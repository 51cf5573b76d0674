/*
 * Lets the user pick regular blocks of images and writes the result as flags into an array the
 * caller owns. The constructor clears the flags and fits the limits of the spin boxes to the
 * number of images. OK hands the four values to AdvancedBlockSelection, which sets the flags,
 * while Cancel leaves them cleared. The array must therefore outlive the dialog.
 */
#include "seriesdesk/ui/TAdvancedSelectionForm.h"

#include "seriesdesk/SeriesDialogsForms.h"
#include "utilities/MessageSink.h"

#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

TAdvancedSelectionForm::TAdvancedSelectionForm(QWidget *owner, bool *flags, int n)
    : QDialog(owner), selection(flags), count(std::max(0, n)) {
  setObjectName("AdvancedSelectionForm");
  setWindowTitle("Advanced Selection");
  resize(305, 216);
  // Uses the member count, already raised to at least 0, so a negative n clears nothing.
  if (selection)
    std::fill(selection, selection + count, false);
  auto *layout = new QVBoxLayout(this);
  auto *grid = new QGridLayout;
  grid->addWidget(new QLabel("# images", this), 0, 1);
  // Floating-point spin boxes with a step of 0.1; their values count as whole images.
  auto spin = [this, grid](const char *name, const char *label, int row, double lower, double value) {
    auto *s = new QDoubleSpinBox(this);
    s->setObjectName(name);
    s->setDecimals(1);
    s->setSingleStep(0.1);
    s->setRange(lower, 500);
    s->setValue(value);
    grid->addWidget(new QLabel(label, this), row, 0);
    grid->addWidget(s, row, 1);
    return s;
  };
  BlockSelectEdit = spin("BlockSelectEdit", "Select blocls of:", 1, 1, 2);
  BlockSkipEdit = spin("BlockSkipEdit", "Skip between  blocks:", 2, 1, 1);
  SkipImtSpinEdit = spin("SkipImtSpinEdit", "Skip first:", 3, 0, 1);
  LastSelSpinEdit = spin("LastSelSpinEdit", "Stop selection after:", 4, 1, 1);
  // With 12 images the skip goes up to 11, leaving at least one image, and the stop value up to
  // 12.
  SkipImtSpinEdit->setMaximum(std::max(0, count - 1));
  SkipImtSpinEdit->setValue(0);
  // A maximum below the lower bound would move the lower bound: keep 1.
  LastSelSpinEdit->setMaximum(std::max(1, count));
  // For an empty list the spin box raises this 0 to its minimum of 1.
  LastSelSpinEdit->setValue(count);
  layout->addLayout(grid);
  auto *buttons = new QHBoxLayout;
  buttons->addStretch();
  OKBitBtn = new QPushButton("OK", this);
  OKBitBtn->setObjectName("OKBitBtn");
  OKBitBtn->setDefault(true);
  CancelBitBtn = new QPushButton("Cancel", this);
  CancelBitBtn->setObjectName("CancelBitBtn");
  buttons->addWidget(OKBitBtn);
  buttons->addWidget(CancelBitBtn);
  layout->addLayout(buttons);
  connect(OKBitBtn, &QPushButton::clicked, this, &TAdvancedSelectionForm::OKBitBtnClick);
  connect(CancelBitBtn, &QPushButton::clicked, this, &QDialog::reject);
}

void TAdvancedSelectionForm::OKBitBtnClick() {
  const std::string message =
      AdvancedBlockSelection(selection, count, BlockSelectEdit->value(), BlockSkipEdit->value(),
                             SkipImtSpinEdit->value(), LastSelSpinEdit->value());
  // The text is empty when the rule was accepted.
  if (!message.empty())
    showGeneralMessage(itError, dtOK, "Velmorane", message);
  accept();
}
