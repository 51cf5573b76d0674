#pragma once
// One image series with its browsing and display state, as plug-ins, the
// shared libraries and the dialogs reach it. The window domain of the main
// program implements it. The operations keep this order, which binds every
// deliverable; all are pure, so an implementation cannot miss one.
//
// Texts are UTF-8. Pointers handed out stay the domain's unless an operation
// says otherwise, and are valid while the domain lives: a holder that keeps
// one attaches to getObservable() and drops it on aspect 0 (closing).

#include "parameters/RoiType.h"
#include "pixstore/BaseWinInterface.h"
#include "pixstore/Palette.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/Types.h"
#include "utilities/TModifier.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class ImageList;
class ImagePar;
class ImageSeries;
class nImage;
class Observable;
class OverlaySpec;
class RoiBufferItem;
class TLineProfile;
class TPixelVol;
class TRGBBitmap;
struct GaussSmoothStruct;
struct ImageGeometry;

// The display descriptions of a window's overlays, indexed like the overlay planes.
using OverlaySpecList = std::vector<OverlaySpec *>;
// The domain's region buffer: the same records the images' buffers own.
using RoiBufferPtrList = std::vector<RoiBufferItem *>;
// Parameter map codes; their meaning is the caller's. A module that names the
// codes defines the enumeration with this underlying type.
enum ParMapType : int32_t;

class WinDomainInterface {
public:
  virtual ~WinDomainInterface() = default;

  // ---- Regions
  virtual TPointList *getPolyLine() = 0;
  virtual RoiValueList *getSortedRoiList() = 0;
  virtual void clearSortedRoiList() = 0;
  virtual TPointList *getScatterPnts() = 0;
  // 5 when the image has no region.
  virtual RoiType getRoiType(nImage *image) = 0;
  virtual RoiType getActiveRoiType() = 0;
  virtual void setActiveRoiType(RoiType type) = 0;
  virtual bool getRoiOn() = 0;
  virtual bool canRoi() = 0;
  virtual void setCanRoi(bool allowed) = 0;
  virtual bool canSaveRoiPos() = 0;
  virtual bool canSaveRoiBuffer() = 0;
  virtual bool canDisplayRoiBuffer() = 0;
  virtual bool canRoiToBuffer() = 0;
  virtual bool hasRoiDisplayWin() = 0;
  virtual void setActiveRoi(nImage *image) = 0;
  virtual bool isRoiVisible(nImage *image) = 0;
  virtual void hideRoiDisplayWin() = 0;
  // The image's region outline and its size; null and 0 when none.
  virtual plat::TPoint *getFreeHandOutline(nImage *image) = 0;
  virtual int getOutlineCount(nImage *image) = 0;
  virtual TRect *getRoiRect(nImage *image) = 0;
  // The statistics block (mean, maximum, minimum, area, deviation, ...); null when none.
  virtual float *getRoiData(nImage *image) = 0;
  virtual float getRoiMean(nImage *image) = 0;
  virtual float getRoiMax(nImage *image) = 0;
  virtual float getRoiMin(nImage *image) = 0;
  virtual float getRoiArea(nImage *image) = 0;
  virtual float getRoiSD(nImage *image) = 0;
  virtual void setRoiActiveImageList(ImageList *images) = 0;
  virtual void setRoiUpdateScope(RoiUpdateScope scope) = 0;
  virtual void updateImageRoiMask(ImageList *images, nImage *image, bool all, bool inside, bool binary,
                                  int value) = 0;
  virtual void useRoiMask() = 0;

  // ---- Life, registry and identity
  // Destroys the domain.
  virtual void Delete() = 0;
  virtual void doMPR() = 0;
  virtual void setContainerName(std::string name, bool visible) = 0;
  virtual std::string getContainerName() = 0;
  virtual void setStatusText(std::string text) = 0;
  virtual void markWindowLinked(bool linked) = 0;
  virtual bool isAnonymized() = 0;
  virtual bool isDerivedWin() = 0;
  virtual WinDomainInterface *getParentDomainIF() = 0;
  virtual bool getIsMultiFrame() = 0;
  virtual void setIsMultiFrame(bool multiFrame) = 0;
  virtual nImage *getCurrentImage() = 0;
  virtual std::string getSeriesDescription() = 0;
  virtual void setSeriesDescription(const std::string &description) = 0;
  virtual Observable *getObservable() = 0;

  // ---- Zoom
  // Null while zoom is off.
  virtual TRect *getZoomRect() = 0;
  virtual bool getZoomOn() = 0;
  virtual void setZoom(bool on, bool repaint) = 0;
  virtual void setZoomRect(int left, int top, int width, int height, bool final) = 0;
  virtual void setZoomRect(TRect *rect, bool final) = 0;
  virtual void adjustZoomRect(int dLeft, int dTop, int dRight, int dBottom, bool final) = 0;
  // Shrinks (d > 0) or grows the rectangle by d on every side.
  virtual void adjustZoomRect(int d, bool final) = 0;
  // Moves the rectangle.
  virtual void adjustZoomRect(int dx, int dy, bool final) = 0;
  // 256, 512 or 768.
  virtual int getDisplayedImageSize() = 0;
  virtual bool showSegmentPixels() = 0;
  virtual void setSegmentPixels(TPointList *pixels) = 0;

  // ---- Derived domains and the series
  // The caller owns the list.
  virtual std::unique_ptr<WinDomainIFList> newDerivedDomainIFList(int count, bool notifyOwnerOnClose,
                                                                  bool withWindow, bool sameSize) = 0;
  virtual WinDomainInterface *newDerivedDomainIF(bool notifyOwnerOnClose, bool withWindow, bool sameSize,
                                                 QWidget *placeNextTo) = 0;
  // The window saw the Escape key; false without a window.
  virtual bool ESC_pressed() = 0;
  virtual int getImageCount() = 0;
  virtual bool getMatrixDiffers() = 0;
  virtual bool hasRGBimages() = 0;
  virtual ImageList *getActiveImageArray() = 0;
  virtual bool isMultiDim() = 0;
  virtual void setSelectedItem(unsigned item) = 0;
  virtual void selectItemText(std::string text) = 0;
  virtual unsigned getSelectedItem() = 0;
  virtual std::string getSelectedItemText() = 0;
  // The sorted arrays; null when the series has none.
  virtual ImageList *getTeSortImageArray() = 0;
  virtual ImageList *getDynScanSortImageArray() = 0;
  virtual ImageList *getSliceSortImageArray() = 0;
  // Null for a windowless domain.
  virtual BaseWinInterface *getBaseWinIF() = 0;
  virtual int getTeCount() = 0;
  virtual int getDynScanCount() = 0;
  virtual int getSliceCount() = 0;
  virtual bool getSeqSlices() = 0;
  virtual bool getSeqEchoes() = 0;
  virtual bool getSeqDynScans() = 0;
  virtual plat::TPoint getMouseMovePt() = 0;
  virtual plat::TPoint getMouseOrigin() = 0;
  virtual plat::TPoint getMouseCurrentPt() = 0;
  virtual ImageList *getAllImageArray() = 0;
  virtual void updateScrollBar() = 0;
  virtual ImageSeries *getImageSeries() = 0;
  virtual void setMultiDim(std::string dim1, std::string dim2) = 0;
  virtual bool getIsScrolling() = 0;
  virtual bool hasSegmentDialog() = 0;

  // ---- Progress
  virtual void setProgressBarVisible(bool visible) = 0;
  virtual void setProgressBar(unsigned max, unsigned value) = 0;
  virtual void setProgressBar(unsigned max, unsigned value, unsigned step) = 0;
  virtual void stepProgress() = 0;
  virtual void stepProgress(unsigned n) = 0;

  // ---- Images and overlays
  // Adds a copy of the image.
  virtual void addImage(nImage *image, OverlaySpecList *overlaySpecs, std::string *description,
                        bool update) = 0;
  // Resamples a volume into new overlay planes; the last flag is not used.
  virtual void addOverlays(WinDomainInterface *source, short *voxels, int nx, int ny, int nz,
                           float **transform, float pixelScale, int windowMin, int windowMax,
                           bool *skipSlices, bool unused) = 0;
  // Adds the source's images as one overlay and contains the source. A
  // windowless source that the domain registry does not hold is the
  // container's from then on: it is deleted when the container drops its
  // contained domains, and whoever else keeps a pointer to it observes it
  // (aspect 0) and never deletes it. A source refused with a message stays
  // with its caller.
  virtual void addWinDomainAsOverlay(WinDomainInterface *source, bool flag) = 0;
  virtual void copyOverlayGeometry(std::string name, float **sourceMatrix, float **result, bool useBase) = 0;
  virtual void updateAfterAddedOverlay(std::string description, std::string fileName) = 0;
  virtual void flipOverlay(int kind) = 0;
  virtual void cmOvlWinChange() = 0;
  virtual void updateOverlayWinMin(int overlay, int value) = 0;
  virtual void updateOverlayWinMax(int overlay, int value) = 0;
  virtual void deleteOverlay(bool flag) = 0;
  virtual void setOverlayPalette(OverlaySpec *spec) = 0;
  virtual void setOverlayPaletteVisible(bool visible, bool force) = 0;
  virtual void setShowOverlayRoiData(bool show) = 0;
  virtual bool getShowOverlayRoiData() = 0;
  virtual void cmOverlayPaletteChange() = 0;
  virtual void hideOverlay() = 0;
  virtual void resampleToRefDomain(WinDomainInterface *source, TPixelVol *out, int interpolation,
                                   int *region) = 0;
  virtual void createEmptyOverlay() = 0;
  virtual void setGaussRes(GaussSmoothStruct *settings, ImagePar *attributes) = 0;
  virtual void smoothImages(GaussSmoothStruct *settings, bool threeD, void (*progress)(int, int, void *)) = 0;

  // ---- Series ordering and geometry
  virtual void timeSortImageArray() = 0;
  // A message; empty on success.
  virtual std::string sortImages(bool byInstance) = 0;
  virtual std::string set4D(bool byInstance, bool onlyWhenMultiDim) = 0;
  virtual void setNifti4D(int slices, int dynamics) = 0;
  virtual bool getCanMPR() = 0;
  // Null when there is no overlay.
  virtual OverlaySpecList *getOverlaySpecList() = 0;
  // The domain's current overlay index; callers may write through it.
  virtual uint8_t *getCurrentOverlayIndexPtr() = 0;
  virtual ImageGeometry *getSeriesGeometry() = 0;
  virtual float getImageGeometryX_Xorient() = 0;
  virtual float getImageGeometryX_Yorient() = 0;
  virtual float getImageGeometryX_Zorient() = 0;
  virtual float getImageGeometryY_Xorient() = 0;
  virtual float getImageGeometryY_Yorient() = 0;
  virtual float getImageGeometryY_Zorient() = 0;
  // 0 sagittal, 1 transverse, 2 coronal, 3 oblique.
  virtual int getImageGeometryImOrient() = 0;
  virtual bool getImageGeometry_isCor_A_P_slice_order() = 0;
  virtual bool getImageGeometry_isAxial_H_F_slice_order() = 0;
  virtual bool getImageGeometry_isSag_L_R_slice_order() = 0;
  virtual bool getImageGeometry_needSliceReordering() = 0;
  // Snaps a screen point to the nearest image pixel; answers the snapped y.
  virtual int getNearestImagePixelPoint(int &x, int &y, int *pixelX, int *pixelY) = 0;
  // Voxel to patient, rows and columns 1 to 4.
  virtual float **getImageGeometry_M() = 0;
  virtual int16_t *getImageGeometry_notused_origin() = 0;
  virtual int getImageGeometry_colsInSlice() = 0;
  virtual int getImageGeometry_rowsInSlice() = 0;
  virtual int8_t getImageGeometry_MosaicSliceOrder() = 0;
  virtual float getImageGeometry_xdim() = 0;
  virtual float getImageGeometry_ydim() = 0;
  virtual float getImageGeometry_zdim() = 0;
  virtual float getImageGeometry_Xpos1() = 0;
  virtual float getImageGeometry_Xpos2() = 0;
  virtual float getImageGeometry_Ypos1() = 0;
  virtual float getImageGeometry_Ypos2() = 0;
  virtual float getImageGeometry_Zpos1() = 0;
  virtual float getImageGeometry_Zpos2() = 0;

  // ---- Pictures
  // The 8-bit grey picture at the image's own size.
  virtual TPaletteBitmap *getBitmap() = 0;
  virtual TRGBBitmap *getImageBufferBitmap() = 0;
  virtual TRGBBitmap *getInterpolatedBufferBitmap() = 0;
  // The window's picture and colour bars; null without a window.
  virtual QImage *getImagePictureBitmap() = 0;
  virtual QImage *getColorPaletteBitmap() = 0;
  virtual QImage *getOverlayPaletteBitmap() = 0;

  virtual bool extractDicomImageGeometry() = 0;
  virtual void updateImageGeometry(float **matrix, float **scale) = 0;
  // Copies a geometry.
  virtual void setImageGeometry(ImageGeometry *geometry) = 0;
  virtual void setModifiedDicomGeometry(WinDomainInterface *domain) = 0;
  virtual void applyCoregTransformation() = 0;
  virtual void applyInverseCoregTransformation() = 0;
  virtual void revertTransformation() = 0;
  virtual void generateImageArray(int start, int count, int stride, bool contiguous, ImageList *out) = 0;
  // The window as owner of dialogs; null without a window.
  virtual QWidget *getComponent() = 0;
  virtual void setShowNoiseLevel(bool show) = 0;
  virtual bool getShowNoiseLevel() = 0;
  virtual void setNoiseLevel(int level) = 0;
  virtual int getNoiseLevel() = 0;
  virtual void cmUpdateNoiseLevel() = 0;

  // ---- Browsing
  virtual void gotoFirstImage() = 0;
  virtual void setFileFilterIndex(int index) = 0;
  virtual unsigned getScrollBarPosition() = 0;
  virtual void scrollAndUpdate(int index, bool final) = 0;
  virtual void scrollComboChange(unsigned item) = 0;
  virtual void scrollComboChange(std::string itemText) = 0;
  virtual void setScrollComboEnabled(bool enabled) = 0;
  virtual bool getScrollComboEnabled() = 0;
  virtual void doScroll(int index) = 0;
  virtual void notifyInterpolateImage() = 0;
  virtual int getCurrentIndex() = 0;
  virtual void setImageSize(DisplaySize size) = 0;
  virtual DisplaySize getImageSize() = 0;
  virtual void clearImages() = 0;

  // ---- Display window and palettes
  virtual float getPixScale() const = 0;
  virtual int16_t getPixMax() const = 0;
  virtual int16_t getPixMin() const = 0;
  virtual int16_t getWinMax() const = 0;
  virtual int16_t getWinMin() const = 0;
  virtual void setWinMin(short value) = 0;
  virtual void setWinMax(short value) = 0;
  virtual void setPalette(PaletteType type) = 0;
  virtual PaletteType getActivePaletteType() = 0;
  virtual void setActivePaletteType(PaletteType type) = 0;
  // The domain keeps its own copy of the entries.
  virtual void setColorPaletteEntries(const PaletteEntries &entries) = 0;
  // 256 entries; null before a colour palette was set.
  virtual const PaletteEntry *getColorPalette() = 0;
  virtual const TGraphicsPalette *getDefaultPalette() = 0;
  virtual void setPaletteInverted(bool inverted) = 0;
  virtual bool getPaletteInverted() = 0;

  // ---- Drawing modes
  virtual void setSmooth(bool on, bool notifyTools) = 0;
  virtual bool getSmoothOn() = 0;
  virtual void setPan(bool on) = 0;
  virtual bool getPanOn() = 0;
  virtual bool getDistanceOn() = 0;
  virtual bool getLineProfileOn() = 0;
  // Null while line-profile mode is off.
  virtual TLineProfile *getLineProfile() = 0;
  virtual void setMeasureDistance(bool on) = 0;
  virtual void setLineProfile(bool on) = 0;

  // ---- Cookies: named objects that stay their owners'
  virtual void setCookie(std::string name, void *object) = 0;
  // Null when absent.
  virtual void *getCookie(std::string name) = 0;
  virtual int getNumberOfCookies() const = 0;

  // ---- Region masks, tool windows and region files
  virtual bool getRoiMaskInside() = 0;
  virtual bool getRoiMaskAll() = 0;
  virtual bool getCreateBinaryRoiMask() = 0;
  virtual int getRoiMaskValue() = 0;
  virtual void doRoiMask(bool inside, bool all, bool binary, int value) = 0;
  virtual void cancelRoiMask() = 0;
  // A new list owned by the caller, or null.
  virtual std::unique_ptr<plat::TStringList> getImageInfoText() = 0;
  virtual void getDicomDump(plat::TStringList **list, bool frameOnly) = 0;
  // Neither matrix sizes differ nor colour images are present.
  virtual bool canDoImageArithm() = 0;
  virtual void doImageArithmetics(ParMapType type) = 0;
  virtual void valueBufferWinHide() = 0;
  virtual void valueBufferWinClose() = 0;
  virtual void polyRoiAssertOpen() = 0;
  virtual void polyRoiClose() = 0;
  virtual void clearRoiBuffer() = 0;
  virtual void roiToBuffer(TColor colour) = 0;
  virtual void saveRoiBuffer() = 0;
  virtual void loadRoiBuffer() = 0;
  virtual void saveStdImages(bool flag, std::string fileName) = 0;
  virtual void openRoiBuffer(std::string fileName) = 0;
  virtual void loadOverlay() = 0;
  virtual void addOvlFromFile(plat::TStringList *fileNames) = 0;
  virtual void saveOverlay(std::string *fileName) = 0;
  virtual void saveRoiPos(bool toFile) = 0;
  virtual void setRoi(bool on) = 0;
  virtual void cmShowRoiFromBuffer(int index) = 0;
  // Null when the domain has no region buffer.
  virtual RoiBufferPtrList *getRoiBuffer() = 0;
  virtual void loadRoiPos(bool fromFile) = 0;
  virtual void cmPolyRoiUpdate(bool moving) = 0;
  // The window's region editor; null when none or windowless.
  virtual TPolyRoi *getPolyRoi() = 0;
  virtual void keyModifierDown(char &key, plat::TShiftState shift) = 0;
  virtual void keyModifierUp() = 0;
  // A copy.
  virtual TModifier getKeyModifier() = 0;
  virtual bool hasValidKeyModifier() = 0;

  // ---- Splitting and merging
  virtual void splitMultiDim(int primary) = 0;
  virtual void resampleContainedDomains() = 0;
  virtual void mergeMultiDim() = 0;
  virtual void splitMultiDimASL(int start) = 0;
  virtual void splitFirstASL() = 0;
  virtual void mergeMultiDimASL(WinDomainInterface *source) = 0;
  // A windowless copy.
  virtual WinDomainInterface *duplicateDomain() = 0;
  // The new domain; null when refused.
  virtual WinDomainInterface *splitMosaic(bool flag1, bool flag2) = 0;
  virtual bool isMosaic() = 0;
  virtual void notifyUpdateBitmap() = 0;
  virtual void notifyUpdateColorBar() = 0;
  virtual void rescaleAll() = 0;
  virtual bool hasOverlaySpecList() = 0;
  virtual bool getOverlayPaletteVisible() = 0;
  virtual void copyImageGeometry(WinDomainInterface *source) = 0;
  virtual void copyImages(WinDomainInterface *source, bool withOverlays, std::string *description,
                          bool notify, int first, int last) = 0;
  virtual std::string getCaption() = 0;
  virtual void setCaption(std::string caption) = 0;
  virtual void setCurrentImage(nImage *image) = 0;
  virtual void setCurrentImage(int index) = 0;
  // By two dimension indices.
  virtual void setCurrentImage(int a, int b) = 0;
  virtual void updateSortedArray() = 0;
  virtual void deleteOverlayLists() = 0;
  virtual void addRoisToBmp(QImage *target, QImage *source) = 0;
  virtual void addRoisToBmp(QImage *target, TImage *source) = 0;

  // ---- Contained domains
  // Containing a windowless, unregistered domain makes the container its
  // owner (see addWinDomainAsOverlay).
  virtual void addContainedDomainIF(WinDomainInterface *domain) = 0;
  virtual void clearContainedDomains() = 0;
  virtual WinDomainInterface *getContainedDomainIF(int index) const = 0;
  // 0 when none.
  virtual int getNumberOfContainedDomains() const = 0;
  virtual WinDomainInterface *newContainedDomainIF() = 0;
  virtual void removeContainedDomainIF(WinDomainInterface *domain) = 0;
  // Null when not contained.
  virtual WinDomainInterface *getContainerDomainIF() const = 0;
  virtual void setContainerDomainIF(WinDomainInterface *domain) = 0;
  // The domain has a window.
  virtual bool isVisual() const = 0;
  virtual bool isContained() const = 0;
  virtual bool isOverlayDomain() const = 0;
  virtual bool isUnderlayDomain() const = 0;

  // ---- Co-registration state
  // The domain itself when none is set.
  virtual WinDomainInterface *getRefWinDomainIF() = 0;
  virtual std::string getRefSeriesInsUID() = 0;
  virtual bool getIsProcessed() = 0;
  virtual bool getIsRealigned() = 0;
  // 16 floats row by row; null when none.
  virtual float *getCoregTrfMatrix() = 0;
  virtual int getCoregVolSlices() = 0;
  virtual void setRefSeriesInsUID(std::string uid) = 0;
  virtual void setRefWinDomainIF(WinDomainInterface *domain) = 0;
  virtual void setIsProcessed(bool processed) = 0;
  virtual void setIsRealigned(bool realigned) = 0;
  // Copies 16 floats; null leaves none.
  virtual void setCoregTrfMatrix(const float *matrix) = 0;
  virtual void setCoregVolSlices(int slices) = 0;
  virtual void updateAfterPixelEdit() = 0;
  virtual ImagePar *getParametersForDicomEdit() = 0;
  virtual bool isCoregisteredToIF(WinDomainInterface *domain) = 0;
  virtual bool canSaveDicom() = 0;
  virtual void notifyCoregFinished() = 0;
  virtual void notifyCoregCancelled() = 0;
  virtual bool isLookLocker() = 0;
  virtual void setModifiedPixelsFlag(bool modified) = 0;
  virtual bool hasModifiedPixels() = 0;
};
