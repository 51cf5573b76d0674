// Loading a list of files into a domain's series: DICOM, raw pixels, and the
// multi-frame files of either kind.

#include "app/fileio/DicomFileIO.h"

#include "app/domain/ImageGeometryOps.h"
#include "app/domain/WinDomain.h"
#include "io/ImageRead.h"
#include "parameters/ImageFormat.h"
#include "parameters/TBatchAttrib.h"
#include "platform/rtl/Exception.h"
#include "platform/rtl/SysUtils.h"
#include "utilities/MessageSink.h"
#include "utilities/NApplicationGlobals.h"

#include <algorithm>
#include <memory>

namespace {

const char *const kNothingLoaded = "No valid image could be loaded";

// Frees every image the series holds and forgets its arrays.
void ReleaseImages(ImageSeries &s) {
  if (s.allImageArray)
    s.allImageArray->deleteItems();
  else if (s.activeImageArray)
    s.activeImageArray->deleteItems();
  s.activeImageArray.reset();
  s.allImageArray.reset();
  s.teSortImageArray.reset();
  s.sliceSortImageArray.reset();
  s.dynScanSortImageArray.reset();
}

// Frees the images of a list that a failed file made, but `keep`.
void DropFrames(ImageList &frames, const nImage *keep) {
  for (int i = 0; i < frames.Count(); ++i)
    if (frames.getItem(i) != keep)
      delete frames.getItem(i);
  frames.Clear();
}

// One multi-frame file fills the series: the images of earlier files go.
void AdoptFrames(ImageSeries &s, ImageList &frames) {
  for (int i = 0; i < s.activeImageArray->Count(); ++i) {
    nImage *earlier = s.activeImageArray->getItem(i);
    if (frames.IndexOf(earlier) < 0)
      delete earlier;
  }
  s.activeImageArray->copyList(&frames, 0);
}

bool IsCTorMR(const nImage *image) {
  const ImagePar *p = image ? image->GetImageParameters() : nullptr;
  return p && (p->modality == MOD_CT || p->modality == MOD_MR);
}

std::string GeometryWarning() {
  return std::string("Velmorane") + " was unable to extract any geometry information for the image. " +
         "All measurements and co-registration with other images (overlay) " +
         "will be based on user supplied " +
         "and/or default values. Any reported measurement and the visual presentation of these images " +
         "may not be correct!";
}

} // namespace

std::function<std::unique_ptr<DicomObjectWriter>()> &DicomFileIO::writerFactory() {
  static std::function<std::unique_ptr<DicomObjectWriter>()> factory;
  return factory;
}

void DicomFileIO::loadMultiFrameRaw() {
  nImage *current = domain->getCurrentImage();
  ImageList frames;
  ImageRead::LoadMultiFrameRaw(current, &frames, domain);
  AdoptFrames(*series, frames);
  domain->setIsMultiFrame(true);
  ImageSeries &s = *series;
  s.imageCount = s.activeImageArray->Count();
  const ImageFormat &f = *ImageFormat::GetInstance();
  if (f.ScansPerSlice > 1 && f.Slices > 1) {
    s.sliceCount = f.Slices;
    s.dynScanCount = f.ScansPerSlice;
    s.dynScanSortImageArray = std::make_unique<ImageList>();
    s.sliceSortImageArray = std::make_unique<ImageList>();
    domain->setMultiDim(WinDomain::SERIES_SLICE, WinDomain::SERIES_DYNSCAN);
    s.allImageArray = std::make_unique<ImageList>(*s.activeImageArray);
    // The frames lie slice by slice, all scans of one slice together.
    s.seqSlices = false;
    s.seqDynScans = true;
    domain->updateScrollBar();
  }
}

void DicomFileIO::loadImageSeries(plat::TStringList *files, WinDomain *d, int echoes, int slices,
                                  int dynamics, LoadProgress progress, void *userData) {
  bind(d);
  ImageSeries &s = *series;
  const int count = files ? files->Count() : 0;
  s.teCount = echoes;
  s.sliceCount = slices;
  s.dynScanCount = dynamics;
  s.imageCount = count;
  const unsigned last = static_cast<unsigned>(std::max(count - 1, 0));
  d->setScrollBarMax(last);
  d->setProgressBar(last, 0);
  d->setProgressBarVisible(true);
  d->setStatusText("Loading.. <ESC> to abort");
  ReleaseImages(s);
  d->setCurrentImageOnly(nullptr);
  d->setIsMultiFrame(false);
  s.activeImageArray = std::make_unique<ImageList>();
  d->setColorBarLabelVisible(false);

  sortOnLoad = true;
  const CurrentImageWinLoaders loading;
  const ImageFormat &format = *ImageFormat::GetInstance();
  const bool several = count >= 2;
  const bool readerProgress = count < 3;
  bool live = true, rawRead = false, stopped = false;
  int loaded = 0, failed = 0, firstWidth = 0, firstHeight = 0, j = 0;
  // Only an Escape pressed while the images load stops it, not one that
  // closed a menu before.
  d->ESC_pressed();
  for (; j < s.imageCount && !stopped; ++j) {
    const std::string path = files->Get(j);
    auto image = std::make_unique<nImage>(nullptr, path);
    d->setCurrentImageOnly(image.get());
    ImageList frames;
    try {
      bool unused = false, multiFrame = d->getIsMultiFrame();
      const bool dicom =
          ImageRead::LoadDicomImage(image.get(), &frames, d, &unused, multiFrame,
                                    readerProgress ? progress : nullptr, readerProgress ? userData : nullptr);
      d->setIsMultiFrame(multiFrame);
      if (!readerProgress && progress)
        progress(j, s.imageCount, userData);
      if (multiFrame) {
        AdoptFrames(s, frames);
        image.release();
      } else if (!dicom) {
        if (format.isMultiFrameRaw) {
          loadMultiFrameRaw();
          image.release();
        } else {
          ImageRead::LoadRawImage(image.get());
        }
        s.geometry.uniformOrientation = true;
        rawRead = true;
      }
    } catch (const std::exception &) {
      DropFrames(frames, image.get());
      d->setCurrentImageOnly(nullptr);
      d->setIsMultiFrame(false); // a multi-frame file that failed fills nothing
      if (!several) {
        s.imageCount = 0;
        d->setProgressBarVisible(false);
        throw;
      }
      // The others still load; the series is not sorted, and the user hears
      // once how many files were skipped.
      sortOnLoad = false;
      ++failed;
      continue;
    }
    nImage *current = d->getCurrentImage();
    setMetadata(current);
    d->setCaption(plat::ExtractFileName(path));
    const bool multiFrame = d->getIsMultiFrame();
    if (multiFrame) {
      d->setScrollBarPosition(0);
      d->setCurrentIndexOnly(0);
      current = s.activeImageArray->First();
      d->setCurrentImageOnly(current);
      stopped = true;
    } else {
      const ImagePar *p = current->GetImageParameters();
      d->setTopCaption("Scan No: " + std::to_string(p->acquisitionNumber) +
                       "            Image No: " + std::to_string(p->instanceNumber));
      current->imageNo = j + 1;
      s.activeImageArray->Add(image.release());
      d->stepProgress(1);
      d->setCurrentIndexOnly(s.activeImageArray->Count() - 1);
    }
    d->setImageRect({0, 0, current->width, current->height});
    // Every frame of a multi-frame file counts in the series' sizes and range.
    const int from = multiFrame ? 0 : s.activeImageArray->Count() - 1;
    for (int k = from; k < s.activeImageArray->Count(); ++k) {
      const nImage *im = s.activeImageArray->getItem(k);
      if (loaded == 0 && k == from) {
        d->setImageSize(static_cast<DisplaySize>(im->getImageDisplaySize()));
        firstWidth = im->width;
        firstHeight = im->height;
        if (im->width != im->height)
          s.matrixDiffers = true;
        d->notifyUpdateColorBar();
      } else if (im->width != firstWidth || im->height != firstHeight) {
        s.matrixDiffers = true;
      }
      if (im->isColour)
        s.RGBimages = true;
      s.maxPixelValue = std::max(s.maxPixelValue, im->imageMax);
      s.minPixelValue = std::min(s.minPixelValue, im->imageMin);
    }
    ++loaded;
    if ((current->width > 512 || s.imageCount >= 401) && current->imageMax != 0)
      live = false;
    if (live) {
      d->notifyUpdateBitmap();
      if (!multiFrame)
        d->setScrollBarPosition(static_cast<unsigned>(j));
    }
    if (d->ESC_pressed()) {
      s.imageCount = d->getCurrentIndex() + 1;
      d->setScrollBarMax(static_cast<unsigned>(d->getCurrentIndex()));
      sortOnLoad = false;
      stopped = true;
    }
    if (progress)
      progress(j + 1, s.imageCount, userData);
  }
  if (progress)
    progress(j, s.imageCount, userData);
  if (loaded == 0) {
    s.imageCount = 0;
    d->setProgressBarVisible(false);
    throw plat::Exception(kNothingLoaded);
  }

  ImageList &active = *s.activeImageArray;
  for (int i = active.Count() - 1; i >= 0; --i)
    if (!active.getItem(i))
      active.Delete(i);
  s.imageCount = active.Count();
  if (!d->getCurrentImage() || active.IndexOf(d->getCurrentImage()) < 0)
    d->setCurrentImageOnly(active.Last());
  // The index follows the image shown (the first one of a multi-frame file).
  d->setCurrentIndexOnly(active.IndexOf(d->getCurrentImage()));
  d->setScrollBarMax(static_cast<unsigned>(s.imageCount - 1));
  d->setProgressBarVisible(false);
  d->setColorBarLabelVisible(true);
  if (!live) {
    d->setScrollBarPosition(static_cast<unsigned>(d->getCurrentIndex()));
    d->notifyUpdateBitmap();
  }
  if (failed > 0)
    showGeneralMessage(itWarning, dtOK, "Velmorane",
                       failed == 1 ? std::string("1 file could not be loaded and was skipped.")
                                   : std::to_string(failed) + " files could not be loaded and were skipped.");

  nImage *current = d->getCurrentImage();
  if (sortOnLoad)
    sortOnLoad = IsCTorMR(current);
  d->setStatusText(" ");
  d->setTopCaption(" ");
  const ImagePar *p = current->GetImageParameters();
  if (p && p->seriesDescription)
    s.descriptor = *p->seriesDescription;
  if (sortOnLoad)
    s.setupScrollParameters(d);

  bool warn;
  if (s.matrixDiffers || !p || (p->fileType != FT_DICOM && p->fileType != FT_ACRNEMA))
    warn = rawRead;
  else if (ImageGeometryOps::extractDicomImageGeometry(s.geometry, d))
    warn = rawRead;
  else
    warn = IsCTorMR(current) || rawRead;

  ImageFormat &f = *ImageFormat::GetInstance();
  ImageList *list = s.allImageArray ? s.allImageArray.get() : s.activeImageArray.get();
  if (s.matrixDiffers || (p && p->fileType != FT_RAW)) {
    if (const ImagePar *fp = list->First()->GetImageParameters()) {
      f.defXdim = fp->pixelSpacingRow;
      f.defYdim = fp->pixelSpacingColumn;
      f.defZdim = fp->sliceSpacing;
    }
  } else {
    for (int i = 0; i < list->Count(); ++i)
      if (ImagePar *ip = list->getItem(i)->GetImageParameters()) {
        ip->pixelSpacingRow = f.defXdim;
        ip->pixelSpacingColumn = f.defYdim;
        ip->sliceSpacing = f.defZdim;
      }
  }
  if (warn && !TBatchAttrib::GetInstance()->bRunning)
    showGeneralMessage(itWarning, dtOK, "Velmorane", GeometryWarning());
}
