// The DCE analysis window's inputs: noise threshold and smoothing, signal
// conversion, acquisition values, baseline T1 and motion correction.

#include "plugins/ktransmap/ui/TDCEForm.h"

#include "mapcalc/ArithmAttrib.h"
#include "modloader/ModloaderReference.h"
#include "modloader/VLMHostInterface.h"
#include "modloader/VLMPluginInstanceInterface.h"
#include "parameters/GeneralAttrib.h"
#include "parameters/PermeabilityAttrib.h"
#include "parameters/ui/TValuesListForm.h"
#include "pixstore/ImagePar.h"
#include "pixstore/Palette.h"
#include "pixstore/SeriesPatient.h"
#include "pixstore/TImageVolume.h"
#include "pixstore/WinDomainInterface.h"
#include "pixstore/nImage.h"
#include "plugins/ktransmap/DCEPluginInstance.h"
#include "plugins/ktransmap/ui/TDCEFormShared.h"
#include "regionkit/ui/RoiChart.h"
#include "stagechain/PipeLineController.h"
#include "stagechain/Task.h"
#include "utilities/MessageSink.h"
#include "utilities/math/MathUtils.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QSpinBox>

#include <algorithm>
#include <cmath>
#include <string>

using namespace ktransmap::dceform;

// ---- noise and smoothing

void TDCEForm::setNoiseRange(bool autoDetect) {
  // The range comes from the whole volume when autoDetect is on and a domain exists, otherwise
  // from the first image of fImages. With neither of them, the level and the upper limit keep
  // their earlier values.
  nImage *first = fImages && fImages->Count() ? fImages->First() : nullptr;
  if (autoDetect && fDomain) {
    TImageVolume volume(fDomain, nullptr, false);
    volume.FindNoiseRange(fNoiseLevel, fNoiseRangeMax, fDomain->isMultiDim() ? -1 : 0, false);
    // For CT the detected level is replaced by -1, and a negative upper limit by the volume's
    // maximum.
    if (fIsCT) {
      fNoiseLevel = -1;
      if (fNoiseRangeMax < 0)
        fNoiseRangeMax = static_cast<int>(volume.GetMax(true));
    }
  } else if (first) {
    short high = 0, low = 0;
    // The limits are taken from this one image only. The level is a third of the upper limit in
    // whole numbers, so a limit of 900 gives 300, and CT again overrides it with -1.
    MathUtils::findImgHistLimits(first->pixels.get(), static_cast<unsigned>(first->pixelCount), high, low,
                                 0.9f, true);
    fNoiseRangeMax = high;
    fNoiseLevel = high / 3;
    if (fIsCT)
      fNoiseLevel = -1;
  }
}

void TDCEForm::AutoDetectNoiseLevelCheckBoxClick() {
  // During setup the stored flag wins over the box, so filling in the controls cannot change it.
  // The range is computed in both cases.
  if (fInitialised)
    fAutoNoiseLevel = AutoDetectNoiseLevelCheckBox->isChecked();
  setNoiseRange(fAutoNoiseLevel);
  // The track bar stays silent until the end of the function, so setting its maximum and value
  // here sends no valueChanged. The maximum must be set first: a slider clamps its value to the
  // range in force, so a level of 300 would become 100 under an old maximum of 100.
  const QSignalBlocker block(SetNoiseLevelTrackBar);
  // Qt lowers a slider's minimum when the maximum is set below it. Taking the larger of the two
  // keeps the minimum where it was.
  SetNoiseLevelTrackBar->setMaximum(std::max(fNoiseRangeMax, SetNoiseLevelTrackBar->minimum()));
  SetNoiseLevelTrackBar->setValue(fNoiseLevel);
  SetNoiseLevelTrackBar->setEnabled(!fAutoNoiseLevel);
}

// The level is kept in three places that must agree: the form, the domain and the shared
// ArithmAttrib. The domain gets both values before cmUpdateNoiseLevel. The mean curve is refreshed
// only once setup is done.
void TDCEForm::ShowNoiseLevelCheckBoxClick() {
  fShowNoiseLevel = ShowNoiseLevelCheckBox->isChecked();
  fNoiseLevel = SetNoiseLevelTrackBar->value();
  if (fDomain) {
    fDomain->setShowNoiseLevel(fShowNoiseLevel);
    fDomain->setNoiseLevel(fNoiseLevel);
    fDomain->cmUpdateNoiseLevel();
  }
  ArithmAttrib::GetInstance()->NoiseLevel = fNoiseLevel;
  if (fInitialised)
    updateMeanSICurve(false);
}

// Stores a new level along the same path as the show box, but leaves the show flag alone. The
// converted series is not rebuilt here; SetNoiseLevelTrackBarTrack does that.
void TDCEForm::SetNoiseLevelTrackBarChange() {
  fNoiseLevel = SetNoiseLevelTrackBar->value();
  if (fDomain) {
    fDomain->setNoiseLevel(fNoiseLevel);
    fDomain->cmUpdateNoiseLevel();
  }
  ArithmAttrib::GetInstance()->NoiseLevel = fNoiseLevel;
  if (fInitialised)
    updateMeanSICurve(false);
}

void TDCEForm::SetNoiseLevelTrackBarTrack() {
  // The source is switched to 1 only while a signal conversion is chosen. Otherwise imSource keeps
  // its value and the builder runs with that.
  if (fSIConversion)
    ArithmAttrib::GetInstance()->imSource = 1;
  SeriesBuilder()(fPlugin, fDomain);
}

void TDCEForm::fTempSmoothCheckBoxClick() {
  if (!fInitialised)
    return;
  // Switching smoothing on takes the factor from the track bar. Switching it off keeps the last
  // factor but still redraws the curves, now without smoothing.
  fTempSmooth = fTempSmoothCheckBox->isChecked();
  if (fTempSmooth)
    fTempSmoothFactor = TempSmoothLMDTrackBar->value();
  UpdateTmpSmoothFact(fTempSmooth);
}

void TDCEForm::TempSmoothLMDTrackBarTrack() {
  // With smoothing off, a moved track bar has no effect yet; the check box handler reads its
  // position when smoothing is switched on.
  if (!fInitialised || !fTempSmooth)
    return;
  fTempSmoothFactor = TempSmoothLMDTrackBar->value();
  UpdateTmpSmoothFact(true);
}

void TDCEForm::UpdateTmpSmoothFact(bool smooth) {
  const int n = fConvImages ? fConvImages->Count() : 0;
  // Redraws the AIF as series 3 and copies the drawn points back into the AIF samples, so the
  // samples follow the smoothing. The copy writes through the pointers in Samples and stops at the
  // shorter list: 60 points and 50 samples give 50 writes.
  if (!fAIFCurve.empty()) {
    updateCurve(fAIFCurve, n, 3, smooth);
    for (int i = 0; i < series[3].count() && i < static_cast<int>(fAIFAttrib->Samples.size()); ++i)
      *fAIFAttrib->Samples[static_cast<size_t>(i)] = series[3].y[static_cast<size_t>(i)];
  }
  // Series 2 shows the ROI curve if there is one and falls back to the mean curve.
  const std::vector<float> &curve = !fRoiCurve.empty() ? fRoiCurve : fMeanCurve;
  updateCurve(curve, static_cast<int>(curve.size()), 2, smooth);
}

// ---- acquisition and T1

void TDCEForm::SIConvComboBoxChange() {
  ArithmAttrib &a = *ArithmAttrib::GetInstance();
  GeneralAttrib &g = *GeneralAttrib::GetInstance();
  // Each entry sets a pair of codes that differ from the combo index. UpdateValuesButtonClick
  // later reads imArithmType to decide which edits apply: 5 for TE, 6 for TR and flip angle, 7 for
  // TD. A new entry has to be added in both switches.
  switch (SIConvComboBox->currentIndex()) {
  case 0:
    fSIConversion = true;
    a.imArithmType = 0;
    fConvType = 2;
    break;
  case 1:
    fSIConversion = true;
    a.imArithmType = 2;
    fConvType = 1;
    break;
  case 2:
    fSIConversion = true;
    a.imArithmType = 6;
    fConvType = 3;
    // This conversion and the next one need a baseline T1, so the edit is read and shared before
    // the series is built, together with the acquisition values for that type.
    fBaselineT1 = static_cast<float>(BaselineT1Edit->value());
    a.t1Baseline = fBaselineT1;
    g.flipAngle = static_cast<int32_t>(fFlipAngle);
    g.TR = fRepetitionTime;
    break;
  case 3:
    fSIConversion = true;
    a.imArithmType = 7;
    fConvType = 4;
    fBaselineT1 = static_cast<float>(BaselineT1Edit->value());
    a.t1Baseline = fBaselineT1;
    g.TD = fDelayTime;
    break;
  case 4:
    fSIConversion = true;
    a.imArithmType = 5;
    fConvType = 0;
    g.TE = fEchoTime;
    break;
  // This also catches an index of -1, when nothing is selected. Conversion is off, and
  // imArithmType keeps the code of the last conversion.
  default:
    fSIConversion = false;
    fConvType = 5;
  }
  if (fSIConversion)
    a.imSource = 1;
  // The builder receives only the plugin and the domain, so the shared attributes have to be
  // filled in before this call.
  SeriesBuilder()(fPlugin, fDomain);
  // A source of 1 means the AIF is measured in the images, so it and the VOF are computed again
  // from the converted series. Otherwise the AIF is cleared and replaced by the population AIF.
  if (fAIFSource == 1) {
    getMeanAIFCurve(fConvImages);
    getMeanVOFCurve(fConvImages);
  } else {
    ClearAIFButtonClick();
    getPopulationAIF(false);
    fAIFSource = 0;
  }
}

void TDCEForm::UpdateTE() {
  float v = 0;
  // Text that is not a number is reported here, whereas the TR, TD and flip angle handlers ignore
  // it silently.
  if (!ParseFloat(TEMaskEdit->text().toStdString(), v)) {
    Message(itError, "Incorrect value format for TE!");
    return;
  }
  if (v == fEchoTime)
    return;
  // Zero and negative values skip the range check and reach the last branch with its own message.
  // So 6000 puts the time in force back into the edit, while 0 puts the value from the settings
  // there.
  if (v > 0 && !AcquisitionValueInRange(v, 0.1f, 5000, "TE", "ms")) {
    TEMaskEdit->setText(Num(fEchoTime));
    return;
  }
  if (v > 0) {
    fEchoTime = v;
    GeneralAttrib::GetInstance()->TE = v;
  } else {
    Message(itInformation, "Echo time must be greater than zero");
    TEMaskEdit->setText(Num(Perm().fTE));
  }
}

void TDCEForm::UpdateTR() {
  float v = 0;
  // Unreadable or unchanged text does nothing. A refused value is replaced in the edit by the one
  // in force, and nothing is stored.
  if (ParseFloat(TRMaskEdit->text().toStdString(), v) && v != fRepetitionTime) {
    if (!AcquisitionValueInRange(v, 0.1f, 10000, "TR", "ms")) {
      TRMaskEdit->setText(Num(fRepetitionTime));
      return;
    }
    fRepetitionTime = v;
    GeneralAttrib::GetInstance()->TR = v;
  }
}

void TDCEForm::UpdateTD() {
  float v = 0;
  if (ParseFloat(TDMaskEdit->text().toStdString(), v) && v != fDelayTime) {
    if (!AcquisitionValueInRange(v, 0.1f, 5000, "TD", "ms")) {
      TDMaskEdit->setText(Num(fDelayTime));
      return;
    }
    fDelayTime = v;
    GeneralAttrib::GetInstance()->TD = v;
  }
}

void TDCEForm::UpdateFA() {
  float v = 0;
  if (ParseFloat(FlipMaskEdit->text().toStdString(), v) && v != fFlipAngle) {
    if (!AcquisitionValueInRange(v, 1, 100, "Flip angle", "deg")) {
      FlipMaskEdit->setText(Num(fFlipAngle));
      return;
    }
    fFlipAngle = v;
    // The shared attribute holds whole degrees, so 12.7 is stored there as 12 while the form keeps
    // 12.7.
    GeneralAttrib::GetInstance()->flipAngle = static_cast<int32_t>(v);
  }
}

void TDCEForm::UpdateValuesButtonClick() {
  // Irregular time points cannot be described by one temporal resolution, so that edit is skipped
  // for them. The other values are still applied.
  if (!fIrregularTiming) {
    bool changed = false;
    const std::string text = TempResMaskEdit->text().toStdString();
    float typed = 0;
    const bool applied = ApplyTempResText(text, changed);
    // A number refused for its range: the edit shows the time in force.
    if (!applied && ParseFloat(text, typed))
      TempResMaskEdit->setText(Num(fTempResolution));
    // A new time step moves the range limits, so the handlers of the modes that are on run again
    // before the axis is redrawn.
    if (applied && changed) {
      if (fPreBolusMode)
        PreBolusRangeButtonClick();
      if (fMaxRangeMode)
        MaxRangeButtonClick();
      if (fWashInMode)
        WashInRangeButtonClick();
      UpdateChartXaxis();
    }
  }
  fBaselineT1 = static_cast<float>(BaselineT1Edit->value());
  ArithmAttrib::GetInstance()->t1Baseline = fBaselineT1;
  // Only the edits that matter to the chosen conversion are read. This has to come before the
  // build, because the handlers store the values in GeneralAttrib.
  switch (ArithmAttrib::GetInstance()->imArithmType) {
  case 5:
    UpdateTE();
    break;
  case 6:
    UpdateTR();
    UpdateFA();
    break;
  case 7:
    UpdateTD();
    break;
  default:
    break;
  }
  SeriesBuilder()(fPlugin, fDomain);
  updateMeanSICurve(false);
  // The list is fetched again after the build, so the form does not go on using an earlier one for
  // the AIF below.
  if (fArithmDomain)
    fConvImages = fArithmDomain->getActiveImageArray();
  // A population AIF is recomputed only if one exists already, and its curve stays shown or hidden
  // as it was.
  if (fAIFSource == 0 && !fAIFAttrib->Samples.empty())
    getPopulationAIF(AIFChart->Series(3)->visible);
}

void TDCEForm::ResetTEandDelTBitBtnClick() {
  const PermeabilityAttrib &s = Perm();
  fEchoTime = s.fTE;
  fTempResolution = s.fDelT;
  fRepetitionTime = s.fTR;
  fDelayTime = s.fTD;
  fFlipAngle = static_cast<float>(s.fFA);
  ShowAcquisition();
  // The settings describe evenly spaced scans, so the irregular flag is dropped and the time
  // points are laid out uniformly before the axis is redrawn.
  fIrregularTiming = false;
  if (fPreBolusMode)
    PreBolusRangeButtonClick();
  if (fMaxRangeMode)
    MaxRangeButtonClick();
  if (fWashInMode)
    WashInRangeButtonClick();
  SetUniformTimes();
  UpdateChartXaxis();
  GeneralAttrib::GetInstance()->TE = fEchoTime;
}

void TDCEForm::EditTempResBitBtnClick() {
  // The dialog works on a copy, so Cancel leaves fXValues untouched. After OK the axis is redrawn
  // only if SetEditedTimes takes the new values.
  std::vector<float> values = fXValues;
  TValuesListForm dialog(this, &values, "Dynamic scan-time values", "Edit dynamic time-points (sec)", false,
                         false);
  if (dialog.exec() != QDialog::Accepted)
    return;
  if (SetEditedTimes(dialog.WorkingValues()))
    UpdateChartXaxis();
}

void TDCEForm::BaselineT1EditExit() {
  fBaselineT1 = static_cast<float>(BaselineT1Edit->value());
  ArithmAttrib::GetInstance()->t1Baseline = fBaselineT1;
  SeriesBuilder()(fPlugin, fDomain);
  if (fArithmDomain)
    fConvImages = fArithmDomain->getActiveImageArray();
}

void TDCEForm::T1FixedButtonClick() {
  const bool fixed = T1FixedButton->isChecked();
  T1BaselineImagePanel->setVisible(!fixed);
  T1BaselineImage->setVisible(!fixed);
  BaselineT1Edit->setVisible(fixed);
  // Changing to T1 images before any were dropped only shows the drop panel; the rebuild then
  // waits for FinishT1. Going back to the fixed value rebuilds at once.
  if (fT1ImagesSet || fixed) {
    updatePermeabilityAttrib(Choices());
    SeriesBuilder()(fPlugin, fDomain);
    if (fAIFSource == 1)
      getMeanAIFCurve(fConvImages);
    else
      ClearAIFButtonClick();
  }
}

QImage TDCEForm::T1Thumbnail(nImage *image, const TPaletteBitmap *palette) {
  const int w = image->width, h = image->height, n = image->pixelCount;
  std::vector<float> values(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i)
    values[static_cast<size_t>(i)] = image->pixels[static_cast<size_t>(i)];
  float min = 10000;
  for (float v : values)
    min = std::min(min, v);
  // The outlier search gets its own buffer, so whatever it does there, values keeps its pixel
  // order for drawing.
  std::vector<float> work = values;
  float cut = MathUtils::eliminateOutlayers(work.data(), static_cast<unsigned>(n), 0.97f);
  for (float &v : values)
    v = std::min(v, cut);
  // A flat image would make the divisor below zero. If the minimum and the cut are both 500, the
  // cut becomes 600 and all pixels get index 0.
  if (min >= cut)
    cut = min + 100;
  QImage bitmap(w, h, QImage::Format_Indexed8);
  QVector<QRgb> table(256, qRgb(0, 0, 0));
  for (int i = 0; i < 256; ++i)
    table[i] = qRgb(i, i, i);
  // A palette with fewer than 256 entries replaces only the first ones; the rest of the table
  // stays grey.
  if (palette && palette->palette)
    for (int i = 0; i < palette->palette->Count() && i < 256; ++i) {
      const PaletteEntry &e = palette->palette->entries[static_cast<size_t>(i)];
      table[i] = qRgb(e.red, e.green, e.blue);
    }
  bitmap.setColorTable(table);
  for (int r = 0; r < h; ++r) {
    // QImage pads its rows to four bytes, so each row is addressed through scanLine and not by a
    // running offset.
    uchar *line = bitmap.scanLine(r);
    for (int c = 0; c < w; ++c) {
      const float v = values[static_cast<size_t>(r) * w + c];
      // Scales the minimum to 0 and the cut to 254. With a minimum of 100 and a cut of 1100, a
      // value of 600 gives 127. The clamp catches values below the minimum, which occur when the
      // cut was raised above.
      line[c] =
          static_cast<uchar>(std::clamp(std::floor((v - min) * 254 / (cut - min) + 0.5f), 0.0f, 255.0f));
    }
  }
  return bitmap;
}

void TDCEForm::SetT1BaselineThumbnail(WinDomainInterface *t1, QLabel *image) {
  ImageList *list = t1 ? t1->getActiveImageArray() : nullptr;
  if (!list || list->Count() == 0)
    return;
  // The middle slice stands for the volume: item 10 of 20, or item 0 of a single image.
  nImage *middle = list->getItem(list->Count() / 2);
  // FinishT1 makes the thumbnail first, so a colour image is refused before it is added as an
  // overlay.
  if (middle->isColour)
    throw plat::Exception("RGB images cannot be used in this window");
  image->setPixmap(QPixmap::fromImage(T1Thumbnail(middle, t1->getBitmap())));
  const ImagePar *par = middle->GetImageParameters();
  image->setToolTip(par && par->seriesDescription ? QString::fromStdString(*par->seriesDescription)
                                                  : QString());
  image->update();
}

void TDCEForm::SetT1BaselineAsNonVisibleOverlay(WinDomainInterface *t1) {
  fDomain->addWinDomainAsOverlay(t1, false);
  // The current index is taken to be that of the overlay just added. A missing list, an index past
  // its end or an empty entry throws, since there would be nothing to disable.
  OverlaySpecList *specs = fDomain->getOverlaySpecList();
  uint8_t *index = fDomain->getCurrentOverlayIndexPtr();
  if (!specs || !index || *index >= specs->size() || !(*specs)[*index])
    throw plat::Exception("Internal error at DCE SetT1");
  (*specs)[*index]->enabled = false;
  // What the image window does on its "hide overlay" and "hide colour bar" messages.
  fDomain->hideOverlay();
  fDomain->setOverlayPaletteVisible(false, true);
}

void TDCEForm::FinishT1(WinDomainInterface *t1) {
  SetT1BaselineThumbnail(t1, T1BaselineImage);
  SetT1BaselineAsNonVisibleOverlay(t1);
  updatePermeabilityAttrib(Choices());
  SeriesBuilder()(fPlugin, fDomain);
  if (fAIFSource == 1)
    getMeanAIFCurve(fConvImages);
  else
    ClearAIFButtonClick();
  // This text doubles as a flag: T1BaselineImageDragDrop compares it to decide whether to ask
  // about replacing earlier images. fT1ImagesSet lets T1FixedButtonClick rebuild with them.
  T1BaselineImagePanel->setText("Loaded");
  fT1ImagesSet = true;
}

bool TDCEForm::eventFilter(QObject *watched, QEvent *event) {
  // What an image window's picture carries when it is dragged.
  static const char *const kImageWindow = "application/x-velmorane-image-window";
  if (watched == T1BaselineImagePanel) {
    if (event->type() == QEvent::DragEnter || event->type() == QEvent::DragMove) {
      // Enter and move events share this cast because QDragEnterEvent derives from QDragMoveEvent.
      auto *e = static_cast<QDragMoveEvent *>(event);
      if (e->mimeData()->hasFormat(kImageWindow))
        e->acceptProposedAction();
      else
        e->ignore();
      return true;
    }
    if (event->type() == QEvent::Drop) {
      auto *e = static_cast<QDropEvent *>(event);
      if (!e->mimeData()->hasFormat(kImageWindow))
        return false;
      e->acceptProposedAction();
      // Exceptions must not pass through Qt's event handling, so they end in a message box here.
      // UpdateActionUpdate therefore runs after a failed drop as well.
      Guarded([&] { T1BaselineImageDragDrop(); });
      UpdateActionUpdate();
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

void TDCEForm::T1BaselineImageDragDrop() {
  // The dropped window is not read from the mime data; the plugin's active domain is taken as the
  // source.
  WinDomainInterface *dropped = fPlugin ? fPlugin->getActiveDomainIF() : nullptr;
  if (!dropped || !fDomain)
    return;
  if (dropped->isMultiDim()) {
    showGeneralMessage(itWarning, dtOK, "", "This window does not accept dynamic datasets");
    return;
  }
  if (!AcceptPatientOf(dropped, {fDomain}))
    return;
  if (T1BaselineImagePanel->text() == "Loaded") {
    // An answer of 6 means yes in these questions; any other result stops here with the earlier
    // images still in place.
    if (showGeneralMessage(
            itWarning, dtYesNo, "",
            "You have already set the T1 baseline images previously.\n\nDo you want to remove the "
            "previous images and use the new images instead?") != 6)
      return;
    fDomain->deleteOverlay(false);
    T1BaselineImage->clear();
    T1BaselineImagePanel->setText("T1 Image");
  }
  bool coregister = false;
  // Answering no goes on with the images as they are; only the yes answer starts the pipeline.
  if (!dropped->isCoregisteredToIF(fDomain))
    coregister = showGeneralMessage(itWarning, dtYesNo, "",
                                    "The dragged T1 baseline image has not been co-registered with the DCE "
                                    "dataset.\n\nDo you want to perform co-registration now?") == 6;
  ShowBySlice(fDomain);
  if (!fDomain->getActiveImageArray() || !dropped->getActiveImageArray())
    return;
  // The cookie is how doMotionCorrection finds the T1 domain later. It is set before the
  // co-registration branch, so both ways leave it in place.
  fDomain->setCookie("T1BaselineImageDomain", dropped);
  if (coregister) {
    PipeLineController *pipe = PipeLineController::getInstance();
    pipe->AddTask(new InterCoregTask(8, fDomain, dropped));
    showMinimized();
    fDomain->doMPR();
    // The flag is raised before the pipeline starts, so it is already set when the task ends.
    // FinishT1 is not called on this path.
    fWaitingForT1Coreg = true;
    pipe->StartIteration();
    return;
  }
  FinishT1(dropped);
}

void TDCEForm::doMotionCorrection() {
  if (!fDomain)
    return;
  if (fDomain->getIsRealigned() &&
      showGeneralMessage(itWarning, dtYesCancelNo, "",
                         "Data has already been motion corrected. Do you want to repeat the correction?") !=
          6)
    return;
  VLMHostInterface *host = ModloaderReference::getInstance()->getReference();
  VLMPluginInstanceInterface *aligner = host ? host->getPlugin(std::string("Aligner")) : nullptr;
  if (!aligner) {
    Message(itWarning, "Motion correction not available: co-registration module not found.");
    return;
  }
  auto *t1 = static_cast<WinDomainInterface *>(fDomain->getCookie("T1BaselineImageDomain"));
  bool removedT1 = false;
  if (OverlaySpecList *specs = fDomain->getOverlaySpecList(); specs && !specs->empty()) {
    uint8_t *index = fDomain->getCurrentOverlayIndexPtr();
    const OverlaySpec *current = index && *index < specs->size() ? (*specs)[*index] : nullptr;
    std::string t1Name;
    if (t1 && t1->getActiveImageArray() && t1->getActiveImageArray()->Count()) {
      const ImagePar *p = t1->getActiveImageArray()->First()->GetImageParameters();
      t1Name = p && p->seriesDescription ? *p->seriesDescription : std::string();
    }
    // The T1 overlay is recognised by its name, the series description of the first T1 image. If
    // it is the only one, it is removed without a question and restored afterwards. With a second
    // overlay the user is asked, and none is restored.
    const bool onlyT1 = specs->size() == 1 && current && t1 && current->name == t1Name;
    if (!onlyT1 &&
        showGeneralMessage(
            itWarning, dtYesNo, "",
            "Velmorane has detected overlays on the the images to be corrected for motion.\nThe program "
            "cannot perform motion correction if there are overlays present.\nOverlays will be removed "
            "if you continue with motion correction.\n\nDo you want to continue with motion "
            "correction?") != 6)
      return;
    removedT1 = onlyT1;
    fDomain->deleteOverlay(false);
  }
  // performAction takes only a code, so the domain to work on is handed over through the host
  // first.
  host->setCurrentDomainIF(fDomain);
  bool failed = false;
  try {
    aligner->performAction(11);
  } catch (...) {
    failed = true;
  }
  try {
    // This second action runs even if the first one threw, and its own exceptions are dropped. The
    // slice view and the T1 overlay are restored either way; only the rebuild at the end depends
    // on the first action.
    aligner->performAction(7);
  } catch (...) {
  }
  ShowBySlice(fDomain);
  // The cookie is read again, since the correction may have changed what it points to.
  t1 = static_cast<WinDomainInterface *>(fDomain->getCookie("T1BaselineImageDomain"));
  if (removedT1 && t1) {
    SetT1BaselineThumbnail(t1, T1BaselineImage);
    SetT1BaselineAsNonVisibleOverlay(t1);
  }
  if (!failed)
    SeriesBuilder()(fPlugin, fDomain);
}
