/*
 * Edits the settings of a histogram and the axes of its chart in one dialog. The constructor fills
 * the controls from the settings record and the chart, and from then on the controls alone hold
 * the pending state. OK first has the range texts checked, and only then writes to both the chart
 * and the record; Cancel just rejects. The record is reached through pointers, so it must outlive
 * the dialog. The chart may be null, in which case only the record is read and written.
 */
#include "regionkit/ui/TImHistOptionsForm.h"

#include "parameters/RoiAttrib.h"
#include "regionkit/RoiHistogram.h"
#include "regionkit/ui/RoiChart.h"
#include "utilities/HelpSeriesdesk.h"
#include "utilities/ui/TIconManager.h"
#include "utilities/ui/TMessageBoxes.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

using namespace regionkit;

namespace {
// Chart limits and stored limits both pass through here, so the two kinds of number look alike in
// the edit fields.
QString Limit(double v) { return QString::fromStdString(FormatAxisLimit(v)); }
} // namespace

// Points straight at the fields of the RoiAttrib singleton, so what OK writes lands there without
// a copy back. usePalColors stays null, which hides the palette check box for this histogram.
HistOptionsSettings HistOptionsSettings::OfRoiAttrib() {
  RoiAttrib *a = RoiAttrib::GetInstance();
  HistOptionsSettings s;
  s.binCount = &a->HistBinCount;
  s.continuous = &a->isContinousHist;
  s.autoX = &a->HistAutoXscale;
  s.relFreq = &a->isRelHistFreqScale;
  s.xMax = &a->HistXscaleMax;
  s.xMin = &a->HistXscaleMin;
  s.multiSlice = &a->GetHistogramFromMultSlice;
  s.chartType = &a->histChartType;
  return s;
}

TImHistOptionsForm::TImHistOptionsForm(QWidget *owner, RoiChart *chart)
    : TImHistOptionsForm(owner, chart, "Image Histogram Options", HistOptionsSettings::OfRoiAttrib()) {}

// Builds the widgets, then loads the values, then connects the signals, so loading runs no slot.
// binCount, continuous, autoX, relFreq, xMax and xMin are used without a null test here or in the
// slots and must be set; the other three pointers may be null.
TImHistOptionsForm::TImHistOptionsForm(QWidget *owner, RoiChart *chart, const QString &caption,
                                       const HistOptionsSettings &settings)
    : QDialog(owner), chart(chart), s(settings) {
  setWindowTitle(caption);
  resize(371, 323);
  auto *box = new QVBoxLayout(this);
  auto *yGroup = new QGroupBox("Y-axis ", this);
  auto *yg = new QGridLayout(yGroup);
  AutoYscaleButton = new QRadioButton("Auto scaling", yGroup);
  ManualYscaleButton = new QRadioButton("Manual scaling", yGroup);
  MinYEdit = new QLineEdit("0", yGroup);
  MaxYEdit = new QLineEdit("1000", yGroup);
  YScaleComboBox = new QComboBox(yGroup);
  YScaleComboBox->addItems({"Linear", "Logarithmic", "Rel. frequency"});
  yg->addWidget(AutoYscaleButton, 0, 0);
  yg->addWidget(ManualYscaleButton, 1, 0);
  yg->addWidget(new QLabel("Min:", yGroup), 0, 1);
  yg->addWidget(MinYEdit, 0, 2);
  yg->addWidget(new QLabel("Max:", yGroup), 1, 1);
  yg->addWidget(MaxYEdit, 1, 2);
  yg->addWidget(new QLabel("Y-scale:", yGroup), 2, 0);
  yg->addWidget(YScaleComboBox, 2, 1, 1, 2);
  box->addWidget(yGroup);
  auto *xGroup = new QGroupBox("X-axis: ", this);
  auto *xg = new QGridLayout(xGroup);
  AutoXscaleButton = new QRadioButton("Auto scaling", xGroup);
  ManualXscaleButton = new QRadioButton("Manual scaling", xGroup);
  MinXEdit = new QLineEdit("0", xGroup);
  MaxXEdit = new QLineEdit("1000", xGroup);
  BinCountEdit = new QSpinBox(xGroup);
  // Set before any value goes in: a spin box starts with the range 0 to 99 and would cut a count
  // of 200 down to 99.
  BinCountEdit->setRange(1, 256);
  ContinousCheckBox = new QCheckBox("Continous", xGroup);
  xg->addWidget(AutoXscaleButton, 0, 0);
  xg->addWidget(ManualXscaleButton, 1, 0);
  xg->addWidget(new QLabel("Min:", xGroup), 0, 1);
  xg->addWidget(MinXEdit, 0, 2);
  xg->addWidget(new QLabel("Max:", xGroup), 1, 1);
  xg->addWidget(MaxXEdit, 1, 2);
  xg->addWidget(new QLabel("Number of bins:", xGroup), 2, 0);
  xg->addWidget(BinCountEdit, 2, 1);
  xg->addWidget(ContinousCheckBox, 2, 2);
  box->addWidget(xGroup);
  auto *typeGroup = new QGroupBox("Chart type ", this);
  auto *tg = new QHBoxLayout(typeGroup);
  HistogramRadioButton = new QRadioButton("Histogram", typeGroup);
  LinearRadioButton = new QRadioButton("Linear", typeGroup);
  AreaRadioButton = new QRadioButton("Area", typeGroup);
  // The user cannot pick Area, but the button still has a job: a stored chart type of 2 checks it,
  // and OK then writes 2 back instead of changing the type.
  AreaRadioButton->setEnabled(false);
  AreaRadioButton->setVisible(false);
  HistogramRadioButton->setChecked(true);
  tg->addWidget(HistogramRadioButton);
  tg->addWidget(LinearRadioButton);
  tg->addWidget(AreaRadioButton);
  box->addWidget(typeGroup);
  CumHistBox = new QCheckBox("Cumulative histogram for all slices", this);
  box->addWidget(CumHistBox);
  UsePalColorsCheckBox = new QCheckBox("Use active palette colors for histogram bars", this);
  box->addWidget(UsePalColorsCheckBox);
  auto *buttons = new QHBoxLayout();
  CancelButton = new QPushButton("Cancel", this);
  OKButton = new QPushButton("OK", this);
  HelpButton = new QPushButton("Help", this);
  buttons->addWidget(CancelButton);
  buttons->addWidget(OKButton);
  buttons->addWidget(HelpButton);
  box->addLayout(buttons);

  BinCountEdit->setValue(ClampBinCount(*s.binCount));
  ContinousCheckBox->setChecked(*s.continuous);
  // The Y scaling mode lives in the chart, not in the record, so without a chart the dialog shows
  // automatic.
  const bool leftAuto = chart ? chart->LeftAutomatic() : true;
  (leftAuto ? AutoYscaleButton : ManualYscaleButton)->setChecked(true);
  (*s.autoX ? AutoXscaleButton : ManualXscaleButton)->setChecked(true);
  if (chart) {
    MaxYEdit->setText(Limit(chart->LeftMax()));
    MinYEdit->setText(Limit(chart->LeftMin()));
  }
  // Under auto scaling the fields show the range the chart has now, under manual scaling the
  // stored limits. Auto scaling without a chart leaves the 0 and 1000 set at creation.
  if (*s.autoX && chart) {
    MaxXEdit->setText(Limit(chart->BottomMax()));
    MinXEdit->setText(Limit(chart->BottomMin()));
  } else if (!*s.autoX) {
    MaxXEdit->setText(Limit(*s.xMax));
    MinXEdit->setText(Limit(*s.xMin));
  }
  // One combo box stands for two settings, the chart's logarithmic axis and the record's relFreq.
  // Logarithmic wins: with both set, entry 1 is shown, and an unchanged OK keeps the logarithmic
  // axis and sets relFreq to false.
  YScaleComboBox->setCurrentIndex(chart && chart->LeftLogarithmic() ? 1 : (*s.relFreq ? 2 : 0));
  if (s.multiSlice)
    CumHistBox->setChecked(*s.multiSlice);
  else
    CumHistBox->hide();
  if (s.usePalColors)
    UsePalColorsCheckBox->setChecked(*s.usePalColors);
  else
    UsePalColorsCheckBox->hide();
  // Any stored value other than 1 or 2 leaves Histogram checked from above, so a 5 would be shown
  // as Histogram and written back as 0.
  if (!s.chartType)
    typeGroup->hide();
  else if (*s.chartType == 2)
    AreaRadioButton->setChecked(true);
  else if (*s.chartType == 1)
    LinearRadioButton->setChecked(true);

  TIconManager::SetGlyph(CancelButton, 7);
  TIconManager::SetGlyph(OKButton, 47);
  TIconManager::SetGlyph(HelpButton, 32);
  connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
  connect(OKButton, &QPushButton::clicked, this, &TImHistOptionsForm::OKButtonClick);
  connect(HelpButton, &QPushButton::clicked, this,
          [] { HelpSeriesdesk::getInstance()->displaySection(20, 27); });
  // Uses clicked, which setChecked does not emit, so only the user's own click replaces the X
  // limits.
  connect(ManualXscaleButton, &QRadioButton::clicked, this, &TImHistOptionsForm::ManualXscaleButtonClick);
  // The element type is spelled out because the list mixes radio buttons and check boxes.
  // Switching a pair toggles both of its buttons and runs the slot twice, which does no harm as it
  // only derives states.
  for (QAbstractButton *b : std::initializer_list<QAbstractButton *>{
           AutoXscaleButton, ManualXscaleButton, AutoYscaleButton, ManualYscaleButton, ContinousCheckBox})
    connect(b, &QAbstractButton::toggled, this, &TImHistOptionsForm::UpdateActionUpdate);
  // The buttons were set before their signals were connected, so the enabled states have to be
  // worked out once by hand.
  UpdateActionUpdate();
}

// Swaps the range the chart had under auto scaling for the stored manual limits, as a starting
// point for editing.
void TImHistOptionsForm::ManualXscaleButtonClick() {
  if (!ManualXscaleButton->isChecked())
    return;
  MaxXEdit->setText(Limit(*s.xMax));
  MinXEdit->setText(Limit(*s.xMin));
}

// Works from the current button states alone, so it can run at any time and in any order. A
// disabled field keeps its content; the bin count in particular is still written by OK while
// Continous is checked.
void TImHistOptionsForm::UpdateActionUpdate() {
  MinXEdit->setEnabled(!AutoXscaleButton->isChecked());
  MaxXEdit->setEnabled(!AutoXscaleButton->isChecked());
  MinYEdit->setEnabled(!AutoYscaleButton->isChecked());
  MaxYEdit->setEnabled(!AutoYscaleButton->isChecked());
  BinCountEdit->setEnabled(!ContinousCheckBox->isChecked());
}

// An empty message means the input was accepted and l holds the numbers. Otherwise the return
// comes before the first write, so the chart and the record are untouched and the dialog stays
// open for correction.
void TImHistOptionsForm::OKButtonClick() {
  HistOptionsInput in;
  in.minY = MinYEdit->text().toStdString();
  in.maxY = MaxYEdit->text().toStdString();
  in.minX = MinXEdit->text().toStdString();
  in.maxX = MaxXEdit->text().toStdString();
  in.manualY = ManualYscaleButton->isChecked();
  in.manualX = ManualXscaleButton->isChecked();
  HistOptionsLimits l;
  const std::string message = CheckHistogramOptions(in, l);
  if (!message.empty()) {
    TMessageBoxes::ShowMessage(QString::fromStdString(message));
    return;
  }
  if (s.chartType) {
    if (HistogramRadioButton->isChecked())
      *s.chartType = 0;
    else if (LinearRadioButton->isChecked())
      *s.chartType = 1;
    else if (AreaRadioButton->isChecked())
      *s.chartType = 2;
  }
  // A range is handed over only for an axis on manual scaling; for an automatic one just the mode
  // changes.
  if (chart) {
    chart->SetLeftAutomatic(AutoYscaleButton->isChecked());
    if (!AutoYscaleButton->isChecked())
      chart->SetLeftRange(l.minY, l.maxY);
    chart->SetBottomAutomatic(AutoXscaleButton->isChecked());
  }
  *s.autoX = AutoXscaleButton->isChecked();
  // Under auto scaling xMin and xMax keep their old values, so the last manual range is not lost.
  // After a manual 0 to 500 and a later OK with Auto, a click on Manual offers 0 and 500 again.
  if (!AutoXscaleButton->isChecked()) {
    if (chart)
      chart->SetBottomRange(l.minX, l.maxX);
    *s.xMax = static_cast<float>(l.maxX);
    *s.xMin = static_cast<float>(l.minX);
  }
  *s.continuous = ContinousCheckBox->isChecked();
  *s.binCount = BinCountEdit->value();
  if (s.multiSlice)
    *s.multiSlice = CumHistBox->isChecked();
  if (s.usePalColors)
    *s.usePalColors = UsePalColorsCheckBox->isChecked();
  *s.relFreq = YScaleComboBox->currentIndex() == 2;
  // Together with relFreq this undoes the combo box mapping: entry 0 clears both settings, entry 1
  // sets only the axis, entry 2 only relFreq. Without a chart, entry 1 has nowhere to be stored.
  if (chart)
    chart->SetLeftLogarithmic(YScaleComboBox->currentIndex() == 1);
  accept();
}
