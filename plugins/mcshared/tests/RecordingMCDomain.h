/*
 * Turns each operation of the domain interface into one line of text in a shared list, so that a
 * test can check which calls the code under test made, with what and in what order. An override
 * hands its arguments to Rec, which formats them through Show and appends the line; a query then
 * returns its r_ field. Nothing links a setter to its getter, so a value that the code writes and
 * later reads back has to be put in the field by the test. Queries are recorded too and appear
 * among the commands.
 */
#pragma once
// A multi-channel domain that records every call, by name and arguments, and
// answers each query from a field r_<operation> that a test sets. Its
// aspects reach the observers as the test sends them (notify). Regenerate the
// operations from the interface when it gains one.

#include "stagechain/TMCDomainInterface.h"

#include <sstream>
#include <string>
#include <type_traits>
#include <vector>

class RecordingMCDomain : public TMCDomainInterface {
public:
  // Public and in call order, so a test can compare the whole list or clear it between two steps;
  // no operation empties it.
  std::vector<std::string> calls;

  // The calls of one operation, each as "name(arg, ...)".
  std::vector<std::string> Calls(const std::string &name) const {
    std::vector<std::string> found;
    for (const std::string &c : calls)
      if (c.compare(0, name.size() + 1, name + "(") == 0)
        found.push_back(c);
    return found;
  }
  // The cast to int keeps comparisons with plain integer literals free of mixed signs.
  int Count(const std::string &name) const { return static_cast<int>(Calls(name).size()); }

protected:
  // Only the chosen branch is compiled for a given type, which lets one template take strings,
  // enums and pointers alike. A type that fits no branch still compiles but is recorded as "?", so
  // its values cannot be told apart.
  template <class T> static std::string Show(const T &v) {
    std::ostringstream s;
    // The order of the tests matters: bool is arithmetic as well and would otherwise print as 1 or
    // 0. Pointers show only whether they are null, which keeps the text equal from run to run and
    // never reads the target. The unary plus turns an unsigned char into an int, so 65 is recorded
    // as 65 and not as the letter A. Floating values keep the stream's six significant digits:
    // 1234567.0 becomes 1.23457e+06.
    if constexpr (std::is_same_v<T, bool>)
      s << (v ? "true" : "false");
    else if constexpr (std::is_pointer_v<T>)
      s << (v ? "ptr" : "null");
    else if constexpr (std::is_enum_v<T>)
      s << static_cast<long long>(v);
    else if constexpr (std::is_arithmetic_v<T>)
      s << +v;
    else if constexpr (std::is_same_v<T, std::string>)
      s << '"' << v << '"';
    else
      s << "?";
    return s.str();
  }
  // The name must be the plain operation name, because Calls searches for it. Arguments are
  // formatted at once, so later changes by the caller do not alter the record.
  template <class... A> void Rec(const char *name, const A &...args) {
    std::string text = std::string(name) + "(";
    // The fold runs from left to right, and the flag suppresses the separator before the first
    // argument only: (2.5f, true, false) for setWinMax gives "setWinMax(2.5, true, false)". With
    // no arguments the fold does nothing and "name()" remains.
    bool first = true;
    ((text += (first ? "" : ", ") + Show(args), first = false), ...);
    calls.push_back(text + ")");
  }

public:
  // The empty braces give each answer field a defined start: zero, false, null or an empty string.
  // A test sets only the fields its case depends on.
  ActiveModule r_getActiveModule{};
  ActiveModule getActiveModule() override {
    Rec("getActiveModule");
    return r_getActiveModule;
  }
  // The module is recorded but not stored, so getActiveModule keeps returning its field
  // afterwards.
  void setActiveModule(ActiveModule module) override { Rec("setActiveModule", module); }
  void setFrameWidth(int width) override { Rec("setFrameWidth", width); }
  int r_getFrameWidth{};
  int getFrameWidth() override {
    Rec("getFrameWidth");
    return r_getFrameWidth;
  }
  // One value answers for all axes; the axis asked for is found only in the record.
  double r_GetVolumeClippingRange{};
  double GetVolumeClippingRange(int axis) override {
    Rec("GetVolumeClippingRange", axis);
    return r_GetVolumeClippingRange;
  }
  // The output array is not written. A caller that reads it afterwards sees whatever it held
  // before the call.
  void GetVolumeClippingPlanesPos(int axis, double *out) override {
    Rec("GetVolumeClippingPlanesPos", axis, out);
  }
  int r_GetActiveVolumeClippingPlane{};
  int GetActiveVolumeClippingPlane() override {
    Rec("GetActiveVolumeClippingPlane");
    return r_GetActiveVolumeClippingPlane;
  }
  void SetActiveVolumeClippingPlanePos(double *pos) override { Rec("SetActiveVolumeClippingPlanePos", pos); }
  void SetActiveVolumeClippingPlane(int plane) override { Rec("SetActiveVolumeClippingPlane", plane); }
  void SetVolumeClippingRange(int axis, double range) override { Rec("SetVolumeClippingRange", axis, range); }
  void SetVolumeClippingPlanesPos(int axis, double *pos) override {
    Rec("SetVolumeClippingPlanesPos", axis, pos);
  }
  // The test owns the array behind this pointer and must keep it alive while the domain is in use.
  // The caller receives the same pointer, so writing through it changes the test's data.
  double *r_getTargetVOI{};
  double *getTargetVOI() override {
    Rec("getTargetVOI");
    return r_getTargetVOI;
  }
  // Recorded as "setTargetVOI(ptr, true)" for a non-null array with notify set: the bounds
  // themselves are not kept, so a test that needs them has to capture them another way.
  void setTargetVOI(double *bounds, bool notify) override { Rec("setTargetVOI", bounds, notify); }
  void getTargetVOIinImgCoords(int *out, bool flipZ) override { Rec("getTargetVOIinImgCoords", out, flipZ); }
  void setFuncTargetVOI(int *bounds) override { Rec("setFuncTargetVOI", bounds); }
  int *r_getFuncTargetVOI{};
  int *getFuncTargetVOI() override {
    Rec("getFuncTargetVOI");
    return r_getFuncTargetVOI;
  }
  // Independent of setTargetVOI and setFuncTargetVOI; after either call the answer is still false
  // unless the test sets this field.
  bool r_getVoiIsSet{};
  bool getVoiIsSet() override {
    Rec("getVoiIsSet");
    return r_getVoiIsSet;
  }
  void setIsModifiedMaskVoi(bool modified) override { Rec("setIsModifiedMaskVoi", modified); }
  bool r_getIsModifiedMaskVoi{};
  bool getIsModifiedMaskVoi() override {
    Rec("getIsModifiedMaskVoi");
    return r_getIsModifiedMaskVoi;
  }
  // Processing only leaves its name in the list. No maps are made, and the derived domains a test
  // wants to see afterwards must be supplied in r_getParDomains.
  void DCEProcess() override { Rec("DCEProcess"); }
  void PerfProcess() override { Rec("PerfProcess"); }
  void UpdateDerivedDomans() override { Rec("UpdateDerivedDomans"); }
  void UpdateDraggedDomain() override { Rec("UpdateDraggedDomain"); }
  // The notify flag is recorded as an argument but triggers nothing here; a test that needs the
  // observers to react sends the aspect itself.
  void setOverlayMaskColor(TColor colour, bool notify) override {
    Rec("setOverlayMaskColor", colour, notify);
  }
  TColor r_getOverlayMaskColor{};
  TColor getOverlayMaskColor() override {
    Rec("getOverlayMaskColor");
    return r_getOverlayMaskColor;
  }
  void setOvlOpacity(float opacity, bool notify) override { Rec("setOvlOpacity", opacity, notify); }
  float r_getOvlOpacity{};
  float getOvlOpacity() override {
    Rec("getOvlOpacity");
    return r_getOvlOpacity;
  }
  void setOvlMaskOpacity(float opacity, bool notify) override { Rec("setOvlMaskOpacity", opacity, notify); }
  float r_getOvlMaskOpacity{};
  float getOvlMaskOpacity() override {
    Rec("getOvlMaskOpacity");
    return r_getOvlMaskOpacity;
  }
  void setOverlayOn(bool on) override { Rec("setOverlayOn", on); }
  // Not changed by setOverlayOn or toggleOverlay. Code that toggles and then asks sees the old
  // state until the test changes the field.
  bool r_getOverlayOn{};
  bool getOverlayOn() override {
    Rec("getOverlayOn");
    return r_getOverlayOn;
  }
  void setHasOverlay(bool has) override { Rec("setHasOverlay", has); }
  bool r_getHasOverlay{};
  bool getHasOverlay() override {
    Rec("getHasOverlay");
    return r_getHasOverlay;
  }
  void toggleOverlayGUI() override { Rec("toggleOverlayGUI"); }
  void toggleMaskGUI() override { Rec("toggleMaskGUI"); }
  void setOvlShift(double *shift, bool notify) override { Rec("setOvlShift", shift, notify); }
  void setOvlRotn(double *rotation, bool notify) override { Rec("setOvlRotn", rotation, notify); }
  double *r_getOvlShift{};
  double *getOvlShift() override {
    Rec("getOvlShift");
    return r_getOvlShift;
  }
  double *r_getOvlRotn{};
  double *getOvlRotn() override {
    Rec("getOvlRotn");
    return r_getOvlRotn;
  }
  void setOvlPalette(PaletteType palette, bool notify) override { Rec("setOvlPalette", palette, notify); }
  PaletteType r_getOvlPaletteType{};
  PaletteType getOvlPaletteType() override {
    Rec("getOvlPaletteType");
    return r_getOvlPaletteType;
  }
  void toggleOverlay() override { Rec("toggleOverlay"); }
  // A constant rather than a conversion: with the field at 128, the inputs 0 and 900 both give
  // 128. Code that converts a range therefore gets equal ends.
  float r_imgToByte{};
  float imgToByte(float value) override {
    Rec("imgToByte", value);
    return r_imgToByte;
  }
  float r_byteToImg{};
  float byteToImg(unsigned char value) override {
    Rec("byteToImg", value);
    return r_byteToImg;
  }
  // Both volumes share this one answer. If a case needs different structural and functional
  // volumes, the field must be changed between the two queries.
  TPixelVol *r_getOvlResampledPxVol{};
  TPixelVol *getOvlResampledPxVol(bool structural) override {
    Rec("getOvlResampledPxVol", structural);
    return r_getOvlResampledPxVol;
  }
  void setOvlResampledPxVol(TPixelVol *volume, bool structural) override {
    Rec("setOvlResampledPxVol", volume, structural);
  }
  // Text is recorded in quotes, so an empty name shows as setOvlName("") and differs from a call
  // without arguments. Quotes inside the name are not escaped.
  void setOvlName(std::string name) override { Rec("setOvlName", name); }
  std::string r_getOvlName{};
  std::string getOvlName() override {
    Rec("getOvlName");
    return r_getOvlName;
  }
  WinDomainInterface *r_getOvlDomain{};
  WinDomainInterface *getOvlDomain() override {
    Rec("getOvlDomain");
    return r_getOvlDomain;
  }
  void setOvlDomain(WinDomainInterface *domain) override { Rec("setOvlDomain", domain); }
  void showOvlPxValAtCursor(float value) override { Rec("showOvlPxValAtCursor", value); }
  // showOvlPxValAtCursor does not feed this value.
  float r_getOvlPxVal{};
  float getOvlPxVal() override {
    Rec("getOvlPxVal");
    return r_getOvlPxVal;
  }
  bool r_getCameraOrthPos{};
  bool getCameraOrthPos() override {
    Rec("getCameraOrthPos");
    return r_getCameraOrthPos;
  }
  void setCameraOrthPos(double position) override { Rec("setCameraOrthPos", position); }
  void setInteractionMode(InteractionMode mode, bool notify) override {
    Rec("setInteractionMode", mode, notify);
  }
  void setCursorVisible(bool visible, bool notify) override { Rec("setCursorVisible", visible, notify); }
  bool r_getCursorVisible{};
  bool getCursorVisible() override {
    Rec("getCursorVisible");
    return r_getCursorVisible;
  }
  void showNoiseLevel(bool on) override { Rec("showNoiseLevel", on); }
  bool r_getShowNoiseLevel{};
  bool getShowNoiseLevel() override {
    Rec("getShowNoiseLevel");
    return r_getShowNoiseLevel;
  }
  InteractionMode r_getInteractionMode{};
  InteractionMode getInteractionMode() override {
    Rec("getInteractionMode");
    return r_getInteractionMode;
  }
  // The codes are left untouched in the caller's array, so the caller has to fill it before the
  // call if it reads it afterwards.
  void getPlaneOrients(int *out) override { Rec("getPlaneOrients", out); }
  void setPlaneOrients(int *codes) override { Rec("setPlaneOrients", codes); }
  void UpdatePlaneCursorPosition(double *pos, bool notify) override {
    Rec("UpdatePlaneCursorPosition", pos, notify);
  }
  void GetPlaneCursorPosition(double *out) override { Rec("GetPlaneCursorPosition", out); }
  void setNumberOfDecimals(int decimals) override { Rec("setNumberOfDecimals", decimals); }
  int r_getNumberOfDecimals{};
  int getNumberOfDecimals() override {
    Rec("getNumberOfDecimals");
    return r_getNumberOfDecimals;
  }
  void setActiveRendPlane(int plane, bool notify) override { Rec("setActiveRendPlane", plane, notify); }
  int r_getActiveRendPlane{};
  int getActiveRendPlane() override {
    Rec("getActiveRendPlane");
    return r_getActiveRendPlane;
  }
  void setActiveDispWin(int viewer, bool notify) override { Rec("setActiveDispWin", viewer, notify); }
  int r_getActiveDispWin{};
  int getActiveDispWin() override {
    Rec("getActiveDispWin");
    return r_getActiveDispWin;
  }
  // The second flag is the structural choice and not a notify flag as in setCursorVisible;
  // "setInterpolation(true, false)" means on, for the functional side.
  void setInterpolation(bool on, bool structural) override { Rec("setInterpolation", on, structural); }
  bool r_getInterpolationOn{};
  bool getInterpolationOn(bool structural) override {
    Rec("getInterpolationOn", structural);
    return r_getInterpolationOn;
  }
  // Clears neither the recorded calls nor the answer fields; a test that wants a fresh start uses
  // a new object.
  void Reset() override { Rec("Reset"); }
  void setZoomFactor(float zoom, bool notify) override { Rec("setZoomFactor", zoom, notify); }
  float r_getZoomFactor{};
  float getZoomFactor() override {
    Rec("getZoomFactor");
    return r_getZoomFactor;
  }
  // Two bools follow the value, structural first and then notify, and the record shows them
  // without names. Keep that order when writing the expected text.
  void setWinMax(float value, bool structural, bool notify) override {
    Rec("setWinMax", value, structural, notify);
  }
  void setWinMin(float value, bool structural, bool notify) override {
    Rec("setWinMin", value, structural, notify);
  }
  float r_getWinMax{};
  float getWinMax(bool structural) override {
    Rec("getWinMax", structural);
    return r_getWinMax;
  }
  float r_getWinMin{};
  float getWinMin(bool structural) override {
    Rec("getWinMin", structural);
    return r_getWinMin;
  }
  void setOvlWinMax(float value, bool notify) override { Rec("setOvlWinMax", value, notify); }
  void setOvlWinMin(float value, bool notify) override { Rec("setOvlWinMin", value, notify); }
  float r_getOvlWinMax{};
  float getOvlWinMax() override {
    Rec("getOvlWinMax");
    return r_getOvlWinMax;
  }
  float r_getOvlWinMin{};
  float getOvlWinMin() override {
    Rec("getOvlWinMin");
    return r_getOvlWinMin;
  }
  // Both references are recorded with the values they bring in and are not assigned. With level 40
  // and width 80 the record reads "getWinLevelWidth(40, 80, true)" and the caller still holds 40
  // and 80. The caller's variables must be initialised, since they are read here.
  void getWinLevelWidth(double &level, double &width, bool structural) override {
    Rec("getWinLevelWidth", level, width, structural);
  }
  void setWinLevelWidth(double level, double width, bool structural, bool notify) override {
    Rec("setWinLevelWidth", level, width, structural, notify);
  }
  void getOvlWinLevelWidth(double &level, double &width) override {
    Rec("getOvlWinLevelWidth", level, width);
  }
  void setOvlWinLevelWidth(double level, double width, bool notify) override {
    Rec("setOvlWinLevelWidth", level, width, notify);
  }
  void setLinkLevelWidth(bool link) override { Rec("setLinkLevelWidth", link); }
  bool r_getLinkLevelWidth{};
  bool getLinkLevelWidth() override {
    Rec("getLinkLevelWidth");
    return r_getLinkLevelWidth;
  }
  void setLinkZoom(bool link) override { Rec("setLinkZoom", link); }
  bool r_getLinkZoom{};
  bool getLinkZoom() override {
    Rec("getLinkZoom");
    return r_getLinkZoom;
  }
  void resetWinLevelWidth(bool structural) override { Rec("resetWinLevelWidth", structural); }
  // The cutoff and the exclusion flag arrive in one call but are answered by two separate fields,
  // r_getOvlPxCutoff and r_getExclNegOvlPxls.
  void setOvlPxCutoff(float cutoff, bool excludeNegative, bool notify) override {
    Rec("setOvlPxCutoff", cutoff, excludeNegative, notify);
  }
  float r_getOvlPxCutoff{};
  float getOvlPxCutoff() override {
    Rec("getOvlPxCutoff");
    return r_getOvlPxCutoff;
  }
  bool r_getExclNegOvlPxls{};
  bool getExclNegOvlPxls() override {
    Rec("getExclNegOvlPxls");
    return r_getExclNegOvlPxls;
  }
  // Null until a test sets it. The array must have as many elements as the code under test reads,
  // because no length travels with the pointer.
  int *r_getImageVolumeDimensions{};
  int *getImageVolumeDimensions(bool structural) override {
    Rec("getImageVolumeDimensions", structural);
    return r_getImageVolumeDimensions;
  }
  void setImageVolumeDimensions(int *dims, bool structural) override {
    Rec("setImageVolumeDimensions", dims, structural);
  }
  double *r_getVoxelSize{};
  double *getVoxelSize(bool structural) override {
    Rec("getVoxelSize", structural);
    return r_getVoxelSize;
  }
  void setVoxelSize(double *size, bool structural) override { Rec("setVoxelSize", size, structural); }
  // Separate from the overlay's range in r_getOvlPixValRange; setting one does not affect the
  // other.
  double *r_getPixValRange{};
  double *getPixValRange(bool structural) override {
    Rec("getPixValRange", structural);
    return r_getPixValRange;
  }
  void setPixValRange(double *range, bool structural) override { Rec("setPixValRange", range, structural); }
  double *r_getOvlPixValRange{};
  double *getOvlPixValRange() override {
    Rec("getOvlPixValRange");
    return r_getOvlPixValRange;
  }
  void setOvlPixValRange(double *range) override { Rec("setOvlPixValRange", range); }
  void updateImageDimSettings(bool structural) override { Rec("updateImageDimSettings", structural); }
  void setRoiState(bool on, bool notify) override { Rec("setRoiState", on, notify); }
  bool r_getRoiOn{};
  bool getRoiOn() override {
    Rec("getRoiOn");
    return r_getRoiOn;
  }
  void setRoiType(eRoiType type) override { Rec("setRoiType", type); }
  eRoiType r_getRoiType{};
  eRoiType getRoiType() override {
    Rec("getRoiType");
    return r_getRoiType;
  }
  void setRoiCursorSize(int size) override { Rec("setRoiCursorSize", size); }
  int r_getRoiCursorSize{};
  int getRoiCursorSize() override {
    Rec("getRoiCursorSize");
    return r_getRoiCursorSize;
  }
  // Neither the structure nor its values are copied, and the pointer is not kept; getRoiStats
  // returns only what the test provides.
  void setRoiStats(ROIstruct *stats, bool notify) override { Rec("setRoiStats", stats, notify); }
  ROIstruct *r_getRoiStats{};
  ROIstruct *getRoiStats() override {
    Rec("getRoiStats");
    return r_getRoiStats;
  }
  ROIstruct *r_getLesionStats{};
  ROIstruct *getLesionStats() override {
    Rec("getLesionStats");
    return r_getLesionStats;
  }
  void setMEDisplayType(eMEDisplayType type) override { Rec("setMEDisplayType", type); }
  eMEDisplayType r_getMEDisplayType{};
  eMEDisplayType getMEDisplayType() override {
    Rec("getMEDisplayType");
    return r_getMEDisplayType;
  }
  // A list shows as "ptr" even when it is empty; only a null list shows as "null". The number of
  // coordinates is not in the record.
  void setRoiCoords(std::list<int> *coords, bool structural) override {
    Rec("setRoiCoords", coords, structural);
  }
  std::list<int> *r_getRoiCoords{};
  std::list<int> *getRoiCoords(bool structural) override {
    Rec("getRoiCoords", structural);
    return r_getRoiCoords;
  }
  void setRoiPxls(std::list<double> *values) override { Rec("setRoiPxls", values); }
  std::list<double> *r_getRoiPxls{};
  std::list<double> *getRoiPxls() override {
    Rec("getRoiPxls");
    return r_getRoiPxls;
  }
  void showMaskRoiIntensityCurve() override { Rec("showMaskRoiIntensityCurve"); }
  void toggleTargetVoi() override { Rec("toggleTargetVoi"); }
  bool r_targetVoiOn{};
  bool targetVoiOn() override {
    Rec("targetVoiOn");
    return r_targetVoiOn;
  }
  // This scope and the one for statistics are separate answers. The strip tests set a field of
  // this name to switch between the cropped and the whole picture.
  eVOIScope r_getVOIAnalysisScope{};
  eVOIScope getVOIAnalysisScope() override {
    Rec("getVOIAnalysisScope");
    return r_getVOIAnalysisScope;
  }
  void setVOIAnalysisScope(eVOIScope scope) override { Rec("setVOIAnalysisScope", scope); }
  eVOIScope r_getVOIStatsScope{};
  eVOIScope getVOIStatsScope() override {
    Rec("getVOIStatsScope");
    return r_getVOIStatsScope;
  }
  void setVOIStatsScope(eVOIScope scope) override { Rec("setVOIStatsScope", scope); }
  bool r_getIsRoiFromOvl{};
  bool getIsRoiFromOvl() override {
    Rec("getIsRoiFromOvl");
    return r_getIsRoiFromOvl;
  }
  void setIsRoiFromOvl(bool fromOverlay) override { Rec("setIsRoiFromOvl", fromOverlay); }
  void setDynScanList(MCSliceList *list, bool structural) override {
    Rec("setDynScanList", list, structural);
  }
  MCSliceList *r_getDynScanList{};
  MCSliceList *getDynScanList(bool structural) override {
    Rec("getDynScanList", structural);
    return r_getDynScanList;
  }
  void setImgVolList(ImageList *volume, bool structural) override {
    Rec("setImgVolList", volume, structural);
  }
  // The getter hands out the test's own list for either value of structural, without copying it or
  // taking ownership.
  ImageList *r_getImgVolList{};
  ImageList *getImgVolList(bool structural) override {
    Rec("getImgVolList", structural);
    return r_getImgVolList;
  }
  void set4DScanList(MCVolumeList *list, bool structural) override { Rec("set4DScanList", list, structural); }
  MCVolumeList *r_get4DScanList{};
  MCVolumeList *get4DScanList(bool structural) override {
    Rec("get4DScanList", structural);
    return r_get4DScanList;
  }
  // Not derived from the scan lists or from r_getDynScansCount, so a dynamic series needs all the
  // fields that the code under test reads, set to agree with each other.
  bool r_hasDynScans{};
  bool hasDynScans(bool structural) override {
    Rec("hasDynScans", structural);
    return r_hasDynScans;
  }
  // The ignored flag still takes its place in the text: a call with (curve, false, true) reads
  // "setMCDynVoxelList(ptr, false, true)".
  void setMCDynVoxelList(std::list<float> *curve, bool unused, bool notify) override {
    Rec("setMCDynVoxelList", curve, unused, notify);
  }
  std::list<float> *r_getMCDynVoxelList{};
  std::list<float> *getMCDynVoxelList(bool unused) override {
    Rec("getMCDynVoxelList", unused);
    return r_getMCDynVoxelList;
  }
  void setVAIDynVoxelLists(std::list<float *> *curves, bool unused, bool notify) override {
    Rec("setVAIDynVoxelLists", curves, unused, notify);
  }
  // A list of pointers to curves: the test owns the list and every curve in it, and nothing here
  // releases them.
  std::list<float *> *r_getVAIDynVoxelLists{};
  std::list<float *> *getVAIDynVoxelLists() override {
    Rec("getVAIDynVoxelLists");
    return r_getVAIDynVoxelLists;
  }
  void setSeqEchoes(bool sequential, bool structural) override {
    Rec("setSeqEchoes", sequential, structural);
  }
  bool r_isSeqEchoes{};
  bool isSeqEchoes(bool structural) override {
    Rec("isSeqEchoes", structural);
    return r_isSeqEchoes;
  }
  void setTEidx(int index, bool structural) override { Rec("setTEidx", index, structural); }
  int r_getTEidx{};
  int getTEidx(bool structural) override {
    Rec("getTEidx", structural);
    return r_getTEidx;
  }
  void setTEValues(std::list<float> *values, bool structural) override {
    Rec("setTEValues", values, structural);
  }
  std::list<float> *r_getTEValues{};
  std::list<float> *getTEValues(bool structural) override {
    Rec("getTEValues", structural);
    return r_getTEValues;
  }
  // Not counted from r_getTEValues. For a list of three echo times the test sets this field to 3
  // as well, or the two answers disagree.
  int r_getTEcount{};
  int getTEcount(bool structural) override {
    Rec("getTEcount", structural);
    return r_getTEcount;
  }
  void update4DParameters(bool unused) override { Rec("update4DParameters", unused); }
  // Here structural comes before the count, the reverse of most setters in this class; 12
  // structural scans read "setDynScansCount(true, 12)".
  void setDynScansCount(bool structural, int count) override { Rec("setDynScansCount", structural, count); }
  int r_getDynScansCount{};
  int getDynScansCount(bool structural) override {
    Rec("getDynScansCount", structural);
    return r_getDynScansCount;
  }
  void setTempXaxisData(TFloatPtrList *times, bool structural) override {
    Rec("setTempXaxisData", times, structural);
  }
  TFloatPtrList *r_getTempXaxisData{};
  TFloatPtrList *getTempXaxisData(bool structural) override {
    Rec("getTempXaxisData", structural);
    return r_getTempXaxisData;
  }
  void setPixEditState(bool on, bool notify) override { Rec("setPixEditState", on, notify); }
  bool r_getPixEditOn{};
  bool getPixEditOn() override {
    Rec("getPixEditOn");
    return r_getPixEditOn;
  }
  void setPixEditSeedRange(int range) override { Rec("setPixEditSeedRange", range); }
  int r_getPixEditSeedRange{};
  int getPixEditSeedRange() override {
    Rec("getPixEditSeedRange");
    return r_getPixEditSeedRange;
  }
  void setPixEditThres(int threshold) override { Rec("setPixEditThres", threshold); }
  int r_getPixEditThres{};
  int getPixEditThres() override {
    Rec("getPixEditThres");
    return r_getPixEditThres;
  }
  void setGuiPixEditOff() override { Rec("setGuiPixEditOff"); }
  void clearPixEditOvl() override { Rec("clearPixEditOvl"); }
  void updateLesionMask(unsigned char *bytes) override { Rec("updateLesionMask", bytes); }
  // updateLesionMask neither copies its bytes nor changes this pointer, and undoLesionMask has no
  // earlier mask to return to.
  unsigned char *r_getLesionMask{};
  unsigned char *getLesionMask() override {
    Rec("getLesionMask");
    return r_getLesionMask;
  }
  void saveLesionMask(bool flag) override { Rec("saveLesionMask", flag); }
  void undoLesionMask() override { Rec("undoLesionMask"); }
  void addMaskAsDomainOvl() override { Rec("addMaskAsDomainOvl"); }
  void setActiveLesionMask() override { Rec("setActiveLesionMask"); }
  // A pointer to bool takes the pointer branch of Show, so the record says "ptr" or "null" and not
  // true or false.
  void setResampledLesionMask(bool *mask) override { Rec("setResampledLesionMask", mask); }
  bool *r_getResampledLesionMask{};
  bool *getResampledLesionMask() override {
    Rec("getResampledLesionMask");
    return r_getResampledLesionMask;
  }
  void setDisplayLesionMask(bool on) override { Rec("setDisplayLesionMask", on); }
  bool r_getLesionMaskOn{};
  bool getLesionMaskOn() override {
    Rec("getLesionMaskOn");
    return r_getLesionMaskOn;
  }
  void doMorphOp() override { Rec("doMorphOp"); }
  void setDomainOvlAsMask() override { Rec("setDomainOvlAsMask"); }
  // Does not make getFuncDomain return this domain. Code that sets a domain and then reads it back
  // needs r_getFuncDomain set, or a subclass that stores it.
  void setFuncDomain(WinDomainInterface *domain) override { Rec("setFuncDomain", domain); }
  WinDomainInterface *r_getFuncDomain{};
  WinDomainInterface *getFuncDomain() override {
    Rec("getFuncDomain");
    return r_getFuncDomain;
  }
  void setMPRDomain(WinDomainInterface *domain, bool notify) override { Rec("setMPRDomain", domain, notify); }
  WinDomainInterface *r_getMPRDomain{};
  WinDomainInterface *getMPRDomain() override {
    Rec("getMPRDomain");
    return r_getMPRDomain;
  }
  void toggleCheckCoreg(bool on) override { Rec("toggleCheckCoreg", on); }
  bool r_getCheckCoregStatusOn{};
  bool getCheckCoregStatusOn() override {
    Rec("getCheckCoregStatusOn");
    return r_getCheckCoregStatusOn;
  }
  void resetCoregTranslations() override { Rec("resetCoregTranslations"); }
  void setGUIOvlShift(double *shift) override { Rec("setGUIOvlShift", shift); }
  void reloadOvl() override { Rec("reloadOvl"); }
  // Only recorded: the object and its fields stay usable, and calls made after Close are still
  // listed in order.
  void Close() override { Rec("Close"); }
  // Nothing is appended to the list behind r_getParDomains; that pointer stays null until the test
  // supplies a list.
  void addParDomain(WinDomainInterface *domain) override { Rec("addParDomain", domain); }
  MCDomainList *r_getParDomains{};
  MCDomainList *getParDomains() override {
    Rec("getParDomains");
    return r_getParDomains;
  }
  void updateDerivedDomainStatsList() override { Rec("updateDerivedDomainStatsList"); }
  void updateLesionStats(int index) override { Rec("updateLesionStats", index); }
  // updateLesionStats receives an index but does not move this one.
  int r_getCurrentParMapIdx{};
  int getCurrentParMapIdx() override {
    Rec("getCurrentParMapIdx");
    return r_getCurrentParMapIdx;
  }
  void setLesionStats(ROIstruct *stats, bool notify) override { Rec("setLesionStats", stats, notify); }
  void setIsSliceReodered(bool reordered, bool structural) override {
    Rec("setIsSliceReodered", reordered, structural);
  }
  bool r_getIsSliceReodered{};
  bool getIsSliceReodered(bool structural) override {
    Rec("getIsSliceReodered", structural);
    return r_getIsSliceReodered;
  }
  // The level is a short, printed as a number like any other integer.
  void setNoiseLevel(short level) override { Rec("setNoiseLevel", level); }
  short r_getNoiseLevel{};
  short getNoiseLevel() override {
    Rec("getNoiseLevel");
    return r_getNoiseLevel;
  }
  // The matrix is not kept and its VTK reference count is not raised, so the caller's ownership is
  // unchanged.
  void setCoregMatrix(vtkMatrix4x4 *matrix) override { Rec("setCoregMatrix", matrix); }
  vtkMatrix4x4 *r_getCoregMatrix{};
  vtkMatrix4x4 *getCoregMatrix() override {
    Rec("getCoregMatrix");
    return r_getCoregMatrix;
  }
  // The table of rows and the rows themselves belong to the test, and both must outlive the code
  // that reads them. The same table answers for either value of structural.
  float **r_getMOrig{};
  float **getMOrig(bool structural) override {
    Rec("getMOrig", structural);
    return r_getMOrig;
  }
  // Separate from the functional and structural domains; r_getADCDomain alone decides what the
  // query returns.
  void setADCDomain(WinDomainInterface *domain) override { Rec("setADCDomain", domain); }
  WinDomainInterface *r_getADCDomain{};
  WinDomainInterface *getADCDomain() override {
    Rec("getADCDomain");
    return r_getADCDomain;
  }
};
