/*
 * Charts the motion parameters held by an ASLProcess, three lines at a time, with their mean
 * absolute value below the chart. The constructor builds the chart and its axes once and draws the
 * first view; after that, a change of the combo box redraws through DisplayMoCoGraphs, which
 * replaces the lines and keeps the axes. The free functions at the end set and clear the callback
 * with which ASLProcess opens the dialog.
 */
#include "plugins/spinlabel/ui/TMoCoForm.h"

#include "matrixkit/TVectorD.h"
#include "plugins/spinlabel/ASLProcess.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QFont>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <QtCharts/QChart>
#include <QtCharts/QChartView>
#include <QtCharts/QLineSeries>
#include <QtCharts/QValueAxis>

#include <cmath>
#include <cstdio>

using namespace QtCharts;

TMoCoForm::TMoCoForm(QWidget *owner, ASLProcess *process_) : QDialog(owner), process(process_) {
  setWindowTitle("Motion Correction Analysis");
  resize(506, 332);
  setFont(QFont("Tahoma"));
  Chart1 = new QChart();
  Chart1->setTitle("Motion Correction");
  leftAxis = new QValueAxis();
  bottomAxis = new QValueAxis();
  bottomAxis->setLabelFormat("%.0f");
  Chart1->addAxis(leftAxis, Qt::AlignLeft);
  Chart1->addAxis(bottomAxis, Qt::AlignBottom);
  chartView = new QChartView(Chart1);
  chartView->setMinimumHeight(253);
  MeanLabel = new QLabel("Mean displacement: ");
  QFont bold = MeanLabel->font();
  bold.setBold(true);
  bold.setItalic(true);
  MeanLabel->setFont(bold);
  ComboDisplay = new QComboBox;
  ComboDisplay->addItems({"Rotation Graphs", "Translation Graphs"});
  ComboDisplay->setCurrentIndex(0);
  Button1 = new QPushButton("Copy");
  CloseBitBtn = new QPushButton("&Close");
  auto *layout = new QVBoxLayout(this);
  layout->addWidget(chartView, 1);
  auto *row = new QHBoxLayout;
  row->addWidget(MeanLabel, 1);
  row->addWidget(ComboDisplay);
  row->addWidget(Button1);
  row->addWidget(CloseBitBtn);
  layout->addLayout(row);
  // Connected after the initial index is set, so the first drawing comes from the explicit call
  // that ends the constructor.
  connect(ComboDisplay, qOverload<int>(&QComboBox::currentIndexChanged), this,
          [this] { DisplayMoCoGraphs(); });
  connect(Button1, &QPushButton::clicked, this, [this] { CloseButtonClick(); });
  connect(CloseBitBtn, &QPushButton::clicked, this, [this] { done(11); });
  DisplayMoCoGraphs();
}

void TMoCoForm::DisplayMoCoGraphs() {
  chartView->show();
  // This also deletes the old series, so no pointer to one may be kept between calls.
  Chart1->removeAllSeries();
  const bool rotations = ComboDisplay->currentIndex() == 0;
  // Vectors 0 to 2 hold the rotations, 6 to 8 the translations.
  const int first = rotations ? 0 : 6;
  double min = 0, max = 0;
  process->GetMinMax(min, max, first, first + 3);
  // The axis covers at least -3 to 3, so small motion looks small: a maximum of 1.2 gives a top of
  // 3.005, one of 4.7 gives 4.705.
  max = std::max(max, 3.0);
  min = std::min(min, -3.0);
  leftAxis->setRange(min - 0.005, max + 0.005);
  const QColor colours[] = {Qt::red, Qt::blue, QColor(128, 128, 0)};
  double means = 0;
  int points = 0;
  for (int k = 0; k < 3; ++k) {
    const TVectorD &v = *process->GetTranslationVec(first + k);
    auto *series = new QLineSeries();
    series->setName(QString(rotations ? "r%1" : "t%1").arg(k + 1));
    QPen pen(colours[k]);
    pen.setWidth(2);
    series->setPen(pen);
    double sum = 0;
    for (int i = 0; i < v.GetNrows(); ++i) {
      // The vector's lower bound need not be 0; the plotted volume number starts at 0 regardless.
      const double value = v[v.GetLwb() + i];
      series->append(i, value);
      sum += std::fabs(value);
    }
    points = std::max(points, v.GetNrows());
    // An empty vector counts as 0 instead of dividing by zero. Axis means of 0.3, 0.6 and 0 show
    // as 0.300.
    means += v.GetNrows() ? sum / v.GetNrows() : 0.0;
    Chart1->addSeries(series);
    // Axes can be attached only once the series belongs to the chart.
    series->attachAxis(bottomAxis);
    series->attachAxis(leftAxis);
  }
  // Keeps a width of at least 1 when there are no volumes or just one.
  bottomAxis->setRange(0, std::max(1, points - 1));
  char mean[32];
  std::snprintf(mean, sizeof mean, "%.3f", means / 3.0);
  if (rotations) {
    leftAxis->setTitleText("Degrees");
    MeanLabel->setText(QString("Mean absolute rotation: %1 deg").arg(mean));
  } else {
    leftAxis->setTitleText("mm");
    MeanLabel->setText(QString("Mean absolute displacement: %1 mm").arg(mean));
  }
  bottomAxis->setTitleText("Volume number");
  chartView->update();
}

// Copies the view as shown on screen; the dialog stays open.
void TMoCoForm::CloseButtonClick() { QApplication::clipboard()->setPixmap(chartView->grab()); }

void InstallMotionGraphs() {
  ASLProcess::setGraphsWindow([](ASLProcess *process) {
    // exec blocks until the dialog is closed, so the process pointer is used only during the
    // callback.
    TMoCoForm form(nullptr, process);
    form.exec();
  });
}

void RemoveMotionGraphs() { ASLProcess::setGraphsWindow({}); }
