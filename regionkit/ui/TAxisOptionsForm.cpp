/*
 * Lets the user set the ranges of a chart's axes and choose how y is converted and where the x
 * values come from. The constructor builds the controls, connects them and only then fills them
 * from the chart, the stored attributes and the caller's scales, so the fill itself runs some of
 * the slots. A change of x type or a press of Update goes through UpdateLineProps, which has the x
 * values computed from the controls, and ShowXRange then shows their ends as the x range.
 * Everything stays in workX and workSettings until OKButtonClick has checked the manual ranges.
 */
#include "regionkit/ui/TAxisOptionsForm.h"

#include "parameters/GeneralAttrib.h"
#include "parameters/RoiAttrib.h"
#include "parameters/ui/TValuesListForm.h"
#include "regionkit/ui/RoiChart.h"
#include "utilities/HelpSeriesdesk.h"
#include "utilities/ui/TIconManager.h"
#include "utilities/ui/TMessageBoxes.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTimer>
#include <QVBoxLayout>

using namespace regionkit;

namespace {
// The range must come before the value: a new QDoubleSpinBox allows 0 to 99.99, so a start value
// of 1000 would be cut to 99.99. Later values are clamped to plus or minus max and rounded to two
// decimals, unless the decimals are changed.
QDoubleSpinBox *NumberEdit(QWidget *parent, double max, double value) {
  auto *e = new QDoubleSpinBox(parent);
  e->setRange(-max, max);
  e->setDecimals(2);
  e->setSingleStep(0.1);
  e->setValue(value);
  return e;
}
} // namespace

TAxisOptionsForm::TAxisOptionsForm(QWidget *owner, RoiChart *chart, std::vector<float> *xValues,
                                   ImageList *images, YAxisScale *yScale, XAxisScale *xScale)
    : QDialog(owner), chart(chart), xValues(xValues), images(images), yScale(yScale), xScale(xScale),
      workX(xValues ? *xValues : std::vector<float>{}), workSettings(XSpacingSettings::FromSettings()) {
  setWindowTitle("Axis options");
  resize(461, 392);
  auto *box = new QVBoxLayout(this);

  auto *yGroup = new QGroupBox("Y-axis ", this);
  auto *yGrid = new QGridLayout(yGroup);
  // Radio buttons with the same parent exclude each other. The y pair belongs to yGroup, the x
  // pair to xGroup and the source pair to xScaleGroup; giving two pairs one parent would let only
  // one of the four buttons be checked.
  AutoYscaleButton = new QRadioButton("Auto scaling", yGroup);
  ManualYscaleButton = new QRadioButton("Manual scaling", yGroup);
  MinYEdit = NumberEdit(yGroup, 10000, 0);
  MaxYEdit = NumberEdit(yGroup, 10000, 1000);
  auto *yScaleGroup = new QGroupBox("Y-scale:  ", yGroup);
  auto *ys = new QHBoxLayout(yScaleGroup);
  YScaleTypeComboBox = new QComboBox(yScaleGroup);
  // The index is cast to and from YAxisScale, so the entries must stay in the order of the enum's
  // values. YScaleTypeComboBoxChange relies on the positions too.
  YScaleTypeComboBox->addItems(
      {"Linear", "Difference ", "Rel. (%) difference ", "Logarithmic", "delta R2 (MRI)"});
  ys->addWidget(YScaleTypeComboBox);
  BaselineMinSpinEdit = new QSpinBox(yGroup);
  BaselineMaxSpinEdit = new QSpinBox(yGroup);
  BaselineMinSpinEdit->setRange(0, 1000);
  BaselineMaxSpinEdit->setRange(0, 1000);
  yGrid->addWidget(AutoYscaleButton, 0, 0);
  yGrid->addWidget(ManualYscaleButton, 1, 0);
  yGrid->addWidget(new QLabel("Min:", yGroup), 0, 1);
  yGrid->addWidget(MinYEdit, 0, 2);
  yGrid->addWidget(new QLabel("Max:", yGroup), 1, 1);
  yGrid->addWidget(MaxYEdit, 1, 2);
  yGrid->addWidget(yScaleGroup, 2, 0, 1, 3);
  yGrid->addWidget(new QLabel("Baseline range:", yGroup), 3, 0);
  yGrid->addWidget(BaselineMinSpinEdit, 3, 1);
  yGrid->addWidget(new QLabel("to", yGroup), 3, 2);
  yGrid->addWidget(BaselineMaxSpinEdit, 3, 3);
  box->addWidget(yGroup);

  auto *xGroup = new QGroupBox("X-axis ", this);
  auto *xGrid = new QGridLayout(xGroup);
  AutoXscaleButton = new QRadioButton("Auto scaling", xGroup);
  ManualXscaleButton = new QRadioButton("Manual scaling", xGroup);
  MinXEdit = NumberEdit(xGroup, 10000, 0);
  MaxXEdit = NumberEdit(xGroup, 10000, 1000);
  auto *xScaleGroup = new QGroupBox("X-scale: ", xGroup);
  auto *xs = new QGridLayout(xScaleGroup);
  XScaleTypeComboBox = new QComboBox(xScaleGroup);
  // Also in enum order, since the index is cast to XAxisScale. The entries from Echo Time on are
  // those XScaleTypeComboBoxChange treats as needing an MR series for Dicom values.
  XScaleTypeComboBox->addItems({"Image Number", "Image Time (dynamic)", "Echo Time (TE)",
                                "Inversion Time (TI)", "b-values (DWI)", "Flip angles (FA)"});
  UseDicomXButton = new QRadioButton("Use Dicom values (if Dicom)", xScaleGroup);
  ConstXvalSpaceButton = new QRadioButton("Constant X-values spacing:", xScaleGroup);
  // Set before any signal is connected, so no slot runs on the half-built dialog.
  UseDicomXButton->setChecked(true);
  MinXvalEdit = NumberEdit(xScaleGroup, 1e9, 0);
  DeltaXvalEdit = NumberEdit(xScaleGroup, 1e9, 1);
  Label7 = new QLabel("Min X:", xScaleGroup);
  Label8 = new QLabel("Delta X:", xScaleGroup);
  UpdateButton = new QPushButton("Update", xScaleGroup);
  EditXvalButton = new QPushButton("Edit", xScaleGroup);
  xs->addWidget(XScaleTypeComboBox, 0, 0, 1, 2);
  xs->addWidget(UseDicomXButton, 1, 0, 1, 2);
  xs->addWidget(ConstXvalSpaceButton, 2, 0, 1, 2);
  xs->addWidget(Label7, 3, 0);
  xs->addWidget(MinXvalEdit, 3, 1);
  xs->addWidget(Label8, 4, 0);
  xs->addWidget(DeltaXvalEdit, 4, 1);
  xs->addWidget(UpdateButton, 5, 0);
  xs->addWidget(EditXvalButton, 5, 1);
  xGrid->addWidget(AutoXscaleButton, 0, 0);
  xGrid->addWidget(ManualXscaleButton, 1, 0);
  xGrid->addWidget(new QLabel("Min:", xGroup), 0, 1);
  xGrid->addWidget(MinXEdit, 0, 2);
  xGrid->addWidget(new QLabel("Max:", xGroup), 1, 1);
  xGrid->addWidget(MaxXEdit, 1, 2);
  xGrid->addWidget(xScaleGroup, 2, 0, 1, 3);
  box->addWidget(xGroup);

  auto *buttons = new QHBoxLayout();
  OKButton = new QPushButton("OK", this);
  OKButton->setDefault(true);
  CancelButton = new QPushButton("Cancel", this);
  HelpButton = new QPushButton("Help", this);
  buttons->addWidget(OKButton);
  buttons->addWidget(CancelButton);
  buttons->addWidget(HelpButton);
  box->addLayout(buttons);

  const std::pair<QPushButton *, int> glyphs[] = {
      {OKButton, 47}, {UpdateButton, 47}, {CancelButton, 7}, {HelpButton, 32}, {EditXvalButton, 24}};
  for (const auto &[button, image] : glyphs)
    TIconManager::SetGlyph(button, image);
  connect(OKButton, &QPushButton::clicked, this, &TAxisOptionsForm::OKButtonClick);
  connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
  connect(HelpButton, &QPushButton::clicked, this,
          [] { HelpSeriesdesk::getInstance()->displaySection(20, 8); });
  connect(UpdateButton, &QPushButton::clicked, this, &TAxisOptionsForm::UpdateButtonClick);
  connect(EditXvalButton, &QPushButton::clicked, this, &TAxisOptionsForm::EditXvalButtonClick);
  // The signal activated comes only from a choice by the user, so the setCurrentIndex calls below
  // do not recompute the x values. The y box uses currentIndexChanged, which fires for calls from
  // code as well.
  connect(XScaleTypeComboBox, QOverload<int>::of(&QComboBox::activated), this,
          [this](int) { XScaleTypeComboBoxChange(true); });
  connect(YScaleTypeComboBox, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
          &TAxisOptionsForm::YScaleTypeComboBoxChange);
  for (QRadioButton *r : {AutoYscaleButton, ManualYscaleButton, AutoXscaleButton, ManualXscaleButton,
                          UseDicomXButton, ConstXvalSpaceButton})
    connect(r, &QRadioButton::toggled, this, &TAxisOptionsForm::AxisOptionsActionUpdate);

  // Filling.
  if (!IsDicomSeries(images)) {
    // Without a Dicom series the button is locked and its partner checked, which unchecks it
    // through the group's exclusion. UpdateLineProps then reads fromDicom as false.
    UseDicomXButton->setEnabled(false);
    ConstXvalSpaceButton->setChecked(true);
  }
  const GeneralAttrib *g = GeneralAttrib::GetInstance();
  BaselineMinSpinEdit->setValue(g->preBolusMin);
  BaselineMaxSpinEdit->setValue(g->preBolusMax);
  if (chart) {
    (chart->LeftAutomatic() ? AutoYscaleButton : ManualYscaleButton)->setChecked(true);
    (chart->BottomAutomatic() ? AutoXscaleButton : ManualXscaleButton)->setChecked(true);
    // The current range is loaded even when scaling is automatic, so switching to manual starts
    // from what the chart shows.
    MaxYEdit->setValue(chart->LeftMax());
    MinYEdit->setValue(chart->LeftMin());
    MaxXEdit->setValue(chart->BottomMax());
    MinXEdit->setValue(chart->BottomMin());
  } else {
    AutoYscaleButton->setChecked(true);
    AutoXscaleButton->setChecked(true);
  }
  if (yScale && xScale) {
    YScaleTypeComboBox->setCurrentIndex(static_cast<int>(*yScale));
    XScaleTypeComboBox->setCurrentIndex(static_cast<int>(*xScale));
    // Called explicitly because setCurrentIndex emits nothing when the index stays the same: with
    // index 0 stored, the box already stands there and the baseline edits would stay enabled.
    YScaleTypeComboBoxChange();
    // Passing false sets up the controls without computing, so workX keeps the caller's values. It
    // follows the loading of the chart's range on purpose of order: with Dicom values checked and
    // workX not empty, the x edits end up with the first and last x value instead.
    XScaleTypeComboBoxChange(false);
  } else {
    // Without scale pointers the two conversions are fixed, at Image Time and Logarithmic, and
    // shown locked. OKButtonClick then stores neither scales nor baseline.
    XScaleTypeComboBox->setCurrentIndex(1);
    XScaleTypeComboBox->setEnabled(false);
    YScaleTypeComboBox->setCurrentIndex(3);
    YScaleTypeComboBox->setEnabled(false);
    BaselineMinSpinEdit->setEnabled(false);
    BaselineMaxSpinEdit->setEnabled(false);
  }
  // The toggled signal fires only on a change, so a button that already had its state triggered
  // nothing; this call brings all edits in line with the buttons.
  AxisOptionsActionUpdate();
}

void TAxisOptionsForm::YScaleTypeComboBoxChange() {
  if (!yScale)
    return;
  const int t = YScaleTypeComboBox->currentIndex();
  // Difference, relative difference and delta R2 are the conversions that use a baseline; for
  // linear (0) and logarithmic (3) its edits are disabled.
  const bool baseline = t == 1 || t == 2 || t == 4;
  BaselineMinSpinEdit->setEnabled(baseline);
  BaselineMaxSpinEdit->setEnabled(baseline);
}

// Adapts the spacing controls to the chosen x type. With byUser it also recomputes the x values;
// the constructor passes false, so that opening the dialog changes none of them.
void TAxisOptionsForm::XScaleTypeComboBoxChange(bool byUser) {
  const auto type = static_cast<XAxisScale>(XScaleTypeComboBox->currentIndex());
  const XTypeControls c = ControlsForXType(type, workSettings);
  if (type >= xsEchoTime && UseDicomXButton->isChecked() && !IsMrSeries(images)) {
    TMessageBoxes::ShowMessage(QString::fromStdString(c.notMrMessage));
    // Dicom values of these types need an MR series. Falling back to constant spacing before
    // UpdateLineProps runs makes it compute from the two edits.
    ConstXvalSpaceButton->setChecked(true);
  }
  for (QWidget *w :
       std::initializer_list<QWidget *>{UseDicomXButton, EditXvalButton, UpdateButton, ConstXvalSpaceButton,
                                        Label7, Label8, MinXvalEdit, DeltaXvalEdit})
    w->setVisible(c.shown);
  if (c.shown) {
    Label7->setText(QString::fromStdString(c.minLabel));
    Label8->setText(QString::fromStdString(c.deltaLabel));
    ConstXvalSpaceButton->setText(QString::fromStdString(c.constCaption));
    // A negative number of decimals leaves the edits as they are. The decimals come before the
    // values, which would otherwise be rounded to the old precision.
    if (c.decimals >= 0) {
      MinXvalEdit->setDecimals(c.decimals);
      DeltaXvalEdit->setDecimals(c.decimals);
    }
    // When loadMin is false the minimum already in the edit stays, while the spacing is replaced
    // in either case.
    if (c.loadMin)
      MinXvalEdit->setValue(c.minValue);
    DeltaXvalEdit->setValue(c.deltaValue);
  }
  if (byUser)
    UpdateLineProps();
  // Read again here because UpdateLineProps may have switched to constant spacing; the range edits
  // are then left alone until Update is pressed.
  if (UseDicomXButton->isChecked())
    ShowXRange();
}

// Takes the first and last value, not the smallest and largest: 0, 2.5, 5 shows 0 to 5. An empty
// list leaves the edits unchanged. Only the edits change; the chart gets the range on OK, and only
// with manual scaling.
void TAxisOptionsForm::ShowXRange() {
  if (workX.empty())
    return;
  MaxXEdit->setValue(workX.back());
  MinXEdit->setValue(workX.front());
}

// Computes the x values for the chosen type and source, then shows a message if there is one and
// follows a requested switch to constant spacing.
void TAxisOptionsForm::UpdateLineProps() {
  // Taken before the computation, so a switch to constant spacing below does not change which
  // branch runs at the end.
  const bool fromDicom = UseDicomXButton->isChecked();
  const auto type = static_cast<XAxisScale>(XScaleTypeComboBox->currentIndex());
  const XValuesResult r =
      ComputeXValues(type, fromDicom, static_cast<float>(MinXvalEdit->value()),
                     static_cast<float>(DeltaXvalEdit->value()), images, workX, workSettings);
  if (!r.message.empty())
    TMessageBoxes::ShowMessage(QString::fromStdString(r.message));
  if (r.switchToConst)
    ConstXvalSpaceButton->setChecked(true);
  if (fromDicom && !workX.empty()) {
    // Shows the Dicom values as a start and a spacing: 10, 12.5, 15 gives 10 and 2.5. Only the
    // first two points count, so for uneven values the spacing is that of the first step.
    MinXvalEdit->setValue(workX[0]);
    // One point gives no spacing: the edit keeps what it showed.
    if (workX.size() > 1)
      DeltaXvalEdit->setValue(workX[1] - workX[0]);
  }
}

void TAxisOptionsForm::UpdateButtonClick() {
  // The order matters: the range shown next is read from the values computed here.
  UpdateLineProps();
  ShowXRange();
}

void TAxisOptionsForm::EditXvalButtonClick() {
  const ValueEditTexts t = ValueEditTextsFor(static_cast<XAxisScale>(XScaleTypeComboBox->currentIndex()));
  // The list dialog gets the working copy itself, so edited values reach the caller only through
  // OK in this dialog.
  TValuesListForm dialog(this, &workX, QString::fromStdString(t.caption), QString::fromStdString(t.label),
                         true, false);
  if (dialog.exec() == QDialog::Accepted)
    ShowXRange();
}

void TAxisOptionsForm::OKButtonClick() {
  const float minY = static_cast<float>(MinYEdit->value()), maxY = static_cast<float>(MaxYEdit->value());
  const float minX = static_cast<float>(MinXEdit->value()), maxX = static_cast<float>(MaxXEdit->value());
  if (ManualYscaleButton->isChecked()) {
    // Equal limits are refused too, as 5 to 5 spans nothing. The return leaves the dialog open for
    // a correction. With automatic scaling the edits are not checked at all.
    if (!(minY < maxY)) {
      TMessageBoxes::ShowMessage("Minimum Y-axis value must be less than maximum value");
      return;
    }
    if (chart)
      chart->SetLeftRange(minY, maxY);
  }
  if (ManualXscaleButton->isChecked()) {
    if (!(minX < maxX)) {
      TMessageBoxes::ShowMessage("Minimum X-axis value must be less than maximum value");
      return;
    }
    if (chart)
      chart->SetBottomRange(minX, maxX);
  }
  if (chart) {
    // The flags follow the radio buttons, whichever range was set above.
    chart->SetLeftAutomatic(AutoYscaleButton->isChecked());
    chart->SetBottomAutomatic(AutoXscaleButton->isChecked());
  }
  // Reached only after both checks have passed, so a refused range leaves the caller's x values
  // untouched.
  if (xValues)
    *xValues = workX;
  workSettings.Store();
  if (yScale && xScale) {
    *yScale = static_cast<YAxisScale>(YScaleTypeComboBox->currentIndex());
    *xScale = static_cast<XAxisScale>(XScaleTypeComboBox->currentIndex());
    // The checked start goes back into the edit first, so the value stored below is the one shown
    // and also lies within the edit's limits of 0 to 1000.
    BaselineMinSpinEdit->setValue(
        CheckedBaselineStart(BaselineMinSpinEdit->value(), BaselineMaxSpinEdit->value()));
    GeneralAttrib *g = GeneralAttrib::GetInstance();
    g->preBolusMin = BaselineMinSpinEdit->value();
    g->preBolusMax = BaselineMaxSpinEdit->value();
    RoiAttrib *a = RoiAttrib::GetInstance();
    a->xAxisScale = *xScale;
    a->yAxisScale = *yScale;
    try {
      // A failed save is reported but does not stop the dialog: the scales are already handed over
      // and it still closes as accepted.
      a->SaveToFile();
    } catch (const std::exception &e) {
      TMessageBoxes::ShowMessage(e.what());
    }
  }
  accept();
}

// Each switch within a pair toggles two buttons and so calls this twice. That does no harm,
// because it only derives the enabled state from the buttons' present state.
void TAxisOptionsForm::AxisOptionsActionUpdate() {
  MaxXEdit->setEnabled(!AutoXscaleButton->isChecked());
  MinXEdit->setEnabled(!AutoXscaleButton->isChecked());
  MaxYEdit->setEnabled(!AutoYscaleButton->isChecked());
  MinYEdit->setEnabled(!AutoYscaleButton->isChecked());
  MinXvalEdit->setEnabled(ConstXvalSpaceButton->isChecked());
  DeltaXvalEdit->setEnabled(ConstXvalSpaceButton->isChecked());
}
