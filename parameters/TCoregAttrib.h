/*
 * Declares the object that carries the co-registration parameters, mostly as plain public members
 * with inline getters and setters. The setters store what they are given without range checks and
 * touch the working set alone, so a Reset overwrites a value that was not first saved and loaded.
 * Two states sit in SharedValue and may be read and written from several threads; the other
 * members have no such protection. The display lists sit in owning pointers that copy their
 * contents. As both kinds of member can be copied, the class needs no copy code of its own.
 */
#pragma once
// Settings of the co-registration module, section "CoregSettings". Every
// parameter exists twice: the stored record (defaults, then LoadParams) and
// the working set that the module and its worker threads use; the Reset
// family copies stored values into the working set and SaveParams writes the
// working set.

#include "parameters/OwnedCopyPtr.h"
#include "platform/rtl/Classes.h"

#include <atomic>
#include <cstdint>

// A value shared by the worker threads without a lock; copies of the
// settings copy its current value.
template <class T> class SharedValue {
public:
  // Not explicit, so that a member can be initialised straight from a plain value, as in
  // fInitState = eNotInitialised.
  SharedValue(T v = T()) : fValue(v) {}
  // std::atomic cannot be copied, so the value is read out and a new atomic starts from it.
  // Without this constructor and the assignment below, TCoregAttrib would lose its implicit copy
  // operations.
  SharedValue(const SharedValue &o) : fValue(o.load()) {}
  // The load and the store are two atomic steps, not one: a write to the source that falls between
  // them does not reach this object.
  SharedValue &operator=(const SharedValue &o) {
    fValue.store(o.load());
    return *this;
  }
  // Takes a plain value directly, which is what the setters and the Reset methods pass in.
  SharedValue &operator=(T v) {
    fValue.store(v);
    return *this;
  }
  // Uses the default sequentially consistent ordering, as the stores above do.
  T load() const { return fValue.load(); }
  // Lets the object stand where a T is expected. Such a use is a fresh atomic read, so take a
  // local copy when the same value is needed twice.
  operator T() const { return load(); }

private:
  // std::atomic requires T to be trivially copyable, which holds for the two enumerations used
  // here.
  std::atomic<T> fValue;
};

class TCoregAttrib {
public:
  // The numbers serve as array positions: SetAxisSigns uses an axis as the index into fAxisSigns.
  enum EAxis : int32_t { eAxis0 = 0, eAxis1 = 1, eAxis2 = 2 };
  // Nothing here enforces a sequence; SetInitState accepts a value at any time, whatever the
  // present state is.
  enum EInitState : int32_t { eNotInitialised = 0, eInitialising = 1, eInitialised = 2 };
  enum EType : int32_t { eNoType = 0, eIntraModal = 1, eDiffusion = 2 };
  // Values 0 to 4 are also the positions in GetInterpolationStrings, so do not renumber them.
  // eNearestNeighbour has no text there: 5 is past the end of that list.
  enum EInterpolMethod : int32_t {
    eLinear = 0,
    eCubic = 1,
    eQuintic = 2,
    eHeptic = 3,
    eFourier = 4,
    eNearestNeighbour = 5
  };
  // Selects which of the two interpolation methods GetInterpolationMethod returns.
  enum EInterpolState : int32_t { eIntermediate = 0, eFinal = 1 };
  enum EWinState : int32_t { eCollapsed = 0, eExpanded = 1 };
  enum EPreviewState : int32_t { ePreviewOff = 0, ePreviewOn = 1 };
  enum EProcessState : int32_t { eProcessOff = 0, eProcessOn = 1 };
  // 0 and 1 are the positions in GetRegistrationStrings. eRegTypeUnset, the default, lies outside
  // that list and must not be used as a position in it.
  enum ERegType : int32_t { eRigidBody = 0, eRigidBodyScale = 1, eRegTypeUnset = 4 };
  // The values match the positions in GetScaleStrings.
  enum EScaleMethod : int32_t { eScaleLinear = 0, eScaleCubic = 1, eScaleQuintic = 2, eScaleHeptic = 3 };
  // The values match the positions in GetWeightStrings.
  enum EWeightType : int32_t { eUnsmoothed = 0, eSmoothed = 1, eSmoothedFrequency = 2, eDynamicVariance = 3 };

  // The stored value of every parameter.
  struct TCoregParams {
    // By default axis i stands at position i with sign 1, so the axes are neither swapped nor
    // flipped.
    EAxis fAxes[3] = {eAxis0, eAxis1, eAxis2};
    int32_t fAxisSigns[3] = {1, 1, 1};
    double fDelta = 0.7;
    bool fDo3DSmooth = true;
    double fEpsilon = 0.00001;
    double fGaussFWHHRL = 3.0;
    double fGaussFWHHAP = 3.0;
    double fGaussFWHHIS = 2.0;
    // Plain enumerations are enough in the record; the working copies of this state and of
    // fInterpolationState are the SharedValue ones.
    EInitState fInitState = eNotInitialised;
    EInterpolMethod fFinalInterpolationMethod = eCubic;
    EInterpolMethod fIntermInterpolationMethod = eCubic;
    EWinState fInterpolBoxState = eCollapsed;
    EInterpolState fInterpolationState = eFinal;
    double fMaxFlipRot = -0.02;
    uint16_t fMaxIter = 19;
    double fMaxRotTrace = 2.99999;
    double fMinRotOffDiagSum = 0.000001;
    double fMinScale = 0.001;
    double fMinShear = 0.001;
    EPreviewState fPreviewState = ePreviewOn;
    EProcessState fProcessState = eProcessOff;
    uint16_t fRefScanIndex = 0;
    ERegType fRegistrationType = eRegTypeUnset;
    // 0.03 * pi / 180 = 0.0005236, so the value is in radians.
    double fRotationThreshold = 0.000523598775598299; // 0.03 degrees
    EWinState fScaleBoxState = eCollapsed;
    EScaleMethod fScaleMethod = eScaleCubic;
    double fScaleThreshold = 0.01;
    double fTranslationThreshold = 0.02;
    EType fType = eNoType;
    EWinState fVisualBoxState = eCollapsed;
    EWeightType fWeightType = eSmoothed;
    double fZeroPadFraction = 0.1;
  };

  // Public and written directly by LoadParams. A change made here stays invisible to the getters
  // until a Reset method copies it.
  TCoregParams fStored;

  // Fixed limits; nothing stores or changes them.
  double fMaxMotionCorrTrans = 10.0;
  double fMaxMotionCorrRot = 10.0;
  double fMaxInterTrans = 50.0;
  double fMaxInterRot = 15.0;
  double fMaxIntraInterTrans = 4.0;
  double fMaxIntraInterRot = 4.0;
  // Scaling has a lower bound of its own because the range is not symmetric: -0.06 to 0.02.
  double fMinIntraInterScaling = -0.06;
  double fMaxIntraInterScaling = 0.02;
  double fMaxIntraInterShear = 0.1;

  // The working set.
  EAxis fAxes[3] = {eAxis0, eAxis1, eAxis2};
  int32_t fAxisSigns[3] = {1, 1, 1};
  double fDelta = 0.7;
  bool fDo3DSmooth = true;
  double fEpsilon = 0.00001;
  double fGaussFWHHRL = 3.0;
  double fGaussFWHHAP = 3.0;
  double fGaussFWHHIS = 2.0;
  EInterpolMethod fFinalInterpolationMethod = eCubic;
  EInterpolMethod fIntermInterpolationMethod = eCubic;
  // Atomic, so worker threads can test the state while another thread sets it.
  SharedValue<EInitState> fInitState = eNotInitialised;
  EWinState fInterpolBoxState = eCollapsed;
  // Null until GetInterpolationStrings is first called and again after CleanUp, so read it through
  // that method.
  OwnedCopyPtr<plat::TStringList> fInterpolationStrings;
  // Decides at each call which method GetInterpolationMethod returns, so a change takes effect in
  // other threads at their next call.
  SharedValue<EInterpolState> fInterpolationState = eFinal;
  double fMaxFlipRot = -0.02;
  uint16_t fMaxIter = 19;
  double fMaxRotTrace = 2.99999;
  double fMinRotOffDiagSum = 0.000001;
  double fMinScale = 0.001;
  double fMinShear = 0.001;
  EPreviewState fPreviewState = ePreviewOn;
  EProcessState fProcessState = eProcessOff;
  uint16_t fRefScanIndex = 0;
  ERegType fRegistrationType = eRegTypeUnset;
  OwnedCopyPtr<plat::TStringList> fRegistrationStrings;
  double fRotationThreshold = 0.000523598775598299;
  EWinState fScaleBoxState = eCollapsed;
  OwnedCopyPtr<plat::TStringList> fScaleStrings;
  EScaleMethod fScaleMethod = eScaleCubic;
  double fScaleThreshold = 0.01;
  double fTranslationThreshold = 0.02;
  EType fType = eNoType;
  EWinState fVisualBoxState = eCollapsed;
  EWeightType fWeightType = eSmoothed;
  OwnedCopyPtr<plat::TStringList> fWeightStrings;
  double fZeroPadFraction = 0.1;

  // Automatic registration; neither stored nor reset.
  int32_t fEddyCurrentLevel = 1;
  int32_t fMotionRotationLevel = 2;
  int32_t fCoarsestLevel = 1;
  int32_t fFinestLevel = 0;
  int32_t fSkippedSlices = 0;
  double fSampleFraction = 0.1;
  bool fMotionCorrection = true;
  bool fEddyCurrentCorrection = true;
  bool fSmoothVolumes = true;
  bool fExpandGrid = true;
  bool fSmoothHistogram = false;
  bool fSubSample = true;
  bool fBrainExtraction = false;
  double fExpandFactor = 1.2;
  double fVoxelSize = 3.0; // mm
  double fSmoothWidth = 1.2;
  int32_t fSubSampleLevels = 3;
  int32_t fHistogramBins = 32;

  // Other objects can exist beside this one: the class can be constructed and copied freely, and a
  // copy does not follow later changes to its source.
  static TCoregAttrib *GetInstance();

  // Reads the section into the stored record only; the working set changes
  // at the next Reset.
  void LoadParams();
  // Writes the working values that have a key. Members without one, such as fDelta, fEpsilon and
  // the axes, are not saved.
  void SaveParams();
  // Frees the display lists; the next request builds them again.
  void CleanUp();

  // Restores the axes, the interpolation and registration choices and the module states, among
  // them fInitState, so initialisation has to be marked again afterwards.
  void ResetCommonParams();
  void ResetIntraModParams();
  // Empty because no working value is assigned to this group; ResetParams does not call it.
  void ResetInterModParams() {}
  void ResetManualParams();
  // Restores the three box states, which the parameter resets leave untouched.
  void ResetBoxes();
  void ResetParams();
  // The full reset: ResetParams followed by ResetBoxes. The display lists and the automatic
  // registration members stay as they are.
  void Reset();

  // Display names of the enumerations, built on first request and owned here.
  plat::TStringList *GetInterpolationStrings();
  plat::TStringList *GetRegistrationStrings();
  plat::TStringList *GetScaleStrings();
  plat::TStringList *GetWeightStrings();

  double GetDelta() const { return fDelta; }
  void SetDelta(double v) { fDelta = v; }
  bool GetDo3DSmooth() const { return fDo3DSmooth; }
  void SetDo3DSmooth(bool v) { fDo3DSmooth = v; }
  double GetEpsilon() const { return fEpsilon; }
  void SetEpsilon(double v) { fEpsilon = v; }
  double GetGaussFWHHRL() const { return fGaussFWHHRL; }
  void SetGaussFWHHRL(double v) { fGaussFWHHRL = v; }
  double GetGaussFWHHAP() const { return fGaussFWHHAP; }
  void SetGaussFWHHAP(double v) { fGaussFWHHAP = v; }
  double GetGaussFWHHIS() const { return fGaussFWHHIS; }
  void SetGaussFWHHIS(double v) { fGaussFWHHIS = v; }
  EInterpolMethod GetFinalInterpolationMethod() const { return fFinalInterpolationMethod; }
  void SetFinalInterpolationMethod(EInterpolMethod v) { fFinalInterpolationMethod = v; }
  EInterpolMethod GetIntermInterpolationMethod() const { return fIntermInterpolationMethod; }
  void SetIntermInterpolationMethod(EInterpolMethod v) { fIntermInterpolationMethod = v; }
  // This test and a later SetInitState are two separate steps. Two threads can both see
  // eNotInitialised before either sets the next state, so let one thread do the initialising.
  bool IsInitState(EInitState s) const { return fInitState.load() == s; }
  void SetInitState(EInitState s) { fInitState = s; }
  EInterpolState GetInterpolationState() const { return fInterpolationState.load(); }
  void SetInterpolationState(EInterpolState s) { fInterpolationState = s; }
  EWinState GetInterpolBoxState() const { return fInterpolBoxState; }
  void SetInterpolBoxState(EWinState v) { fInterpolBoxState = v; }
  double GetMaxFlipRotation() const { return fMaxFlipRot; }
  void SetMaxFlipRot(double v) { fMaxFlipRot = v; }
  // unsigned short matches the uint16_t member on the usual platforms, so no value is cut off.
  unsigned short GetMaxIter() const { return fMaxIter; }
  void SetMaxIter(unsigned short v) { fMaxIter = v; }
  double GetMaxRotTrace() const { return fMaxRotTrace; }
  void SetMaxRotTrace(double v) { fMaxRotTrace = v; }
  double GetMinRotOffDiagSum() const { return fMinRotOffDiagSum; }
  void SetMinRotOffDiagSum(double v) { fMinRotOffDiagSum = v; }
  double GetMinScale() const { return fMinScale; }
  void SetMinScale(double v) { fMinScale = v; }
  double GetMinShear() const { return fMinShear; }
  void SetMinShear(double v) { fMinShear = v; }
  EPreviewState GetPreviewState() const { return fPreviewState; }
  bool IsPreviewOn() const { return fPreviewState == ePreviewOn; }
  void SetPreviewState(EPreviewState v) { fPreviewState = v; }
  EProcessState GetProcessState() const { return fProcessState; }
  bool IsProcessOn() const { return fProcessState == eProcessOn; }
  void SetProcessState(EProcessState v) { fProcessState = v; }
  unsigned short GetRefScanIndex() const { return fRefScanIndex; }
  void SetRefScanIndex(unsigned short v) { fRefScanIndex = v; }
  ERegType GetRegistrationType() const { return fRegistrationType; }
  void SetRegistrationType(ERegType v) { fRegistrationType = v; }
  double GetRotationThreshold() const { return fRotationThreshold; }
  void SetRotationThreshold(double v) { fRotationThreshold = v; }
  EWinState GetScaleBoxState() const { return fScaleBoxState; }
  void SetScaleBoxState(EWinState v) { fScaleBoxState = v; }
  EScaleMethod GetScaleMethod() const { return fScaleMethod; }
  void SetScaleMethod(EScaleMethod v) { fScaleMethod = v; }
  double GetScaleThreshold() const { return fScaleThreshold; }
  void SetScaleThreshold(double v) { fScaleThreshold = v; }
  EType GetType() const { return fType; }
  void SetType(EType v) { fType = v; }
  double GetTranslationThreshold() const { return fTranslationThreshold; }
  void SetTranslationThreshold(double v) { fTranslationThreshold = v; }
  EWinState GetVisualBoxState() const { return fVisualBoxState; }
  void SetVisualBoxState(EWinState v) { fVisualBoxState = v; }
  EWeightType GetWeightType() const { return fWeightType; }
  void SetWeightType(EWeightType v) { fWeightType = v; }
  double GetZeroPadFraction() const { return fZeroPadFraction; }
  void SetZeroPadFraction(const double &v) { fZeroPadFraction = v; }
  // Points at the member array of three, not at a copy: later SetAxes calls show through it, and
  // it is valid as long as the object lives.
  const EAxis *GetAxes() const { return fAxes; }
  void SetAxes(const EAxis &a, const EAxis &b, const EAxis &c);
  // Also points into the object. The signs are indexed by axis, not by the order in which
  // SetAxisSigns received them.
  const int32_t *GetAxisSigns() const { return fAxisSigns; }
  // Stores each sign at the position its axis names.
  void SetAxisSigns(const int &a, const int &b, const int &c);

  // The method of the current interpolation state; an unknown state throws.
  EInterpolMethod GetInterpolationMethod() const;

  // Increments have no upper limit; a decrement that would go below zero
  // leaves the value as it was.
  void IncrementDelta();
  // Steps by 0.01, like the other real-valued parameters here except fMinShear, which moves by
  // 0.001.
  void DecrementDelta();
  void IncrementGaussFWHHRL();
  void DecrementGaussFWHHRL();
  void IncrementGaussFWHHAP();
  void DecrementGaussFWHHAP();
  void IncrementGaussFWHHIS();
  void DecrementGaussFWHHIS();
  void IncrementMaxFlipRot();
  void DecrementMaxFlipRotation();
  void IncrementMaxIter();
  // Moves by 1 and stops at 0, so an iteration count of 0 can be reached.
  void DecrementMaxIter();
  void IncrementMinShear();
  void DecrementMinShear();
  void IncrementRefScanIndex();
  void DecrementRefScanIndex();
  void IncrementRotationThreshold();
  void DecrementRotationThreshold();
  void IncrementScaleThreshold();
  void DecrementScaleThreshold();
  void IncrementTranslationThreshold();
  void DecrementTranslationThreshold();

  double GetMaxMotionCorrTrans() const { return fMaxMotionCorrTrans; }
  // Derived rather than stored: with the upper limit at 10.0 this returns -10.0.
  double GetMinMotionCorrTrans() const { return -fMaxMotionCorrTrans; }
  double GetMaxMotionCorrRot() const { return fMaxMotionCorrRot; }
  double GetMinMotionCorrRot() const { return -fMaxMotionCorrRot; }
  double GetMaxInterTrans() const { return fMaxInterTrans; }
  double GetMinInterTrans() const { return -fMaxInterTrans; }
  double GetMaxInterRot() const { return fMaxInterRot; }
  double GetMinInterRot() const { return -fMaxInterRot; }
  double GetMaxIntraInterTrans() const { return fMaxIntraInterTrans; }
  double GetMinIntraInterTrans() const { return -fMaxIntraInterTrans; }
  double GetMaxIntraInterRot() const { return fMaxIntraInterRot; }
  double GetMinIntraInterRot() const { return -fMaxIntraInterRot; }
  double GetMaxIntraInterScaling() const { return fMaxIntraInterScaling; }
  // Returns the stored bound; negating the maximum would give -0.02 instead of -0.06.
  double GetMinIntraInterScaling() const { return fMinIntraInterScaling; }
  double GetMaxIntraInterShear() const { return fMaxIntraInterShear; }
  double GetMinIntraInterShear() const { return -fMaxIntraInterShear; }
};
