// Images into a domain and out to files: copying another domain's images,
// the attribute edit hooks, the default voxel size, saving in the format last
// chosen, saving a mosaic as NIfTI volumes, and the capability queries.

#include "app/domain/WinDomain.h"

#include "app/fileio/FileIOFactory.h"
#include "app/fileio/ImageFileIO.h"
#include "parameters/GeneralSettings.h"
#include "parameters/ImageFormat.h"
#include "platform/rtl/SysUtils.h"
#include "seriesdesk/SeriesDialogs.h"
#include "utilities/MessageSink.h"
#include "utilities/RunFeedback.h"

#include <exception>
#include <memory>

namespace {

// Brings images into a domain, applies edited attributes to them and writes them out through
// handlers looked up by file extension. Saving starts from fileFilterIndex, which this function
// turns into an extension; the handler found for it receives the domain itself along with the file
// name. Attribute editing takes two calls: getParametersForDicomEdit hands out a separate object
// filled from the first image, and updateAfterDicomEdit applies it to the images of the same list.
// The capability queries at the end combine the image count with flags of the series and the
// current image.
const char *SaveExtension(int index) {
  switch (index) {
  case 1:
    return ".nii";
  case 2:
    return ".jpg";
  case 3:
    return ".bmp";
  case 4:
    return ".raw";
  case 5:
    return ".avi";
  case 6:
    return ".dcm";
  default:
    return "";
  }
}

} // namespace

// Adds the images of the source's active list to this domain, leaving out dynamics at either end
// on request. A null source or one without an active list adds nothing.
void WinDomain::copyImages(WinDomainInterface *source, bool withOverlays, std::string *description,
                           bool notify, int skipFirst, int skipLast) {
  ImageList *images = source ? source->getActiveImageArray() : nullptr;
  if (!images)
    return;
  OverlaySpecList *specs = withOverlays ? source->getOverlaySpecList() : nullptr;
  const int last = source->getDynScanCount() - skipLast;
  const bool skipping = skipFirst != 0 || skipLast != 0;
  // A snapshot: the source may be this domain itself.
  const ImageList list(*images);
  for (int i = 0; i < list.Count(); ++i) {
    nImage *im = list.getItem(i);
    // dynamicNo counts from 1. With 10 dynamics, skipFirst 2 and skipLast 3, last is 7 and numbers
    // 3 to 7 pass. Without skipping, the number is not looked at.
    if (skipping && !(im->dynamicNo > skipFirst && im->dynamicNo <= last))
      continue;
    addImage(im, specs, description, notify);
  }
}

// Prefers the complete list, so that an edit reaches the volumes outside the current selection
// too.
ImageList *WinDomain::getImageListForDicomEdit() {
  return imageSeries.allImageArray ? imageSeries.allImageArray.get() : imageSeries.activeImageArray.get();
}

// The caller owns the returned object. It is never null: without a first image it keeps its
// default values.
ImagePar *WinDomain::getParametersForDicomEdit() {
  ImageList *list = getImageListForDicomEdit();
  nImage *first = list && list->Count() > 0 ? list->First() : nullptr;
  auto edited = std::make_unique<ImagePar>();
  if (first && first->GetImageParameters())
    edited->initFromPrototype(first->GetImageParameters());
  return edited.release();
}

// Reads the edited object without taking it over. A null one changes no image, but the series is
// still marked anonymized.
void WinDomain::updateAfterDicomEdit(ImagePar *edited) {
  setImageCaption();
  if (ImageList *list = getImageListForDicomEdit(); list && edited)
    for (int i = 0; i < list->Count(); ++i)
      if (ImagePar *p = list->getItem(i)->GetImageParameters())
        p->updateFromPrototype(edited);
  anonymized = true;
  setImageCaption();
}

void WinDomain::doUpdateGenParameters() {
  const ImageFormat &f = *ImageFormat::GetInstance();
  if (ImageList *list = imageSeries.activeImageArray.get())
    for (int i = 0; i < list->Count(); ++i) {
      nImage *im = list->getItem(i);
      if (ImagePar *p = im->GetImageParameters()) {
        p->pixelSpacingRow = f.defXdim;
        p->pixelSpacingColumn = f.defYdim;
        p->sliceSpacing = f.defZdim;
        p->sliceThickness = f.defZdim; // the settings hold no slice gap
      }
      im->pixelSpacingKnown = im->sliceThicknessKnown = true;
    }
  // Comes last because the geometry has to follow the spacings just written.
  extractDicomImageGeometry();
}

void WinDomain::saveImages(bool all, std::string fileName, TImage *picture) {
  const BusyCursorScope cursor(baseWin, BusyCursor);
  const std::string extension = SaveExtension(fileFilterIndex);
  // Remembered before the handler is looked up, so the choice sticks even when nothing gets
  // written.
  GeneralSettings::GetInstance()->DefaultFileSaveIndex = fileFilterIndex;
  // Indexes 1 and 6 are .nii and .dcm in SaveExtension; other choices trigger the warning if the
  // current image has a scale other than 1.
  const bool keepsScale = fileFilterIndex == 1 || fileFilterIndex == 6;
  if (!keepsScale && currentImage && currentImage->pixelScale != 1.0f)
    showGeneralMessage(
        itWarning, dtOK, "Velmorane",
        "The image(s) contains a pixel scaling factor that will be lost when saving in the selected "
        "format.\nAny reported ROI measurements on image(s) (when re-loaded in Velm) may therefore "
        "be erroneous.");
  ImageFileIO *handler = FileIOFactory::getInstance()->getHandler(extension);
  if (!handler)
    return;
  const std::string ext = plat::ExtractFileExt(fileName);
  // The handler gets the extension separately, so a typed "scan.nii" is passed on as "scan".
  const std::string bare = ext.empty() ? fileName : fileName.substr(0, fileName.size() - ext.size());
  const int remembered = currentIndex;
  try {
    if (all)
      handler->saveAllImages(bare, extension, picture, this);
    else
      handler->saveImage(bare, picture, this, extension);
  } catch (const std::exception &e) {
    // A failed save is reported and not passed on, so the scroll position below is still restored.
    RunFeedback::Tell(itError, e.what());
  }
  if (all)
    scrollAndUpdate(remembered, true);
}

bool WinDomain::runMosaicFileDialog() {
  const ImageSeries &s = imageSeries;
  const int w = currentImage ? currentImage->width : 0, h = currentImage ? currentImage->height : 0;
  ImageSeries &m = imageSeries;
  return seriesDialogs().MosaicFormat(getComponent(), w, h, m.mosaicTilesY, m.mosaicTilesX, m.mosaicSlices,
                                      m.mosaicSliceOrder, s.mosaicRowOffset, s.mosaicColOffset);
}

void WinDomain::saveMosaicToAnalyze() {
  if (!baseWin)
    return;
  // With automatic detection the layout already held by the series is used; otherwise cancelling
  // the layout dialog ends the save.
  if (!GeneralSettings::GetInstance()->autoDetectMosaic && !runMosaicFileDialog())
    return;
  if (!baseWin->runSaveFileDialog("Save Mosaic as NIfTI files", "NIfTI-1 (*.nii)|*.nii", "Image", ""))
    return;
  const std::string name = baseWin->getSaveFileName();
  const BusyCursorScope cursor(baseWin, BusyCursor);
  // The string is a key for the handler lookup; the file's own ending stays in name.
  if (ImageFileIO *handler = FileIOFactory::getInstance()->getHandler(".mosanalyze"))
    handler->saveAllImages(name, "", nullptr, this);
}

bool WinDomain::getCurrentImageRoiBufferExists() { return currentImage && currentImage->roiBufferExists(); }

bool WinDomain::canGaussSmooth() { return !imageSeries.matrixDiffers && !imageSeries.RGBimages; }
bool WinDomain::canSubtract() {
  return getImageCount() >= 2 && !imageSeries.matrixDiffers && !imageSeries.RGBimages;
}
bool WinDomain::canPixelEdit() { return !imageSeries.RGBimages; }
bool WinDomain::canChangeWinLW() { return !imageSeries.RGBimages; }
bool WinDomain::canSetPalette() { return !imageSeries.RGBimages; }
bool WinDomain::canMovie() { return getImageCount() > 1; }
// Looks at the colour flag of the current image, so it is false without one.
bool WinDomain::canCollapse() {
  return getImageCount() >= 2 && !imageSeries.matrixDiffers && currentImage && !currentImage->isColour;
}
bool WinDomain::canReslice() { return imageSeries.affineMatrices && !imageSeries.affineMatrices->empty(); }
// More than a query: it also refreshes roiDisplayWinShown, which can be true only while a polygon
// ROI exists.
bool WinDomain::canShowRoiData() {
  const bool editor = getPolyRoi() != nullptr;
  roiDisplayWinShown = editor && hasRoiDisplayWin();
  return editor;
}
bool WinDomain::canShowRoiCurve() {
  return getImageCount() >= 2 && (getPolyRoi() != nullptr || segmentPixels != nullptr);
}
