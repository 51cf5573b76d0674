// Loading a list of files into a domain's series: DICOM, raw pixels, and the
// multi-frame files of either kind.

#include "app/fileio/DicomFileIO.h"

#include "app/domain/ImageGeometryOps.h"
#include "app/domain/WinDomain.h"
#include "io/ImageRead.h"
#include "io/ShortFileInfo.h"
#include "parameters/ImageFormat.h"
#include "parameters/TBatchAttrib.h"
#include "platform/rtl/Exception.h"
#include "platform/rtl/SysUtils.h"
#include "tagkit/DicomIO.h"
#include "utilities/MessageSink.h"
#include "utilities/NApplicationGlobals.h"
#include "utilities/RunFeedback.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <system_error>
#include <vector>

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

// A file name with every run of digits as one '#': the files of one series
// share it.
std::string NamePattern(const std::string &name) {
  std::string pattern;
  for (size_t i = 0; i < name.size(); ++i) {
    if (!std::isdigit(static_cast<unsigned char>(name[i]))) {
      pattern += name[i];
      continue;
    }
    pattern += '#';
    while (i + 1 < name.size() && std::isdigit(static_cast<unsigned char>(name[i + 1])))
      ++i;
  }
  return pattern;
}

bool HasPreamble(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  char magic[4] = {};
  return in.seekg(128) && in.read(magic, 4) && std::string(magic, 4) == "DICM";
}

// Tells a DICOM file whose pixel data or header is damaged from a raw pixel
// file, for the files the toolkit cannot open: read as raw, a damaged file
// would enter the series as an image without position or times. It is DICOM
// when it carries the preamble, or when the toolkit opens a file of its folder
// with the same name pattern that is no smaller. The folders' answers are kept
// for the load.
class DamagedDicomCheck {
public:
  // The toolkit's reason to refuse `path`; empty when it may be read as raw.
  std::string Refusal(const std::string &path) {
    const bool preamble = HasPreamble(path);
    if (!preamble && !LikeItsSeries(path))
      return {};
    // Without the preamble the file is read as a bare data set, whose
    // failure is the one that tells.
    DicomIO io;
    std::string reason;
    try {
      int id = preamble ? io.OpenFile(path) : io.OpenMessage(path);
      if (id < 0)
        reason = plat::Trim(io.GetfLastError());
      else if (preamble)
        io.CloseFile(id);
      else
        io.CloseMessage(id);
    } catch (const std::exception &e) {
      reason = e.what();
    }
    return reason.empty() ? std::string("The file could not be read as a DICOM image.") : reason;
  }

private:
  bool LikeItsSeries(const std::string &path) {
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path file(path);
    const auto size = fs::file_size(file, ec);
    if (ec)
      return false;
    const std::string folder = file.parent_path().string(), pattern = NamePattern(file.filename().string());
    const auto known = openable.find(folder + '/' + pattern);
    if (known != openable.end())
      return known->second >= 0 && size <= std::uintmax_t(known->second) + kHeaderSlack;
    std::vector<fs::path> siblings;
    for (fs::directory_iterator it(folder.empty() ? "." : folder, ec), end; !ec && it != end;
         it.increment(ec))
      if (it->path().filename() != file.filename() &&
          NamePattern(it->path().filename().string()) == pattern && it->is_regular_file(ec))
        siblings.push_back(it->path());
    std::sort(siblings.begin(), siblings.end());
    std::intmax_t found = -1;
    // A few tries: a folder of raw files has none that opens.
    for (size_t i = 0; i < siblings.size() && i < kTries && found < 0; ++i) {
      ShortFileInfo info;
      if (ImageRead::GetFileInfo(siblings[i].string(), &info, 0))
        found = std::intmax_t(fs::file_size(siblings[i], ec));
    }
    openable[folder + '/' + pattern] = found;
    return found >= 0 && size <= std::uintmax_t(found) + kHeaderSlack;
  }

  // The headers of one series differ by a few texts.
  static constexpr std::uintmax_t kHeaderSlack = 1024;
  static constexpr size_t kTries = 4;
  std::map<std::string, std::intmax_t> openable;
};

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
  bool live = true, rawRead = false, stopped = false, damagedMet = false;
  int loaded = 0, failed = 0, firstWidth = 0, firstHeight = 0, j = 0;
  DamagedDicomCheck damaged;
  std::string skipped; // a line per file that failed: its name and the reader's reason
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
        if (const std::string why = damaged.Refusal(path); !why.empty())
          throw EDamagedFile(why);
        if (format.isMultiFrameRaw) {
          loadMultiFrameRaw();
          image.release();
        } else {
          ImageRead::LoadRawImage(image.get());
        }
        s.geometry.uniformOrientation = true;
        rawRead = true;
      }
    } catch (const std::exception &e) {
      DropFrames(frames, image.get());
      d->setCurrentImageOnly(nullptr);
      d->setIsMultiFrame(false); // a multi-frame file that failed fills nothing
      if (!several) {
        s.imageCount = 0;
        d->setProgressBarVisible(false);
        throw;
      }
      // The others still load; the series is not sorted, and the user hears
      // once which files were skipped and why.
      sortOnLoad = false;
      ++failed;
      damagedMet = damagedMet || dynamic_cast<const EDamagedFile *>(&e);
      skipped += "\n" + plat::ExtractFileName(path) + ": " + e.what();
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
    if (damagedMet)
      throw EDamagedFile(kNothingLoaded + skipped);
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
  if (failed > 0) {
    const std::string text =
        (failed == 1 ? std::string("1 file could not be loaded and was skipped.")
                     : std::to_string(failed) + " files could not be loaded and were skipped.") +
        skipped;
    // A batch run hears of it as the case's refusal, without a dialog.
    RunFeedback::Tell(itWarning, text);
  }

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
