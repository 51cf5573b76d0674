/*
 * Plots the per-volume registration parameters of one series as three coloured lines and passes
 * the same series on to the text table. The correction flags in the shared TCoregAttrib decide
 * which groups the combo box offers, and DisplayGraphs picks its rows by the text of the chosen
 * entry. The combo box must therefore be filled before the first drawing, as the constructor does
 * when display is set. A later choice by the user rebuilds all lines and both axes.
 */
#include "plugins/aligner/ui/TIntraInterGraphsForm.h"

#include "parameters/TCoregAttrib.h"
#include "plugins/aligner/detail/MoCoTable.h"
#include "utilities/HelpSeriesdesk.h"
#include "utilities/ui/TIconManager.h"
#include "utilities/ui/TImageList.h"

#include <QComboBox>
#include <QImage>
#include <QPixmap>
#include <QPushButton>
#include <QtCharts/QChart>
#include <QtCharts/QChartView>
#include <QtCharts/QLegend>
#include <QtCharts/QLineSeries>
#include <QtCharts/QValueAxis>

using namespace QtCharts;

// With display false the widgets exist but the combo box stays empty and nothing is drawn, which
// is enough for getMoCoResults.
TIntraInterGraphsForm::TIntraInterGraphsForm(QWidget *owner, WinDomainInterface *s, bool display)
    : QWidget(owner), series(s) {
  setWindowTitle("Co-registration results");
  resize(500, 330);
  auto *chart = new QChart();
  chart->setTitle("");
  chart->setMargins(QMargins(0, 20, 55, 0));
  // Detached, the legend is no longer laid out by the chart. The right margin of 55 ends the plot
  // area left of x = 450, where the legend starts.
  chart->legend()->detachFromChart();
  chart->legend()->setGeometry(QRectF(450, 43, 50, 80));
  Chart1 = new QChartView(chart, this);
  Chart1->setObjectName("Chart1");
  Chart1->setGeometry(0, 0, 500, 330);
  ComboBox1 = new QComboBox(Chart1);
  ComboBox1->setObjectName("ComboBox1");
  ComboBox1->setGeometry(8, 4, 150, 22);
  HelpBtn = new QPushButton("Help", Chart1);
  HelpBtn->setObjectName("HelpBtn");
  HelpBtn->setGeometry(420, 300, 75, 25);
  // activated reports choices by the user, not setCurrentIndex, so refilling the combo box from
  // code does not redraw the graphs.
  connect(ComboBox1, QOverload<int>::of(&QComboBox::activated), this, [this](int) { ComboBox1Change(); });
  connect(HelpBtn, &QPushButton::clicked, this, &TIntraInterGraphsForm::HelpBtnClick);
  if (display) {
    UpdateComboDisplay();
    DisplayGraphs();
    HelpBtn->setIcon(TIconManager::Icon(32));
  }
}

// The window keeps the plain series pointer and reads it at each redraw, so the series must
// outlive it. The returned pointer dangles once the window has closed.
TIntraInterGraphsForm *TIntraInterGraphsForm::Open(WinDomainInterface *s) {
  auto *form = new TIntraInterGraphsForm(nullptr, s, true);
  form->setAttribute(Qt::WA_DeleteOnClose);
  form->show();
  return form;
}

void TIntraInterGraphsForm::UpdateComboDisplay() {
  ComboBox1->clear();
  const TCoregAttrib &s = *TCoregAttrib::GetInstance();
  if (s.fMotionCorrection) {
    ComboBox1->addItem("Rotations (deg)");
    ComboBox1->addItem("Translations (mm)");
    if (s.fEddyCurrentCorrection)
      ComboBox1->addItem("Shear / Scale");
  } else if (s.fEddyCurrentCorrection) {
    ComboBox1->addItem("Shear / Scale");
    ComboBox1->addItem("Translations (mm)");
  }
  if (ComboBox1->count() > 0)
    ComboBox1->setCurrentIndex(0);
}

void TIntraInterGraphsForm::DisplayGraphs() {
  if (!series)
    return;
  QChart *chart = Chart1->chart();
  Chart1->show();
  chart->removeAllSeries();
  // A removed axis is the caller's again.
  for (QAbstractAxis *axis : chart->axes()) {
    chart->removeAxis(axis);
    delete axis;
  }
  const QString choice = ComboBox1->currentText();
  // Rows 0 to 2 are translations, 3 to 5 rotations. Other text, an empty combo box included, draws
  // rows 6 to 8, so the literals must match UpdateComboDisplay exactly.
  int first = 6;
  const char *titles[3] = {"c1", "c2", "c3"};
  if (choice == "Translations (mm)") {
    first = 0;
    titles[0] = "t1", titles[1] = "t2", titles[2] = "t3";
  } else if (choice == "Rotations (deg)") {
    first = 3;
    titles[0] = "r1", titles[1] = "r2", titles[2] = "r3";
  }
  // Colour values of the class library: red in the lowest byte.
  const QColor colours[3] = {QColor(255, 0, 0), QColor(0, 0, 255), QColor(128, 128, 0)};
  auto *x = new QValueAxis();
  x->setTitleText("Source volumes");
  auto *y = new QValueAxis();
  chart->addAxis(x, Qt::AlignBottom);
  chart->addAxis(y, Qt::AlignLeft);
  // Starting both limits at 0 keeps the zero line in view: values from 0.5 to 2 give the range 0
  // to 2.
  double lo = 0.0, hi = 0.0;
  int points = 0;
  for (int k = 0; k < 3; ++k) {
    auto *line = new QLineSeries();
    line->setName(titles[k]);
    QPen pen(colours[k]);
    pen.setWidth(2);
    line->setPen(pen);
    const std::vector<double> values = aligner::detail::GraphRow(series, first + k);
    for (size_t i = 0; i < values.size(); ++i) {
      line->append(static_cast<double>(i + 1), values[i]);
      lo = std::min(lo, values[i]);
      hi = std::max(hi, values[i]);
    }
    points = static_cast<int>(values.size());
    chart->addSeries(line);
    // A series can be attached to an axis only when both already belong to the chart.
    line->attachAxis(x);
    line->attachAxis(y);
  }
  x->setRange(points > 0 ? 1.0 : 0.0, std::max(1.0, static_cast<double>(points)));
  y->setRange(lo, hi > lo ? hi : lo + 1.0);
  y->applyNiceNumbers();
  Chart1->update();
}

void TIntraInterGraphsForm::getMoCoResults(plat::TStringList *lines, float *summary) {
  if (series)
    aligner::detail::MoCoResults(series, lines, summary);
}

void TIntraInterGraphsForm::ComboBox1Change() { DisplayGraphs(); }

void TIntraInterGraphsForm::HelpBtnClick() { HelpSeriesdesk::getInstance()->displaySection(23, 2); }
