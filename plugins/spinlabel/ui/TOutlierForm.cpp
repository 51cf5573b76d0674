/*
 * Lets the user look for outliers in a list of statistics and shows the result as a scatter plot
 * with average and cut-off lines. The calculation is left to an OutlierDetection object, which the
 * constructor creates from the caller's data. Handlers pass control values to that object, and
 * those that alter the picture then call updateCurves, which recomputes, refills the four series
 * and rescales the axes. The series and axes are created once and reused. The destructor stores
 * the raw or perfusion choice in the shared ASLAttrib instance.
 */
#include "plugins/spinlabel/ui/TOutlierForm.h"

#include "parameters/ASLAttrib.h"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <QtCharts/QChart>
#include <QtCharts/QChartView>
#include <QtCharts/QLineSeries>
#include <QtCharts/QScatterSeries>
#include <QtCharts/QValueAxis>

#include <algorithm>

using namespace QtCharts;

// The statistics are taken by value and moved into the detection object. The outlier list stays
// the caller's: the form passes the pointer on and never frees it. Controls get their start values
// before any signal is connected, because the handlers use detection, which is created only near
// the end.
TOutlierForm::TOutlierForm(QWidget *owner, std::list<stats> statistics, std::list<int> *outliers)
    : QDialog(owner) {
  setWindowTitle("Outlier detection");
  resize(665, 460);

  OutlierChart = new QChart();
  OutlierChart->setTitle("Time series analysis");
  Series1 = new QScatterSeries();
  Series1->setName("Volume Avg");
  Series1->setColor(Qt::blue);
  Series1->setMarkerSize(7);
  Series2 = new QLineSeries();
  Series2->setName("Global average");
  Series2->setColor(Qt::green);
  const QColor orange(255, 165, 0);
  Series3 = new QLineSeries();
  Series3->setName("Outlier cutoff");
  Series4 = new QLineSeries();
  Series4->setName(".");
  // Upper and lower cut-off share one dashed pen, so they read as a pair.
  for (QLineSeries *s : {Series3, Series4}) {
    QPen pen(orange);
    pen.setStyle(Qt::DashLine);
    pen.setWidth(2);
    s->setPen(pen);
  }
  bottomAxis = new QValueAxis();
  bottomAxis->setTitleText("Scan #");
  bottomAxis->setLabelFormat("%.0f");
  leftAxis = new QValueAxis();
  leftAxis->setTitleText("Intensity");
  OutlierChart->addAxis(bottomAxis, Qt::AlignBottom);
  OutlierChart->addAxis(leftAxis, Qt::AlignLeft);
  // Each series must be added to the chart before an axis can be attached to it.
  for (QAbstractSeries *s : std::initializer_list<QAbstractSeries *>{Series1, Series2, Series3, Series4}) {
    OutlierChart->addSeries(s);
    s->attachAxis(bottomAxis);
    s->attachAxis(leftAxis);
  }
  OutlierChart->legend()->setAlignment(Qt::AlignBottom);
  OutlierChart->setMargins(QMargins(2, 2, 2, 2));
  chartView = new QChartView(OutlierChart, this);
  chartView->setObjectName("OutlierChart");

  auto *analysis = new QGroupBox("Analysis ", this);
  auto *maxLabel = new QLabel("Max % outliers removed :", analysis);
  MaxRemovedLMDExtSpinEdit = new QSpinBox(analysis);
  MaxRemovedLMDExtSpinEdit->setRange(1, 100);
  MaxRemovedLMDExtSpinEdit->setValue(10);
  IterativeCheckBox = new QCheckBox("Iterative removal", analysis);
  IterativeCheckBox->setChecked(true);
  auto *al = new QVBoxLayout(analysis);
  auto *maxRow = new QHBoxLayout();
  maxRow->addWidget(maxLabel);
  maxRow->addWidget(MaxRemovedLMDExtSpinEdit);
  al->addLayout(maxRow);
  al->addWidget(IterativeCheckBox);

  auto *statistic = new QGroupBox("Statistics", this);
  auto *pLabel = new QLabel("p-value:", statistic);
  pValue = new QDoubleSpinBox(statistic);
  // Set before the range and value, since the spin box rounds both to its current decimals; with
  // the default of two, the lower limit would become 0.
  pValue->setDecimals(5);
  pValue->setRange(0.000005, 0.5);
  pValue->setSingleStep(0.005);
  pValue->setValue(0.05);
  auto *sl = new QHBoxLayout(statistic);
  sl->addWidget(pLabel);
  sl->addWidget(pValue);

  auto *source = new QGroupBox("Source", this);
  // The two radio buttons exclude each other because they share the group box as parent.
  SourceIsPerfButton = new QRadioButton("Perfusion data (Ctl-Tag)", source);
  SourceIsPerfButton->setChecked(true);
  SourceIsRawButton = new QRadioButton("Raw data ", source);
  UseSDCheckBox = new QCheckBox("Use std dev (default mean)", source);
  auto *srl = new QVBoxLayout(source);
  srl->addWidget(SourceIsPerfButton);
  srl->addWidget(SourceIsRawButton);
  srl->addWidget(UseSDCheckBox);

  auto *outl = new QGroupBox("Outliers", this);
  RemoveButton = new QPushButton("Find outliers", outl);
  Button1 = new QPushButton("Clear outlier list", outl);
  CountLabel = new QLabel("Outliers removed:  0", outl);
  CountLabel->setStyleSheet("color: red");
  auto *ol = new QVBoxLayout(outl);
  ol->addWidget(RemoveButton);
  ol->addWidget(Button1);
  ol->addWidget(CountLabel);

  BitBtn1 = new QPushButton("Done", this);
  BitBtn1->setDefault(true);

  // The controls beside the chart, tight enough for the dialog's 665 x 460.
  for (QGroupBox *g : {analysis, statistic, source, outl}) {
    // Needs the layouts installed above; layout() would return null for a group without one.
    g->layout()->setContentsMargins(6, 2, 6, 2);
    g->layout()->setSpacing(2);
  }
  auto *side = new QVBoxLayout();
  side->setSpacing(2);
  side->addWidget(analysis);
  side->addWidget(statistic);
  side->addWidget(source);
  side->addWidget(outl);
  side->addStretch();
  side->addWidget(BitBtn1);
  auto *top = new QHBoxLayout(this);
  top->setContentsMargins(4, 4, 4, 4);
  top->addWidget(chartView, 1);
  top->addLayout(side);

  detection = std::make_unique<OutlierDetection>(std::move(statistics), outliers);
  // The spin box got its value before its signal was connected, so the limit is handed over here.
  // The iterative flag and the p-value follow through updateCurves.
  detection->setMaxPercent(MaxRemovedLMDExtSpinEdit->value());
  leftAxis->setTitleText(QString::fromStdString(detection->axisTitle(false)));
  updateCurves();

  connect(RemoveButton, &QPushButton::clicked, this, [this] { RemoveButtonClick(); });
  connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
  connect(MaxRemovedLMDExtSpinEdit, QOverload<int>::of(&QSpinBox::valueChanged), this,
          [this] { MaxRemovedLMDExtSpinEditChange(); });
  // Only stores the flag; the curves are not redrawn.
  connect(IterativeCheckBox, &QCheckBox::toggled, this, [this](bool on) { detection->setIterative(on); });
  // clicked fires for the button the user presses, so switching source recomputes once; toggled
  // would fire for both buttons.
  connect(SourceIsPerfButton, &QRadioButton::clicked, this, [this] { SourceIsPerfButtonClick(); });
  connect(SourceIsRawButton, &QRadioButton::clicked, this, [this] { SourceIsRawButtonClick(); });
  connect(UseSDCheckBox, &QCheckBox::clicked, this, [this] { UseSDCheckBoxClick(); });
  // The p-value is taken when the edit is left.
  connect(pValue, &QDoubleSpinBox::editingFinished, this, [this] { pValueChange(); });
  connect(BitBtn1, &QPushButton::clicked, this, &QDialog::accept);
}

// The child widgets still exist here, as the base class deletes them after this body. The choice
// is stored however the dialog was closed.
TOutlierForm::~TOutlierForm() { ASLAttrib::GetInstance()->fOutlUseRawSI = SourceIsRawButton->isChecked(); }

// The degrees of freedom come from the detection's current limits, so the same p can give another
// result once those change.
float TOutlierForm::getTvalue(float p) const { return OutlierTvalue(detection->getLimits().dof, p); }

float TOutlierForm::getThomsonTau(float t) const { return ThomsonTau(t, detection->getLimits().dof, false); }

// Brings the detection up to date with the controls, then redraws from its curves. Must not run
// before detection exists.
void TOutlierForm::updateCurves() {
  detection->setIterative(IterativeCheckBox->isChecked());
  detection->setPValue(static_cast<float>(pValue->value()));
  detection->updateCurves();
  const OutlierCurves &c = detection->getCurves();
  Series1->clear();
  Series2->clear();
  Series3->clear();
  Series4->clear();
  // With no points the range stays 0 to 1; otherwise the first point replaces both defaults, so 0
  // is not forced into the axis.
  double lo = 0, hi = 1;
  bool first = true;
  for (const auto &[x, y] : c.points) {
    Series1->append(x, y);
    lo = first ? y : std::min(lo, y);
    hi = first ? y : std::max(hi, y);
    first = false;
  }
  // The three lines are horizontal, with one vertex at every point's x. The cut-offs also widen
  // the range so that they stay visible.
  if (c.hasAverage) {
    for (const auto &[x, y] : c.points) {
      Series2->append(x, c.average);
      Series3->append(x, c.upper);
      Series4->append(x, c.lower);
    }
    lo = std::min(lo, c.lower);
    hi = std::max(hi, c.upper);
  }
  // Adds 5% at both ends: values from 9 to 15 give an axis from 8.7 to 15.3. When all values are
  // equal, a margin of 1 prevents an empty range.
  const double pad = hi > lo ? 0.05 * (hi - lo) : 1.0;
  leftAxis->setRange(lo - pad, hi + pad);
  // Leaves half a step beside the outer markers: 20 points give -0.5 to 19.5, and an empty list
  // gives -0.5 to 0.5.
  bottomAxis->setRange(-0.5, std::max<double>(1.0, static_cast<double>(c.points.size())) - 0.5);
  // The detection decides whether another search is allowed, so the button follows its state after
  // each recomputation.
  RemoveButton->setEnabled(detection->getRemoveEnabled());
}

void TOutlierForm::RemoveButtonClick() {
  detection->setIterative(IterativeCheckBox->isChecked());
  // Runs before updateCurves and countText, so that both reflect the new outcome.
  detection->removeClick();
  updateCurves();
  CountLabel->setText(QString::fromStdString(detection->countText()));
}

// Resets through the detection, then refreshes count and plot, which can also enable the find
// button again.
void TOutlierForm::Button1Click() {
  detection->clearClick();
  CountLabel->setText(QString::fromStdString(detection->countText()));
  updateCurves();
}

// Only passes on the new limit; plot and button state stay as they are until the next
// updateCurves.
void TOutlierForm::MaxRemovedLMDExtSpinEditChange() {
  detection->setMaxPercent(MaxRemovedLMDExtSpinEdit->value());
}

// Shared by both source buttons and the standard deviation box. Source and statistic are set
// before the axis title is asked for and the curves are recomputed.
void TOutlierForm::SourceChanged() {
  detection->setSourceRaw(SourceIsRawButton->isChecked());
  detection->setUseSD(UseSDCheckBox->isChecked());
  leftAxis->setTitleText(QString::fromStdString(detection->axisTitle(true)));
  updateCurves();
}

void TOutlierForm::SourceIsPerfButtonClick() { SourceChanged(); }
void TOutlierForm::SourceIsRawButtonClick() { SourceChanged(); }
void TOutlierForm::UseSDCheckBoxClick() { SourceChanged(); }
// updateCurves reads the p-value from the control itself, so nothing needs passing on here.
void TOutlierForm::pValueChange() { updateCurves(); }
