/*
 * Most inline setters store a value silently, while the inline command methods do the reverse:
 * they call raise() with a fixed aspect number and change no state. Setters with a `notify` flag
 * leave that choice to the caller. What sits in a unique_ptr belongs to the domain, whereas linked
 * domains are borrowed pointers that the private LinkWatch keeps valid by dropping a link as its
 * domain closes. Getters that return a pointer hand out live internal storage, so a later set
 * shows through a pointer fetched earlier or, where the buffer is replaced, leaves it dangling.
 */
#pragma once
// The multi-channel domain: the state one multi-channel viewing shares (the
// structural series of the three reformat views, the functional series of
// the fourth, overlays, regions, lesion mask, target VOI, windows and zoom).
// It stores values and raises aspects; the observers do the work. Pairs of
// values are indexed by the `structural` flag: [1] structural, [0] functional.
// Main thread only.

#include "stagechain/TMCDomainInterface.h"

#include "utilities/math/MathArrays.h"

#include <memory>
#include <optional>
#include <vector>

class TMCDomain : public TMCDomainInterface {
public:
  // The domain argument is not kept: the creator links it with setMPRDomain.
  explicit TMCDomain(WinDomainInterface *unused = nullptr);
  // Frees what it owns and takes its cookie off both linked domains, telling no one.
  // The linked domains need not outlive it: each is forgotten when it closes.
  ~TMCDomain() override;
  // Deleting the copy also suppresses the implicit move, so a domain keeps one address for life.
  // linkWatch depends on this, since it holds a reference to the domain that contains it.
  TMCDomain(const TMCDomain &) = delete;
  TMCDomain &operator=(const TMCDomain &) = delete;

  // Not part of the interface; does nothing.
  void end() {}

  // Stored without an aspect, as with the other inline setters here: observers learn of the change
  // when they next ask, or when some other aspect makes them look.
  ActiveModule getActiveModule() override { return activeModule; }
  void setActiveModule(ActiveModule module) override { activeModule = module; }
  void setFrameWidth(int width) override { frameWidth = width; }
  int getFrameWidth() override { return frameWidth; }
  // The axis indexes a three-element array with no check, so it must be 0, 1 or 2.
  double GetVolumeClippingRange(int axis) override { return clipRange[axis]; }
  void GetVolumeClippingPlanesPos(int axis, double *out) override;
  int GetActiveVolumeClippingPlane() override { return activeClipPlane; }
  void SetActiveVolumeClippingPlanePos(double *pos) override;
  void SetActiveVolumeClippingPlane(int plane) override { activeClipPlane = plane; }
  void SetVolumeClippingRange(int axis, double range) override { clipRange[axis] = range; }
  void SetVolumeClippingPlanesPos(int axis, double *pos) override;
  // Gives out the member array itself, six doubles as a low and a high bound per axis. Writing
  // through the pointer changes the VOI without passing setTargetVOI, so no aspect is raised.
  double *getTargetVOI() override { return targetVoi; }
  void setTargetVOI(double *bounds, bool notify) override;
  void getTargetVOIinImgCoords(int *out, bool flipZ) override;
  void setFuncTargetVOI(int *bounds) override;
  int *getFuncTargetVOI() override { return funcTargetVoi; }
  bool getVoiIsSet() override { return voiIsSet; }
  void setIsModifiedMaskVoi(bool modified) override { modifiedMaskVoi = modified; }
  bool getIsModifiedMaskVoi() override { return modifiedMaskVoi; }
  // This and the three methods below carry no data. An observer that receives the aspect has to
  // read its input from the domain, so the state must be complete before the call.
  void DCEProcess() override { raise(38); }
  void PerfProcess() override { raise(39); }
  void UpdateDerivedDomans() override { raise(40); }
  void UpdateDraggedDomain() override { raise(43); }
  void setOverlayMaskColor(TColor colour, bool notify) override;
  TColor getOverlayMaskColor() override { return maskColour; }
  void setOvlOpacity(float opacity, bool notify) override;
  float getOvlOpacity() override { return ovlOpacity; }
  void setOvlMaskOpacity(float opacity, bool notify) override;
  float getOvlMaskOpacity() override { return maskOpacity; }
  void setOverlayOn(bool on) override { overlayOn = on; }
  bool getOverlayOn() override { return overlayOn; }
  void setHasOverlay(bool has) override { hasOverlay = has; }
  bool getHasOverlay() override { return hasOverlay; }
  void toggleOverlayGUI() override { raise(56); }
  void toggleMaskGUI() override { raise(55); }
  void setOvlShift(double *shift, bool notify) override;
  void setOvlRotn(double *rotation, bool notify) override;
  double *getOvlShift() override { return ovlShift; }
  double *getOvlRotn() override { return ovlRotation; }
  void setOvlPalette(PaletteType palette, bool notify) override;
  PaletteType getOvlPaletteType() override { return ovlPalette; }
  void toggleOverlay() override { raise(35); }
  float imgToByte(float value) override;
  float byteToImg(unsigned char value) override;
  // The bool converts to an index, false to 0 and true to 1. The pointer is null until a volume is
  // held and stops being valid when that volume is replaced.
  TPixelVol *getOvlResampledPxVol(bool structural) override { return ovlResampled[structural].get(); }
  void setOvlResampledPxVol(TPixelVol *volume, bool structural) override;
  void setOvlName(std::string name) override { ovlName = std::move(name); }
  std::string getOvlName() override { return ovlName; }
  WinDomainInterface *getOvlDomain() override { return ovlDomain; }
  void setOvlDomain(WinDomainInterface *domain) override;
  void showOvlPxValAtCursor(float value) override;
  float getOvlPxVal() override { return ovlPxVal; }
  // Reports whether the stored position differs from zero, not the position: after
  // setCameraOrthPos(-12.5) this returns true, after setCameraOrthPos(0.0) false.
  bool getCameraOrthPos() override { return cameraOrthPos != 0.0; }
  void setCameraOrthPos(double position) override { cameraOrthPos = position; }
  void setInteractionMode(InteractionMode mode, bool notify) override;
  void setCursorVisible(bool visible, bool notify) override;
  bool getCursorVisible() override { return cursorVisible; }
  void showNoiseLevel(bool on) override;
  bool getShowNoiseLevel() override { return noiseShown; }
  InteractionMode getInteractionMode() override { return interactionMode; }
  void getPlaneOrients(int *out) override;
  void setPlaneOrients(int *codes) override;
  void UpdatePlaneCursorPosition(double *pos, bool notify) override;
  void GetPlaneCursorPosition(double *out) override;
  void setNumberOfDecimals(int decimals) override { numberOfDecimals = decimals; }
  int getNumberOfDecimals() override { return numberOfDecimals; }
  void setActiveRendPlane(int plane, bool notify) override;
  int getActiveRendPlane() override { return activeRendPlane; }
  void setActiveDispWin(int viewer, bool notify) override;
  int getActiveDispWin() override { return activeDispWin; }
  void setInterpolation(bool on, bool structural) override;
  bool getInterpolationOn(bool structural) override { return interpolation[structural]; }
  void Reset() override { raise(27); }
  void setZoomFactor(float zoom, bool notify) override;
  float getZoomFactor() override { return zoomFactor; }
  void setWinMax(float value, bool structural, bool notify) override;
  void setWinMin(float value, bool structural, bool notify) override;
  float getWinMax(bool structural) override { return winMax[structural]; }
  float getWinMin(bool structural) override { return winMin[structural]; }
  void setOvlWinMax(float value, bool notify) override;
  void setOvlWinMin(float value, bool notify) override;
  float getOvlWinMax() override { return ovlWinMax; }
  float getOvlWinMin() override { return ovlWinMin; }
  void getWinLevelWidth(double &level, double &width, bool structural) override;
  void setWinLevelWidth(double level, double width, bool structural, bool notify) override;
  void getOvlWinLevelWidth(double &level, double &width) override;
  void setOvlWinLevelWidth(double level, double width, bool notify) override;
  void setLinkLevelWidth(bool link) override { linkLevelWidth = link; }
  bool getLinkLevelWidth() override { return linkLevelWidth; }
  void setLinkZoom(bool link) override { linkZoom = link; }
  bool getLinkZoom() override { return linkZoom; }
  // Leaves the stored window as it is. An observer of the aspect has to work out new values and
  // set them, and until then the getters return the old ones.
  void resetWinLevelWidth(bool structural) override { raise(structural ? 44 : 45); }
  void setOvlPxCutoff(float cutoff, bool excludeNegative, bool notify) override;
  float getOvlPxCutoff() override { return ovlPxCutoff; }
  bool getExclNegOvlPxls() override { return exclNegOvlPxls; }
  int *getImageVolumeDimensions(bool structural) override { return dims[structural]; }
  void setImageVolumeDimensions(int *d, bool structural) override;
  double *getVoxelSize(bool structural) override { return voxelSize[structural]; }
  void setVoxelSize(double *size, bool structural) override;
  double *getPixValRange(bool structural) override { return pixValRange[structural]; }
  void setPixValRange(double *range, bool structural) override;
  double *getOvlPixValRange() override { return ovlPixValRange; }
  void setOvlPixValRange(double *range) override;
  void updateImageDimSettings(bool structural) override;
  void setRoiState(bool on, bool notify) override;
  bool getRoiOn() override { return roiOn; }
  void setRoiType(eRoiType type) override { roiType = type; }
  eRoiType getRoiType() override { return roiType; }
  void setRoiCursorSize(int size) override { roiCursorSize = size; }
  int getRoiCursorSize() override { return roiCursorSize; }
  void setRoiStats(ROIstruct *stats, bool notify) override;
  // Points at a member, so it is never null. Before any statistics are set it shows a
  // default-constructed ROIstruct, and it stays valid as long as the domain lives.
  ROIstruct *getRoiStats() override { return &roiStats; }
  ROIstruct *getLesionStats() override { return &lesionStats; }
  void setMEDisplayType(eMEDisplayType type) override { meDisplayType = type; }
  eMEDisplayType getMEDisplayType() override { return meDisplayType; }
  void setRoiCoords(std::list<int> *coords, bool structural) override;
  // Null until coordinates are set for that series, so callers must test it before iterating.
  std::list<int> *getRoiCoords(bool structural) override { return roiCoords[structural].get(); }
  void setRoiPxls(std::list<double> *values) override;
  std::list<double> *getRoiPxls() override { return roiPxls.get(); }
  void showMaskRoiIntensityCurve() override { raise(54); }
  void toggleTargetVoi() override;
  bool targetVoiOn() override { return targetVoiShown; }
  eVOIScope getVOIAnalysisScope() override { return voiAnalysisScope; }
  void setVOIAnalysisScope(eVOIScope scope) override { voiAnalysisScope = scope; }
  eVOIScope getVOIStatsScope() override { return voiStatsScope; }
  void setVOIStatsScope(eVOIScope scope) override { voiStatsScope = scope; }
  bool getIsRoiFromOvl() override { return roiFromOvl; }
  void setIsRoiFromOvl(bool fromOverlay) override { roiFromOvl = fromOverlay; }
  // The pointer is stored as given and the previous one is dropped without being deleted. The same
  // holds for the image list and the 4D list below, so whoever replaces a list must still see to
  // the old one.
  void setDynScanList(MCSliceList *list, bool structural) override { dynScanList[structural] = list; }
  MCSliceList *getDynScanList(bool structural) override { return dynScanList[structural]; }
  void setImgVolList(ImageList *volume, bool structural) override { imgVolList[structural] = volume; }
  ImageList *getImgVolList(bool structural) override { return imgVolList[structural]; }
  void set4DScanList(MCVolumeList *list, bool structural) override { scanList4D[structural] = list; }
  MCVolumeList *get4DScanList(bool structural) override { return scanList4D[structural]; }
  // Decided by the 4D list alone. Neither dynScanList nor a count stored by setDynScansCount makes
  // this true, and set4DScanList with null turns it false again.
  bool hasDynScans(bool structural) override { return scanList4D[structural] != nullptr; }
  void setMCDynVoxelList(std::list<float> *curve, bool unused, bool notify) override;
  // The flag is ignored: there is a single curve, not one for the structural and one for the
  // functional series.
  std::list<float> *getMCDynVoxelList(bool) override { return mcVoxelCurve; }
  void setVAIDynVoxelLists(std::list<float *> *curves, bool unused, bool notify) override;
  std::list<float *> *getVAIDynVoxelLists() override { return vaiVoxelCurves; }
  void setSeqEchoes(bool sequential, bool structural) override { seqEchoes[structural] = sequential; }
  bool isSeqEchoes(bool structural) override { return seqEchoes[structural]; }
  // Not checked against getTEcount, so the caller must keep the index within the echoes of that
  // series.
  void setTEidx(int index, bool structural) override { teIndex[structural] = index; }
  int getTEidx(bool structural) override { return teIndex[structural]; }
  void setTEValues(std::list<float> *values, bool structural) override;
  std::list<float> *getTEValues(bool structural) override { return teValues[structural].get(); }
  // Starts at 1 while getTEValues is still null, so a count of one does not prove that an echo
  // time can be read.
  int getTEcount(bool structural) override { return teCount[structural]; }
  void update4DParameters(bool) override { raise(66); }
  // Here the flag comes first, unlike the other paired setters. Swapped arguments still compile,
  // as bool and int convert to each other: setDynScansCount(40, true) stores a count of 1 for the
  // structural series.
  void setDynScansCount(bool structural, int count) override { dynScansCount[structural] = count; }
  int getDynScansCount(bool structural) override { return dynScansCount[structural]; }
  void setTempXaxisData(TFloatPtrList *times, bool structural) override;
  TFloatPtrList *getTempXaxisData(bool structural) override { return tempXaxis[structural].get(); }
  void setPixEditState(bool on, bool notify) override;
  bool getPixEditOn() override { return pixEditOn; }
  void setPixEditSeedRange(int range) override;
  int getPixEditSeedRange() override { return pixEditSeedRange; }
  void setPixEditThres(int threshold) override;
  int getPixEditThres() override { return pixEditThres; }
  void setGuiPixEditOff() override { raise(52); }
  void clearPixEditOvl() override { raise(17); }
  void updateLesionMask(unsigned char *bytes) override;
  unsigned char *getLesionMask() override { return lesionMask.get(); }
  // The flag just selects the aspect, 22 for true and 21 for false. The mask is not touched here,
  // so observers fetch it through getLesionMask.
  void saveLesionMask(bool flag) override { raise(flag ? 22 : 21); }
  void undoLesionMask() override { raise(23); }
  void addMaskAsDomainOvl() override { raise(36); }
  void setActiveLesionMask() override { raise(46); }
  // Takes ownership and frees the former mask with delete[], so the buffer must come from new
  // bool[]. Null clears the mask. Passing the pointer already held would free it and leave it
  // dangling.
  void setResampledLesionMask(bool *mask) override { resampledLesionMask.reset(mask); }
  bool *getResampledLesionMask() override { return resampledLesionMask.get(); }
  void setDisplayLesionMask(bool on) override;
  bool getLesionMaskOn() override { return lesionMaskOn; }
  void doMorphOp() override { raise(53); }
  void setDomainOvlAsMask() override { raise(37); }
  void setFuncDomain(WinDomainInterface *domain) override;
  WinDomainInterface *getFuncDomain() override { return funcDomain; }
  void setMPRDomain(WinDomainInterface *domain, bool notify) override;
  WinDomainInterface *getMPRDomain() override { return mprDomain; }
  void toggleCheckCoreg(bool on) override;
  bool getCheckCoregStatusOn() override { return checkCoregOn; }
  void resetCoregTranslations() override { raise(59); }
  void setGUIOvlShift(double *shift) override;
  void reloadOvl() override { raise(29); }
  void Close() override { raise(13); }
  void addParDomain(WinDomainInterface *domain) override;
  MCDomainList *getParDomains() override { return parDomains.get(); }
  void updateDerivedDomainStatsList() override { raise(47); }
  void updateLesionStats(int index) override;
  int getCurrentParMapIdx() override { return currentParMapIdx; }
  void setLesionStats(ROIstruct *stats, bool notify) override;
  void setIsSliceReodered(bool reordered, bool structural) override {
    sliceReordered[structural] = reordered;
  }
  bool getIsSliceReodered(bool structural) override { return sliceReordered[structural]; }
  void setNoiseLevel(short level) override { noiseLevel = level; }
  short getNoiseLevel() override { return noiseLevel; }
  // Kept as a plain pointer without Register, so VTK does not count this domain as a holder. The
  // caller's reference must keep the matrix alive while it is set here.
  void setCoregMatrix(vtkMatrix4x4 *matrix) override { coregMatrix = matrix; }
  vtkMatrix4x4 *getCoregMatrix() override { return coregMatrix; }
  // The optional separates "no geometry copied yet" (null) from a copied matrix. The row pointers
  // lead into the member, so they must not be freed or kept beyond the domain.
  float **getMOrig(bool structural) override {
    return geometry[structural] ? geometry[structural]->get() : nullptr;
  }
  void setADCDomain(WinDomainInterface *domain) override;
  WinDomainInterface *getADCDomain() override { return adcDomain; }

private:
  // Forgets a linked domain as it closes (aspect 0), so that neither the
  // links nor the destructor's cookie writes reach a freed domain.
  class LinkWatch final : public Observer {
  public:
    // Only binds the reference, which makes it harmless that linkWatch is constructed while the
    // members declared after it do not exist yet.
    explicit LinkWatch(TMCDomain &owner) : owner(owner) {}
    void obsUpdate(Observable *source, unsigned long long aspects) override;

  private:
    TMCDomain &owner;
  };
  // Watches exactly the domains linked now.
  void watchLinks();
  // Takes an Observable because that is what obsUpdate receives as its source. The pointer is
  // compared with the links to find those to drop.
  void forgetLink(Observable *gone);
  LinkWatch linkWatch{*this};
  // Borrowed pointers to the domains under observation. They need to be remembered apart from the
  // links, since a link that was overwritten no longer tells which domain to stop watching.
  std::vector<Observable *> watched;

  // Also the way round a name clash: in a setter whose bool parameter is called notify, that name
  // hides the inherited function, so the setter has to go through here.
  void raise(int aspect) { notify(makeAspectSet(aspect)); }
  void copyGeometry(WinDomainInterface *domain, bool structural);
  static constexpr const char *Cookie = "MCDomainInterface";

  // The four links are independent and not owned. Each may be null, and the same domain may stand
  // in more than one of them, so dropping a closed domain means looking at all four.
  WinDomainInterface *funcDomain = nullptr;
  WinDomainInterface *mprDomain = nullptr;
  WinDomainInterface *ovlDomain = nullptr;
  WinDomainInterface *adcDomain = nullptr;
  // The unique_ptr frees the list object. It is null until a list exists, so getParDomains can
  // return null.
  std::unique_ptr<MCDomainList> parDomains;
  int currentParMapIdx = 0;
  ActiveModule activeModule = amMultiChannel;
  int frameWidth = 0;
  // None until a series' geometry was copied.
  std::optional<utilities::WorkMatrix4> geometry[2];
  vtkMatrix4x4 *coregMatrix = nullptr;

  // Zeroed, like the arrays below, so that reading before a series is bound gives 0 and not
  // garbage. Code that divides by a size or a range must allow for that.
  int dims[2][3] = {};
  double voxelSize[2][3] = {};
  double pixValRange[2][2] = {};
  // The bounds and the level/width pair below are stored separately. A change to one form does not
  // reach the other by itself, so a setter that alters one must keep the two in step.
  float winMax[2] = {}, winMin[2] = {};
  double winLevel[2] = {}, winWidth[2] = {};
  bool interpolation[2] = {true, true};
  bool sliceReordered[2] = {false, false};
  bool seqEchoes[2] = {false, false};
  std::unique_ptr<std::list<float>> teValues[2];
  int teCount[2] = {1, 1};
  int teIndex[2] = {0, 0};
  int dynScansCount[2] = {0, 0};
  MCSliceList *dynScanList[2] = {nullptr, nullptr};
  ImageList *imgVolList[2] = {nullptr, nullptr};
  MCVolumeList *scanList4D[2] = {nullptr, nullptr};
  std::unique_ptr<TFloatPtrList> tempXaxis[2];
  std::unique_ptr<std::list<int>> roiCoords[2];
  std::unique_ptr<TPixelVol> ovlResampled[2];

  // Stored policy only: the setters of these flags adjust no window and no zoom, so switching a
  // link on does not align values that already differ.
  bool linkLevelWidth = true, linkZoom = true;
  float zoomFactor = 120.0f;
  double cursorPos[3] = {};
  bool cursorVisible = false;
  int planeOrients[3] = {};
  int activeRendPlane = 0;
  int activeDispWin = 1;
  int numberOfDecimals = 0;
  double cameraOrthPos = 0.0;
  InteractionMode interactionMode = imNone;
  // -1 stands outside the axis indices 0 to 2 and means that no plane is active. It has to be
  // tested before it is used as an index into the array below.
  int activeClipPlane = -1;
  // Two whole-number positions per axis. The interface passes doubles, so a fraction is lost on
  // storing: 12.7 cannot be read back.
  int clipPlanePos[3][2] = {};
  double clipRange[3] = {};
  bool noiseShown = false;
  short noiseLevel = 0;
  bool checkCoregOn = false;

  float ovlWinMax = 255.0f, ovlWinMin = 0.0f;
  double ovlLevel = 0.0, ovlWidth = 0.0;
  double ovlPixValRange[2] = {};
  PaletteType ovlPalette = ptPerfusion;
  TColor maskColour = 255;
  float ovlOpacity = 0.5f, maskOpacity = 0.5f;
  bool hasOverlay = false, overlayOn = false;
  std::string ovlName = "NONE";
  double ovlShift[3] = {};
  double ovlRotation[3] = {};
  float ovlPxCutoff = 0.99f;
  bool exclNegOvlPxls = true;
  float ovlPxVal = 0.0f;

  bool roiOn = false;
  eRoiType roiType = rtSpline;
  int roiCursorSize = 1;
  ROIstruct roiStats;
  std::unique_ptr<std::list<double>> roiPxls;
  bool roiFromOvl = false;
  eMEDisplayType meDisplayType = meSignal;
  // One curve, and below it one list of curves, both as raw pointers that start null. A plot must
  // test them before reading.
  std::list<float> *mcVoxelCurve = nullptr;
  std::list<float *> *vaiVoxelCurves = nullptr;
  double targetVoi[6] = {};
  // The same target in the functional grid, with whole bounds and an exclusive upper end. The test
  // box 10..20, 10..20, 5..15 becomes 10..19, 19..28, 6..15 there, which is 9 voxels along every
  // axis.
  int funcTargetVoi[6] = {};
  bool targetVoiShown = false, voiIsSet = false;
  // Starts true, so the first reader finds the mask or VOI marked as modified even though nothing
  // has been set yet.
  bool modifiedMaskVoi = true;
  eVOIScope voiAnalysisScope = vsWholeVolume, voiStatsScope = vsWholeVolume;
  // Bytes here, bools in the resampled mask below: two separate buffers. Replacing one leaves the
  // other as it was, so after an edit the resampled mask is stale until it is set again.
  std::unique_ptr<unsigned char[]> lesionMask;
  std::unique_ptr<bool[]> resampledLesionMask;
  bool lesionMaskOn = false;
  ROIstruct lesionStats;
  bool pixEditOn = false;
  int pixEditSeedRange = 50, pixEditThres = 50;
};
