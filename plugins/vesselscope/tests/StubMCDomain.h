/*
 * Turns the domain interface into a class that can be instantiated and keeps no state. Setters
 * drop their arguments and getters return a value-initialised result: 0, false, a null pointer or
 * an empty string. No call therefore influences a later one, and the order of calls does not
 * matter. A fake that must read back what was set has to override both the setter and the getter
 * and hold the value itself. Methods that answer through a pointer or reference argument write
 * nothing, so the caller's variables keep what they held.
 */
#pragma once
// A multi-channel domain that holds nothing: every query answers its empty
// result and every command does nothing. The analyser's tests derive their
// fake from it and override what they exercise.

#include "stagechain/TMCDomainInterface.h"

// The override on each method makes the build fail here when a signature in the interface changes,
// instead of leaving a fake with a method that is no longer called. A pure virtual method added to
// the interface needs a body here too, or fakes derived from this class become abstract. No
// default arguments are declared, so a call through this type must pass every argument.
class StubMCDomain : public TMCDomainInterface {
public:
  ActiveModule getActiveModule() override { return {}; }
  void setActiveModule(ActiveModule) override {}
  void setFrameWidth(int) override {}
  int getFrameWidth() override { return {}; }
  double GetVolumeClippingRange(int) override { return {}; }
  // The array is not filled; a caller that reads it afterwards must have initialised it.
  void GetVolumeClippingPlanesPos(int, double *) override {}
  int GetActiveVolumeClippingPlane() override { return {}; }
  void SetActiveVolumeClippingPlanePos(double *) override {}
  void SetActiveVolumeClippingPlane(int) override {}
  void SetVolumeClippingRange(int, double) override {}
  void SetVolumeClippingPlanesPos(int, double *) override {}
  // Null, not a box of zeros: code under test that indexes the VOI needs a fake that returns a
  // real array.
  double *getTargetVOI() override { return {}; }
  void setTargetVOI(double *, bool) override {}
  // Leaves the coordinates as they were, so an uninitialised array stays uninitialised.
  void getTargetVOIinImgCoords(int *, bool) override {}
  void setFuncTargetVOI(int *) override {}
  int *getFuncTargetVOI() override { return {}; }
  bool getVoiIsSet() override { return {}; }
  void setIsModifiedMaskVoi(bool) override {}
  bool getIsModifiedMaskVoi() override { return {}; }
  void DCEProcess() override {}
  void PerfProcess() override {}
  void UpdateDerivedDomans() override {}
  void UpdateDraggedDomain() override {}
  void setOverlayMaskColor(TColor, bool) override {}
  TColor getOverlayMaskColor() override { return {}; }
  void setOvlOpacity(float, bool) override {}
  float getOvlOpacity() override { return {}; }
  void setOvlMaskOpacity(float, bool) override {}
  float getOvlMaskOpacity() override { return {}; }
  void setOverlayOn(bool) override {}
  bool getOverlayOn() override { return {}; }
  void setHasOverlay(bool) override {}
  bool getHasOverlay() override { return {}; }
  void toggleOverlayGUI() override {}
  void toggleMaskGUI() override {}
  void setOvlShift(double *, bool) override {}
  void setOvlRotn(double *, bool) override {}
  double *getOvlShift() override { return {}; }
  double *getOvlRotn() override { return {}; }
  void setOvlPalette(PaletteType, bool) override {}
  PaletteType getOvlPaletteType() override { return {}; }
  void toggleOverlay() override {}
  // This conversion and byteToImg both give 0 for any input, so they are not inverses and a round
  // trip loses the value.
  float imgToByte(float) override { return {}; }
  float byteToImg(unsigned char) override { return {}; }
  // The volume pointer is null, and one handed to the setter is neither kept nor freed, so
  // ownership stays with the caller.
  TPixelVol *getOvlResampledPxVol(bool) override { return {}; }
  void setOvlResampledPxVol(TPixelVol *, bool) override {}
  void setOvlName(std::string) override {}
  std::string getOvlName() override { return {}; }
  WinDomainInterface *getOvlDomain() override { return {}; }
  void setOvlDomain(WinDomainInterface *) override {}
  void showOvlPxValAtCursor(float) override {}
  float getOvlPxVal() override { return {}; }
  bool getCameraOrthPos() override { return {}; }
  void setCameraOrthPos(double) override {}
  void setInteractionMode(InteractionMode, bool) override {}
  void setCursorVisible(bool, bool) override {}
  bool getCursorVisible() override { return {}; }
  void showNoiseLevel(bool) override {}
  bool getShowNoiseLevel() override { return {}; }
  // Value 0 is imNone, the mode that the VAI window's tests see as setInteractionMode(0, true).
  InteractionMode getInteractionMode() override { return {}; }
  void getPlaneOrients(int *) override {}
  void setPlaneOrients(int *) override {}
  void UpdatePlaneCursorPosition(double *, bool) override {}
  // The position is not written, even after UpdatePlaneCursorPosition was given one.
  void GetPlaneCursorPosition(double *) override {}
  void setNumberOfDecimals(int) override {}
  int getNumberOfDecimals() override { return {}; }
  void setActiveRendPlane(int, bool) override {}
  int getActiveRendPlane() override { return {}; }
  void setActiveDispWin(int, bool) override {}
  int getActiveDispWin() override { return {}; }
  void setInterpolation(bool, bool) override {}
  bool getInterpolationOn(bool) override { return {}; }
  void Reset() override {}
  void setZoomFactor(float, bool) override {}
  // Zoom is 0, not 1. Code that divides by it needs an override, or a floating-point division
  // gives infinity or NaN.
  float getZoomFactor() override { return {}; }
  void setWinMax(float, bool, bool) override {}
  void setWinMin(float, bool, bool) override {}
  // Both window limits are 0, so the window they describe has no width; scaling by max minus min
  // would divide by zero.
  float getWinMax(bool) override { return {}; }
  float getWinMin(bool) override { return {}; }
  void setOvlWinMax(float, bool) override {}
  void setOvlWinMin(float, bool) override {}
  float getOvlWinMax() override { return {}; }
  float getOvlWinMin() override { return {}; }
  // The two references are left unassigned. Doubles declared without a value and read after this
  // call would be undefined behaviour.
  void getWinLevelWidth(double &, double &, bool) override {}
  void setWinLevelWidth(double, double, bool, bool) override {}
  void getOvlWinLevelWidth(double &, double &) override {}
  void setOvlWinLevelWidth(double, double, bool) override {}
  void setLinkLevelWidth(bool) override {}
  bool getLinkLevelWidth() override { return {}; }
  void setLinkZoom(bool) override {}
  bool getLinkZoom() override { return {}; }
  void resetWinLevelWidth(bool) override {}
  void setOvlPxCutoff(float, bool, bool) override {}
  float getOvlPxCutoff() override { return {}; }
  bool getExclNegOvlPxls() override { return {}; }
  // Dimensions, voxel sizes and value ranges are null pointers, not arrays of zeros, so reading
  // element 0 of one is invalid. A test that reaches such code must override the getter with
  // storage that outlives the call.
  int *getImageVolumeDimensions(bool) override { return {}; }
  void setImageVolumeDimensions(int *, bool) override {}
  double *getVoxelSize(bool) override { return {}; }
  void setVoxelSize(double *, bool) override {}
  double *getPixValRange(bool) override { return {}; }
  void setPixValRange(double *, bool) override {}
  double *getOvlPixValRange() override { return {}; }
  void setOvlPixValRange(double *) override {}
  void updateImageDimSettings(bool) override {}
  void setRoiState(bool, bool) override {}
  bool getRoiOn() override { return {}; }
  void setRoiType(eRoiType) override {}
  eRoiType getRoiType() override { return {}; }
  void setRoiCursorSize(int) override {}
  int getRoiCursorSize() override { return {}; }
  void setRoiStats(ROIstruct *, bool) override {}
  ROIstruct *getRoiStats() override { return {}; }
  ROIstruct *getLesionStats() override { return {}; }
  void setMEDisplayType(eMEDisplayType) override {}
  eMEDisplayType getMEDisplayType() override { return {}; }
  void setRoiCoords(std::list<int> *, bool) override {}
  // Null is not an empty list: iterating over it without a check is invalid. The same holds for
  // the other list getters.
  std::list<int> *getRoiCoords(bool) override { return {}; }
  void setRoiPxls(std::list<double> *) override {}
  std::list<double> *getRoiPxls() override { return {}; }
  void showMaskRoiIntensityCurve() override {}
  // Flips nothing: targetVoiOn stays false before and after, so code that toggles only while the
  // VOI is on does not get here unless a fake overrides the query.
  void toggleTargetVoi() override {}
  bool targetVoiOn() override { return {}; }
  eVOIScope getVOIAnalysisScope() override { return {}; }
  void setVOIAnalysisScope(eVOIScope) override {}
  eVOIScope getVOIStatsScope() override { return {}; }
  void setVOIStatsScope(eVOIScope) override {}
  bool getIsRoiFromOvl() override { return {}; }
  void setIsRoiFromOvl(bool) override {}
  void setDynScanList(MCSliceList *, bool) override {}
  MCSliceList *getDynScanList(bool) override { return {}; }
  void setImgVolList(ImageList *, bool) override {}
  ImageList *getImgVolList(bool) override { return {}; }
  void set4DScanList(MCVolumeList *, bool) override {}
  MCVolumeList *get4DScanList(bool) override { return {}; }
  // Agrees with the null scan lists and the count of 0 from getDynScansCount: together they
  // describe a domain without dynamics. A fake that overrides one of them should keep the others
  // in step.
  bool hasDynScans(bool) override { return {}; }
  void setMCDynVoxelList(std::list<float> *, bool, bool) override {}
  std::list<float> *getMCDynVoxelList(bool) override { return {}; }
  void setVAIDynVoxelLists(std::list<float *> *, bool, bool) override {}
  std::list<float *> *getVAIDynVoxelLists() override { return {}; }
  void setSeqEchoes(bool, bool) override {}
  bool isSeqEchoes(bool) override { return {}; }
  void setTEidx(int, bool) override {}
  int getTEidx(bool) override { return {}; }
  void setTEValues(std::list<float> *, bool) override {}
  std::list<float> *getTEValues(bool) override { return {}; }
  // Matches the null list from getTEValues, so a loop bounded by this count does not touch the
  // list.
  int getTEcount(bool) override { return {}; }
  void update4DParameters(bool) override {}
  void setDynScansCount(bool, int) override {}
  int getDynScansCount(bool) override { return {}; }
  void setTempXaxisData(TFloatPtrList *, bool) override {}
  TFloatPtrList *getTempXaxisData(bool) override { return {}; }
  void setPixEditState(bool, bool) override {}
  bool getPixEditOn() override { return {}; }
  void setPixEditSeedRange(int) override {}
  int getPixEditSeedRange() override { return {}; }
  void setPixEditThres(int) override {}
  int getPixEditThres() override { return {}; }
  void setGuiPixEditOff() override {}
  void clearPixEditOvl() override {}
  void updateLesionMask(unsigned char *) override {}
  unsigned char *getLesionMask() override { return {}; }
  // Creates no mask and no series. A test that needs the result of saving must override this and
  // build it there.
  void saveLesionMask(bool) override {}
  void undoLesionMask() override {}
  void addMaskAsDomainOvl() override {}
  void setActiveLesionMask() override {}
  void setResampledLesionMask(bool *) override {}
  bool *getResampledLesionMask() override { return {}; }
  void setDisplayLesionMask(bool) override {}
  bool getLesionMaskOn() override { return {}; }
  void doMorphOp() override {}
  void setDomainOvlAsMask() override {}
  void setFuncDomain(WinDomainInterface *) override {}
  WinDomainInterface *getFuncDomain() override { return {}; }
  void setMPRDomain(WinDomainInterface *, bool) override {}
  WinDomainInterface *getMPRDomain() override { return {}; }
  void toggleCheckCoreg(bool) override {}
  bool getCheckCoregStatusOn() override { return {}; }
  void resetCoregTranslations() override {}
  void setGUIOvlShift(double *) override {}
  void reloadOvl() override {}
  void Close() override {}
  void addParDomain(WinDomainInterface *) override {}
  // Stays null after addParDomain, which discards the domain it is given.
  MCDomainList *getParDomains() override { return {}; }
  void updateDerivedDomainStatsList() override {}
  void updateLesionStats(int) override {}
  // Index 0 would also be the first entry of a filled list, so it does not by itself say that
  // there are no maps.
  int getCurrentParMapIdx() override { return {}; }
  void setLesionStats(ROIstruct *, bool) override {}
  void setIsSliceReodered(bool, bool) override {}
  bool getIsSliceReodered(bool) override { return {}; }
  void setNoiseLevel(short) override {}
  short getNoiseLevel() override { return {}; }
  void setCoregMatrix(vtkMatrix4x4 *) override {}
  vtkMatrix4x4 *getCoregMatrix() override { return {}; }
  // The outer pointer is null, so neither a row nor an element can be read.
  float **getMOrig(bool) override { return {}; }
  void setADCDomain(WinDomainInterface *) override {}
  WinDomainInterface *getADCDomain() override { return {}; }
};
