/*
 * Fills a dialog from a chart and a settings record, and writes the edits back when OK is clicked.
 * The constructor copies the current state into the controls before it connects the toggle
 * signals, then calls UpdateActionUpdate once to grey out what does not apply. OKButtonClick
 * parses and checks the four limits first, so a bad entry leaves both targets as they were. The
 * background colour takes another path: ColorButtonClick stores it at once. Chart and record may
 * each be null; they stay with the caller and have to outlive the dialog.
 */
#include "plugins/volumetrix/ui/THistogramChartOptionsForm.h"

#include "regionkit/ui/RoiChart.h"
#include "utilities/ui/TMessageBoxes.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <cmath>
#include <cstdio>

// One hook serves every dialog in the process. While it is empty, ColorButtonClick opens the real
// colour dialog.
THistogramChartOptionsForm::ColourHook &THistogramChartOptionsForm::ColourDialogHook() {
  static ColourHook hook;
  return hook;
}

QString THistogramChartOptionsForm::FormatLimit(double value) {
  // Infinity and NaN leave here, before the log10 below would turn them into a meaningless int.
  if (!std::isfinite(value))
    return QString::number(value);
  char text[64];
  // The limit is 9999.5 and not 10000 because 9999.5 rounds to 10000 at four digits; 9999.4 still
  // takes the decimal path and gives 9999.0.
  if (std::fabs(value) >= 9999.5) {
    // Too many integer digits for four significant ones: mantissa and a
    // three-digit exponent.
    std::snprintf(text, sizeof text, "%.3E", value);
    QString s = QString::fromLatin1(text);
    const int e = s.indexOf('E');
    const QChar sign = s[e + 1];
    // The C library writes at least two exponent digits, so 12345.678 arrives as 1.235E+04 and is
    // padded to 1.235E+004.
    QString digits = s.mid(e + 2);
    while (digits.size() < 3)
      digits.prepend('0');
    return s.left(e + 1) + sign + digits;
  }
  double rounded = value;
  if (value != 0.0) {
    // The position of the leading digit sets the scale: 123.456 has magnitude 2 and scale 10,
    // rounds to 1235 and comes out as 123.5. Zero is kept out because log10(0) is minus infinity.
    const int magnitude = static_cast<int>(std::floor(std::log10(std::fabs(value))));
    const double scale = std::pow(10.0, 3 - magnitude);
    rounded = std::round(value * scale) / scale;
  }
  std::snprintf(text, sizeof text, "%.1f", rounded);
  QString s = QString::fromLatin1(text);
  // A small negative such as -0.04 prints as -0.0, so the sign is dropped.
  if (s == "-0.0")
    s = "0.0";
  return s;
}

THistogramChartOptionsForm::THistogramChartOptionsForm(QWidget *owner, RoiChart *chart, ChartOptions *options)
    : QDialog(owner), chart(chart), options(options) {
  setWindowTitle("Histogram Options");
  resize(371, 323);
  auto *box = new QVBoxLayout(this);

  auto *yGroup = new QGroupBox("Y-axis:", this);
  auto *yg = new QGridLayout(yGroup);
  AutoYscaleButton = new QRadioButton("Auto scaling", yGroup);
  ManualYscaleButton = new QRadioButton("Manual scaling", yGroup);
  MinYEdit = new QLineEdit("0", yGroup);
  MaxYEdit = new QLineEdit("1000", yGroup);
  LogYscaleCheckBox = new QCheckBox("Logarithmic scale", yGroup);
  AutoYscaleButton->setChecked(true);
  yg->addWidget(AutoYscaleButton, 0, 0);
  yg->addWidget(ManualYscaleButton, 1, 0);
  yg->addWidget(new QLabel("Min:", yGroup), 0, 1);
  yg->addWidget(MinYEdit, 0, 2);
  yg->addWidget(new QLabel("Max:", yGroup), 1, 1);
  yg->addWidget(MaxYEdit, 1, 2);
  yg->addWidget(LogYscaleCheckBox, 2, 0, 1, 3);
  box->addWidget(yGroup);

  auto *xGroup = new QGroupBox("X-axis:", this);
  auto *xg = new QGridLayout(xGroup);
  AutoXscaleButton = new QRadioButton("Auto scaling", xGroup);
  ManualXscaleButton = new QRadioButton("Manual scaling", xGroup);
  MinXEdit = new QLineEdit("0", xGroup);
  MaxXEdit = new QLineEdit("1000", xGroup);
  BinCountEdit = new QSpinBox(xGroup);
  // The spin box clamps to this range: a stored count of 500 shows as 256, and OK writes 256 back.
  BinCountEdit->setRange(1, 256);
  BinCountEdit->setValue(1);
  ContinousCheckBox = new QCheckBox("Continous", xGroup);
  AutoXscaleButton->setChecked(true);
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

  auto *lower = new QHBoxLayout();
  auto *typeGroup = new QGroupBox("Chart type:", this);
  auto *tg = new QVBoxLayout(typeGroup);
  HistogramRadioButton = new QRadioButton("Histogram", typeGroup);
  LinearRadioButton = new QRadioButton("Linear", typeGroup);
  HistogramRadioButton->setChecked(true);
  tg->addWidget(HistogramRadioButton);
  tg->addWidget(LinearRadioButton);
  lower->addWidget(typeGroup);
  auto *colourGroup = new QGroupBox("Background:", this);
  auto *cg = new QHBoxLayout(colourGroup);
  ColorShape = new QFrame(colourGroup);
  ColorShape->setFrameShape(QFrame::Box);
  ColorShape->setMinimumSize(40, 24);
  ColorShape->setAutoFillBackground(true);
  ColorButton = new QPushButton("Color", colourGroup);
  cg->addWidget(ColorShape);
  cg->addWidget(ColorButton);
  lower->addWidget(colourGroup);
  box->addLayout(lower);

  auto *buttons = new QHBoxLayout();
  buttons->addStretch();
  OKButton = new QPushButton("OK", this);
  CancelButton = new QPushButton("Cancel", this);
  buttons->addWidget(OKButton);
  buttons->addWidget(CancelButton);
  box->addLayout(buttons);

  if (options) {
    BinCountEdit->setValue(options->binCount);
    ContinousCheckBox->setChecked(options->continuous);
    ShowColour(options->backgroundColor);
    // Any other type leaves the Histogram button checked from above.
    if (options->chartType == 0)
      HistogramRadioButton->setChecked(true);
    else if (options->chartType == 1)
      LinearRadioButton->setChecked(true);
  }
  // Without a chart the edits keep 0 to 1000 and auto scaling. Checking one radio button unchecks
  // its partner in the same group box.
  if (chart) {
    (chart->LeftAutomatic() ? AutoYscaleButton : ManualYscaleButton)->setChecked(true);
    (chart->BottomAutomatic() ? AutoXscaleButton : ManualXscaleButton)->setChecked(true);
    MaxYEdit->setText(FormatLimit(chart->LeftMax()));
    MinYEdit->setText(FormatLimit(chart->LeftMin()));
    MaxXEdit->setText(FormatLimit(chart->BottomMax()));
    MinXEdit->setText(FormatLimit(chart->BottomMin()));
    LogYscaleCheckBox->setChecked(chart->LeftLogarithmic());
  }

  connect(OKButton, &QPushButton::clicked, this, &THistogramChartOptionsForm::OKButtonClick);
  connect(CancelButton, &QPushButton::clicked, this, &THistogramChartOptionsForm::CancelButtonClick);
  connect(ColorButton, &QPushButton::clicked, this, &THistogramChartOptionsForm::ColorButtonClick);
  // Connected only now, so the checks above do not fire it. A click toggles both buttons of a pair
  // and may run the handler twice, which changes nothing because it derives everything from the
  // current state.
  for (QAbstractButton *b : std::initializer_list<QAbstractButton *>{
           AutoXscaleButton, ManualXscaleButton, AutoYscaleButton, ManualYscaleButton, ContinousCheckBox})
    connect(b, &QAbstractButton::toggled, this, &THistogramChartOptionsForm::UpdateActionUpdate);
  UpdateActionUpdate();
}

void THistogramChartOptionsForm::ShowColour(uint32_t bgr) {
  QPalette p = ColorShape->palette();
  // The mask drops the high byte; red is the lowest of the three left, so 0x0000FF fills the frame
  // red.
  p.setColor(QPalette::Window, ColourFromBgr(static_cast<int>(bgr & 0xFFFFFF)));
  ColorShape->setPalette(p);
}

void THistogramChartOptionsForm::UpdateActionUpdate() {
  MaxXEdit->setEnabled(!AutoXscaleButton->isChecked());
  MinXEdit->setEnabled(!AutoXscaleButton->isChecked());
  MaxYEdit->setEnabled(!AutoYscaleButton->isChecked());
  MinYEdit->setEnabled(!AutoYscaleButton->isChecked());
  BinCountEdit->setEnabled(!ContinousCheckBox->isChecked());
}

void THistogramChartOptionsForm::OKButtonClick() {
  // The OK button closes the dialog whatever the outcome.
  bool ok[4];
  // Greyed-out edits are parsed too, so a limit has to be a number even on an auto-scaled axis.
  const double maxY = MaxYEdit->text().trimmed().toDouble(&ok[0]);
  const double minY = MinYEdit->text().trimmed().toDouble(&ok[1]);
  const double maxX = MaxXEdit->text().trimmed().toDouble(&ok[2]);
  const double minX = MinXEdit->text().trimmed().toDouble(&ok[3]);
  if (!(ok[0] && ok[1] && ok[2] && ok[3])) {
    TMessageBoxes::ShowMessage("Invalid number format in axis limit specifications");
  } else if (!(minX < maxX) || !(minY < maxY)) {
    TMessageBoxes::ShowMessage("Minimum axis values must be less than maximum values");
  } else {
    if (chart)
      chart->SetLeftLogarithmic(LogYscaleCheckBox->isChecked());
    if (options) {
      if (HistogramRadioButton->isChecked())
        options->chartType = 0;
      else if (LinearRadioButton->isChecked())
        options->chartType = 1;
    }
    if (chart) {
      chart->SetLeftAutomatic(AutoYscaleButton->isChecked());
      chart->SetLeftRange(minY, maxY);
      chart->SetBottomAutomatic(AutoXscaleButton->isChecked());
      chart->SetBottomRange(minX, maxX);
    }
    if (options) {
      options->continuous = ContinousCheckBox->isChecked();
      options->binCount = BinCountEdit->value();
    }
  }
  accept();
}

void THistogramChartOptionsForm::CancelButtonClick() { reject(); }

// A colour chosen here survives a later Cancel of the form, as reject() restores nothing. Without
// a record the picker starts from white and the choice reaches only the preview frame.
void THistogramChartOptionsForm::ColorButtonClick() {
  QColor colour =
      options ? ColourFromBgr(static_cast<int>(options->backgroundColor & 0xFFFFFF)) : QColor(Qt::white);
  bool chosen = false;
  if (ColourDialogHook()) {
    chosen = ColourDialogHook()(colour);
  } else {
    const QColor c = QColorDialog::getColor(colour, this);
    // QColorDialog returns an invalid colour when the user cancels.
    chosen = c.isValid();
    if (chosen)
      colour = c;
  }
  if (!chosen)
    return;
  // Stored as soon as the colour dialog closes, not on OK.
  const uint32_t bgr = static_cast<uint32_t>(BgrFromColour(colour));
  if (options)
    options->backgroundColor = bgr;
  ShowColour(bgr);
}
