// The DCE analysis window's chart: its curves and range lines, the ranges
// set on it, the input functions (AIF and VOF) it shows and the region fit.

#include "plugins/ktransmap/ui/TDCEForm.h"

#include "parameters/GeneralAttrib.h"
#include "pixstore/BaseWinInterface.h"
#include "platform/rtl/FileReplace.h"
#include "plugins/ktransmap/DCEPluginInstance.h"
#include "plugins/ktransmap/ui/TAIFDispForm.h"
#include "plugins/ktransmap/ui/TDCEFormShared.h"
#include "regionkit/ui/RoiChart.h"
#include "utilities/MessageSink.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>

using namespace ktransmap::dceform;

namespace {

// `text()` and a newline into the file the user names for `name`; a file
// that cannot be written is an error shown.
void SaveCurveText(QWidget *parent, const QString &name, const std::function<std::string()> &text) {
  const QString file = TDCEForm::FileChooser()(parent, true, name);
  if (file.isEmpty())
    return;
  // A write that fails (a full disk) leaves an old file as it was.
  bool opened = false;
  if (plat::ReplaceFileContents(file.toStdString(), text() + "\n", &opened) != 0)
    Message(itError, std::string(opened ? "Cannot write file \"" : "Cannot create file \"") +
                         file.toStdString() + "\".");
}

} // namespace

// ---- chart

void TDCEForm::drawSeries(int s) {
  // The chart keeps its own copy of the points, so a change to series[s] shows only after this
  // runs. Core and chart use the same numbers: 3 is the AIF, 4 the VOF and 5 the region fit, while
  // 0 and 1 are the left and right range lines. The x and y vectors must both hold count() values.
  RoiChartSeries *target = AIFChart->Series(s);
  target->points.clear();
  const DCESeries &data = series[s];
  for (int i = 0; i < data.count(); ++i)
    target->points.emplace_back(data.x[static_cast<size_t>(i)], data.y[static_cast<size_t>(i)]);
  AIFChart->Refresh(target);
}

void TDCEForm::seriesChanged(int s) {
  // Series 0 and 1 get their points from setupRangeLines and have no curve data to copy, so they
  // are turned away here.
  if (s < 2 || s > 5)
    return;
  // Old lines are emptied before the curve is redrawn, so that their height plays no part in the
  // refresh, and are placed again afterwards.
  if (fPreBolusMode || fMaxRangeMode)
    for (int i = 0; i < 2; ++i)
      AIFChart->Series(i)->points.clear();
  drawSeries(s);
  if (fPreBolusMode || fMaxRangeMode)
    setupRangeLines();
}

void TDCEForm::RebuildSeries() {
  for (int s = 2; s < 6; ++s)
    drawSeries(s);
}

// Sets the core's flag and the chart's visibility together. Setting one alone would let the
// calculations and the display disagree about the series.
void TDCEForm::setActive(int s, bool on) {
  series[s].active = on;
  AIFChart->Series(s)->visible = on;
  AIFChart->RefreshAll();
}

void TDCEForm::setZooming(bool on) { AIFChart->SetInteractive(on); }

// Turns the two line positions, which are image indices, into vertical lines at the times of those
// images. Both lines are emptied and the chart refreshed first, so that the limits read next do
// not include the old lines. With times 0, 5, 10, 15 and fLeftLinePos 2, the left line stands at x
// = 10.
void TDCEForm::setupRangeLines() {
  RoiChartSeries *left = AIFChart->Series(0), *right = AIFChart->Series(1);
  left->points.clear();
  right->points.clear();
  AIFChart->RefreshAll();
  fYMax = static_cast<float>(AIFChart->LeftMax());
  fYMin = static_cast<float>(AIFChart->LeftMin());
  fRightBound = static_cast<float>(AIFChart->BottomMax());
  fLeftBound = static_cast<float>(AIFChart->BottomMin());
  const auto timeOf = [this](float pos, float &t) {
    // The cast drops the fraction, so 2.7 gives image 2. A position outside fXValues, or an empty
    // fXValues, returns false and leaves the line without points.
    const int i = static_cast<int>(pos);
    if (i < 0 || i >= static_cast<int>(fXValues.size()))
      return false;
    t = fXValues[static_cast<size_t>(i)];
    return true;
  };
  float t = 0;
  // The right line is placed only when the left position is a valid index too, even in the mode
  // that hides the left line.
  if (timeOf(fLeftLinePos, t)) {
    left->points = {QPointF(t, fYMin), QPointF(t, fYMax)};
    if (timeOf(fRightLinePos, t))
      right->points = {QPointF(t, fYMin), QPointF(t, fYMax)};
  }
  // The lines must not widen the axes they span.
  if ((fPreBolusMode || fMaxRangeMode || fWashInMode) && AIFChart->LeftAutomatic()) {
    // The axis stays fixed at these limits until the range button is pressed again and makes it
    // automatic. Later calls in the same mode therefore read the same limits back.
    AIFChart->SetLeftAutomatic(false);
    AIFChart->SetLeftRange(fYMin, fYMax);
  }
  AIFChart->Refresh(left);
  AIFChart->Refresh(right);
}

// Puts changed image times under the existing curves. A series takes them only if it has exactly
// one point per image; one of another length keeps its own x values, since pairing it with
// fXValues would mismatch x and y.
void TDCEForm::UpdateChartXaxis() {
  const int n = static_cast<int>(fXValues.size());
  for (int s = 2; s <= 4; ++s)
    if (series[s].count() == n) {
      series[s].x = fXValues;
      drawSeries(s);
    }
  if (n > 0) {
    AIFChart->SetBottomAutomatic(false);
    // A single image would give an axis of no width, so it gets one unit: a lone time of 0 gives
    // the range 0 to 1. With no images the axis is left alone.
    AIFChart->SetBottomRange(fXValues.front(), n > 1 ? fXValues.back() : fXValues.front() + 1);
  }
}

void TDCEForm::AIFChartMouseDown(Qt::MouseButton button, QPoint pos) {
  if (button != Qt::LeftButton)
    return;
  fDraggedLine = -1;
  // A line can be grabbed when it is visible, has points and lies less than 5 pixels sideways from
  // the press. A hidden left line therefore cannot be caught by accident.
  const auto near = [&](int s) {
    RoiChartSeries *line = AIFChart->Series(s);
    return line->visible && !line->points.empty() &&
           std::abs(AIFChart->PositionOf(line->points.front()).x() - pos.x()) < 5;
  };
  if (near(0))
    fDraggedLine = 0;
  // Tested last, so the right line wins when both are near. With lines at pixels 100 and 103, a
  // press at 102 takes the right one.
  if (near(1))
    fDraggedLine = 1;
  if (fDraggedLine >= 0)
    fDragging = true;
}

// Moves the grabbed line with the mouse, subject to the limits of the active mode, then copies the
// result to the edits and the core's ranges. A refused move leaves the line and its stored index
// at the last accepted place.
void TDCEForm::AIFChartMouseMove(QPoint pos) {
  if (!fDragging)
    return;
  fYMax = static_cast<float>(AIFChart->LeftMax());
  fYMin = static_cast<float>(AIFChart->LeftMin());
  fLeftBound = static_cast<float>(AIFChart->BottomMin());
  fRightBound = static_cast<float>(AIFChart->BottomMax());
  const float v = static_cast<float>(AIFChart->ValueAt(pos).x());
  RoiChartSeries *left = AIFChart->Series(0), *right = AIFChart->Series(1);
  if (fDraggedLine == 0) {
    float t = std::max(v, fLeftBound);
    // The lines may not meet or cross. With the right line at 20 and the mouse at 25, the left
    // line is held at 19; the gap is one unit of the x axis, not one image.
    if (!right->points.empty() && !(t < right->points.front().x()))
      t = static_cast<float>(right->points.front().x()) - 1.0f;
    // The line is drawn at the mouse's time while the stored position is an image index. It lands
    // on the exact image time when setupRangeLines next runs.
    const int i = findNearestIndex(t);
    if (!(fWashInMode && i > WashInMinEdit->maximum())) {
      left->points = {QPointF(t, fYMin), QPointF(t, fYMax)};
      fLeftLinePos = static_cast<float>(i);
    }
  } else if (fDraggedLine == 1) {
    float t = std::min(v, fRightBound);
    if (!left->points.empty() && !(t > left->points.front().x()))
      t = static_cast<float>(left->points.front().x()) + 1.0f;
    const int i = findNearestIndex(t);
    bool accepted = true;
    // The end of the pre-bolus and wash-in ranges must stay below fLastImage: with fLastImage 40,
    // index 39 is accepted and 40 refused. In max-range mode the line must instead stay above
    // fPreBolusMax.
    if ((fPreBolusMode || fWashInMode) && !(i < fLastImage))
      accepted = false;
    if (fWashInMode && i > WashInMaxEdit->maximum())
      accepted = false;
    if (fMaxRangeMode && !(i > fPreBolusMax))
      accepted = false;
    if (accepted) {
      right->points = {QPointF(t, fYMin), QPointF(t, fYMax)};
      fRightLinePos = static_cast<float>(i);
    }
  }
  AIFChart->Refresh(left);
  AIFChart->Refresh(right);
  // The edits follow the lines; while dragging they do not act themselves.
  if (fPreBolusMode) {
    // The change handlers return early during a drag, so the fields are set here by hand. They are
    // read back from the edits, not from the line positions, so that they hold what the spin boxes
    // accepted within their limits.
    PreBolusMinEdit->setValue(static_cast<int>(std::floor(fLeftLinePos + 0.5f)));
    PreBolusMaxEdit->setValue(static_cast<int>(std::floor(fRightLinePos + 0.5f)));
    fPreBolusMin = PreBolusMinEdit->value();
    fPreBolusMax = PreBolusMaxEdit->value();
  } else if (fWashInMode) {
    WashInMinEdit->setValue(static_cast<int>(std::floor(fLeftLinePos + 0.5f)));
    WashInMaxEdit->setValue(static_cast<int>(std::floor(fRightLinePos + 0.5f)));
    fWashInMin = WashInMinEdit->value();
    fWashInMax = WashInMaxEdit->value();
  } else if (fMaxRangeMode) {
    MaxRangeEdit->setValue(static_cast<int>(std::floor(fRightLinePos + 0.5f)));
    fLastImage = MaxRangeEdit->value();
  }
}

void TDCEForm::AIFChartMouseUp() {
  // The shared baseline settings are written once, when the drag ends, not on each mouse move. A
  // population AIF is then worked out again for the new baseline, keeping the curve shown or
  // hidden as it was.
  if (fDragging && fPreBolusMode) {
    GeneralAttrib::GetInstance()->preBolusMin = fPreBolusMin;
    GeneralAttrib::GetInstance()->preBolusMax = fPreBolusMax;
    if (fAIFSource == 0 && !fAIFAttrib->Samples.empty())
      drawPopulationAIF(AIFChart->Series(3)->visible);
  }
  fDragging = false;
  // Also takes away the coordinates put up by a Shift-click, which thus stay only until the button
  // is released.
  CoordLabel->hide();
}

void TDCEForm::AIFChartClickSeries(int s, int point, Qt::KeyboardModifiers modifiers, QPoint pos) {
  if (!(modifiers & Qt::ShiftModifier))
    return;
  RoiChartSeries *clicked = AIFChart->Series(s);
  if (!clicked || point < 0 || point >= static_cast<int>(clicked->points.size()))
    return;
  // QString::asprintf writes "." whatever the locale.
  CoordLabel->setText(QString::asprintf("x=%5.1f,y=%5.1f", clicked->points[static_cast<size_t>(point)].x(),
                                        clicked->points[static_cast<size_t>(point)].y()));
  // The label must be resized to its new text first, because the move below uses its height to set
  // it 2 pixels above the click.
  CoordLabel->adjustSize();
  CoordLabel->move(pos.x(), pos.y() - 2 - CoordLabel->height());
  CoordLabel->show();
}

// Switches pre-bolus mode on or off. The three range modes share the two lines, so entering one
// clears the other flags, and the chart's own interaction is off while the mouse drags lines.
void TDCEForm::PreBolusRangeButtonClick() {
  if (!fPreBolusMode) {
    setZooming(false);
    fMaxRangeMode = fWashInMode = false;
    fPreBolusMode = true;
    AIFChart->Series(0)->visible = AIFChart->Series(1)->visible = true;
    fLeftLinePos = static_cast<float>(fPreBolusMin);
    fRightLinePos = static_cast<float>(fPreBolusMax);
    setupRangeLines();
    // Cleared after the lines are set up, so that it records only changes made while this mode is
    // on.
    fPreBolusChanged = false;
  } else {
    // The flag falls before the series are rebuilt below, so a seriesChanged call during the
    // rebuild does not put the lines back.
    fPreBolusMode = false;
    setZooming(true);
    AIFChart->SetLeftAutomatic(true);
    AIFChart->Series(0)->visible = AIFChart->Series(1)->visible = false;
    AIFChart->RefreshAll();
    // The converted series is rebuilt once on leaving the mode, and only if an edit changed, not
    // for each step of the range. The population AIF follows after it.
    if (fPreBolusChanged)
      SeriesBuilder()(fPlugin, fDomain);
    if (fAIFSource == 0 && !fAIFAttrib->Samples.empty())
      drawPopulationAIF(AIFChart->Series(3)->visible);
  }
  for (QWidget *w : std::initializer_list<QWidget *>{PreBolusRangeGrpBox, MinLabel, MaxLabel, PreBolusMinEdit,
                                                     PreBolusMaxEdit})
    w->setEnabled(fPreBolusMode);
  UpdateActionUpdate();
}

void TDCEForm::MaxRangeButtonClick() {
  if (!fMaxRangeMode) {
    setZooming(false);
    fPreBolusMode = fWashInMode = false;
    fMaxRangeMode = true;
    // This range has only an end to set, so the left line is hidden and, being invisible, cannot
    // be dragged.
    AIFChart->Series(0)->visible = false;
    AIFChart->Series(1)->visible = true;
    fRightLinePos = static_cast<float>(fLastImage - 1);
    setupRangeLines();
  } else {
    fMaxRangeMode = false;
    setZooming(true);
    AIFChart->SetLeftAutomatic(true);
    AIFChart->Series(0)->visible = AIFChart->Series(1)->visible = false;
    AIFChart->RefreshAll();
  }
  MaxRangeGrpBox->setEnabled(fMaxRangeMode);
  MaxRangeEdit->setEnabled(fMaxRangeMode);
  UpdateActionUpdate();
}

void TDCEForm::WashInRangeButtonClick() {
  if (!fWashInMode) {
    // Setting the range by hand ends automatic detection. Leaving the mode does not tick the box
    // again.
    AutoDetectWashInRangeCheckBox->setChecked(false);
    setZooming(false);
    fPreBolusMode = fMaxRangeMode = false;
    fWashInMode = true;
    AIFChart->Series(0)->visible = AIFChart->Series(1)->visible = true;
    fLeftLinePos = static_cast<float>(fWashInMin);
    fRightLinePos = static_cast<float>(fWashInMax);
    setupRangeLines();
  } else {
    fWashInMode = false;
    setZooming(true);
    AIFChart->SetLeftAutomatic(true);
    AIFChart->Series(0)->visible = AIFChart->Series(1)->visible = false;
    AIFChart->RefreshAll();
  }
  for (QWidget *w : std::initializer_list<QWidget *>{WashInRangeGroupBox, WashInMinEdit, WashInMaxEdit})
    w->setEnabled(fWashInMode);
  UpdateActionUpdate();
}

void TDCEForm::PreBolusMinEditChange() {
  if (!fInitialised)
    return;
  // Set ahead of the drag check, so that a dragged line also counts as a change when the mode is
  // left.
  fPreBolusChanged = true;
  if (fDragging)
    return;
  const int v = SettlePreBolusMin(PreBolusMinEdit->value(), PreBolusMaxEdit->value());
  // A value that is not allowed is replaced, and the change this causes brings the handler back
  // with the settled value to do the rest. If 9 settles to 4, the call for 9 stops here and the
  // call for 4 stores it. SettlePreBolusMin must return a settled value unchanged, or this would
  // not end. The other range edits work the same way.
  if (v != PreBolusMinEdit->value()) {
    PreBolusMinEdit->setValue(v);
    return;
  }
  fPreBolusMin = v;
  fLeftLinePos = static_cast<float>(v);
  setupRangeLines();
  if (fSyncBaseline) {
    GeneralAttrib::GetInstance()->preBolusMin = fPreBolusMin;
    GeneralAttrib::GetInstance()->preBolusMax = fPreBolusMax;
  }
}

void TDCEForm::PreBolusMaxEditChange() {
  if (!fInitialised)
    return;
  fPreBolusChanged = true;
  if (fDragging)
    return;
  // This bound is held from both sides: by the minimum edit and by the last image edit.
  const int v = SettlePreBolusMax(PreBolusMaxEdit->value(), PreBolusMinEdit->value(), MaxRangeEdit->value());
  if (v != PreBolusMaxEdit->value()) {
    PreBolusMaxEdit->setValue(v);
    return;
  }
  fPreBolusMax = v;
  fRightLinePos = static_cast<float>(v);
  setupRangeLines();
  // With fSyncBaseline off, typed values stay in this window and do not reach the shared settings.
  if (fSyncBaseline) {
    GeneralAttrib::GetInstance()->preBolusMin = fPreBolusMin;
    GeneralAttrib::GetInstance()->preBolusMax = fPreBolusMax;
  }
}

void TDCEForm::MaxRangeEditChange() {
  if (!fInitialised || fDragging)
    return;
  const int v = SettleLastImage(MaxRangeEdit->value(), PreBolusMaxEdit->value(), fNumImages);
  if (v != MaxRangeEdit->value()) {
    MaxRangeEdit->setValue(v);
    return;
  }
  fLastImage = v;
  fRightLinePos = static_cast<float>(v);
  setupRangeLines();
}

void TDCEForm::WashInMinEditChange() {
  if (!fInitialised || fDragging)
    return;
  const int v = SettleWashInMin(WashInMinEdit->value(), WashInMaxEdit->value());
  if (v != WashInMinEdit->value()) {
    WashInMinEdit->setValue(v);
    return;
  }
  fWashInMin = v;
  fLeftLinePos = static_cast<float>(v);
  setupRangeLines();
}

void TDCEForm::WashInMaxEditChange() {
  if (!fInitialised || fDragging)
    return;
  const int v = SettleWashInMax(WashInMaxEdit->value(), WashInMinEdit->value(), MaxRangeEdit->value());
  if (v != WashInMaxEdit->value()) {
    WashInMaxEdit->setValue(v);
    return;
  }
  fWashInMax = v;
  fRightLinePos = static_cast<float>(v);
  setupRangeLines();
}

void TDCEForm::AutoDetectBaselineRangeCheckBoxClick() {
  if (!fInitialised)
    return;
  if (AutoDetectBaselineRangeCheckBox->isChecked()) {
    // Set before the search because findBaseline can clear it. The check after the call then
    // unticks the box.
    fAutoBaselineRange = true;
    PreBolusMinEdit->setValue(1);
    const int end = findBaseline(fImages);
    if (!fAutoBaselineRange)
      AutoDetectBaselineRangeCheckBox->setChecked(false);
    // The range must end after it starts. With fPreBolusMin 1, an end of 8 is used as it is, while
    // an end of 0 or 1 becomes 2.
    PreBolusMaxEdit->setValue(end > fPreBolusMin ? end : fPreBolusMin + 1);
  } else {
    fAutoBaselineRange = false;
  }
}

// Fits again after the core has renewed the region curve, since the old fit would belong to the
// previous curve.
void TDCEForm::updateRoiCurve() {
  DCEFormCore::updateRoiCurve(fArithmDomain, fConvImages);
  if (EnableROIFitCheckBox->isChecked())
    updateCurveFit();
}

// ---- AIF and VOF

void TDCEForm::drawPopulationAIF(bool draw) { getPopulationAIF(draw); }

void TDCEForm::PopAIFRadioButtonClick() {
  // The source selects the branch in UpdateAIFButtonClick: 0 is the population AIF, 1 automatic
  // detection, 2 the current region, and 3 a curve loaded from a file.
  fAIFSource = 0;
  UpdateAIFSpeedButton->setText("Set AIF");
}

void TDCEForm::AutoAIFButtonClick() {
  fAIFSource = 1;
  UpdateAIFSpeedButton->setText("Find AIF");
}

void TDCEForm::CurrentRoiButtonClick() {
  fAIFSource = 2;
  UpdateAIFSpeedButton->setText("Set AIF");
  CloseAIFWindow(fAIFWin);
}

void TDCEForm::UpdateAIFButtonClick() {
  // The input functions are taken from the converted series, so it is built on first need. If the
  // builder leaves no domain set, nothing else changes.
  if (!fArithmDomain)
    SeriesBuilder()(fPlugin, fDomain);
  if (!fArithmDomain)
    return;
  fConvImages = fArithmDomain->getActiveImageArray();
  setActive(3, true);
  switch (fAIFSource) {
  case 0:
    getPopulationAIF(true);
    break;
  case 1: {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    Guarded([&] { doAutoDetectAIF(); });
    // Qt stacks override cursors, so the one set above needs exactly one restore, after the search
    // has ended.
    QApplication::restoreOverrideCursor();
    break;
  }
  case 2:
    if (fVOFSearch)
      getVOFfromRoi();
    else
      getAIFfromRoi();
    break;
  default:
    break;
  }
  PVFMaskEdit->setText(QString::fromStdString(FormatFloat(Perm().fPVCorrFactor, 5, 4)));
  AIFfromFileLabel->hide();
}

void TDCEForm::doAutoDetectAIF() {
  // The right and bottom edges are inclusive: a width of 256 gives 0 to 255. This whole-image
  // rectangle is used unless the search region is shown.
  TRect rect{0, 0, fImageWidth - 1, fImageHeight - 1};
  BaseWinInterface *win = fDomain ? fDomain->getBaseWinIF() : nullptr;
  if (ShowAIFRoiCheckBox->isChecked() && win) {
    const TRect r = win->getActiveRect();
    // Image pixels per screen pixel. It must not be zero, because toScreen divides by it.
    const float k = fZoomFactor * fPixelScale;
    const int x0 = fZoomRect ? fZoomRect->left : 0, y0 = fZoomRect ? fZoomRect->top : 0;
    auto toImage = [&](int v, int o) { return static_cast<int>(std::floor(v * k + o + 0.5f)); };
    auto toScreen = [&](int v, int o) { return static_cast<int>(std::floor((v - o) / k + 0.5f)); };
    rect = {toImage(r.left, x0), toImage(r.top, y0), toImage(r.right, x0), toImage(r.bottom, y0)};
    // Puts the rectangle back on screen at the whole image pixels actually searched. With k 0.5
    // and no offset, a screen edge at 33 becomes image pixel 17 and returns to the screen at 34.
    win->setActiveRect(toScreen(rect.left, x0), toScreen(rect.top, y0), toScreen(rect.right, x0),
                       toScreen(rect.bottom, y0));
  }
  // The display shows the list about to go.
  if (!fVOFSearch)
    CloseAIFWindow(fAIFWin);
  Perm().AIFTargetPixelCount = AIFPixelsSpinEdit->value();
  autoDetectAIF(fConvImages, rect, fSpatSmoothCheckBox->isChecked());
  if (fPlugin && fHasAIFPixels)
    fPlugin->updateAIFPixels(fDomain);
}

void TDCEForm::UpdateVOFSpeedButtonClick() {
  // The flag steers the shared update path towards the VOF and must be cleared afterwards, or the
  // next AIF request would be taken as a VOF search.
  fVOFSearch = true;
  usePVCCheckBox->setChecked(true);
  // Qt's setChecked does not emit clicked, so the handler is called directly to carry the tick
  // into the permeability settings.
  usePVCCheckBoxClick();
  UpdateAIFButtonClick();
  fVOFSearch = false;
}

void TDCEForm::usePVCCheckBoxClick() { Perm().fPVCorrectAIF = usePVCCheckBox->isChecked(); }

void TDCEForm::ClearAIFButtonClick() {
  // The pixel window holds a plain pointer to the clusters, so it is closed before ClearAIF runs.
  CloseAIFWindow(fAIFWin);
  if (ClearAIF()) {
    usePVCCheckBox->setChecked(false);
    usePVCCheckBoxClick();
  }
  if (fPlugin)
    fPlugin->updateAIFPixels(fDomain);
  AIFfromFileLabel->hide();
  PopAIFRadioButton->setChecked(true);
  PopAIFRadioButtonClick();
  setActive(3, false);
  PVFMaskEdit->setText(QString::fromStdString(FormatFloat(Perm().fPVCorrFactor, 5, 4)));
}

void TDCEForm::ShowAifPixelsButtonClick() {
  if (fAIFWin || !fAIFClusters)
    return;
  // The window gets plain pointers to the clusters and the times, not ownership, so both must
  // outlive it. One window is open at a time; AifWinClose resets the pointer so that another can
  // be made.
  fAIFWin = new TAIFDispForm(this, fAIFClusters.get(), &fXValues);
  fAIFWin->onClose = [this] { AifWinClose(); };
  fAIFWin->show();
}

void TDCEForm::AifWinClose() {
  fAIFWin = nullptr;
  // The mean AIF is worked out again from the converted images once the pixel window is gone.
  getMeanAIFCurve(fConvImages);
}

void TDCEForm::ShowAIFroiCheckBoxClick() {
  if (fDomain && fDomain->getBaseWinIF())
    fDomain->getBaseWinIF()->displayActiveRect(ShowAIFRoiCheckBox->isChecked());
}

void TDCEForm::CopyAIFActionExecute() {
  QApplication::clipboard()->setText(QString::fromStdString(CopyDataText()));
}

void TDCEForm::SaveAIFActionExecute() {
  // Tests for data, not visibility, so a hidden AIF can still be saved.
  if (series[3].count() == 0) {
    Message(itInformation, "No AIF defined. Press 'Find/Update AIF' first");
    return;
  }
  SaveCurveText(this, "AIF", [this] { return AIFText(true); });
}

void TDCEForm::SaveVOFClick() {
  if (series[4].count() == 0) {
    Message(itInformation, "No vascular output function defined. Press 'Find/Update VOF' first");
    return;
  }
  SaveCurveText(this, "VOF", [this] { return VOFText(); });
}

void TDCEForm::CopyAIFClick() {
  if (series[3].count() == 0) {
    Message(itInformation, "No AIF defined. Press 'Find/Update AIF' first");
    return;
  }
  QApplication::clipboard()->setText(QString::fromStdString(AIFText(false)));
}

void TDCEForm::LoadAIF1Click() {
  const QString file = FileChooser()(this, false, "AIF");
  if (file.isEmpty())
    return;
  QFile in(file);
  if (!in.open(QIODevice::ReadOnly | QIODevice::Text)) {
    Message(itError, "Cannot open file \"" + file.toStdString() + "\".");
    return;
  }
  // The source, the label and the curve's visibility change only after a successful read.
  if (ReadAIF(SplitLines(in.readAll().toStdString()))) {
    AutoAIFButton->setChecked(true);
    AutoAIFButtonClick();
    setActive(3, true);
    AIFfromFileLabel->show();
    // Must come after AutoAIFButtonClick, which sets 1. With 3, UpdateAIFButtonClick matches no
    // case and so does not replace the loaded curve.
    fAIFSource = 3;
  }
}

void TDCEForm::PasteAIFClick() {
  if (ReadAIF(SplitLines(QApplication::clipboard()->text().toStdString()))) {
    AutoAIFButton->setChecked(true);
    AutoAIFButtonClick();
    setActive(3, true);
  }
}

// ---- ROI fit

void TDCEForm::EnableROIFitCheckBoxClick() {
  if (EnableROIFitCheckBox->isChecked()) {
    // The box stays ticked without a region curve, and updateRoiCurve makes the fit once there is
    // one.
    if (!fRoiCurveShown)
      return;
    // The fit needs an input function. If there is none, the population AIF is worked out, with
    // the curve's present visibility passed on so that a hidden curve is not brought up.
    if (fAIFAttrib->Samples.empty())
      getPopulationAIF(AIFChart->Series(3)->visible);
    updateCurveFit();
  } else {
    // Clearing the core's data alone would leave the old fit on the chart, which keeps its own
    // points.
    series[5].clear();
    drawSeries(5);
  }
}

void TDCEForm::updateCurveFit() {
  Guarded([&] {
    // The current choices of the window go into the permeability settings first, so that the fit
    // below does not run on earlier ones.
    updatePermeabilityAttrib(Choices());
    DataModInfo->setPlainText(QString::fromStdString(FitRoiCurve()));
  });
}

void TDCEForm::CopyFitBitBtnClick() {
  // A text edit copies only its selection, so all the text is selected first.
  DataModInfo->selectAll();
  DataModInfo->copy();
}
