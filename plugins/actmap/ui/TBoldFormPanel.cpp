// The BOLD window's processing settings page and its graph panel: the
// preprocessing steps and their parameters, the noise threshold and the
// temporal smoothing of the model, and the design, motion and frequency
// graphs with the design-matrix window.

#include "plugins/actmap/ui/TBoldForm.h"

#include "matrixkit/TMatrixD.h"
#include "matrixkit/TVectorD.h"
#include "pixstore/WinDomainInterface.h"
#include "pixstore/nImage.h"
#include "platform/rtl/SysUtils.h"
#include "plugins/actmap/BOLDAttrib.h"
#include "plugins/actmap/BOLDGraphs.h"
#include "plugins/actmap/CBOLDDesign.h"
#include "plugins/actmap/CBOLDPreprocessing.h"
#include "regionkit/ui/RoiChart.h"
#include "utilities/MessageSink.h"
#include "utilities/ui/TIconManager.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTabWidget>

#include <cmath>
#include <cstdlib>

namespace {

void Inform(const char *text) { showGeneralMessage(itInformation, dtOK, "Information", text); }

// The field's number ("." as decimal point); false when empty or no number.
bool Value(const QLineEdit *edit, double &value) {
  return plat::TryStrToFloat(edit->text().toStdString(), value);
}

QString Fixed(double v, int decimals) { return QString::number(v, 'f', decimals); }

// Replaces all series of the chart with those of g. The left axis is pinned to the graph's own
// range; the bottom axis is left to the caller, so DisplayDesignInFreq sets it after this call.
void Draw(RoiChart *chart, const actmap::Graph &g) {
  while (chart->SeriesCount() > 0)
    chart->RemoveSeries(chart->SeriesCount() - 1);
  chart->SetLeftAutomatic(false);
  chart->SetLeftRange(g.axisMin, g.axisMax);
  for (const actmap::GraphSeries &s : g.series) {
    RoiChartSeries *series = chart->AddSeries(QString::fromStdString(s.title));
    series->colour = static_cast<int>(s.colour);
    series->lineWidth = s.width;
    series->markerStyle = 9;
    for (const auto &[x, y] : s.points)
      series->points.emplace_back(x, y);
    chart->Refresh(series);
  }
  chart->show();
}

} // namespace

// ---- Step check boxes and detail pages

void TBoldForm::CheckStepClick(QCheckBox *box) {
  BOLDAttrib *s = BOLDAttrib::GetInstance(fBoldDomain);
  // The message only informs: the flag below is stored whether or not a model exists. The GLM box
  // gives no message, since it is the model step itself.
  if (box != CheckGLM && box->isChecked() && ModelEstimated())
    Inform("Performing additional pre-processing after the general linear model (GLM) has been estimate, "
           "results in "
           "re-estimation of model as well.");
  const bool on = box->isChecked();
  if (box == CheckPreproc)
    s->PreProcOn = on;
  else if (box == CheckAqTimeCorr)
    s->SliceTimeOn = on;
  else if (box == CheckMotionCorr)
    s->MotionOn = on;
  else if (box == CheckSpatialSmoothing)
    s->SmoothOn = on;
  else if (box == CheckHighpassFilter)
    s->TemporalOn = on;
  else if (box == CheckGLM)
    s->GlmOn = on;
}

// Works as a toggle. An open page is closed first and its button gets glyph 4 back; the button of
// that same page ends there, while another one goes on to show its own page with glyph 3. With
// page 1 open, a click for page 2 closes 1 and shows 2. page indexes the buttons unchecked, so it
// must be 0 to 3.
void TBoldForm::BtnEditDetailClick(int page) {
  QPushButton *buttons[] = {BtnEditSliceTime, BtnEditMotion, BtnEditGaussianSmoothing, BtnEditHighpassFilter};
  // -1 stands for no open page. The index alone can't tell, since a hidden page control keeps its
  // current index.
  const int shown = PreprocPageControl->isVisible() ? PreprocPageControl->currentIndex() : -1;
  auto graphPage = [](int p) { return p == 1 || p == 3; };
  if (shown >= 0) {
    PreprocPageControl->hide();
    TIconManager::SetGlyph(buttons[shown], 4);
    if (graphPage(shown))
      ClosePanelGraph();
    if (shown == page)
      return;
  }
  PreprocPageControl->setCurrentIndex(page);
  PreprocPageControl->show();
  TIconManager::SetGlyph(buttons[page], 3);
  if (graphPage(page))
    ClosePanelGraph();
}

void TBoldForm::RadioInterSeqClick() {
  BOLDAttrib::GetInstance(fBoldDomain)->SliceTimeInterleaved = RadioInterleaved->isChecked();
  // The odd or even start is a choice only for interleaved slices; SliceTimeOdd keeps its value
  // while the group is disabled.
  RadioOddEven->setEnabled(RadioInterleaved->isChecked());
}

void TBoldForm::RadioAscDescClick() {
  BOLDAttrib::GetInstance(fBoldDomain)->SliceTimeAscending = RadioAscending->isChecked();
}

void TBoldForm::RadioOddEvenClick() {
  BOLDAttrib::GetInstance(fBoldDomain)->SliceTimeOdd = RadioOdd->isChecked();
}

void TBoldForm::RadioSpatialSmoothingClick() {
  const bool three = Radio3D->isChecked();
  fZSmoothEdit->setEnabled(three);
  UpDownZ->setEnabled(three);
  BOLDAttrib::GetInstance(fBoldDomain)->SpatialSmoothingDim = three ? "3D" : "2D";
}

// ---- Gaussian widths

namespace {

// What the handlers need for one direction. width and set point into the BOLDAttrib object, so
// writing through them changes the settings at once; set is a flag kept as a double, 1.0 for a
// given width and 0.0 for none.
struct Axis {
  QLineEdit *edit;
  double *width, *set;
  const char *message;
};

Axis AxisOf(TBoldForm &f, BOLDAttrib &s, int axis) {
  static const char *messages[] = {
      "The FWHM in the x-direction of the Gaussian kernel must be given by a number greater than zero.",
      "The FWHM in the y-direction of the Gaussian kernel must be given by a number greater than zero.",
      "The FWHM in the z-direction of the Gaussian kernel must be given by a number greater than zero."};
  QLineEdit *edits[] = {f.fXSmoothEdit, f.fYSmoothEdit, f.fZSmoothEdit};
  double *widths[] = {&s.FwhmX, &s.FwhmY, &s.FwhmZ};
  double *sets[] = {&s.FwhmXSet, &s.FwhmYSet, &s.FwhmZSet};
  return {edits[axis], widths[axis], sets[axis], messages[axis]};
}

} // namespace

// Zero or unreadable input clears the set flag but leaves the old width and the text alone. A
// negative number is reported and then taken without its sign: -1.5 becomes 1.50 in the field and
// 1.5 in the settings.
void TBoldForm::SmoothEditExit(int axis) {
  const Axis a = AxisOf(*this, *BOLDAttrib::GetInstance(fBoldDomain), axis);
  double v = 0.0;
  if (!Value(a.edit, v) || v == 0.0) {
    Inform(a.message);
    *a.set = 0.0;
    return;
  }
  if (v < 0.0) {
    Inform(a.message);
    v = -v;
    a.edit->setText(Fixed(v, 2));
  }
  *a.width = v;
  *a.set = 1.0;
}

void TBoldForm::SmoothUpDownClick(int axis, bool up) {
  const Axis a = AxisOf(*this, *BOLDAttrib::GetInstance(fBoldDomain), axis);
  // Steps start from the stored width, not from the text, and from 0 when none is set. Going down
  // stops at 0, which clears the flag: 0.05 down gives 0.00 and set 0.0.
  double v = *a.set != 0.0 ? *a.width : 0.0;
  v = up ? v + 0.1 : std::max(0.0, v - 0.1);
  a.edit->setText(Fixed(v, 2));
  *a.width = v;
  *a.set = v > 0.0 ? 1.0 : 0.0;
}

// ---- High-pass filter

void TBoldForm::UpdateWavelengthOrFreq(bool setWavelength, double v) {
  // Wavelength and cutoff frequency are reciprocals, so a change in one field rewrites the other:
  // a wavelength of 128 gives a cutoff of 0.0078, a cutoff of 0.01 a wavelength of 100.0000. v
  // must not be zero.
  const double x = 1.0 / v;
  if (setWavelength) {
    fWavelengthEdit->setText(Fixed(x, 4));
    // The setting gets the unrounded reciprocal: a cutoff of 0.03 shows 33.3333 but stores 1 /
    // 0.03. The other branch stores nothing, since the wavelength handlers set HpWavelength
    // themselves.
    BOLDAttrib::GetInstance(fBoldDomain)->HpWavelength = x;
  } else {
    fCutoffFreqEdit->setText(Fixed(x, 4));
  }
  // The frequency graph takes the cutoff from the field's text, so it is redrawn after the fields
  // are updated, and only while it is on view.
  if (PanelGraph->isVisible() && GraphPageControl->currentIndex() == 1)
    DisplayDesignInFreq();
}

namespace {
const char *kWavelengthText = "The wavelength of the high-pass filter should be given in the interval [2, >.";
const char *kCutoffText =
    "The cutoff frequency of the high-pass filter should be given in the interval <0,0.5].";
} // namespace

void TBoldForm::fWavelengthEditExit() {
  BOLDAttrib *s = BOLDAttrib::GetInstance(fBoldDomain);
  double w = 0.0;
  // A wavelength that is too short or unreadable is replaced by the default, not by the minimum,
  // before setting and cutoff follow it.
  if (!Value(fWavelengthEdit, w) || w < s->MinHpWavelength) {
    Inform(kWavelengthText);
    w = s->DefaultHpWavelength;
    fWavelengthEdit->setText(Fixed(w, 4));
  }
  s->HpWavelength = w;
  UpdateWavelengthOrFreq(false, w);
}

void TBoldForm::fWavelengthUpDownClick(bool up) {
  BOLDAttrib *s = BOLDAttrib::GetInstance(fBoldDomain);
  double w = 0.0;
  if (!Value(fWavelengthEdit, w))
    w = s->DefaultHpWavelength;
  if (w < s->MinHpWavelength) {
    w = s->DefaultHpWavelength;
    fWavelengthEdit->setText(Fixed(w, 4));
    UpdateWavelengthOrFreq(false, w);
  }
  w = up ? w + 1.0 : std::max(s->MinHpWavelength, w - 1.0);
  fWavelengthEdit->setText(Fixed(w, 4));
  s->HpWavelength = w;
  UpdateWavelengthOrFreq(false, w);
}

void TBoldForm::fCutoffFreqEditExit() {
  BOLDAttrib *s = BOLDAttrib::GetInstance(fBoldDomain);
  double f = 0.0;
  // Unreadable text falls back to the smallest frequency, a number outside the range to the bound
  // it passed. With a maximum of 0.5, an input of 0.7 becomes 0.5 and the wavelength 2.0000.
  if (!Value(fCutoffFreqEdit, f)) {
    Inform(kCutoffText);
    f = s->MinCutOffFreq;
  } else if (f <= 0.0 || f > s->MaxCutOffFreq) {
    Inform(kCutoffText);
    f = f <= 0.0 ? s->MinCutOffFreq : s->MaxCutOffFreq;
  }
  // The field must be written before the next call, since a redraw of the frequency graph reads
  // the cutoff from this text.
  fCutoffFreqEdit->setText(Fixed(f, 4));
  UpdateWavelengthOrFreq(true, f);
}

void TBoldForm::fCutoffFreqUpDownClick(bool up) {
  BOLDAttrib *s = BOLDAttrib::GetInstance(fBoldDomain);
  double f = 0.0;
  if (!Value(fCutoffFreqEdit, f))
    f = s->MinCutOffFreq;
  // A number outside the range is only brought to the bound by this click; the next click steps
  // from there.
  if (f <= 0.0 || f > s->MaxCutOffFreq) {
    Inform(kCutoffText);
    f = f <= 0.0 ? s->MinCutOffFreq : s->MaxCutOffFreq;
  } else {
    f = up ? std::min(s->MaxCutOffFreq, f + s->CutOffFreqStep)
           : std::max(s->MinCutOffFreq, f - s->CutOffFreqStep);
  }
  fCutoffFreqEdit->setText(Fixed(f, 5));
  UpdateWavelengthOrFreq(true, f);
}

// ---- Temporal smoothing and noise threshold

namespace {
const char *kTempText =
    "The FWHM of the temporal smoothing filter must be given by a number greater than zero.";
const char *kVoxelText = "Voxel threshold value must be given by a positive integer.";
} // namespace

// Nothing is stored here; the handler only tidies the text. Zero or unreadable input stays as
// typed, while -3 is reported and rewritten as 3.00.
void TBoldForm::fTempSmoothEditExit() {
  double v = 0.0;
  if (!Value(fTempSmoothEdit, v) || v == 0.0) {
    Inform(kTempText);
    return;
  }
  if (v < 0.0) {
    Inform(kTempText);
    fTempSmoothEdit->setText(Fixed(-v, 2));
  }
}

void TBoldForm::fTempSmoothUpDownClick(bool up) {
  double v = 0.0;
  if (!Value(fTempSmoothEdit, v))
    v = 0.0;
  v = up ? v + 0.1 : std::max(0.0, v - 0.1);
  fTempSmoothEdit->setText(Fixed(v, 2));
  if (v <= 0.0)
    Inform(kTempText);
}

// Turning the threshold off sets the domain's level to 0 and hides the display, but leaves the
// number in the field and the state of CheckThreshold, so turning it on again brings both back.
void TBoldForm::CheckVoxelThresholdOnClick() {
  if (!fBoldDomain)
    return;
  const bool on = CheckVoxelThresholdOn->isChecked();
  if (on) {
    fBoldDomain->setShowNoiseLevel(CheckThreshold->isChecked());
    // Empty or unreadable text gives level 0 here without a message. The update call follows once
    // both the display flag and the level are set.
    fBoldDomain->setNoiseLevel(fThresholdVoxelsEdit->text().trimmed().toInt());
    fBoldDomain->cmUpdateNoiseLevel();
    fThresholdVoxelsEdit->setEnabled(CheckGLM->isEnabled());
    ThresholdVoxelsUpDown->setEnabled(CheckGLM->isEnabled());
    CheckThreshold->setEnabled(true);
  } else {
    fBoldDomain->setShowNoiseLevel(false);
    fBoldDomain->setNoiseLevel(0);
    fBoldDomain->cmUpdateNoiseLevel();
    CheckThreshold->setEnabled(false);
    fThresholdVoxelsEdit->setEnabled(false);
    ThresholdVoxelsUpDown->setEnabled(false);
  }
  LabelVoxThreshold->setEnabled(on);
  BOLDAttrib::GetInstance(fBoldDomain)->VoxelThresholdOn = on;
}

void TBoldForm::CheckThresholdClick() {
  if (!fBoldDomain)
    return;
  fBoldDomain->setShowNoiseLevel(CheckThreshold->isChecked());
  fBoldDomain->cmUpdateNoiseLevel();
}

void TBoldForm::fThresholdVoxelsEditExit() {
  const QString text = fThresholdVoxelsEdit->text().trimmed();
  bool ok = false;
  // Only whole numbers pass: empty text or 2.5 gives the message and leaves text and level
  // unchanged. A negative number is reported and loses its sign, so -4 becomes 4.
  int v = text.toInt(&ok);
  if (!ok) {
    Inform(kVoxelText);
    return;
  }
  if (v < 0) {
    Inform(kVoxelText);
    v = -v;
  }
  fThresholdVoxelsEdit->setText(QString::number(v));
  if (fBoldDomain) {
    fBoldDomain->setNoiseLevel(v);
    fBoldDomain->cmUpdateNoiseLevel();
  }
}

void TBoldForm::ThresholdVoxelsUpDownClick(bool up) {
  int v = fThresholdVoxelsEdit->text().trimmed().toInt();
  v = up ? v + 1 : std::max(0, v - 1);
  fThresholdVoxelsEdit->setText(QString::number(v));
  if (fBoldDomain) {
    fBoldDomain->setNoiseLevel(v);
    fBoldDomain->cmUpdateNoiseLevel();
  }
}

// ---- Graphs

void TBoldForm::BtnViewDesignClick() {
  if (fDesignMatrixWin) {
    if (QWidget *w = fDesignMatrixWin->getComponent())
      w->activateWindow();
    return;
  }
  DisplayDesignMatrix(false);
}

// The image is made before any window is touched, so a failure leaves an open window as it was.
// With update true and a window open, that window is emptied and reused; otherwise a new one is
// opened and observed.
void TBoldForm::DisplayDesignMatrix(bool update) {
  if (!fProcess)
    return;
  std::unique_ptr<nImage> image = fProcess->CreateDesignMatrix();
  if (!image)
    return;
  if (update && fDesignMatrixWin) {
    fDesignMatrixWin->clearImages();
  } else {
    fDesignMatrixWin = fBoldDomain->newDerivedDomainIF(false, true, false, nullptr);
    if (!fDesignMatrixWin)
      return;
    if (fDesignMatrixWin->getObservable())
      fDesignMatrixWin->getObservable()->attach(this);
  }
  fDesignMatrixWin->addImage(image.get(), nullptr, nullptr, true);
}

// The graph buttons share one panel, so a visible panel is closed, whichever button opened it, and
// false tells the caller to draw nothing. It then takes another press to open the wanted page.
bool TBoldForm::OpenPanelGraph(int page, QPushButton *opener) {
  if (PanelGraph->isVisible()) {
    ClosePanelGraph();
    return false;
  }
  GraphPageControl->setCurrentIndex(page);
  PanelGraph->show();
  TIconManager::SetGlyph(opener, 5);
  return true;
}

void TBoldForm::BtnViewDesignGraphsClick() {
  if (fDesign && OpenPanelGraph(0, BtnViewDesignGraphs))
    DisplayDesignGraphs();
}

void TBoldForm::BtnViewMotionGraphClick() {
  if (!fPreprocessing || !fPreprocessing->MotionIsEstimated()) {
    showGeneralMessage(itError, dtOK, "Error",
                       "TBoldForm::BtnViewMotionGraphClick() : Motion vectors are not available.");
    return;
  }
  if (OpenPanelGraph(0, BtnViewMotionGraph))
    DisplayMotionGraphs();
}

void TBoldForm::BtnDesInFreqClick() {
  if (!fDesign || !OpenPanelGraph(1, BtnDesInFreq))
    return;
  // The response is computed only when the panel opens, and before drawing, as DisplayDesignInFreq
  // returns at once when there is none.
  fDesign->DesignFreqRespMag();
  DisplayDesignInFreq();
}

void TBoldForm::PageControlAdvancedChange() {
  // Both tabs share Chart1 and ComboDisplay, so the panel closes first; otherwise the curves of
  // one tab would stand under the title of the other.
  ClosePanelGraph();
  Chart1->SetTitle(QString());
  ComboDisplay->clear();
  if (PageControlAdvanced->currentIndex() == 0) {
    Chart1->SetTitle(QStringLiteral("Design Graphs"));
    ComboDisplay->addItems({QStringLiteral("Design Graphs"), QStringLiteral("Boxcar Graphs")});
  } else {
    Chart1->SetTitle(QStringLiteral("Motion Correction"));
    ComboDisplay->addItems({QStringLiteral("Rotation Graphs"), QStringLiteral("Translation Graphs")});
  }
  ComboDisplay->setCurrentIndex(0);
}

void TBoldForm::ComboDisplayChange() {
  if (PageControlAdvanced->currentIndex() == 0)
    DisplayDesignGraphs();
  else if (PageControlAdvanced->currentIndex() == 1)
    DisplayMotionGraphs();
}

void TBoldForm::DisplayDesignGraphs() {
  if (!fDesign)
    return;
  BOLDAttrib *s = BOLDAttrib::GetInstance(fBoldDomain);
  actmap::Graph g;
  // The boxcar graphs need both matrices, since the design matrix supplies the row count. If a
  // matrix is missing, the chart keeps what it showed.
  if (ComboDisplay->currentIndex() == 1) {
    if (!fDesign->GetStimMatrix() || !fDesign->GetDesignMatrix())
      return;
    g = actmap::BoxcarGraphs(*fDesign->GetStimMatrix(), fDesign->GetRetriveSample(), s->GetAccuracy(),
                             s->RepetitionTime, fDesign->GetDesignMatrix()->GetNrows());
  } else {
    if (!fDesign->GetDesignMatrix())
      return;
    g = actmap::DesignGraphs(*fDesign->GetDesignMatrix(), s->RepetitionTime);
  }
  Draw(Chart1, g);
  Chart1->SetLeftTitle(QStringLiteral("Amplitude"));
  Chart1->SetBottomTitle(QStringLiteral("Time in seconds"));
}

void TBoldForm::DisplayMotionGraphs() {
  if (!fPreprocessing || !fPreprocessing->MotionIsEstimated())
    return;
  const bool rotations = ComboDisplay->currentIndex() == 0;
  std::vector<std::vector<double>> vectors;
  for (int k = 0; k < 3; ++k) {
    const TVectorD *v = fPreprocessing->GetTranslationVec(rotations ? k : k + 6);
    std::vector<double> values;
    // i counts from 0 and GetLwb shifts it to the vector's own first index: with a lower bound of
    // 1 and 3 rows, elements 1 to 3 are read.
    for (int i = 0; i < v->GetNrows(); ++i)
      values.push_back((*v)[v->GetLwb() + i]);
    vectors.push_back(std::move(values));
  }
  BOLDAttrib *s = BOLDAttrib::GetInstance(fBoldDomain);
  Draw(Chart1, actmap::MotionGraphs(vectors, rotations, s->VolumeStartOffset, s->VolumeEndOffset));
  Chart1->SetLeftTitle(rotations ? QStringLiteral("Degrees") : QStringLiteral("mm"));
  Chart1->SetBottomTitle(QStringLiteral("Number of volumes"));
}

void TBoldForm::DisplayDesignInFreq() {
  if (!fDesign || !fDesign->GetDesignFreqRespMag())
    return;
  const actmap::Graph g =
      actmap::FrequencyGraph(*fDesign->GetDesignFreqRespMag(), CheckAllFreq->isChecked(),
                             ComboDesignFreq->currentIndex(), fCutoffFreqEdit->text().toStdString());
  Draw(fFrequencyChart, g);
  // Draw fixes only the left axis, so the bottom one gets its range here.
  fFrequencyChart->SetBottomAutomatic(false);
  fFrequencyChart->SetBottomRange(0.0, 0.5);
}
