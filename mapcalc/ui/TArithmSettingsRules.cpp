/*
 * Holds the state and behaviour of the arithmetic settings dialog. The constructor loads the
 * shared settings objects and image parameters into the control fields, and the change handlers
 * then keep those fields and the window domain in step. ArithmSettingsUpdateActionUpdate derives
 * the enabled and visible flags from the selected codes. UpdateAttributes reads some of those
 * flags when it copies the fields back, so the flags have to be refreshed after an operation
 * change and before the copy. Processing and closing both go through that copy before saving.
 */
#include "mapcalc/ui/TArithmSettingsRules.h"

#include "mapcalc/ArithmAttrib.h"
#include "parameters/ASLAttrib.h"
#include "parameters/GeneralAttrib.h"
#include "pixstore/TImageVolume.h"
#include "pixstore/WinDomainInterface.h"
#include "pixstore/nImage.h"
#include "utilities/MessageSink.h"

#include <cmath>

namespace {

const char *const kPcaslMessage =
    "This option requires a dataset containing two dynamic series\nwhere the first "
    "series represents subtracted pCASL data and\nthe second series Mo (proton "
    "density) data";

void Message(const std::string &text) { showGeneralMessage(itInformation, dtOK, "Velmorane", text); }

// The value is stored as given and not clamped to the limits. Assigning the result to a control
// also resets its enabled and visible flags to true, so ranges are set before any rule that
// changes those flags.
ArithmValue Range(double value, double minimum, double maximum) {
  ArithmValue v;
  v.value = value;
  v.minimum = minimum;
  v.maximum = maximum;
  return v;
}

} // namespace

// The list position is the operation code that the rest of the class compares against, such as 3
// for the average, 10 for the linear transform and 11 for pCASL, so entries cannot be reordered on
// their own.
std::string TArithmSettingsRules::ImOpFormula(int code) {
  static const char *const kTexts[] = {"S3 = S2-S1",
                                       "S3 = S2/S1",
                                       "S3 = 100*(S2-S1)/S1",
                                       "S3 = Sum(S1)/N",
                                       "S3 = S1*S2",
                                       "S3 = ln(S1/S2)/TE",
                                       "S3 = SPGR converted SI->R1",
                                       "S3 = SR converted SI->R1",
                                       "S3 = Variance(S2)",
                                       "S3 = Mean(S2)/SD(S2)",
                                       "S3 = f1*S2+f2",
                                       "S3 = pCASL (GE) quantification"};
  // A code outside 0 to 11 gives an empty text instead of reading past the table.
  return code >= 0 && code < 12 ? kTexts[code] : "";
}

// These codes are separate from those of ImOpFormula: 6 and 7 here select the panels shown by
// ddArithmOpComboChange.
std::string TArithmSettingsRules::DragDropFormula(int code) {
  static const char *const kTexts[] = {"S3 = S2-S1",
                                       "S3 = S2*S1",
                                       "S3 = S2/S1",
                                       "S3 = 100*(S2-S1)/S1",
                                       "S3 = (S2+S1)/2",
                                       "Student's t-test on S1 and S2 difference",
                                       "Binary Mask according to specified t-test p-value:",
                                       "S3 = f1*S1 + f2*S2 + f3",
                                       "Merge S2 and S1 into single series"};
  return code >= 0 && code < 9 ? kTexts[code] : "";
}

void TArithmSettingsRules::Place(int left, int top, int width, int height, int screenWidth, int screenHeight,
                                 int &x, int &y) {
  x = left;
  // The far edge is tested first: left 1800 with width 550 on a 1920 wide screen ends at 2350, so
  // x becomes 1370.
  if (x + width > screenWidth)
    x = screenWidth - width;
  else if (x < 0)
    x = 0;
  y = top;
  if (y + height > screenHeight)
    y = screenHeight - height;
  else if (y < 0)
    y = 0;
  // A screen smaller than the dialog keeps its title bar on the screen.
  x = x < 0 ? 0 : x;
  y = y < 0 ? 0 : y;
}

// Later steps depend on earlier ones here: the overlay flag precedes the choice of source, and the
// sequence values precede the operation change that copies them into the edits.
TArithmSettingsRules::TArithmSettingsRules(WinDomainInterface *d) : domain(d) {
  ArithmAttrib &a = *ArithmAttrib::GetInstance();
  const GeneralAttrib &g = *GeneralAttrib::GetInstance();
  const ASLAttrib &asl = *ASLAttrib::GetInstance();
  // Keeps SiConvComboBoxChange from showing the pCASL message while the dialog is still opening.
  building = true;
  ImageList *active = domain->getActiveImageArray();
  const int activeCount = active ? active->Count() : 0;
  // Exactly one active image opens the drag-and-drop page; none or several open the arithmetic
  // page.
  if (activeCount == 1) {
    page = DragDropPage;
    processButton.enabled = false;
  } else {
    page = ImOpPage;
  }
  ImageList *dynamics = domain->getDynScanSortImageArray();
  // The dynamic series sets the count when the domain returns one, otherwise the active images do.
  const int n = dynamics ? dynamics->Count() : activeCount;
  avgRange = Range(n, 2, n);
  // Integer division: 5 images allow an offset of at most 1.
  avgOffset = Range(0, 0, n / 3);

  workingCode = a.imArithmType;
  // Has to be known before the source is chosen below, because stored source 5 is only restored
  // when overlays exist.
  overlaySource.enabled = domain->hasOverlaySpecList();
  siConvIndex = workingCode;

  panel1.visible = panel2.visible = dynScanControls.visible = false;
  ddIndex = a.dd_imArithmType;
  ddArithmOpComboChange(ddIndex);

  pValueCutoff = Range(a.pValueCutoff, 0.000001, 0.5);
  bonfCorr.checked = a.bonferroniCorrection;
  pairedT.checked = a.pairedTTest;
  oneSided.checked = a.oneSidedTTest;
  dynScanEdit = Range(n, 0, 10000);

  const bool roiOn = domain->getRoiOn();
  ArithmCheck *source = nullptr;
  switch (a.imSource) {
  case 0:
    source = &currentImageSource;
    break;
  case 1:
    source = &averageImageSource;
    break;
  // A stored region source needs the region tool; without it the current image is checked instead.
  case 2:
    source = roiOn ? &roiSource : &currentImageSource;
    break;
  case 4:
    source = roiOn ? &meanAllRoiSource : &currentImageSource;
    break;
  case 5:
    source = overlaySource.enabled ? &overlaySource : &currentImageSource;
    break;
  // Any other stored value leaves all source boxes unchecked, and UpdateAttributes then keeps that
  // value unless a box is checked later.
  default:
    break;
  }
  if (source)
    source->checked = true;

  f1 = Range(a.Arithmf1, -100, 100);
  f2 = Range(a.Arithmf2, -100, 100);
  f3 = Range(a.Arithmf3, -100, 100);
  pixMult = Range(a.linFactor, -100, 100);
  pixOffset = Range(a.linOffset, -100, 100);

  noiseLevelEdit = Range(40, 0, 4000);
  avgWeight = Range(1, 1, 20);
  // Writes the edit's level of 40 into the settings, so the edit has to be filled first and the
  // level read back two lines below is 40.
  ShowNoiseLevelCheckBoxClick(false);
  removeSpikes.checked = a.removeOutliers;
  noiseLevelEdit.value = a.NoiseLevel;

  // The average range is shown counting from 1.
  avrgMin = Range(g.preBolusMin + 1, 1, 10000);
  avrgMax = Range(g.preBolusMax + 1, 1, 10000);
  smooth.checked = a.doSmooth;

  const nImage *first = active && activeCount > 0 ? active->First() : nullptr;
  const ImagePar *p = first ? first->GetImageParameters() : nullptr;
  // Image parameters win only when they are present and positive; a missing image or a zero echo
  // time falls back to the general settings.
  TE = p && p->echoTime > 0 ? p->echoTime : g.TE;
  TR = p && p->repetitionTime > 0 ? p->repetitionTime : g.TR;
  TD = g.TD;
  flipAngle = p && p->flipAngle > 0 ? p->flipAngle : g.flipAngle;
  T1 = a.t1Baseline;
  // The zeros are placeholders until SiConvComboBoxChange fills in the edits that codes 5, 6 and 7
  // use.
  seqPar1 = Range(0, 0.1, 10000);
  seqPar2 = Range(0, 1, 90);
  seqPar3 = Range(0, 10, 10000);

  pcaslPLD = Range(asl.fPLD, 10, 10000);
  pcaslLD = Range(asl.fGELD, 10, 10000);
  pcaslT1b = Range(asl.fT1Blood, 10, 10000);
  pcaslLabelEff = Range(asl.fGELabelEff, 0.1, 1);
  pcaslLambda = Range(asl.fWTPartCoeff, 0.1, 1);
  pcaslST = Range(asl.fGETR, 100, 50000);
  pcaslT1ref = Range(asl.fGET1Ref, 100, 50000);
  pcaslNEX = Range(asl.GENEX, 1, 100);
  pcaslScale = Range(asl.fGEScaleFactor, 1, 10000);
  noiseTrackBar = Range(0, 0, 5000);

  // Runs after the sequence values and ranges are set, since it copies the former and changes
  // flags in the latter. It may also turn code 11 into 0, so the enabling rules come after it.
  SiConvComboBoxChange(workingCode);
  ArithmSettingsUpdateActionUpdate();
  building = false;
}

// Tells whether the operation works against a chosen reference source. Code 3 and codes 8 to 11 do
// not, which disables the source boxes and the average range.
bool TArithmSettingsRules::takesReference() const {
  const int c = workingCode;
  return c == 0 || c == 1 || c == 2 || (c >= 4 && c <= 7);
}

bool TArithmSettingsRules::pcaslLayoutOk() const {
  return domain->isMultiDim() && domain->getDynScanCount() == 2;
}

// The flag goes to the domain first, so that the update that follows works with the new state.
void TArithmSettingsRules::setNoiseDisplay(bool on) {
  domain->setShowNoiseLevel(on);
  domain->cmUpdateNoiseLevel();
}

// Selects a single-series operation, prepares its parameter edits and adjusts the scroll and noise
// controls. The scroll combo is enabled first because an earlier pCASL choice may have left it
// disabled.
void TArithmSettingsRules::SiConvComboBoxChange(int index) {
  ArithmAttrib &a = *ArithmAttrib::GetInstance();
  workingCode = siConvIndex = index;
  domain->setSelectedItem(0);
  domain->setScrollComboEnabled(true);
  if (index == 11) {
    if (!pcaslLayoutOk()) {
      if (!building)
        Message(kPcaslMessage);
      // Both the code and the list index go back to 0, so the list cannot show an operation that
      // was refused.
      workingCode = siConvIndex = 0;
    }
  } else {
    // Leaving pCASL returns the noise display to what the check box says, since the track bar
    // turns it on regardless of the box.
    setNoiseDisplay(showNoiseLevel.checked);
    a.ShowNoiseLevel = showNoiseLevel.checked;
  }
  // Switches on workingCode and not on index, because a refused 11 has become 0 by now.
  switch (workingCode) {
  case 5:
    seqPar1.value = TE;
    seqPar1Label = "TE (ms):";
    // Only the first edit matters for this code; the other two stay disabled until code 6 or 7
    // enables what it needs.
    seqPar2.enabled = seqPar3.enabled = false;
    break;
  case 6:
    seqPar1.value = TR;
    seqPar1Label = "TR (ms):";
    seqPar2.value = flipAngle;
    seqPar2Label = "Flip angle (deg):";
    seqPar3.value = T1;
    seqPar3Label = "T1 baseline (ms):";
    seqPar1.enabled = seqPar2.enabled = seqPar3.enabled = true;
    break;
  case 7:
    seqPar1.value = TD;
    seqPar1Label = "TD (ms):";
    seqPar2.enabled = false;
    seqPar3.value = T1;
    seqPar3Label = "T1 baseline (ms):";
    seqPar3.enabled = true;
    break;
  // Reached only with an accepted two-series layout. The view first goes to the last image, then
  // to item 1 at half the image count, and that position is the one searched for the noise range.
  case 11: {
    ImageList *all = domain->getAllImageArray();
    const int n = all ? all->Count() : 0;
    domain->scrollComboChange(static_cast<unsigned>(n > 0 ? n - 1 : 0));
    domain->scrollAndUpdate(n - 1, true);
    domain->setSelectedItem(1);
    domain->scrollComboChange(1u);
    const int m = domain->getImageCount() / 2;
    domain->scrollAndUpdate(m, true);
    // Keeps the user on this series; the next operation change or CloseActionExecute enables the
    // combo again.
    domain->setScrollComboEnabled(false);
    findNoiseRange(m);
    break;
  }
  default:
    break;
  }
}

// Everything is hidden first, so codes other than 5, 6 and 7 show no extra panel. Code 6 shows
// both the p-value panel and the scan controls, code 5 only the latter.
void TArithmSettingsRules::ddArithmOpComboChange(int index) {
  ddIndex = index;
  panel1.visible = panel2.visible = dynScanControls.visible = false;
  if (index == 7)
    panel1.visible = true;
  if (index == 6)
    panel2.visible = dynScanControls.visible = true;
  if (index == 5)
    dynScanControls.visible = true;
}

// Safe to repeat at any time, because each flag is computed afresh from the codes, the check boxes
// and the domain.
void TArithmSettingsRules::ArithmSettingsUpdateActionUpdate() {
  const bool r = takesReference();
  const bool roiOn = domain->getRoiOn();
  currentImageSource.enabled = averageImageSource.enabled = r;
  roiSource.enabled = meanAllRoiSource.enabled = r && roiOn;
  // Switching the region tool off while a region source is checked moves the choice to the current
  // image, so no disabled region box stays selected.
  if ((roiSource.checked || meanAllRoiSource.checked) && !roiOn) {
    roiSource.checked = meanAllRoiSource.checked = averageImageSource.checked = overlaySource.checked = false;
    currentImageSource.checked = true;
  }
  processCaption = page == ImOpPage ? "Process" : "Apply";
  avrgMin.enabled = avrgMax.enabled = r;
  const int c = workingCode;
  siConvPanel.visible = c >= 5 && c <= 7;
  linTransfPanel.visible = c == 10;
  averagePanel.visible = c == 3;
  pCASLPanel.visible = noiseGroupBox.visible = c == 11;
  // Uses the enabled flag set above, so the range panel disappears for operations without a
  // reference even when the average box is still checked.
  avgSrcPanel.visible = averageImageSource.enabled && averageImageSource.checked;
  getT1FromOvl.enabled = domain->hasOverlaySpecList();
  // During pCASL the track bar controls the threshold, so the ordinary noise controls are locked;
  // this relies on the panel flag set just above.
  showNoiseLevel.enabled = noiseLevelEdit.enabled = !pCASLPanel.visible;
  imOpLabel = ImOpFormula(c);
  ddLabel = DragDropFormula(ddIndex);
}

// Copies the controls into the three settings objects in memory; saving is left to the callers.
// With quiet set no message appears and the result is always true.
bool TArithmSettingsRules::UpdateAttributes(bool quiet) {
  ArithmAttrib &a = *ArithmAttrib::GetInstance();
  GeneralAttrib &g = *GeneralAttrib::GetInstance();
  ASLAttrib &asl = *ASLAttrib::GetInstance();
  a.imArithmType = workingCode;
  a.dd_imArithmType = ddIndex;
  a.bonferroniCorrection = bonfCorr.checked;
  a.pairedTTest = pairedT.checked;
  a.oneSidedTTest = oneSided.checked;
  a.pValueCutoff = static_cast<float>(pValueCutoff.value);
  a.dynScansToInclude = static_cast<int>(dynScanEdit.value);
  // With no box checked the stored source stays as it was. Region and overlay sources also have to
  // be enabled, and a later match overrides an earlier one.
  if (currentImageSource.checked)
    a.imSource = 0;
  if (averageImageSource.checked)
    a.imSource = 1;
  if (roiSource.checked && roiSource.enabled)
    a.imSource = 2;
  if (meanAllRoiSource.checked && meanAllRoiSource.enabled)
    a.imSource = 4;
  if (overlaySource.checked && overlaySource.enabled)
    a.imSource = 5;
  // The maximum is raised to the minimum in quiet mode too: a range of 2 to 1 becomes 2 to 2 and
  // is stored below as 1 to 1.
  if (page == ImOpPage && a.imSource == 1 && averageImageSource.enabled && avrgMax.value < avrgMin.value) {
    if (!quiet)
      Message("Source max cannot be less than source min.\nSetting max=min");
    avrgMax.value = avrgMin.value;
  }
  // Factors are copied only while their panel is visible, so edits the user cannot see leave the
  // stored factors alone.
  if (page == DragDropPage && panel1.visible) {
    a.Arithmf1 = static_cast<float>(f1.value);
    a.Arithmf2 = static_cast<float>(f2.value);
    a.Arithmf3 = static_cast<float>(f3.value);
  }
  if (page == ImOpPage && linTransfPanel.visible) {
    a.linFactor = static_cast<float>(pixMult.value);
    a.linOffset = static_cast<float>(pixOffset.value);
  }
  // With pCASL on the arithmetic page the track bar has already stored its threshold, which the
  // ordinary edit must not overwrite.
  if (page == DragDropPage || workingCode != 11) {
    a.ShowNoiseLevel = showNoiseLevel.checked;
    a.NoiseLevel = static_cast<int>(noiseLevelEdit.value);
  }
  a.removeOutliers = removeSpikes.checked;
  // The edits count from 1, the operations from 0.
  g.preBolusMin = static_cast<int>(avrgMin.value) - 1;
  g.preBolusMax = static_cast<int>(avrgMax.value) - 1;
  a.doSmooth = smooth.checked;
  // Reflects the last run of the enabling rules, not necessarily the code selected a moment ago.
  if (siConvPanel.visible) {
    if (workingCode == 5)
      g.TE = static_cast<float>(seqPar1.value);
    if (workingCode == 6) {
      g.TR = static_cast<float>(seqPar1.value);
      g.flipAngle = static_cast<int>(seqPar2.value);
    }
    if (workingCode == 7)
      g.TD = static_cast<float>(seqPar1.value);
    if (workingCode == 6 || workingCode == 7) {
      a.t1Baseline = static_cast<float>(seqPar3.value);
      // A constant T1 is used unless overlays exist and the box asking for their T1 is both
      // checked and enabled.
      a.useConstantT1 = !(domain->hasOverlaySpecList() && getT1FromOvl.checked && getT1FromOvl.enabled);
    }
  }
  if (workingCode == 11) {
    // A wrong layout stops the copy only when messages are allowed. The settings above have been
    // copied by then, while the pCASL values below stay unchanged.
    if (!pcaslLayoutOk() && !quiet) {
      Message(kPcaslMessage);
      return false;
    }
    asl.fPLD = static_cast<float>(pcaslPLD.value);
    asl.fGELD = static_cast<float>(pcaslLD.value);
    asl.fT1Blood = static_cast<float>(pcaslT1b.value);
    asl.fGELabelEff = static_cast<float>(pcaslLabelEff.value);
    asl.fWTPartCoeff = static_cast<float>(pcaslLambda.value);
    asl.fGETR = static_cast<float>(pcaslST.value);
    asl.fGET1Ref = static_cast<float>(pcaslT1ref.value);
    // Rounded to the nearest integer, so 2.6 becomes 3, whereas the casts to int elsewhere in this
    // method cut the fraction off.
    asl.GENEX = static_cast<int>(std::lround(pcaslNEX.value));
    asl.fGEScaleFactor = static_cast<float>(pcaslScale.value);
  }
  if (workingCode == 3) {
    a.blockSize = static_cast<int>(avgRange.value);
    a.blockOffset = static_cast<int>(avgOffset.value);
    a.averageWeight = static_cast<int>(avgWeight.value);
  }
  return true;
}

// On the arithmetic page a failed copy stops both the computation and the save. On the other pages
// the button only stores the settings.
void TArithmSettingsRules::ProcessBitBtnClick() {
  const bool ok = UpdateAttributes(false);
  if (page == ImOpPage) {
    if (!ok)
      return;
    domain->doImageArithmetics(static_cast<ParMapType>(4));
  }
  ArithmAttrib::GetInstance()->SaveToFile();
}

// Undoes what the dialog may have left in the window, a locked scroll combo and a visible noise
// threshold, after the settings are saved.
void TArithmSettingsRules::CloseActionExecute() {
  UpdateAttributes(true);
  ArithmAttrib::GetInstance()->SaveToFile();
  domain->setScrollComboEnabled(true);
  setNoiseDisplay(false);
}

void TArithmSettingsRules::FormClose(int left, int top) {
  ArithmAttrib &a = *ArithmAttrib::GetInstance();
  a.DialogPosition[0] = left;
  a.DialogPosition[1] = top;
  domain->setShowNoiseLevel(false);
  // The edit's level counts only while its box is checked; otherwise the level already stored,
  // perhaps by the track bar, is kept.
  if (showNoiseLevel.checked) {
    domain->setNoiseLevel(static_cast<int>(noiseLevelEdit.value));
    a.NoiseLevel = static_cast<int>(noiseLevelEdit.value);
  }
  // One update at the end covers both the hidden display and a changed level.
  domain->cmUpdateNoiseLevel();
}

// The level is sent to the domain only when the display goes on, but the settings receive the
// edit's level either way.
void TArithmSettingsRules::ShowNoiseLevelCheckBoxClick(bool checked) {
  ArithmAttrib &a = *ArithmAttrib::GetInstance();
  showNoiseLevel.checked = checked;
  setNoiseDisplay(checked);
  if (checked) {
    domain->setNoiseLevel(static_cast<int>(noiseLevelEdit.value));
    domain->cmUpdateNoiseLevel();
  }
  a.ShowNoiseLevel = checked;
  a.NoiseLevel = static_cast<int>(noiseLevelEdit.value);
}

void TArithmSettingsRules::NoiseLevelEditChange() {
  // While the box is unchecked a new level just waits in the edit until the box is checked or the
  // settings are copied.
  if (!showNoiseLevel.checked)
    return;
  domain->setNoiseLevel(static_cast<int>(noiseLevelEdit.value));
  domain->cmUpdateNoiseLevel();
  ArithmAttrib::GetInstance()->NoiseLevel = static_cast<int>(noiseLevelEdit.value);
}

// Shows the threshold whatever the check box says, because the box is disabled while the pCASL
// panel is open.
void TArithmSettingsRules::NoiseLevelMDTrackBarChange(int position) {
  ArithmAttrib &a = *ArithmAttrib::GetInstance();
  noiseTrackBar.value = position;
  domain->setShowNoiseLevel(true);
  a.ShowNoiseLevel = true;
  noiseLevelLabel = std::to_string(position);
  domain->setNoiseLevel(position);
  domain->cmUpdateNoiseLevel();
  a.NoiseLevel = position;
}

// Searches the images at the given position for a threshold and a maximum, then fits the track bar
// to them.
void TArithmSettingsRules::findNoiseRange(int position) {
  int threshold = 0, maximum = 0;
  {
    // The block destroys the volume before the domain is asked to update its display.
    TImageVolume volume(domain, nullptr, false);
    volume.FindNoiseRange(threshold, maximum, position, false);
  }
  noiseTrackBar.maximum = maximum;
  noiseTrackBar.minimum = 0;
  noiseTrackBar.value = threshold;
  ArithmAttrib::GetInstance()->NoiseLevel = threshold;
  domain->setShowNoiseLevel(true);
  // Calls the track bar handler directly, so the label, the domain and the settings all take the
  // threshold found.
  NoiseLevelMDTrackBarChange(threshold);
}

int TArithmSettingsRules::HelpSection() const {
  switch (page) {
  case ImOpPage:
    return 4;
  case DragDropPage:
    return 5;
  case PreProcPage:
    return 6;
  default:
    return 7;
  }
}
