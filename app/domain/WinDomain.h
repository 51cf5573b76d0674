#pragma once
// The model behind one image series and its window: the images, how they are
// browsed and displayed, regions, overlays, links to other domains and the
// named objects plug-ins hang on it. A domain lives behind an image window
// (which implements BaseWinInterface, observes the domain and owns it) or
// without one (results, command-line and plug-in domains, which belong to
// whoever made them). Every visible change is announced to the observers as
// an aspect number (WinDomainAspect).
//
// Main thread only. The image window and the renderer read and write the
// members directly; the file handlers read them and write through the
// domain's operations; everyone else goes through WinDomainInterface.

#include "app/domain/ImageSeries.h"
#include "parameters/RoiType.h"
#include "pixstore/BaseWinInterface.h"
#include "pixstore/ImageGeometry.h"
#include "pixstore/Palette.h"
#include "pixstore/TRGBBitmap.h"
#include "pixstore/WinDomainInterface.h"
#include "pixstore/nImage.h"
#include "platform/rtl/Types.h"
#include "regionkit/ROIstruct.h"
#include "utilities/NApplicationGlobals.h"
#include "utilities/TModifier.h"
#include "utilities/math/MathArrays.h"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class ImageFileIO;
class TMPRForm;

// Aspect numbers of a window domain; 30 is not used.
enum WinDomainAspect : int32_t {
  aspClosing = 0,
  aspWindowLinked = 1,
  aspStatusText = 2,
  aspScrollBar = 3,
  aspSeriesDim = 4,
  aspSelectedItem = 5,
  aspDistancePoints = 6,
  aspDrawMode = 7,
  aspSmooth = 8,
  aspImageSize = 9,
  aspFormResized = 10,
  aspProgress = 11,
  aspCaption = 12,
  aspTopCaption = 13,
  aspColorBar = 14,
  aspColorBarLabel = 15,
  aspScrolling = 16,
  aspScrolled = 17,
  aspZoomChanging = 18,
  aspZoomed = 19,
  aspUpdateBitmap = 20,
  aspUpdateScreen = 21,
  aspInterpolate = 22,
  aspImageTools = 23,
  aspPalette = 24,
  aspOverlayPalette = 25,
  aspOverlayPaletteLayout = 26,
  aspOverlayDeleted = 27,
  aspRoiBuffer = 28,
  aspSeriesDescription = 29,
  aspRoiChanged = 31,
  aspRoiMoved = 32,
  aspIntensity = 33,
  aspKeyModifier = 34,
  aspCoregFinished = 35,
  aspCoregCancelled = 36
};

// The role a contained domain plays: bit 0 underlay, bit 1 overlay.
enum EDomainModifier : int32_t { edmUnderlay = 0, edmOverlay = 1 };

// The geometry of the last resampled overlay source.
class OverlayGeometry {
public:
  OverlayGeometry();
  ~OverlayGeometry();
  OverlayGeometry(const OverlayGeometry &) = delete;
  OverlayGeometry &operator=(const OverlayGeometry &) = delete;

  utilities::WorkMatrix4 matrix;
  std::string name;
};

// Orders images by instance number, ascending.
int CompareInstanceNo_here(void *a, void *b);
// Orders images by the time the general setting tempResIdent selects.
int CompareImageTime(void *a, void *b);

class WinDomain : public Domain, public WinDomainInterface {
public:
  // The dimension names of multi-dimensional series.
  static constexpr const char *SERIES_ECHO = "Echo";
  static constexpr const char *SERIES_SLICE = "Slice";
  static constexpr const char *SERIES_DYNSCAN = "Dyn. scan";
  static constexpr const char *SERIES_ALL = "All";
  // The co-registration parameters the co-registration module keeps on a
  // domain: a TMatrixD that the domain frees with itself.
  static constexpr const char *COREG_COOKIE = "IntraInterCoregTrf";

  explicit WinDomain(BaseWinInterface *win);
  WinDomain();
  ~WinDomain() override;
  WinDomain(const WinDomain &) = delete;
  WinDomain &operator=(const WinDomain &) = delete;

  // Every member to its initial value; the domain is windowless afterwards.
  void Build();

  // ---- State, captions, progress, dimension combo
  void notifyClosing();
  std::string getStatusText() const { return statusText; }
  void setScrollBar(unsigned max, unsigned position);
  void setScrollBarMax(unsigned max);
  void setScrollBarPosition(unsigned position);
  unsigned getScrollBarMax() const { return scrollBarMax; }
  void setSingleDim();
  void notifyUpdateSeriesDim();
  std::string getDim1Text() const { return dim1Text; }
  std::string getDim2Text() const { return dim2Text; }
  unsigned getProgressBarMin() const { return progressBarMin; }
  unsigned getProgressBarMax() const { return progressBarMax; }
  unsigned getProgressBarValue() const { return progressBarValue; }
  bool getProgressBarVisible() const { return progressBarVisible; }
  void setDistancePoints(bool shown);
  bool getDistancePointsOn() const { return distancePointsOn; }
  void notifyFormResized();
  void notifyUpdateScreen();
  void notifyUpdateImageTools();
  void setImageCaption();
  void setTopCaption(std::string text);
  std::string getTopCaption() const { return topCaption; }
  void setColorBarLabelVisible(bool visible);
  bool getColorBarLabelVisible() const { return colorBarLabelVisible; }
  // "SMALL", "MEDIUM" or "LARGE"; any other text does nothing.
  void setImageSize(const std::string &size);
  bool hasImage() const { return currentImage != nullptr; }
  void makeVisible();
  // The reformat window the main form keeps for this domain, or null.
  TMPRForm *getMPRWin();
  void removeContainedDomain(WinDomain *domain);
  void clearContainedDomains(EDomainModifier role);
  void cmDoFiberTracking(WinDomain *domain);
  bool canEditDicom();
  // The window's picture must be square; the window passes its size.
  bool canSmooth(int pictureWidth, int pictureHeight);
  bool canMPR();
  bool canCoreg();

  // ---- Browsing, zoom, window level and drawing modes
  void scrollImage(int delta);
  void setStatusTextImageNo();
  void deleteCurrentImage();
  void selectItem(unsigned item);
  void notifyZoom(bool final);
  void notifyZoomed();
  void handleZoomPanDrag(int dx, int dy);
  void prepareIntensityChange(int x, int y);
  void changeIntensity(int x, int y);
  void rescaleImage(bool recalculate);
  void setPixelEditorMode(bool on);

  // ---- Derived domains, display state
  void duplicateImage();
  // Presets 0 to 3 of the general settings; below 0 the window read from the file.
  void setWLPreset(int preset);
  void imageResized();
  void ovlSetMinCutoff();
  bool canLoadOverlay();
  WinDomain *getRefWinDomain();

  // ---- Overlays and palettes, on the concrete type
  bool isCoregisteredTo(WinDomain *other);
  void hideColorbar();
  void invOverlay();
  // The overlay colour bar: 18 x n, highest index at the top unless the
  // current overlay is inverted; shares the given bitmap's palette.
  void updateOverlayColorBar(TPaletteBitmap *paletteBitmap, int n);
  OverlaySpec *getOverlaySpecForSave();
  OverlayGeometry *getOvlGeometry();
  // The lines of a palette file of the palette folder; raises the file's error.
  std::unique_ptr<plat::TStringList> paletteEditFromFile(const std::string &name);
  // One "red;green;blue" line; raises "Invalid .pal file" for fewer than two ";".
  static void pickPaletteEntry(PaletteEntry *entry, const std::string &line);

  // ---- Saving (the image writers build on it)
  // Writes the current image, or every image, in the format last chosen
  // (fileFilterIndex 1 ".nii" ... 6 ".dcm"); errors are shown, not raised.
  void saveImages(bool all, std::string fileName, TImage *picture);
  // The mosaic layout dialog, a file name, then one NIfTI volume per image;
  // needs a window. The handler's errors reach the caller.
  void saveMosaicToAnalyze();
  bool runMosaicFileDialog();
  // The all-images list when present, else the active list.
  ImageList *getImageListForDicomEdit();
  void updateAfterDicomEdit(ImagePar *edited);
  // The image-format settings' voxel size for every image, then the geometry again.
  void doUpdateGenParameters();
  bool getCurrentImageRoiBufferExists();
  // What menus and plug-ins may offer on this domain.
  bool canGaussSmooth();
  bool canSubtract();
  bool canPixelEdit();
  bool canChangeWinLW();
  bool canSetPalette();
  bool canMovie();
  bool canCollapse();
  bool canReslice();
  // Also notes whether the region editor's statistics window exists.
  bool canShowRoiData();
  bool canShowRoiCurve();

  // ---- Loading files
  // The handler of a file name's extension (".dcm" for none); the raw
  // handler when the extension has none of its own.
  static ImageFileIO *genGetHandler(const std::string &fileName);
  // Loads the files with the handler of the first; files of another handler
  // refuse the load before anything is read. The counts are the echoes,
  // slices and dynamic scans a multi-frame file declares (1 when unknown).
  void loadImages(plat::TStringList *files, int echoes, int slices, int dynamics,
                  void (*progress)(int, int, void *), void *userData);
  // What a file handler sets while it fills the series: plain stores that,
  // unlike setCurrentImage, announce nothing (the handler announces the
  // series once it is in place).
  void setCurrentImageOnly(nImage *image) { currentImage = image; }
  void setCurrentIndexOnly(int index) { currentIndex = index; }
  void setImageRect(const TRect &rect) { imageRect = rect; }
  void setPixScale(float scale) { pixScale = scale; }

  // ---- Series arithmetic: each result goes into a new derived window
  void doIntraSeriesArithmetics();
  // This series as S1 against ArithmAttrib's second series as S2.
  void doInterSeriesArithmetics();
  void doPCASLQuant();
  // Gives a derived series the slice and dynamic-scan layout of `source`
  // (with `other` appended for a merge).
  void setup4DDerivedWin(WinDomainInterface *derived, WinDomainInterface *source, WinDomainInterface *other);
  // A window dropped on this one: overlay, arithmetic or a plug-in action by the keys held.
  void dragDropDomain(WinDomain *dropped);
  void doAritmOpOnDraggedWinDomain(WinDomain *dropped);
  void performKeyModifierAction(WinDomain *dropped);

  // ---- In-place processing and the line profile's texts
  void doGaussSmooth();
  void doPixelMask();
  // Resamples volumes 1 and up onto volume 0 through the series' affine matrices.
  void reslice();
  void saveLineProfile();
  void copyLineProfile();
  void pasteLineProfile();

  // ---- Regions: editor, curves, tool windows, segments, masks and region files
  void updateRoiCurve();
  // Whether the window's region curves window is open.
  bool roiCurvesShown();
  void showRoiCurve(bool open);
  void setupImageSeriesForRoiCurve();
  // Statistics of `image` over screen positions of the picture; shape 5.
  void getRoiDataFromSegmPixels(nImage *image, TPointList *points);
  void overlaySetWinClose();
  void valueBufferWinAssertOpen();
  void roiHistogramWinAssertOpen();
  void roiHistogramWinClose();
  void infoWinAssertOpen();
  void dicomDumpAssertOpen();
  void showDicomDump();
  // The window's information window, opened, with the current image's lines.
  void showImageInfo();
  // The same lines for an open information window.
  void updateImageInfoWin();
  // Asks for a new series descriptor (the input box of SeriesDialogs) and
  // applies it: aspect 29, and the region editor takes it.
  void addSeriesDescription();
  void roiCurvesWinAssertOpen();
  void segmentDialogAssertOpen();
  void segmentDialogClose();
  void pixelEditorOpen();
  void pixelEditorClose();
  // The first file's extension decides: region files, else overlays.
  void fileDragDrop(plat::TStringList *files);
  void cmImageRoiMask();
  void roiMaskWinClosing();
  void cmDeleteRoiFromBuffer(int index);
  void cmUpdateRoiInBuffer(int index);
  void setSegment(bool on);
  void segmentWinClosing();
  void roiCurvesWinClosing();
  void histogramWinClosing();
  bool canClearRoiBuffer() { return roiBuffer != nullptr; }
  void saveRoiSeg();
  // An empty name reads the text from the clipboard.
  void openRoi(std::string fileName);
  void openSeg(std::string fileName);
  void drawSegmPixels();
  void cmSegmentUpdate();
  void cmSegmentRoiToBuffer();
  void cmSegmentRoiToBufferAllSlices();
  void updateRoiShape();
  void setRoiHistogram(bool on);
  void roiBufferChanged();

  // ---- Contained domains, on the concrete type
  void addContainedDomain(WinDomain *domain);
  WinDomain *newContainedDomain();
  WinDomain *getContainedDomain(int index) const;
  void setContainerDomain(WinDomain *domain);
  void removeContainerDomain(WinDomain *domain);

  // ---- WinDomainInterface
  // ---- Regions
  TPointList *getPolyLine() override;
  RoiValueList *getSortedRoiList() override;
  void clearSortedRoiList() override;
  TPointList *getScatterPnts() override;
  RoiType getRoiType(nImage *image) override;
  RoiType getActiveRoiType() override;
  void setActiveRoiType(RoiType type) override;
  bool getRoiOn() override;
  bool canRoi() override;
  void setCanRoi(bool allowed) override;
  bool canSaveRoiPos() override;
  bool canSaveRoiBuffer() override;
  bool canDisplayRoiBuffer() override;
  bool canRoiToBuffer() override;
  bool hasRoiDisplayWin() override;
  void setActiveRoi(nImage *image) override;
  bool isRoiVisible(nImage *image) override;
  void hideRoiDisplayWin() override;
  plat::TPoint *getFreeHandOutline(nImage *image) override;
  int getOutlineCount(nImage *image) override;
  TRect *getRoiRect(nImage *image) override;
  float *getRoiData(nImage *image) override;
  float getRoiMean(nImage *image) override;
  float getRoiMax(nImage *image) override;
  float getRoiMin(nImage *image) override;
  float getRoiArea(nImage *image) override;
  float getRoiSD(nImage *image) override;
  void setRoiActiveImageList(ImageList *images) override;
  void setRoiUpdateScope(RoiUpdateScope scope) override;
  void updateImageRoiMask(ImageList *images, nImage *image, bool all, bool inside, bool binary,
                          int value) override;
  void useRoiMask() override;
  // ---- Life, registry and identity
  void Delete() override;
  void doMPR() override;
  void setContainerName(std::string name, bool visible) override;
  std::string getContainerName() override;
  void setStatusText(std::string text) override;
  void markWindowLinked(bool linked) override;
  bool isAnonymized() override;
  bool isDerivedWin() override;
  WinDomainInterface *getParentDomainIF() override;
  bool getIsMultiFrame() override;
  void setIsMultiFrame(bool multiFrame) override;
  nImage *getCurrentImage() override;
  std::string getSeriesDescription() override;
  void setSeriesDescription(const std::string &description) override;
  Observable *getObservable() override;
  // ---- Zoom
  TRect *getZoomRect() override;
  bool getZoomOn() override;
  void setZoom(bool on, bool repaint) override;
  void setZoomRect(int left, int top, int width, int height, bool final) override;
  void setZoomRect(TRect *rect, bool final) override;
  void adjustZoomRect(int dLeft, int dTop, int dRight, int dBottom, bool final) override;
  void adjustZoomRect(int d, bool final) override;
  void adjustZoomRect(int dx, int dy, bool final) override;
  int getDisplayedImageSize() override;
  bool showSegmentPixels() override;
  void setSegmentPixels(TPointList *pixels) override;
  // ---- Derived domains and the series
  std::unique_ptr<WinDomainIFList> newDerivedDomainIFList(int count, bool notifyOwnerOnClose, bool withWindow,
                                                          bool sameSize) override;
  WinDomainInterface *newDerivedDomainIF(bool notifyOwnerOnClose, bool withWindow, bool sameSize,
                                         QWidget *placeNextTo) override;
  bool ESC_pressed() override;
  int getImageCount() override;
  bool getMatrixDiffers() override;
  bool hasRGBimages() override;
  ImageList *getActiveImageArray() override;
  bool isMultiDim() override;
  void setSelectedItem(unsigned item) override;
  void selectItemText(std::string text) override;
  unsigned getSelectedItem() override;
  std::string getSelectedItemText() override;
  ImageList *getTeSortImageArray() override;
  ImageList *getDynScanSortImageArray() override;
  ImageList *getSliceSortImageArray() override;
  BaseWinInterface *getBaseWinIF() override;
  int getTeCount() override;
  int getDynScanCount() override;
  int getSliceCount() override;
  bool getSeqSlices() override;
  bool getSeqEchoes() override;
  bool getSeqDynScans() override;
  plat::TPoint getMouseMovePt() override;
  plat::TPoint getMouseOrigin() override;
  plat::TPoint getMouseCurrentPt() override;
  ImageList *getAllImageArray() override;
  void updateScrollBar() override;
  ImageSeries *getImageSeries() override;
  void setMultiDim(std::string dim1, std::string dim2) override;
  bool getIsScrolling() override;
  bool hasSegmentDialog() override;
  // ---- Progress
  void setProgressBarVisible(bool visible) override;
  void setProgressBar(unsigned max, unsigned value) override;
  void setProgressBar(unsigned max, unsigned value, unsigned step) override;
  void stepProgress() override;
  void stepProgress(unsigned n) override;
  // ---- Images and overlays
  void addImage(nImage *image, OverlaySpecList *overlaySpecs, std::string *description, bool update) override;
  void addOverlays(WinDomainInterface *source, short *voxels, int nx, int ny, int nz, float **transform,
                   float pixelScale, int windowMin, int windowMax, bool *skipSlices, bool unused) override;
  void addWinDomainAsOverlay(WinDomainInterface *source, bool flag) override;
  // For a source its caller made and hands over: refused, it is freed at
  // once; added, this domain owns it (it is windowless and unregistered).
  void addWinDomainAsOverlay(std::unique_ptr<WinDomain> source, bool flag);
  void copyOverlayGeometry(std::string name, float **sourceMatrix, float **result, bool useBase) override;
  void updateAfterAddedOverlay(std::string description, std::string fileName) override;
  void flipOverlay(int kind) override;
  void cmOvlWinChange() override;
  void updateOverlayWinMin(int overlay, int value) override;
  void updateOverlayWinMax(int overlay, int value) override;
  void deleteOverlay(bool flag) override;
  void setOverlayPalette(OverlaySpec *spec) override;
  void setOverlayPaletteVisible(bool visible, bool force) override;
  void setShowOverlayRoiData(bool show) override;
  bool getShowOverlayRoiData() override;
  void cmOverlayPaletteChange() override;
  void hideOverlay() override;
  void resampleToRefDomain(WinDomainInterface *source, TPixelVol *out, int interpolation,
                           int *region) override;
  void createEmptyOverlay() override;
  void setGaussRes(GaussSmoothStruct *settings, ImagePar *attributes) override;
  void smoothImages(GaussSmoothStruct *settings, bool threeD, void (*progress)(int, int, void *)) override;
  // ---- Series ordering and geometry
  void timeSortImageArray() override;
  std::string sortImages(bool byInstance) override;
  std::string set4D(bool byInstance, bool onlyWhenMultiDim) override;
  void setNifti4D(int slices, int dynamics) override;
  bool getCanMPR() override;
  OverlaySpecList *getOverlaySpecList() override;
  uint8_t *getCurrentOverlayIndexPtr() override;
  ImageGeometry *getSeriesGeometry() override;
  float getImageGeometryX_Xorient() override;
  float getImageGeometryX_Yorient() override;
  float getImageGeometryX_Zorient() override;
  float getImageGeometryY_Xorient() override;
  float getImageGeometryY_Yorient() override;
  float getImageGeometryY_Zorient() override;
  int getImageGeometryImOrient() override;
  bool getImageGeometry_isCor_A_P_slice_order() override;
  bool getImageGeometry_isAxial_H_F_slice_order() override;
  bool getImageGeometry_isSag_L_R_slice_order() override;
  bool getImageGeometry_needSliceReordering() override;
  int getNearestImagePixelPoint(int &x, int &y, int *pixelX, int *pixelY) override;
  float **getImageGeometry_M() override;
  int16_t *getImageGeometry_notused_origin() override;
  int getImageGeometry_colsInSlice() override;
  int getImageGeometry_rowsInSlice() override;
  int8_t getImageGeometry_MosaicSliceOrder() override;
  float getImageGeometry_xdim() override;
  float getImageGeometry_ydim() override;
  float getImageGeometry_zdim() override;
  float getImageGeometry_Xpos1() override;
  float getImageGeometry_Xpos2() override;
  float getImageGeometry_Ypos1() override;
  float getImageGeometry_Ypos2() override;
  float getImageGeometry_Zpos1() override;
  float getImageGeometry_Zpos2() override;
  // ---- Pictures
  TPaletteBitmap *getBitmap() override;
  TRGBBitmap *getImageBufferBitmap() override;
  TRGBBitmap *getInterpolatedBufferBitmap() override;
  QImage *getImagePictureBitmap() override;
  QImage *getColorPaletteBitmap() override;
  QImage *getOverlayPaletteBitmap() override;
  bool extractDicomImageGeometry() override;
  void updateImageGeometry(float **matrix, float **scale) override;
  void setImageGeometry(ImageGeometry *geometry) override;
  void setModifiedDicomGeometry(WinDomainInterface *domain) override;
  void applyCoregTransformation() override;
  void applyInverseCoregTransformation() override;
  void revertTransformation() override;
  void generateImageArray(int start, int count, int stride, bool contiguous, ImageList *out) override;
  QWidget *getComponent() override;
  void setShowNoiseLevel(bool show) override;
  bool getShowNoiseLevel() override;
  void setNoiseLevel(int level) override;
  int getNoiseLevel() override;
  void cmUpdateNoiseLevel() override;
  // ---- Browsing
  void gotoFirstImage() override;
  void setFileFilterIndex(int index) override;
  unsigned getScrollBarPosition() override;
  void scrollAndUpdate(int index, bool final) override;
  void scrollComboChange(unsigned item) override;
  void scrollComboChange(std::string itemText) override;
  void setScrollComboEnabled(bool enabled) override;
  bool getScrollComboEnabled() override;
  void doScroll(int index) override;
  void notifyInterpolateImage() override;
  int getCurrentIndex() override;
  void setImageSize(DisplaySize size) override;
  DisplaySize getImageSize() override;
  void clearImages() override;
  // ---- Display window and palettes
  float getPixScale() const override;
  int16_t getPixMax() const override;
  int16_t getPixMin() const override;
  int16_t getWinMax() const override;
  int16_t getWinMin() const override;
  void setWinMin(short value) override;
  void setWinMax(short value) override;
  void setPalette(PaletteType type) override;
  PaletteType getActivePaletteType() override;
  void setActivePaletteType(PaletteType type) override;
  void setColorPaletteEntries(const PaletteEntries &entries) override;
  const PaletteEntry *getColorPalette() override;
  const TGraphicsPalette *getDefaultPalette() override;
  void setPaletteInverted(bool inverted) override;
  bool getPaletteInverted() override;
  // ---- Drawing modes
  void setSmooth(bool on, bool notifyTools) override;
  bool getSmoothOn() override;
  void setPan(bool on) override;
  bool getPanOn() override;
  bool getDistanceOn() override;
  bool getLineProfileOn() override;
  TLineProfile *getLineProfile() override;
  void setMeasureDistance(bool on) override;
  void setLineProfile(bool on) override;
  // ---- Cookies: named objects that stay their owners'
  void setCookie(std::string name, void *object) override;
  void *getCookie(std::string name) override;
  int getNumberOfCookies() const override;
  // ---- Region masks, tool windows and region files
  bool getRoiMaskInside() override;
  bool getRoiMaskAll() override;
  bool getCreateBinaryRoiMask() override;
  int getRoiMaskValue() override;
  void doRoiMask(bool inside, bool all, bool binary, int value) override;
  void cancelRoiMask() override;
  std::unique_ptr<plat::TStringList> getImageInfoText() override;
  void getDicomDump(plat::TStringList **list, bool frameOnly) override;
  bool canDoImageArithm() override;
  void doImageArithmetics(ParMapType type) override;
  void valueBufferWinHide() override;
  void valueBufferWinClose() override;
  void polyRoiAssertOpen() override;
  void polyRoiClose() override;
  void clearRoiBuffer() override;
  void roiToBuffer(TColor colour) override;
  void saveRoiBuffer() override;
  void loadRoiBuffer() override;
  void saveStdImages(bool flag, std::string fileName) override;
  void openRoiBuffer(std::string fileName) override;
  void loadOverlay() override;
  void addOvlFromFile(plat::TStringList *fileNames) override;
  void saveOverlay(std::string *fileName) override;
  void saveRoiPos(bool toFile) override;
  void setRoi(bool on) override;
  void cmShowRoiFromBuffer(int index) override;
  RoiBufferPtrList *getRoiBuffer() override;
  void loadRoiPos(bool fromFile) override;
  void cmPolyRoiUpdate(bool moving) override;
  TPolyRoi *getPolyRoi() override;
  void keyModifierDown(char &key, plat::TShiftState shift) override;
  void keyModifierUp() override;
  TModifier getKeyModifier() override;
  bool hasValidKeyModifier() override;
  // ---- Splitting and merging
  void splitMultiDim(int primary) override;
  void resampleContainedDomains() override;
  void mergeMultiDim() override;
  void splitMultiDimASL(int start) override;
  void splitFirstASL() override;
  void mergeMultiDimASL(WinDomainInterface *source) override;
  // The duplicate, as the concrete domain.
  WinDomain *duplicateDomain() override;
  WinDomainInterface *splitMosaic(bool flag1, bool flag2) override;
  bool isMosaic() override;
  void notifyUpdateBitmap() override;
  void notifyUpdateColorBar() override;
  void rescaleAll() override;
  bool hasOverlaySpecList() override;
  bool getOverlayPaletteVisible() override;
  void copyImageGeometry(WinDomainInterface *source) override;
  void copyImages(WinDomainInterface *source, bool withOverlays, std::string *description, bool notify,
                  int first, int last) override;
  std::string getCaption() override;
  void setCaption(std::string caption) override;
  void setCurrentImage(nImage *image) override;
  void setCurrentImage(int index) override;
  void setCurrentImage(int a, int b) override;
  void updateSortedArray() override;
  void deleteOverlayLists() override;
  void addRoisToBmp(QImage *target, QImage *source) override;
  void addRoisToBmp(QImage *target, TImage *source) override;
  // ---- Contained domains
  void addContainedDomainIF(WinDomainInterface *domain) override;
  void clearContainedDomains() override;
  WinDomainInterface *getContainedDomainIF(int index) const override;
  int getNumberOfContainedDomains() const override;
  WinDomainInterface *newContainedDomainIF() override;
  void removeContainedDomainIF(WinDomainInterface *domain) override;
  WinDomainInterface *getContainerDomainIF() const override;
  void setContainerDomainIF(WinDomainInterface *domain) override;
  bool isVisual() const override;
  bool isContained() const override;
  bool isOverlayDomain() const override;
  bool isUnderlayDomain() const override;
  // ---- Co-registration state
  WinDomainInterface *getRefWinDomainIF() override;
  std::string getRefSeriesInsUID() override;
  bool getIsProcessed() override;
  bool getIsRealigned() override;
  float *getCoregTrfMatrix() override;
  int getCoregVolSlices() override;
  void setRefSeriesInsUID(std::string uid) override;
  void setRefWinDomainIF(WinDomainInterface *domain) override;
  void setIsProcessed(bool processed) override;
  void setIsRealigned(bool realigned) override;
  void setCoregTrfMatrix(const float *matrix) override;
  void setCoregVolSlices(int slices) override;
  void updateAfterPixelEdit() override;
  ImagePar *getParametersForDicomEdit() override;
  bool isCoregisteredToIF(WinDomainInterface *domain) override;
  bool canSaveDicom() override;
  void notifyCoregFinished() override;
  void notifyCoregCancelled() override;
  bool isLookLocker() override;
  void setModifiedPixelsFlag(bool modified) override;
  bool hasModifiedPixels() override;

  // ---- Members, in the order of the model
  nImage *currentImage = nullptr; // owned through the series
  int currentIndex = 0;           // in the active image array
  int scrollPositions[3] = {0, 0, 0};
  int loadedImageCount = 0;
  TRect imageRect{0, 0, 0, 0};
  bool isMultiFrame = false;
  uint8_t currentOverlayIndex = 0;
  bool anonymized = false;
  ImageSeries imageSeries;
  std::string statusText;
  bool windowLinked = false;
  bool isDerived = false;
  bool modifiedPixels = false;
  WinDomain *parentDomain = nullptr; // not owned
  unsigned scrollBarMax = 0, scrollBarPosition = 0;
  bool isScrolling = false;
  bool roiAllowed = true;
  bool progressBarVisible = false;
  unsigned progressBarMin = 0, progressBarMax = 0, progressBarStep = 1, progressBarValue = 0;
  bool multiDim = false;
  std::string dim1Text, dim2Text;
  unsigned selectedItem = 0; // 0 "All", 1 first dimension, 2 second dimension
  bool scrollComboEnabled = true;
  bool distancePointsOn = false;
  bool overlayPaletteVisible = false;
  bool showOverlayRoiData = false;
  std::string caption, topCaption;
  bool colorBarLabelVisible = false;
  BaseWinInterface *baseWin = nullptr; // the window owns the domain
  plat::TPoint mouseMovePt, mouseOrigin, mouseCurrentPt;
  bool mouseDown = false;
  // Owned; made by the line profile, which stands above this library.
  TLineProfile *lineProfile = nullptr;
  bool roiMaskInside = false, roiMaskAll = false, createBinaryRoiMask = false;
  int roiMaskValue = 0;
  int displayedImageSize = 256;
  DisplaySize imageSize = Size256;
  PaletteType activePaletteType = ptGreyscale;
  RoiType activeRoiType = Ellipse;
  float pixScale = 1.0f;
  int16_t pixMax = 0, pixMin = 0, winMax = 0, winMin = 0;
  bool intensityDragActive = false;
  float widthStep = 0, levelStep = 0;
  bool showNoiseLevel = false;
  int noiseLevel = 0;
  // Its existence means the domain has a region buffer; the images own the records.
  std::unique_ptr<RoiBufferPtrList> roiBuffer;
  ImageList *roiCurveImages = nullptr; // one of the series' arrays
  TPointList *segmentPixels = nullptr; // the segmentation dialog's
  // Owned; made by the segmentation commands, which stand above this library.
  std::unique_ptr<ROIstruct> segmentRoiStruct;
  RoiUpdateScope roiUpdateScope = ruAllImages;
  // Named objects in order; names compare without regard to case.
  std::unique_ptr<std::vector<std::pair<std::string, void *>>> cookies;
  std::unique_ptr<TPaletteBitmap> bitmap;
  std::unique_ptr<TPaletteBitmap> smoothBitmap;
  std::unique_ptr<TRGBBitmap> imageBufferBitmap, interpolatedBufferBitmap;
  std::unique_ptr<TPaletteBitmap> overlayColorBarBitmap;
  // Owned list and specs; null while there is no overlay.
  std::unique_ptr<OverlaySpecList> overlaySpecs;
  PaletteHandle defaultPalette;
  std::unique_ptr<PaletteEntry[]> colorPalette; // 256 entries
  TRect pictureRect{0, 0, 256, 256};
  std::unique_ptr<TRect> zoomRect; // non-null exactly while zoom is on
  int formSizeLimits[4] = {0, 0, 0, 0};
  bool notifyOwnerOnClose = false;
  int fileFilterIndex = 0;
  // Set while an opacity slider moves or a palette is rebuilt: the plain
  // picture is shown instead of the interpolated one.
  bool compositeStale = false;
  std::unique_ptr<OverlayGeometry> overlayGeometry;
  bool panOn = false, smoothOn = false, distanceOn = false, lineProfileOn = false, pixelEditorOn = false,
       paletteInverted = false;
  bool roiDisplayWinShown = false;
  bool showHistogram = false;
  bool segmentPixelsShown = false;
  std::unique_ptr<std::vector<WinDomain *>> containedDomains; // not owned
  // The domains that contain this one, most recent first, above one null entry.
  std::vector<WinDomain *> containerDomains;
  uint8_t domainRoles = 0; // bit 0 underlay, bit 1 overlay
  TModifier keyModifier;
  std::string refSeriesInsUID;
  WinDomain *refWinDomain = nullptr; // null stands for the domain itself
  bool isProcessed = false, isRealigned = false;
  std::unique_ptr<float[]> coregTrfMatrix; // 16 values row by row
  int coregVolSlices = 0;

private:
  void notifyAspect(int aspect) { notify(makeAspectSet(aspect)); }
  void switchPixelEditorOff();
  // Takes the image's region records out of the domain's buffer, before the image frees them.
  void dropFromRoiBuffer(nImage *image);
  int cookieIndex(const std::string &name) const;
  // The checks of addWinDomainAsOverlay, each refusal shown; then the adding.
  bool acceptsAsOverlay(WinDomain *source);
  void addAcceptedOverlay(WinDomain *source, bool flag);
  // Domains that hold a destroyed domain as parent or reference forget it.
  static void forgetDomain(WinDomain *gone);
  static std::vector<WinDomain *> &liveDomains();
};
