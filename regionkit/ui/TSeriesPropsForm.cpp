/*
 * Edits the look of one chart series: the constructor loads the series' values into the controls,
 * and OK writes them back and accepts the dialog. Until then the series is untouched, and a newly
 * picked colour waits in chosenColour. The series is changed in place but not redrawn here, so
 * refreshing the chart is left to the caller. With a null series the dialog still opens, and OK
 * changes nothing.
 */
#include "regionkit/ui/TSeriesPropsForm.h"

#include "parameters/RoiAttrib.h"
#include "regionkit/ui/RoiChart.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>

TSeriesPropsForm::TSeriesPropsForm(QWidget *owner, RoiChartSeries *s) : QDialog(owner), series(s) {
  setWindowTitle("Series Properties");
  resize(251, 303);
  auto *form = new QFormLayout(this);
  LStyleCombo = new QComboBox(this);
  LStyleCombo->addItems({"Solid", "Dash", "Dot", "DashDot", "DashDotDot"});
  LWidthSpinEdit = new QSpinBox(this);
  LWidthSpinEdit->setMinimum(1);
  LWidthSpinEdit->setMaximum(100);
  LColorEdit = new QPushButton(this);
  LLegendEdit = new QLineEdit(this);
  PStyleCombo = new QComboBox(this);
  // The row index itself is stored as markerStyle and as the default pointer style, so the order
  // of the names matters: "Nothing" has to stay at index 9. The two empty rows keep indices 12 and
  // 13 selectable.
  PStyleCombo->addItems({"Rectangle", "Circle", "Triangle", "DownTriangle", "Cross", "Diag. cross", "Star",
                         "Diamond", "Small dot", "Nothing", "LeftTriangle", "RightTriangle", "", ""});
  HideMarkersCheckBox = new QCheckBox("Hide Markers", this);
  UseAsDefaultCheckBox = new QCheckBox("Use as default", this);
  UseAsDefaultCheckBox->setToolTip("Save selected curve attributes as default for new series ");
  CloseBitBtn = new QPushButton("OK", this);
  form->addRow("Line style", LStyleCombo);
  form->addRow("Line width", LWidthSpinEdit);
  form->addRow("Line color", LColorEdit);
  form->addRow("Line legend", LLegendEdit);
  form->addRow("Marker style", PStyleCombo);
  form->addRow(HideMarkersCheckBox);
  form->addRow(UseAsDefaultCheckBox);
  form->addRow(CloseBitBtn);

  chosenColour = s ? s->colour : 0;
  if (s) {
    LStyleCombo->setCurrentIndex(s->penStyle);
    LWidthSpinEdit->setValue(s->lineWidth);
    LLegendEdit->setText(s->title);
    PStyleCombo->setCurrentIndex(s->markerStyle);
    HideMarkersCheckBox->setChecked(!s->markersVisible);
  }
  ShowColour();
  connect(LColorEdit, &QPushButton::clicked, this, [this] {
    const QColor c = QColorDialog::getColor(ColourFromBgr(chosenColour), this);
    // A cancelled colour dialog returns an invalid colour; the previous choice then stays.
    if (c.isValid()) {
      chosenColour = BgrFromColour(c);
      ShowColour();
    }
  });
  connect(CloseBitBtn, &QPushButton::clicked, this, &TSeriesPropsForm::CloseBitBtnClick);
}

void TSeriesPropsForm::ShowColour() {
  LColorEdit->setStyleSheet(QString("background-color: %1").arg(ColourFromBgr(chosenColour).name()));
}

void TSeriesPropsForm::CloseBitBtnClick() {
  if (series) {
    series->colour = chosenColour;
    // Line and markers share the one picked colour.
    series->markerColour = chosenColour;
    series->title = LLegendEdit->text();
    series->lineWidth = LWidthSpinEdit->value();
    series->markerStyle = PStyleCombo->currentIndex();
    series->penStyle = LStyleCombo->currentIndex();
    series->markersVisible = !HideMarkersCheckBox->isChecked();
    // The defaults are copied from the series after it was updated, so they match what OK has just
    // applied. Colour and legend are not among them.
    if (UseAsDefaultCheckBox->isChecked()) {
      RoiAttrib *a = RoiAttrib::GetInstance();
      a->defPointerStyle = series->markerStyle;
      a->defPenStyle = series->penStyle;
      a->defPointerVisible = series->markersVisible;
      a->defLineWidth = series->lineWidth;
    }
  }
  accept();
}
