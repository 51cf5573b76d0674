/*
 * Lets the user edit the six parameters of a hemodynamic response function and draws its curve.
 * Leaving a field writes its value into the shared hrf object at once, so that object holds trial
 * values until Update Model or Reset recalculates the design and marks them committed. If the
 * window closes before that, the destructor puts the last committed values back. One index from 0
 * to 5 ties together the parameter table, the edit fields, SetParameter and committedValues, so
 * their orders must agree.
 */
#include "plugins/actmap/ui/TBoldHrfForm.h"

#include "matrixkit/TVectorD.h"
#include "platform/rtl/SysUtils.h"
#include "plugins/actmap/BOLDAttrib.h"
#include "plugins/actmap/BoldResponseFunction.h"
#include "plugins/actmap/CBOLDDesign.h"
#include "plugins/actmap/DesignEditorRules.h"
#include "plugins/actmap/detail/DesignText.h"
#include "plugins/actmap/ui/ChartFonts.h"
#include "plugins/actmap/ui/FieldExit.h"
#include "regionkit/ui/RoiChart.h"
#include "utilities/MessageSink.h"
#include "utilities/ui/TUiGlobals.h"

#include <QCheckBox>
#include <QDoubleValidator>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <algorithm>

namespace {

struct Parameter {
  const char *name;
  const char *label;
  bool positive;
  const char *message;
};

// The row number is the parameter's index everywhere in this form. Dip is the one row that may be
// zero or negative.
const Parameter kParameters[6] = {
    {"Peak1Edit", "Peak 1:", true,
     "Please ensure that \u2019Peak 1\u2019 is given by a number greater than zero."},
    {"Peak2Edit", "Peak 2:", true,
     "Please ensure that \u2019Peak 2\u2019 is given by a number greater than zero."},
    {"Fwhm1Edit", "FWHM 1:", true,
     "Please ensure that \u2019FWHM 1\u2019 is given by a number greater than zero."},
    {"Fwhm2Edit", "FWHM 2:", true,
     "Please ensure that \u2019FWHM 2\u2019 is given by a number greater than zero."},
    {"DipEdit", "Dip:", false, "Please ensure that \u2019Dip\u2019 is given by a number."},
    {"LengthEdit", "Duration in Seconds:", true,
     "Please ensure that the duration of the function is given by a number greater than zero."},
};

bool Value(const QLineEdit *edit, double &value) {
  const std::string t = plat::Trim(edit->text().toStdString());
  return !t.empty() && plat::TryStrToFloat(t, value);
}

} // namespace

TBoldHrfForm::TBoldHrfForm(QWidget *owner, BoldResponseFunction *hrf, CBOLDDesign *design,
                           WinDomainInterface *domain)
    : QWidget(owner, Qt::Window), design(design), domain(domain), hrf(hrf) {
  // Closing deletes the form, which is what runs the destructor and its restoring of uncommitted
  // values. The form must therefore be created with new.
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle("Hemodynamic Response Function");
  setFixedSize(360, 400);
  // The layout is made for the small dialog font.
  QFont small = font();
  small.setPointSize(8);
  setFont(small);

  GroupParameters = new QGroupBox("Parameters", this);
  GroupParameters->setGeometry(8, 4, 344, 150);
  (new QLabel("Gamma Function 1", GroupParameters))->move(70, 18);
  (new QLabel("Gamma Function 2", GroupParameters))->move(236, 18);
  QLineEdit **edits[6] = {&Peak1Edit, &Peak2Edit, &Fwhm1Edit, &Fwhm2Edit, &DipEdit, &LengthEdit};
  const QPoint at[6] = {{70, 40}, {250, 40}, {70, 68}, {250, 68}, {70, 96}, {250, 122}};
  for (int i = 0; i < 6; ++i) {
    QLineEdit *edit = new QLineEdit(GroupParameters);
    edit->setObjectName(kParameters[i].name);
    auto *validator = new QDoubleValidator(edit);
    validator->setDecimals(2);
    validator->setNotation(QDoubleValidator::StandardNotation);
    // The C locale keeps the point as decimal separator whatever the system language.
    validator->setLocale(QLocale::c());
    edit->setValidator(validator);
    edit->setGeometry(at[i].x(), at[i].y(), 60, 22);
    QLabel *label = new QLabel(kParameters[i].label, GroupParameters);
    // The width is needed to end the label 4 pixels left of its field: a label 40 wide for the
    // field at 70 starts at 26.
    label->adjustSize();
    label->move(at[i].x() - label->width() - 4, at[i].y() + 3);
    *edits[i] = edit;
    new actmap::detail::FieldExit(edit, [this, i] { actmap::detail::Guarded([this, i] { EditExit(i); }); });
  }
  BtnUpdateModel = new QPushButton("Update Model", this);
  BtnUpdateModel->setGeometry(8, 160, 100, 25);
  BtnUpdateModel->setEnabled(false);
  BtnReset = new QPushButton("Reset", this);
  BtnReset->setGeometry(116, 160, 75, 25);
  CheckSaveParams = new QCheckBox("Save Parameters", this);
  CheckSaveParams->setGeometry(210, 162, 140, 21);
  connect(BtnUpdateModel, &QPushButton::clicked, this,
          [this] { actmap::detail::Guarded([this] { BtnUpdateModelClick(); }); });
  connect(BtnReset, &QPushButton::clicked, this,
          [this] { actmap::detail::Guarded([this] { BtnResetClick(); }); });

  hrfChart = new RoiChart(this);
  hrfChart->setGeometry(0, 192, 360, 208);
  hrfChart->SetTitle("Hemodynamic Response Function (HRF)");
  hrfChart->SetBottomTitle("Time in seconds");
  hrfChart->SetLeftTitle("Amplitude");
  hrfChart->SetLegendVisible(false);
  hrfChart->SetInteractive(false);
  actmap::detail::UseSmallChartFonts(hrfChart, small);

  TUiGlobals::CentreOnMainForm(this);
  Init();
  VisualizeHRF();
  modelEstimated = false;
  committed = false;
}

// Undoes trial values that were never committed, so hrf must outlive the form. Comparing texts
// limits the writes to changed fields: with 5.4 committed and 6 in the field, 5.4 is set again,
// while a field that was left unchanged causes no call. The edit fields still exist here, as
// QWidget deletes its children later.
TBoldHrfForm::~TBoldHrfForm() {
  if (committed || !hrf)
    return;
  for (int i = 0; i < 6; ++i)
    if (Edit(i)->text().toStdString() != actmap::FormatNumber(committedValues[i]))
      SetParameter(i, committedValues[i]);
}

QLineEdit *TBoldHrfForm::Edit(int which) const {
  QLineEdit *const edits[6] = {Peak1Edit, Peak2Edit, Fwhm1Edit, Fwhm2Edit, DipEdit, LengthEdit};
  return edits[which];
}

void TBoldHrfForm::SetParameter(int which, double value) {
  switch (which) {
  case 0:
    hrf->SetHrfPeak1(value);
    break;
  case 1:
    hrf->SetHrfPeak2(value);
    break;
  case 2:
    hrf->SetHrfFwhm1(value);
    break;
  case 3:
    hrf->SetHrfFwhm2(value);
    break;
  case 4:
    hrf->SetHrfDip(value);
    break;
  default:
    hrf->SetHrfLenSec(value);
  }
}

void TBoldHrfForm::Init() {
  if (!hrf)
    return;
  // The values found now become the ones the destructor falls back to.
  committedValues = {hrf->GetHrfPeak1(), hrf->GetHrfPeak2(), hrf->GetHrfFwhm1(),
                     hrf->GetHrfFwhm2(), hrf->GetHrfDip(),   hrf->GetHrfLenSec()};
  for (int i = 0; i < 6; ++i)
    Edit(i)->setText(QString::fromStdString(actmap::FormatNumber(committedValues[i])));
}

void TBoldHrfForm::SetDesignStat(const bool &available) { BtnUpdateModel->setEnabled(available); }

void TBoldHrfForm::VisualizeHRF() {
  const TVectorD *v = hrf ? hrf->GetResponseFunction() : nullptr;
  hrfChart->setVisible(true);
  // The one series is cleared and filled again: made anew, Qt Charts would
  // lay out the whole chart for each edit.
  if (!Series1)
    Series1 = hrfChart->AddSeries("HRF");
  Series1->points.clear();
  Series1->title = "HRF";
  Series1->lineWidth = 2;
  Series1->colour = 0x0000FF;
  Series1->markerColour = 0x0000FF;
  const int n = v ? v->GetNrows() : 0;
  if (n > 0) {
    double lo = (*v)[0], hi = (*v)[0];
    for (int i = 0; i < n; ++i) {
      lo = std::min(lo, (*v)[i]);
      hi = std::max(hi, (*v)[i]);
    }
    hrfChart->SetLeftAutomatic(false);
    // The margin keeps the range from having no height: a curve of zeros gets -0.0001 to 0.0001.
    hrfChart->SetLeftRange(lo - 0.0001, hi + 0.0001);
    // One sample has no spacing: it stands at time 0.
    const double step = n > 1 ? hrf->GetHrfLenSec() / (n - 1) : 0.0;
    // The samples span the whole duration, both ends included: 321 samples over 32 seconds lie 0.1
    // apart and the last stands at 32.
    for (int i = 0; i < n; ++i)
      Series1->points.emplace_back(i * step, (*v)[i]);
  }
  hrfChart->Refresh(Series1);
  hrfChart->update();
}

void TBoldHrfForm::EditExit(int which) {
  if (!hrf)
    return;
  double value = 0;
  const bool number = Value(Edit(which), value);
  // A refused value never reaches hrf, which keeps its last accepted one, while the text stays for
  // the user to correct. Writing the test as !(value > 0) refuses NaN too.
  if (!number || (kParameters[which].positive && !(value > 0))) {
    actmap::detail::Inform(kParameters[which].message);
    return;
  }
  SetParameter(which, value);
  committed = false;
}

bool TBoldHrfForm::AskDeleteModel() {
  // Without an estimated model there is nothing to lose, so no question is asked and the answer is
  // yes.
  return !modelEstimated || showGeneralMessage(itWarning, dtOKCancel, "Velmorane",
                                               "Previously estimated values for statistical analysis will be "
                                               "deleted. To abort, please choose cancel.") == 1;
}

void TBoldHrfForm::BtnUpdateModelClick() {
  // Both checks run over all fields before anything changes. Empty fields are looked for first, to
  // get their own message; then a Peak 1 of 0 is refused, while a Dip of -0.35 passes. The values
  // are not written to hrf here, as EditExit does that.
  std::array<double, 6> values{};
  for (int i = 0; i < 6; ++i)
    if (plat::Trim(Edit(i)->text().toStdString()).empty()) {
      actmap::detail::Inform("Could not update model as one or more parameters in the Hemodynamic Response "
                             "Function (HRF) is empty.");
      return;
    }
  for (int i = 0; i < 6; ++i)
    if (!Value(Edit(i), values[i]) || (kParameters[i].positive && !(values[i] > 0))) {
      actmap::detail::Inform("Could not update model as not all parameters in the Hemodynamic Response "
                             "Function (HRF) is greater than zero.");
      return;
    }
  if (!AskDeleteModel())
    return;
  if (design)
    design->CalcDesignMatrix();
  // From here on, closing the window after further edits returns to these values.
  committedValues = values;
  // Unchecked, the values stay out of the settings. The indices follow the parameter table, where
  // Peak 2 comes before FWHM 1.
  if (CheckSaveParams->isChecked()) {
    BOLDAttrib *s = BOLDAttrib::GetInstance(domain);
    s->HrfLenSec = values[5];
    s->HrfPeak1 = values[0];
    s->HrfFwhm1 = values[2];
    s->HrfPeak2 = values[1];
    s->HrfFwhm2 = values[3];
    s->HrfDip = values[4];
  }
  committed = true;
}

void TBoldHrfForm::BtnResetClick() {
  if (!AskDeleteModel())
    return;
  BOLDAttrib::GetInstance(domain)->ResetHRFParams();
  if (hrf)
    hrf->SetDefaultHRFValues();
  if (design)
    design->CalcDesignMatrix();
  // Init must come after hrf has its defaults, so that the fields and committedValues take those
  // and not the edited values.
  Init();
  committed = true;
}
