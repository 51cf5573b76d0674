/*
 * Gives WinDomainInterface a body for each method a test does not care about, so a fake has to
 * write only the few it needs. There is no state behind the answers: a setter drops its value and
 * the matching getter keeps returning the same constant. A fake that needs a value to survive has
 * to override both sides and hold the field itself. Methods that belong together, such as a count
 * and its list, agree here, and overriding just one of them breaks that agreement. The override on
 * the methods makes the compiler report a signature that changes in the interface.
 */
#pragma once
// A window domain that holds nothing: every query answers its empty result
// (null, 0, false, an empty text) and every command does nothing. Tests and
// benchmarks derive their fakes from it and override what they exercise.

#include "pixstore/WinDomainInterface.h"

#include <cstdint>
#include <memory>
#include <string>

// Without fields, instances do not differ from one another. A pure virtual method added to the
// interface needs an answer here too, or neither this class nor the fakes that lack one can be
// created.
class StubWinDomain : public WinDomainInterface {
public:
  // ---- Regions
  TPointList *getPolyLine() override { return nullptr; }
  // Null rather than an empty list, so code that walks the result has to test it or be given a
  // fake with a list.
  RoiValueList *getSortedRoiList() override { return nullptr; }
  void clearSortedRoiList() override {}
  TPointList *getScatterPnts() override { return nullptr; }
  // Not an empty answer: the value is 5 for whatever image is passed, null included, while
  // getActiveRoiType gives 0. Code that compares the two sees different types.
  RoiType getRoiType(nImage *) override { return static_cast<RoiType>(5); }
  RoiType getActiveRoiType() override { return static_cast<RoiType>(0); }
  void setActiveRoiType(RoiType) override {}
  bool getRoiOn() override { return false; }
  bool canRoi() override { return false; }
  // canRoi stays false even after setCanRoi(true).
  void setCanRoi(bool) override {}
  bool canSaveRoiPos() override { return false; }
  bool canSaveRoiBuffer() override { return false; }
  bool canDisplayRoiBuffer() override { return false; }
  bool canRoiToBuffer() override { return false; }
  bool hasRoiDisplayWin() override { return false; }
  void setActiveRoi(nImage *) override {}
  bool isRoiVisible(nImage *) override { return false; }
  void hideRoiDisplayWin() override {}
  // The null outline goes with the count of 0 below: a loop over the count does not touch the
  // pointer. A fake that overrides one needs the other as well.
  plat::TPoint *getFreeHandOutline(nImage *) override { return nullptr; }
  int getOutlineCount(nImage *) override { return 0; }
  TRect *getRoiRect(nImage *) override { return nullptr; }
  // The null data tells that there is no region; the zeros of the statistics below cannot, since a
  // region of zeros would give the same.
  float *getRoiData(nImage *) override { return nullptr; }
  float getRoiMean(nImage *) override { return 0; }
  float getRoiMax(nImage *) override { return 0; }
  float getRoiMin(nImage *) override { return 0; }
  float getRoiArea(nImage *) override { return 0; }
  float getRoiSD(nImage *) override { return 0; }
  void setRoiActiveImageList(ImageList *) override {}
  void setRoiUpdateScope(RoiUpdateScope) override {}
  // Neither the list nor the image is touched, so pixels and masks are the same after the call.
  void updateImageRoiMask(ImageList *, nImage *, bool, bool, bool, int) override {}
  void useRoiMask() override {}
  // ---- Life, registry and identity
  void Delete() override {}
  void doMPR() override {}
  void setContainerName(std::string, bool) override {}
  std::string getContainerName() override { return {}; }
  void setStatusText(std::string) override {}
  void markWindowLinked(bool) override {}
  bool isAnonymized() override { return false; }
  bool isDerivedWin() override { return false; }
  // A walk up the parents ends here at once.
  WinDomainInterface *getParentDomainIF() override { return nullptr; }
  bool getIsMultiFrame() override { return false; }
  void setIsMultiFrame(bool) override {}
  // Code that reads the current image without a null test needs a fake that supplies one.
  nImage *getCurrentImage() override { return nullptr; }
  std::string getSeriesDescription() override { return {}; }
  void setSeriesDescription(const std::string &) override {}
  // There is nothing to register an observer with; code that subscribes needs a fake that returns
  // a real object.
  Observable *getObservable() override { return nullptr; }
  // ---- Zoom
  TRect *getZoomRect() override { return nullptr; }
  bool getZoomOn() override { return false; }
  void setZoom(bool, bool) override {}
  // A fake that overrides one of these overloads hides the others for calls made on the fake's own
  // type. Calls through the interface still find them all. The same goes for the other overloaded
  // names in this class.
  void setZoomRect(int, int, int, int, bool) override {}
  void setZoomRect(TRect *, bool) override {}
  void adjustZoomRect(int, int, int, int, bool) override {}
  void adjustZoomRect(int, bool) override {}
  void adjustZoomRect(int, int, bool) override {}
  // As a divisor or a scale this 0 is unusable, so code that computes with the displayed size
  // needs an override.
  int getDisplayedImageSize() override { return 0; }
  bool showSegmentPixels() override { return false; }
  void setSegmentPixels(TPointList *) override {}
  // ---- Derived domains and the series
  std::unique_ptr<WinDomainIFList> newDerivedDomainIFList(int, bool, bool, bool) override { return nullptr; }
  // No domain is created, so the caller receives nothing to own or release.
  WinDomainInterface *newDerivedDomainIF(bool, bool, bool, QWidget *) override { return nullptr; }
  bool ESC_pressed() override { return false; }
  // Independent of the image lists: a fake that overrides only getActiveImageArray still reports 0
  // images here.
  int getImageCount() override { return 0; }
  bool getMatrixDiffers() override { return false; }
  bool hasRGBimages() override { return false; }
  ImageList *getActiveImageArray() override { return nullptr; }
  bool isMultiDim() override { return false; }
  void setSelectedItem(unsigned) override {}
  void selectItemText(std::string) override {}
  // The type has no negative value for nothing selected, so 0 looks the same as a selected first
  // entry wherever entries count from 0.
  unsigned getSelectedItem() override { return 0; }
  std::string getSelectedItemText() override { return {}; }
  ImageList *getTeSortImageArray() override { return nullptr; }
  ImageList *getDynScanSortImageArray() override { return nullptr; }
  ImageList *getSliceSortImageArray() override { return nullptr; }
  BaseWinInterface *getBaseWinIF() override { return nullptr; }
  int getTeCount() override { return 0; }
  int getDynScanCount() override { return 0; }
  // TImageVolume::FindNoiseRange asks for this count when called with slice -1; with 0 it uses its
  // fallback range.
  int getSliceCount() override { return 0; }
  bool getSeqSlices() override { return false; }
  bool getSeqEchoes() override { return false; }
  bool getSeqDynScans() override { return false; }
  // The three mouse points are value-initialised alike, so the distance between any two of them is
  // zero and no drag is seen.
  plat::TPoint getMouseMovePt() override { return {}; }
  plat::TPoint getMouseOrigin() override { return {}; }
  plat::TPoint getMouseCurrentPt() override { return {}; }
  ImageList *getAllImageArray() override { return nullptr; }
  void updateScrollBar() override {}
  ImageSeries *getImageSeries() override { return nullptr; }
  void setMultiDim(std::string, std::string) override {}
  bool getIsScrolling() override { return false; }
  bool hasSegmentDialog() override { return false; }
  // ---- Progress
  void setProgressBarVisible(bool) override {}
  // Long-running code may report its progress as usual; the numbers are not checked or kept.
  void setProgressBar(unsigned, unsigned) override {}
  void setProgressBar(unsigned, unsigned, unsigned) override {}
  void stepProgress() override {}
  void stepProgress(unsigned) override {}
  // ---- Images and overlays
  void addImage(nImage *, OverlaySpecList *, std::string *, bool) override {}
  // The arrays and flags passed in are neither read, written nor taken over; they stay the
  // caller's.
  void addOverlays(WinDomainInterface *, short *, int, int, int, float **, float, int, int, bool *,
                   bool) override {}
  void addWinDomainAsOverlay(WinDomainInterface *, bool) override {}
  void copyOverlayGeometry(std::string, float **, float **, bool) override {}
  void updateAfterAddedOverlay(std::string, std::string) override {}
  void flipOverlay(int) override {}
  void cmOvlWinChange() override {}
  void updateOverlayWinMin(int, int) override {}
  void updateOverlayWinMax(int, int) override {}
  void deleteOverlay(bool) override {}
  void setOverlayPalette(OverlaySpec *) override {}
  void setOverlayPaletteVisible(bool, bool) override {}
  void setShowOverlayRoiData(bool) override {}
  bool getShowOverlayRoiData() override { return false; }
  void cmOverlayPaletteChange() override {}
  void hideOverlay() override {}
  // Nothing is written through the pointers, so a caller that reads them afterwards finds its own
  // earlier values.
  void resampleToRefDomain(WinDomainInterface *, TPixelVol *, int, int *) override {}
  void createEmptyOverlay() override {}
  void setGaussRes(GaussSmoothStruct *, ImagePar *) override {}
  // The callback is not called, not even once. Code that waits for it to report an end needs a
  // fake that calls it.
  void smoothImages(GaussSmoothStruct *, bool, void (*)(int, int, void *)) override {}
  // ---- Series ordering and geometry
  void timeSortImageArray() override {}
  std::string sortImages(bool) override { return {}; }
  std::string set4D(bool, bool) override { return {}; }
  void setNifti4D(int, int) override {}
  bool getCanMPR() override { return false; }
  OverlaySpecList *getOverlaySpecList() override { return nullptr; }
  uint8_t *getCurrentOverlayIndexPtr() override { return nullptr; }
  // A TImageVolume built from a window with its last argument false throws on this null, so a fake
  // used that way has to supply a geometry.
  ImageGeometry *getSeriesGeometry() override { return nullptr; }
  // All six direction values are 0, which makes both vectors zero in length: they are no valid
  // orientation and cannot be normalised.
  float getImageGeometryX_Xorient() override { return 0; }
  float getImageGeometryX_Yorient() override { return 0; }
  float getImageGeometryX_Zorient() override { return 0; }
  float getImageGeometryY_Xorient() override { return 0; }
  float getImageGeometryY_Yorient() override { return 0; }
  float getImageGeometryY_Zorient() override { return 0; }
  int getImageGeometryImOrient() override { return 0; }
  bool getImageGeometry_isCor_A_P_slice_order() override { return false; }
  bool getImageGeometry_isAxial_H_F_slice_order() override { return false; }
  bool getImageGeometry_isSag_L_R_slice_order() override { return false; }
  bool getImageGeometry_needSliceReordering() override { return false; }
  // The two references and two pointers keep what the caller put in them, so they need values
  // before the call.
  int getNearestImagePixelPoint(int &, int &, int *, int *) override { return 0; }
  // A null matrix, not a unit matrix: indexing it without a test reads through null.
  float **getImageGeometry_M() override { return nullptr; }
  int16_t *getImageGeometry_notused_origin() override { return nullptr; }
  int getImageGeometry_colsInSlice() override { return 0; }
  int getImageGeometry_rowsInSlice() override { return 0; }
  int8_t getImageGeometry_MosaicSliceOrder() override { return 0; }
  // The three voxel sizes are 0, so a conversion from millimetres to voxels would divide by zero.
  float getImageGeometry_xdim() override { return 0; }
  float getImageGeometry_ydim() override { return 0; }
  float getImageGeometry_zdim() override { return 0; }
  float getImageGeometry_Xpos1() override { return 0; }
  float getImageGeometry_Xpos2() override { return 0; }
  float getImageGeometry_Ypos1() override { return 0; }
  float getImageGeometry_Ypos2() override { return 0; }
  float getImageGeometry_Zpos1() override { return 0; }
  float getImageGeometry_Zpos2() override { return 0; }
  // ---- Pictures
  TPaletteBitmap *getBitmap() override { return nullptr; }
  TRGBBitmap *getImageBufferBitmap() override { return nullptr; }
  TRGBBitmap *getInterpolatedBufferBitmap() override { return nullptr; }
  QImage *getImagePictureBitmap() override { return nullptr; }
  QImage *getColorPaletteBitmap() override { return nullptr; }
  QImage *getOverlayPaletteBitmap() override { return nullptr; }
  bool extractDicomImageGeometry() override { return false; }
  void updateImageGeometry(float **, float **) override {}
  // The record is not stored; getSeriesGeometry returns null afterwards as before.
  void setImageGeometry(ImageGeometry *) override {}
  void setModifiedDicomGeometry(WinDomainInterface *) override {}
  void applyCoregTransformation() override {}
  void applyInverseCoregTransformation() override {}
  void revertTransformation() override {}
  void generateImageArray(int, int, int, bool, ImageList *) override {}
  // Without a widget, a dialog that uses this as its parent becomes a top-level window in Qt.
  QWidget *getComponent() override { return nullptr; }
  void setShowNoiseLevel(bool) override {}
  bool getShowNoiseLevel() override { return false; }
  void setNoiseLevel(int) override {}
  int getNoiseLevel() override { return 0; }
  void cmUpdateNoiseLevel() override {}
  // ---- Browsing
  void gotoFirstImage() override {}
  void setFileFilterIndex(int) override {}
  unsigned getScrollBarPosition() override { return 0; }
  void scrollAndUpdate(int, bool) override {}
  void scrollComboChange(unsigned) override {}
  void scrollComboChange(std::string) override {}
  void setScrollComboEnabled(bool) override {}
  bool getScrollComboEnabled() override { return false; }
  void doScroll(int) override {}
  void notifyInterpolateImage() override {}
  int getCurrentIndex() override { return 0; }
  void setImageSize(DisplaySize) override {}
  // The enumeration needs some member, so this is a real size and not an empty one. It stays the
  // same whatever setImageSize was given.
  DisplaySize getImageSize() override { return Size256; }
  void clearImages() override {}
  // ---- Display window and palettes
  float getPixScale() const override { return 0; }
  // These getters are const, and an override in a fake has to repeat the const to match. Maximum
  // and minimum are both 0, a range without width.
  int16_t getPixMax() const override { return 0; }
  int16_t getPixMin() const override { return 0; }
  int16_t getWinMax() const override { return 0; }
  int16_t getWinMin() const override { return 0; }
  void setWinMin(short) override {}
  void setWinMax(short) override {}
  void setPalette(PaletteType) override {}
  // A palette is named although getColorPalette has no entries to go with it.
  PaletteType getActivePaletteType() override { return ptGreyscale; }
  void setActivePaletteType(PaletteType) override {}
  void setColorPaletteEntries(const PaletteEntries &) override {}
  const PaletteEntry *getColorPalette() override { return nullptr; }
  const TGraphicsPalette *getDefaultPalette() override { return nullptr; }
  void setPaletteInverted(bool) override {}
  bool getPaletteInverted() override { return false; }
  // ---- Drawing modes
  void setSmooth(bool, bool) override {}
  bool getSmoothOn() override { return false; }
  void setPan(bool) override {}
  bool getPanOn() override { return false; }
  bool getDistanceOn() override { return false; }
  bool getLineProfileOn() override { return false; }
  TLineProfile *getLineProfile() override { return nullptr; }
  void setMeasureDistance(bool) override {}
  void setLineProfile(bool) override {}
  // ---- Cookies: named objects that stay their owners'
  void setCookie(std::string, void *) override {}
  // An object stored with setCookie is not found again, and the count below stays 0. Code that
  // stores and reads back needs a fake with a map.
  void *getCookie(std::string) override { return nullptr; }
  int getNumberOfCookies() const override { return 0; }
  // ---- Region masks, tool windows and region files
  bool getRoiMaskInside() override { return false; }
  bool getRoiMaskAll() override { return false; }
  bool getCreateBinaryRoiMask() override { return false; }
  int getRoiMaskValue() override { return 0; }
  void doRoiMask(bool, bool, bool, int) override {}
  void cancelRoiMask() override {}
  // A null pointer, not an empty list, so the result needs a test before it is used.
  std::unique_ptr<plat::TStringList> getImageInfoText() override { return nullptr; }
  // The caller's list pointer is left as it was; it has to be initialised before the call to have
  // a defined value after it.
  void getDicomDump(plat::TStringList **, bool) override {}
  bool canDoImageArithm() override { return false; }
  void doImageArithmetics(ParMapType) override {}
  void valueBufferWinHide() override {}
  void valueBufferWinClose() override {}
  void polyRoiAssertOpen() override {}
  void polyRoiClose() override {}
  void clearRoiBuffer() override {}
  void roiToBuffer(TColor) override {}
  void saveRoiBuffer() override {}
  void loadRoiBuffer() override {}
  void saveStdImages(bool, std::string) override {}
  void openRoiBuffer(std::string) override {}
  void loadOverlay() override {}
  void addOvlFromFile(plat::TStringList *) override {}
  void saveOverlay(std::string *) override {}
  void saveRoiPos(bool) override {}
  void setRoi(bool) override {}
  void cmShowRoiFromBuffer(int) override {}
  RoiBufferPtrList *getRoiBuffer() override { return nullptr; }
  void loadRoiPos(bool) override {}
  void cmPolyRoiUpdate(bool) override {}
  TPolyRoi *getPolyRoi() override { return nullptr; }
  // The key comes by reference but is left unchanged, and no modifier is remembered for
  // getKeyModifier.
  void keyModifierDown(char &, plat::TShiftState) override {}
  void keyModifierUp() override {}
  TModifier getKeyModifier() override { return {}; }
  // Tells callers that the value-initialised modifier above carries no meaning.
  bool hasValidKeyModifier() override { return false; }
  // ---- Splitting and merging
  void splitMultiDim(int) override {}
  void resampleContainedDomains() override {}
  void mergeMultiDim() override {}
  void splitMultiDimASL(int) override {}
  void splitFirstASL() override {}
  void mergeMultiDimASL(WinDomainInterface *) override {}
  // Null means no copy exists, so callers must not go on to work with the result.
  WinDomainInterface *duplicateDomain() override { return nullptr; }
  WinDomainInterface *splitMosaic(bool, bool) override { return nullptr; }
  bool isMosaic() override { return false; }
  void notifyUpdateBitmap() override {}
  void notifyUpdateColorBar() override {}
  void rescaleAll() override {}
  // Agrees with the null list of getOverlaySpecList; a fake that returns a list has to change
  // both.
  bool hasOverlaySpecList() override { return false; }
  bool getOverlayPaletteVisible() override { return false; }
  void copyImageGeometry(WinDomainInterface *) override {}
  void copyImages(WinDomainInterface *, bool, std::string *, bool, int, int) override {}
  std::string getCaption() override { return {}; }
  void setCaption(std::string) override {}
  void setCurrentImage(nImage *) override {}
  // A literal 0 selects this overload and nullptr the one above. Neither changes getCurrentImage
  // or getCurrentIndex.
  void setCurrentImage(int) override {}
  void setCurrentImage(int, int) override {}
  void updateSortedArray() override {}
  void deleteOverlayLists() override {}
  void addRoisToBmp(QImage *, QImage *) override {}
  void addRoisToBmp(QImage *, TImage *) override {}
  // ---- Contained domains
  void addContainedDomainIF(WinDomainInterface *) override {}
  void clearContainedDomains() override {}
  // Null for any index. With the count of 0 below, a loop over the contained domains does not run,
  // even after addContainedDomainIF.
  WinDomainInterface *getContainedDomainIF(int) const override { return nullptr; }
  int getNumberOfContainedDomains() const override { return 0; }
  WinDomainInterface *newContainedDomainIF() override { return nullptr; }
  void removeContainedDomainIF(WinDomainInterface *) override {}
  WinDomainInterface *getContainerDomainIF() const override { return nullptr; }
  void setContainerDomainIF(WinDomainInterface *) override {}
  bool isVisual() const override { return false; }
  bool isContained() const override { return false; }
  // Neither overlay nor underlay: code that branches on the two has to cope with both being false.
  bool isOverlayDomain() const override { return false; }
  bool isUnderlayDomain() const override { return false; }
  // ---- Co-registration state
  WinDomainInterface *getRefWinDomainIF() override { return nullptr; }
  std::string getRefSeriesInsUID() override { return {}; }
  bool getIsProcessed() override { return false; }
  bool getIsRealigned() override { return false; }
  // Null stands for no matrix, which is not the same as a unit matrix; the values given to
  // setCoregTrfMatrix are not read.
  float *getCoregTrfMatrix() override { return nullptr; }
  int getCoregVolSlices() override { return 0; }
  void setRefSeriesInsUID(std::string) override {}
  void setRefWinDomainIF(WinDomainInterface *) override {}
  void setIsProcessed(bool) override {}
  void setIsRealigned(bool) override {}
  void setCoregTrfMatrix(const float *) override {}
  void setCoregVolSlices(int) override {}
  void updateAfterPixelEdit() override {}
  ImagePar *getParametersForDicomEdit() override { return nullptr; }
  // False even when the domain is asked about itself.
  bool isCoregisteredToIF(WinDomainInterface *) override { return false; }
  bool canSaveDicom() override { return false; }
  // The notice is dropped. A test that has to see it arrive overrides this and counts.
  void notifyCoregFinished() override {}
  void notifyCoregCancelled() override {}
  bool isLookLocker() override { return false; }
  void setModifiedPixelsFlag(bool) override {}
  // False even after setModifiedPixelsFlag(true), so a test of the flag needs its own field and
  // both overrides.
  bool hasModifiedPixels() override { return false; }
};
