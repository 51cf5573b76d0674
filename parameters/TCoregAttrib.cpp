/*
 * Carries the co-registration settings between the settings manager, the stored record and the
 * working set, and holds the logic that is too long for the header. LoadParams fills fStored, the
 * Reset methods copy it into the members that the getters and setters use, and SaveParams writes
 * those members out. A load therefore needs a Reset before the getters show it. The rest builds
 * display texts on demand, places axis signs, picks the interpolation method for the current state
 * and steps values up and down.
 */
#include "parameters/TCoregAttrib.h"

#include "parameters/SettingsField.h"
#include "platform/rtl/SysUtils.h"

#include <initializer_list>

namespace {

using P = TCoregAttrib::TCoregParams;
using W = TCoregAttrib;

// Load and save share this name, so that saved values are found again. The two tables below hold
// the same 19 keys; a key added to one must go into the other too, or its value is lost between a
// save and the next load.
const char *const kSection = "CoregSettings";

// LoadParams fills the stored record, in this order ("Type" before "TransThrsh").
const SettingsKey<P> kLoadKeys[] = {
    VELM_SETTING_AS(P, "GaussFWHHRL", fGaussFWHHRL),
    VELM_SETTING_AS(P, "GaussFWHHAP", fGaussFWHHAP),
    VELM_SETTING_AS(P, "GaussFWHHIS", fGaussFWHHIS),
    VELM_SETTING_AS(P, "FinalInterpolMethod", fFinalInterpolationMethod),
    VELM_SETTING_AS(P, "IntermInterpolMethod", fIntermInterpolationMethod),
    VELM_SETTING_AS(P, "InterpolBoxState", fInterpolBoxState),
    VELM_SETTING_AS(P, "MaxIter", fMaxIter),
    VELM_SETTING_AS(P, "MinScale", fMinScale),
    VELM_SETTING_AS(P, "MinShear", fMinShear),
    VELM_SETTING_AS(P, "PreviewState", fPreviewState),
    VELM_SETTING_AS(P, "RegType", fRegistrationType),
    VELM_SETTING_AS(P, "RotThrsh", fRotationThreshold),
    VELM_SETTING_AS(P, "ScaleBoxState", fScaleBoxState),
    VELM_SETTING_AS(P, "ScaleThrsh", fScaleThreshold),
    VELM_SETTING_AS(P, "Type", fType),
    VELM_SETTING_AS(P, "TransThrsh", fTranslationThreshold),
    VELM_SETTING_AS(P, "VisualBoxState", fVisualBoxState),
    VELM_SETTING_AS(P, "WeightType", fWeightType),
    VELM_SETTING_AS(P, "ZeroPadFraction", fZeroPadFraction),
};

// SaveParams writes the working set.
const SettingsKey<W> kSaveKeys[] = {
    VELM_SETTING_AS(W, "GaussFWHHRL", fGaussFWHHRL),
    VELM_SETTING_AS(W, "GaussFWHHAP", fGaussFWHHAP),
    VELM_SETTING_AS(W, "GaussFWHHIS", fGaussFWHHIS),
    VELM_SETTING_AS(W, "FinalInterpolMethod", fFinalInterpolationMethod),
    VELM_SETTING_AS(W, "IntermInterpolMethod", fIntermInterpolationMethod),
    VELM_SETTING_AS(W, "InterpolBoxState", fInterpolBoxState),
    VELM_SETTING_AS(W, "MaxIter", fMaxIter),
    VELM_SETTING_AS(W, "MinScale", fMinScale),
    VELM_SETTING_AS(W, "MinShear", fMinShear),
    VELM_SETTING_AS(W, "PreviewState", fPreviewState),
    VELM_SETTING_AS(W, "RegType", fRegistrationType),
    VELM_SETTING_AS(W, "RotThrsh", fRotationThreshold),
    VELM_SETTING_AS(W, "ScaleBoxState", fScaleBoxState),
    VELM_SETTING_AS(W, "ScaleThrsh", fScaleThreshold),
    VELM_SETTING_AS(W, "TransThrsh", fTranslationThreshold),
    VELM_SETTING_AS(W, "Type", fType),
    VELM_SETTING_AS(W, "VisualBoxState", fVisualBoxState),
    VELM_SETTING_AS(W, "WeightType", fWeightType),
    VELM_SETTING_AS(W, "ZeroPadFraction", fZeroPadFraction),
};

// Builds the list when the pointer is null and otherwise returns the one already there, in which
// case items is not looked at.
plat::TStringList *DisplayList(OwnedCopyPtr<plat::TStringList> &list,
                               std::initializer_list<const char *> items) {
  if (!list) {
    list = std::make_unique<plat::TStringList>();
    for (const char *item : items)
      list->Add(item);
  }
  // The member keeps ownership. The caller must not delete the list and must fetch it again after
  // CleanUp, which frees it.
  return list.get();
}

// Subtracts the step unless that would go below zero.
template <class T> void Decrement(T &value, double step) {
  // Working in double lets an unsigned value go below zero here instead of wrapping: fMaxIter 0
  // minus 1 gives -1, which the test below rejects, and not 65535.
  double next = static_cast<double>(value) - step;
  // A step that lands exactly on zero is taken. One that would cross it is dropped, not clamped:
  // 0.005 with a step of 0.01 stays 0.005.
  if (next >= 0)
    value = static_cast<T>(next);
}

} // namespace

TCoregAttrib *TCoregAttrib::GetInstance() { return settingsInstance<TCoregAttrib>(); }

void TCoregAttrib::LoadParams() {
  IniSeriesdesk &ini = *IniSeriesdesk::getInstance(nullptr);
  // The section has to be selected before the keys are read, since the key table names no section.
  ini.setSection(kSection);
  // These keys address members of the record, not of this class. Record members without a key,
  // such as fDelta or fAxes, keep the value they had.
  loadSettingKeys(ini, fStored, kLoadKeys);
}

// The table points at working members, so fStored does not change here: a Reset after a save
// brings back the older stored values unless LoadParams has run in between.
void TCoregAttrib::SaveParams() { saveSettingSection(*this, kSection, kSaveKeys); }

// Copies of this object own separate lists and keep them.
void TCoregAttrib::CleanUp() {
  fInterpolationStrings = nullptr;
  fRegistrationStrings = nullptr;
  fScaleStrings = nullptr;
  fWeightStrings = nullptr;
}

// Copies member by member with no lock around the group. A thread that reads meanwhile can see
// some members reset and others not, so call this when no worker depends on a consistent set.
void TCoregAttrib::ResetCommonParams() {
  for (int i = 0; i < 3; ++i) {
    fAxes[i] = fStored.fAxes[i];
    fAxisSigns[i] = fStored.fAxisSigns[i];
  }
  fEpsilon = fStored.fEpsilon;
  fFinalInterpolationMethod = fStored.fFinalInterpolationMethod;
  fIntermInterpolationMethod = fStored.fIntermInterpolationMethod;
  fInterpolationState = fStored.fInterpolationState;
  // No key covers this state, so LoadParams leaves the record's value alone. With its default of
  // eNotInitialised, a reset marks the module as not initialised.
  fInitState = fStored.fInitState;
  fMaxIter = fStored.fMaxIter;
  fPreviewState = fStored.fPreviewState;
  fProcessState = fStored.fProcessState;
  fRefScanIndex = fStored.fRefScanIndex;
  fScaleMethod = fStored.fScaleMethod;
  fType = fStored.fType;
  fRegistrationType = fStored.fRegistrationType;
}

// fDelta, fDo3DSmooth, fMaxFlipRot, fMaxRotTrace and fMinRotOffDiagSum have no key, so a load does
// not alter what is restored for them; the other members here follow the loaded section.
void TCoregAttrib::ResetIntraModParams() {
  fDelta = fStored.fDelta;
  fDo3DSmooth = fStored.fDo3DSmooth;
  fGaussFWHHRL = fStored.fGaussFWHHRL;
  fGaussFWHHAP = fStored.fGaussFWHHAP;
  fGaussFWHHIS = fStored.fGaussFWHHIS;
  fMaxFlipRot = fStored.fMaxFlipRot;
  fMaxRotTrace = fStored.fMaxRotTrace;
  fMinRotOffDiagSum = fStored.fMinRotOffDiagSum;
  fMinScale = fStored.fMinScale;
  fMinShear = fStored.fMinShear;
  fRotationThreshold = fStored.fRotationThreshold;
  fScaleThreshold = fStored.fScaleThreshold;
  fTranslationThreshold = fStored.fTranslationThreshold;
  fWeightType = fStored.fWeightType;
}

void TCoregAttrib::ResetManualParams() { fZeroPadFraction = fStored.fZeroPadFraction; }

void TCoregAttrib::ResetBoxes() {
  fInterpolBoxState = fStored.fInterpolBoxState;
  fScaleBoxState = fStored.fScaleBoxState;
  fVisualBoxState = fStored.fVisualBoxState;
}

// Leaves the three box states alone; Reset restores them too. The groups touch different members,
// so the order of the calls does not matter.
void TCoregAttrib::ResetParams() {
  ResetCommonParams();
  ResetIntraModParams();
  ResetManualParams();
}

void TCoregAttrib::Reset() {
  ResetParams();
  ResetBoxes();
}

// The order of the texts is fixed by EInterpolMethod: the text at position i belongs to the value
// i, so "Fourier interpolation" at 4 stands for eFourier.
plat::TStringList *TCoregAttrib::GetInterpolationStrings() {
  return DisplayList(fInterpolationStrings,
                     {"Linear interpolation", "Cubic interpolation", "Quintic interpolation",
                      "Heptic interpolation", "Fourier interpolation"});
}

plat::TStringList *TCoregAttrib::GetRegistrationStrings() {
  return DisplayList(fRegistrationStrings, {"Rigid body", "Rigid body + scale"});
}

plat::TStringList *TCoregAttrib::GetScaleStrings() {
  return DisplayList(fScaleStrings, {"Linear scaling", "Cubic scaling", "Quintic scaling", "Heptic scaling"});
}

// Ordered by EWeightType in the same way: position 1, "Smoothed image", is the default eSmoothed.
plat::TStringList *TCoregAttrib::GetWeightStrings() {
  return DisplayList(fWeightStrings,
                     {"Original image", "Smoothed image", "Smoothed image in Frequency", "Dynamic variance"});
}

// Does not check that the axes differ or are in range, and leaves fAxisSigns as it is.
// SetAxisSigns reads these axes, so call this first when both change.
void TCoregAttrib::SetAxes(const EAxis &a, const EAxis &b, const EAxis &c) {
  fAxes[0] = a;
  fAxes[1] = b;
  fAxes[2] = c;
}

void TCoregAttrib::SetAxisSigns(const int &a, const int &b, const int &c) {
  // With axes {2, 0, 1} and signs (1, -1, 1), position 2 gets 1, position 0 gets -1 and position 1
  // gets 1, so fAxisSigns becomes {-1, 1, 1}.
  const int signs[3] = {a, b, c};
  for (int i = 0; i < 3; ++i) {
    // An axis outside 0..2 names no sign: writing there would overrun the array.
    int axis = fAxes[i];
    // If two entries name the same axis, the later sign wins, and the position that no entry names
    // keeps its former sign.
    if (axis >= 0 && axis < 3)
      fAxisSigns[axis] = signs[i];
  }
}

TCoregAttrib::EInterpolMethod TCoregAttrib::GetInterpolationMethod() const {
  // Read once into a local: another thread may change the state, and both tests and the error text
  // must speak of the same value.
  EInterpolState state = fInterpolationState.load();
  if (state == eFinal)
    return fFinalInterpolationMethod;
  if (state == eIntermediate)
    return fIntermInterpolationMethod;
  // Reached when the state holds a number outside the enumeration, for instance one cast from an
  // integer; the message reports that number.
  throw plat::Exception(plat::Format(
      "TCoregAttrib::GetInterpolationMethod():\tUnknown interpolation state:\t%d", static_cast<int>(state)));
}

// 0.01 has no exact binary form, so repeated steps gather small rounding errors; compare the
// result with a tolerance.
void TCoregAttrib::IncrementDelta() { fDelta += 0.01; }
void TCoregAttrib::DecrementDelta() { Decrement(fDelta, 0.01); }
void TCoregAttrib::IncrementGaussFWHHRL() { fGaussFWHHRL += 0.01; }
void TCoregAttrib::DecrementGaussFWHHRL() { Decrement(fGaussFWHHRL, 0.01); }
void TCoregAttrib::IncrementGaussFWHHAP() { fGaussFWHHAP += 0.01; }
void TCoregAttrib::DecrementGaussFWHHAP() { Decrement(fGaussFWHHAP, 0.01); }
void TCoregAttrib::IncrementGaussFWHHIS() { fGaussFWHHIS += 0.01; }
void TCoregAttrib::DecrementGaussFWHHIS() { Decrement(fGaussFWHHIS, 0.01); }
void TCoregAttrib::IncrementMaxFlipRot() { fMaxFlipRot += 0.01; }
void TCoregAttrib::DecrementMaxFlipRotation() { Decrement(fMaxFlipRot, 0.01); }
// The sum is formed as int and cast back to 16 bits, so 65535 goes on to 0.
void TCoregAttrib::IncrementMaxIter() { fMaxIter = static_cast<uint16_t>(fMaxIter + 1); }
void TCoregAttrib::DecrementMaxIter() { Decrement(fMaxIter, 1); }
void TCoregAttrib::IncrementMinShear() { fMinShear += 0.001; }
// From the default of 0.001 one decrement gives 0, and the next one changes nothing.
void TCoregAttrib::DecrementMinShear() { Decrement(fMinShear, 0.001); }
void TCoregAttrib::IncrementRefScanIndex() { fRefScanIndex = static_cast<uint16_t>(fRefScanIndex + 1); }
void TCoregAttrib::DecrementRefScanIndex() { Decrement(fRefScanIndex, 1); }
void TCoregAttrib::IncrementRotationThreshold() { fRotationThreshold += 0.01; }
void TCoregAttrib::DecrementRotationThreshold() { Decrement(fRotationThreshold, 0.01); }
void TCoregAttrib::IncrementScaleThreshold() { fScaleThreshold += 0.01; }
void TCoregAttrib::DecrementScaleThreshold() { Decrement(fScaleThreshold, 0.01); }
void TCoregAttrib::IncrementTranslationThreshold() { fTranslationThreshold += 0.01; }
void TCoregAttrib::DecrementTranslationThreshold() { Decrement(fTranslationThreshold, 0.01); }
