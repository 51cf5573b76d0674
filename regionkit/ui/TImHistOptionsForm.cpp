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
QString Limit(double v) { return QString::fromStdString(FormatAxisLimit(v)); }
} // namespace

TImHistOptionsForm::TImHistOptionsForm(QWidget *owner, RoiChart *chart) : QDialog(owner), chart(chart) {
  setWindowTitle("Image Histogram Options");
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
  AreaRadioButton->setEnabled(false);
  AreaRadioButton->setVisible(false);
  HistogramRadioButton->setChecked(true);
  tg->addWidget(HistogramRadioButton);
  tg->addWidget(LinearRadioButton);
  tg->addWidget(AreaRadioButton);
  box->addWidget(typeGroup);
  CumHistBox = new QCheckBox("Cumulative histogram for all slices", this);
  box->addWidget(CumHistBox);
  auto *buttons = new QHBoxLayout();
  CancelButton = new QPushButton("Cancel", this);
  OKButton = new QPushButton("OK", this);
  HelpButton = new QPushButton("Help", this);
  buttons->addWidget(CancelButton);
  buttons->addWidget(OKButton);
  buttons->addWidget(HelpButton);
  box->addLayout(buttons);

  const RoiAttrib *a = RoiAttrib::GetInstance();
  BinCountEdit->setValue(ClampBinCount(a->HistBinCount));
  ContinousCheckBox->setChecked(a->isContinousHist);
  const bool leftAuto = chart ? chart->LeftAutomatic() : true;
  (leftAuto ? AutoYscaleButton : ManualYscaleButton)->setChecked(true);
  (a->HistAutoXscale ? AutoXscaleButton : ManualXscaleButton)->setChecked(true);
  if (chart) {
    MaxYEdit->setText(Limit(chart->LeftMax()));
    MinYEdit->setText(Limit(chart->LeftMin()));
  }
  if (a->HistAutoXscale && chart) {
    MaxXEdit->setText(Limit(chart->BottomMax()));
    MinXEdit->setText(Limit(chart->BottomMin()));
  } else if (!a->HistAutoXscale) {
    MaxXEdit->setText(Limit(a->HistXscaleMax));
    MinXEdit->setText(Limit(a->HistXscaleMin));
  }
  YScaleComboBox->setCurrentIndex(chart && chart->LeftLogarithmic() ? 1 : (a->isRelHistFreqScale ? 2 : 0));
  CumHistBox->setChecked(a->GetHistogramFromMultSlice);
  if (a->histChartType == 2)
    AreaRadioButton->setChecked(true);
  else if (a->histChartType == 1)
    LinearRadioButton->setChecked(true);

  TIconManager::SetGlyph(CancelButton, 7);
  TIconManager::SetGlyph(OKButton, 47);
  TIconManager::SetGlyph(HelpButton, 32);
  connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
  connect(OKButton, &QPushButton::clicked, this, &TImHistOptionsForm::OKButtonClick);
  connect(HelpButton, &QPushButton::clicked, this,
          [] { HelpSeriesdesk::getInstance()->displaySection(20, 27); });
  connect(ManualXscaleButton, &QRadioButton::clicked, this, &TImHistOptionsForm::ManualXscaleButtonClick);
  for (QAbstractButton *b : std::initializer_list<QAbstractButton *>{
           AutoXscaleButton, ManualXscaleButton, AutoYscaleButton, ManualYscaleButton, ContinousCheckBox})
    connect(b, &QAbstractButton::toggled, this, &TImHistOptionsForm::UpdateActionUpdate);
  UpdateActionUpdate();
}

void TImHistOptionsForm::ManualXscaleButtonClick() {
  if (!ManualXscaleButton->isChecked())
    return;
  const RoiAttrib *a = RoiAttrib::GetInstance();
  MaxXEdit->setText(Limit(a->HistXscaleMax));
  MinXEdit->setText(Limit(a->HistXscaleMin));
}

void TImHistOptionsForm::UpdateActionUpdate() {
  MinXEdit->setEnabled(!AutoXscaleButton->isChecked());
  MaxXEdit->setEnabled(!AutoXscaleButton->isChecked());
  MinYEdit->setEnabled(!AutoYscaleButton->isChecked());
  MaxYEdit->setEnabled(!AutoYscaleButton->isChecked());
  BinCountEdit->setEnabled(!ContinousCheckBox->isChecked());
}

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
  RoiAttrib *a = RoiAttrib::GetInstance();
  if (HistogramRadioButton->isChecked())
    a->histChartType = 0;
  else if (LinearRadioButton->isChecked())
    a->histChartType = 1;
  else if (AreaRadioButton->isChecked())
    a->histChartType = 2;
  if (chart) {
    chart->SetLeftAutomatic(AutoYscaleButton->isChecked());
    if (!AutoYscaleButton->isChecked())
      chart->SetLeftRange(l.minY, l.maxY);
    chart->SetBottomAutomatic(AutoXscaleButton->isChecked());
  }
  a->HistAutoXscale = AutoXscaleButton->isChecked();
  if (!AutoXscaleButton->isChecked()) {
    if (chart)
      chart->SetBottomRange(l.minX, l.maxX);
    a->HistXscaleMax = static_cast<float>(l.maxX);
    a->HistXscaleMin = static_cast<float>(l.minX);
  }
  a->isContinousHist = ContinousCheckBox->isChecked();
  a->HistBinCount = BinCountEdit->value();
  a->GetHistogramFromMultSlice = CumHistBox->isChecked();
  a->isRelHistFreqScale = YScaleComboBox->currentIndex() == 2;
  if (chart)
    chart->SetLeftLogarithmic(YScaleComboBox->currentIndex() == 1);
  accept();
}
