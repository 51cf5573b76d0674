// Reading and writing Analyze 7.5 and NIfTI-1 files, the overlay and the
// mosaic handlers.

#include "app/fileio/AnalyzeFileIO.h"

#include "app/domain/WinDomain.h"
#include "io/AnalyzeUtils.h"
#include "parameters/GeneralAttrib.h"
#include "parameters/GeneralSettings.h"
#include "parameters/ImageFormat.h"
#include "parameters/PerfusionAttrib.h"
#include "pixstore/TAttWin.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/Exception.h"
#include "platform/rtl/SysUtils.h"
#include "seriesdesk/SeriesDialogs.h"
#include "utilities/MessageSink.h"
#include "utilities/RunFeedback.h"
#include "utilities/math/MathArrays.h"
#include "utilities/math/MathUtils.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>
#include <vector>

namespace {

// The most 16-bit samples the images of one file may take (512 MiB).
constexpr int64_t kMaxSamples = int64_t(1) << 28;

} // namespace

// Searches the n values for the display limits without being told their range. The loader uses it
// for slices whose range it has not recorded, and presets high and low to the window of the whole
// load.
void AnalyzeHistLimits(const short *img, unsigned n, short &high, short &low, float frac, bool skipZeros) {
  MathUtils::findImgHistLimits(img, n, high, low, frac, skipZeros);
}

namespace {

// Header and volumes of one file, freed together.
struct NiftiFile {
  nifti_image *nim = nullptr;
  nifti_brick_list bricks{};
  NiftiFile() = default;
  // Copying is ruled out because two holders would free the same header and bricks.
  NiftiFile(const NiftiFile &) = delete;
  NiftiFile &operator=(const NiftiFile &) = delete;
  ~NiftiFile() {
    if (bricks.bricks)
      nifti_free_NBL(&bricks);
    if (nim)
      nifti_image_free(nim);
  }
  // False for a file that cannot be read, or whose header asks for more
  // than the program holds or than the file carries: the library would
  // allocate what the header declares and fill a short file with zeros.
  bool read(const std::string &name) {
    // The second argument 0 reads the header without the voxel data, so the checks below cost no
    // large allocation.
    nifti_image *header = nifti_image_read(name.c_str(), 0);
    if (!header)
      return false;
    const int64_t nx = std::max<int64_t>(header->nx, 1), ny = std::max<int64_t>(header->ny, 1);
    // Loading pads each slice to a square of the longer side, so the limit is checked on the
    // square. For 4096 x 1 slices it allows 2^28 / 4096 / 4096 = 16 slices, though the file itself
    // holds few samples.
    const int64_t square = std::max(nx, ny);
    // Counts the slices of all volumes together; the sizes were raised to at least 1 above, so
    // nothing is divided by zero.
    const int64_t slices = int64_t(header->nvox) / (nx * ny);
    // a negative dimension wraps the (unsigned) count; the square's samples
    // are bounded by division, since they may not fit in 64 bits
    bool fits = uint64_t(header->nvox) <= uint64_t(kMaxSamples) && slices <= kMaxSamples / square / square;
    // The length of a compressed file says nothing about the data inside, so only plain files are
    // compared with their header.
    if (fits && header->iname && !nifti_is_gzfile(header->iname)) {
      std::error_code ec;
      const auto size = std::filesystem::file_size(header->iname, ec);
      // A 64 x 64 x 30 volume of 2-byte voxels at offset 352 needs 352 + 245760 = 246112 bytes. A
      // file whose size cannot be found is refused too.
      fits = !ec && int64_t(size) >= int64_t(header->iname_offset) + int64_t(header->nvox) * header->nbyper;
    }
    nifti_image_free(header);
    if (!fits)
      return false;
    // A null list asks for all volumes, one brick each, in file order.
    nim = nifti_image_read_bricks(name.c_str(), 0, nullptr, &bricks);
    return nim != nullptr;
  }
};

// A 1-based 4x4 identity matrix.
struct Matrix4 : utilities::WorkMatrix4 {
  // Rows and columns run from 1 to 4, as in the other float ** matrices here; index 0 is not used.
  Matrix4() {
    for (int r = 1; r <= 4; ++r)
      for (int c = 1; c <= 4; ++c)
        (*this)[r][c] = r == c ? 1.0f : 0.0f;
  }
};

bool OwnFile(const nifti_image *nim) {
  // Only the program's own mark: a foreign aux_file that happens to be a
  // part of the name must not have its cal_max taken as a scale.
  return std::strncmp(nim->aux_file, AnalyzeUtils::kProductName, sizeof nim->aux_file) == 0;
}

// The factor that turns stored 16-bit values back into real ones. The writer below puts it in
// cal_max, a field other programs use for display, so it counts only in files with the program's
// mark. A zero there means 1.
float OwnScale(const nifti_image *nim) {
  if (nim->datatype != DT_INT16 || !OwnFile(nim))
    return 1.0f;
  return nim->cal_max == 0.0f ? 1.0f : nim->cal_max;
}

struct HeaderScaling {
  double slope = 1.0, inter = 0.0;
  bool applies = false;
  explicit HeaderScaling(const nifti_image *nim) {
    // NIfTI defines a slope of 0 as no scaling, so it must not be multiplied in.
    slope = nim->scl_slope == 0.0f ? 1.0 : double(nim->scl_slope);
    inter = nim->scl_inter;
    // False lets the callers copy or scan raw values. With slope 2 and intercept -1000 it is true,
    // and a stored 600 becomes 200.
    applies = nim->scl_inter != 0.0f || (nim->scl_slope != 1.0f && nim->scl_slope != 0.0f);
  }
  double operator()(double v) const { return applies ? v * slope + inter : v; }
};

// Keep in step with ForType: a type accepted here but absent there would have its voxels skipped
// without an error.
bool Supported(int datatype) {
  switch (datatype) {
  case DT_UINT8:
  case DT_INT16:
  case DT_INT32:
  case DT_FLOAT32:
  case DT_FLOAT64:
  case DT_UINT16:
  case DT_UINT32:
    return true;
  default:
    return false;
  }
}

// Calls f(value, isNaN) for voxel k of a brick of the given type.
template <class F> void ForType(int datatype, F &&f) {
  // The pointer passed to f is null and only carries the voxel type; f derives T from it and runs
  // its own loop. The type is thus chosen once per call rather than once per voxel. Unlisted types
  // do not call f.
  switch (datatype) {
  case DT_UINT8:
    f(static_cast<const uint8_t *>(nullptr));
    break;
  case DT_INT16:
    f(static_cast<const int16_t *>(nullptr));
    break;
  case DT_INT32:
    f(static_cast<const int32_t *>(nullptr));
    break;
  case DT_FLOAT32:
    f(static_cast<const float *>(nullptr));
    break;
  case DT_FLOAT64:
    f(static_cast<const double *>(nullptr));
    break;
  case DT_UINT16:
    f(static_cast<const uint16_t *>(nullptr));
    break;
  case DT_UINT32:
    f(static_cast<const uint32_t *>(nullptr));
    break;
  default:
    break;
  }
}

// A row of n values into `to`, reversed when asked; their range widens
// lo..hi. Kept apart from the conversions so that it runs in vector registers.
template <bool Reverse, class T>
void CopyRow(const T *from, int16_t *__restrict to, int n, int &lo, int &hi) {
  // lo and hi must fit 16 bits on entry; the caller starts them at 32767 and -32768 so that the
  // first value replaces both.
  int16_t mn = int16_t(lo), mx = int16_t(hi);
  for (int c = 0; c < n; ++c) {
    // Reversed, a row of 4 takes from[3] first and from[0] last. The cast loses nothing for the
    // 8-bit and signed 16-bit rows that are copied raw.
    const int16_t v = int16_t(from[Reverse ? n - 1 - c : c]);
    to[c] = v;
    mn = v < mn ? v : mn;
    mx = v > mx ? v : mx;
  }
  lo = mn;
  hi = mx;
}

// A double beyond single precision has no defined conversion to float, hence the clamp first.
float ToFloat(double v) { return float(std::clamp(v, -3.4e38, 3.4e38)); }

// Limits to -32768..32767, so 40000 becomes 32767. The cast drops fractions, which is why callers
// apply floor or trunc to the value beforehand.
int16_t Clamp16(double v) {
  return int16_t(std::clamp(v, double(std::numeric_limits<int16_t>::min()),
                            double(std::numeric_limits<int16_t>::max())));
}

// The value between two markers of the description, 0 when it says "NA".
float DescriptionValue(const std::string &d, const char *from, const char *to) {
  // For "-TR:2000-TE:30", the markers "-TR:" and "-TE:" enclose 2000. A missing first marker gives
  // 0; a null or missing second one takes the rest of the text.
  const size_t a = d.find(from);
  if (a == std::string::npos)
    return 0;
  const size_t start = a + std::strlen(from);
  const size_t end = to ? d.find(to, start) : std::string::npos;
  const std::string text = d.substr(start, end == std::string::npos ? std::string::npos : end - start);
  if (text.find("NA") != std::string::npos)
    return 0;
  return float(plat::StrToFloatDef(plat::Trim(text), 0.0));
}

// The full list, where there is one, already covers the images of the active array, so only one of
// the two is deleted from. The active array itself is left holding dead pointers, and the caller
// has to replace it at once.
void ReleaseSeriesImages(ImageSeries &s) {
  if (s.allImageArray)
    s.allImageArray->deleteItems();
  else if (s.activeImageArray)
    s.activeImageArray->deleteItems();
  s.allImageArray.reset();
  s.teSortImageArray.reset();
  s.sliceSortImageArray.reset();
  s.dynScanSortImageArray.reset();
}

// Leaves an empty vector, not a null pointer, ready for the matrices of the files to come.
void FreeAffineMatrices(ImageSeries &s) {
  s.affineMatrices = std::make_unique<std::vector<utilities::WorkMatrix4>>();
}

std::string WithoutExtension(const std::string &name) {
  const std::string ext = plat::ExtractFileExt(name);
  return ext.empty() ? name : name.substr(0, name.size() - ext.size());
}

// An open image file of a header just written, closed with its holder.
struct OpenImageFile {
  znzFile fp = nullptr;
  OpenImageFile() = default;
  OpenImageFile(const OpenImageFile &) = delete;
  OpenImageFile &operator=(const OpenImageFile &) = delete;
  ~OpenImageFile() { close(); }
  void close() {
    if (fp)
      znzclose(fp);
    // Cleared so that the destructor, or a second close, does not close the same handle again.
    fp = nullptr;
  }
};

struct HeaderHolder {
  nifti_image *nim = nullptr;
  HeaderHolder() = default;
  HeaderHolder(const HeaderHolder &) = delete;
  HeaderHolder &operator=(const HeaderHolder &) = delete;
  ~HeaderHolder() { reset(nullptr); }
  // Frees the former header before taking the next, so a loop that writes many files holds one
  // header at a time.
  void reset(nifti_image *n) {
    if (nim)
      nifti_image_free(nim);
    nim = n;
  }
};

[[noreturn]] void WriteFailed(const nifti_image *nim) {
  throw plat::Exception(std::string("Could not write the file ") + (nim && nim->iname ? nim->iname : "") +
                        ".");
}

// Writes the header and opens the image data; raises naming the file.
void OpenForWrite(nifti_image *nim, OpenImageFile &file) {
  // The header builder's result is passed in unchecked by the callers; a null one is turned into
  // an exception here.
  if (!nim)
    throw plat::Exception("Could not make the NIfTI header.");
  file.close();
  // Mode 2 writes the header and leaves the image file open at the place where the voxel data
  // begin; the callers then append to it.
  file.fp = nifti_image_write_hdr_img(nim, 2, "wb");
  if (!file.fp)
    WriteFailed(nim);
}

} // namespace

// A file read for its value range and kept, so that getAnalyzeImages need not read it again. One
// entry is held at a time.
struct AnalyzeFileIO::Cached {
  std::string name;
  NiftiFile file;
};

AnalyzeFileIO::AnalyzeFileIO() = default;
// Defined here, where Cached is a complete type, because destroying the cached entry needs its
// definition.
AnalyzeFileIO::~AnalyzeFileIO() = default;

std::string AnalyzeFileIO::imageFileName(const std::string &name) {
  const std::string ext = plat::ExtractFileExt(name);
  // A .mat file holds no pixels, so "scan.mat" stands for "scan.img" beside it. The test ignores
  // case.
  if (plat::LowerCase(ext) == ".mat")
    return name.substr(0, name.size() - ext.size()) + ".img";
  return name;
}

void AnalyzeFileIO::loadImageSeries(plat::TStringList *files, WinDomain *d, int, int, int, LoadProgress,
                                    void *) {
  bind(d);
  // A starting value; getAnalyzeImageOrient has the geometry recomputed at the end of the load if
  // the files supplied a matrix.
  series->geometry.ImOrient = ioSagittal;
  loadAnalyzeImages(files);
}

// Finds the lowest and highest real value over all files and from them one rescale factor, so that
// every slice of the load shares a scale. It must run before getAnalyzeImages, which reads the
// limits, rescale and rescaleFactor set here. It throws on a file that cannot be read or has an
// unsupported type.
void AnalyzeFileIO::calculateLimits(plat::TStringList *files, bool &dimensionsDiffer) {
  const GeneralSettings &g = *GeneralSettings::GetInstance();
  pixelScale = 1.0f;
  // Starts with the range inside out, so that the first value seen sets both ends; if none is
  // seen, both become 0 below.
  double hi = -3.4028235e38, lo = 3.4028235e38;
  double ownScale = 1.0;
  dimensionsDiffer = false;
  bool floating = false, seen = false;
  int nx = 0, ny = 0, nz = 0;
  cached.reset();
  for (int f = 0; f < files->Count(); ++f) {
    const std::string name = imageFileName(files->Get(f));
    auto entry = std::make_unique<Cached>();
    entry->name = name;
    NiftiFile &file = entry->file;
    if (!file.read(name))
      throw plat::Exception("Cannot open " + name + ".\nInvalid file format or not enough memory.");
    const nifti_image *nim = file.nim;
    if (f == 0) {
      nx = nim->nx;
      ny = nim->ny;
      nz = nim->nz;
    } else if (nim->nx != nx || nim->ny != ny || nim->nz != nz) {
      // Only reported: the scan goes on, and the caller decides to load just the first file.
      dimensionsDiffer = true;
    }
    if (!Supported(nim->datatype))
      throw plat::Exception(name + " is unsupported NIfTI image format.");
    const HeaderScaling scaling(nim);
    if (nim->datatype == DT_INT16)
      ownScale = OwnScale(nim);
    if (nim->datatype == DT_FLOAT32 || nim->datatype == DT_FLOAT64)
      floating = true;
    // Unscaled bytes are given the full range 0 to 255 without a look at the voxels.
    if (nim->datatype == DT_UINT8 && !scaling.applies) {
      hi = std::max(hi, 255.0);
      lo = std::min(lo, 0.0);
      seen = true;
    } else {
      const size_t n = size_t(file.bricks.bsize) / size_t(nim->nbyper);
      const double own = nim->datatype == DT_INT16 ? OwnScale(nim) : 1.0;
      ForType(nim->datatype, [&](auto tag) {
        using T = std::remove_const_t<std::remove_pointer_t<decltype(tag)>>;
        double bh = -3.4028235e38, bl = 3.4028235e38;
        for (int b = 0; b < file.bricks.nbricks; ++b) {
          const T *data = static_cast<const T *>(file.bricks.bricks[b]);
          if constexpr (std::is_integral_v<T>) {
            // Whole numbers without any scaling are compared in their own type, which avoids a
            // conversion to double per voxel.
            if (!scaling.applies && own == 1.0 && n > 0) {
              // the common case: the range of the raw values, in their own type
              T h = data[0], l = data[0];
              for (size_t k = 1; k < n; ++k) {
                h = std::max(h, data[k]);
                l = std::min(l, data[k]);
              }
              bh = std::max(bh, double(h));
              bl = std::min(bl, double(l));
              seen = true;
              continue;
            }
          }
          if (!scaling.applies && own == 1.0) {
            // the range of the raw values
            for (size_t k = 0; k < n; ++k) {
              double v = double(data[k]);
              if constexpr (std::is_floating_point_v<T>)
                if (!std::isfinite(v)) // infinities count as NaN does
                  v = 0;
              bh = std::max(bh, v);
              bl = std::min(bl, v);
            }
          } else {
            for (size_t k = 0; k < n; ++k) {
              double v = double(data[k]);
              if constexpr (std::is_floating_point_v<T>)
                if (!std::isfinite(v))
                  v = 0;
              // Header scaling comes first and the program's own scale second, the same order as
              // in the loader; otherwise the limits would not fit the pixels.
              v = scaling(v) * own;
              if (!std::isfinite(v))
                continue;
              bh = std::max(bh, v);
              bl = std::min(bl, v);
            }
          }
          seen = seen || n > 0;
        }
        hi = std::max(hi, bh);
        lo = std::min(lo, bl);
      });
    }
    // Replaces the previous file, so only the last one stays in memory. For a single-file load
    // this saves the second read.
    cached = std::move(entry);
  }
  if (!seen)
    hi = lo = 0;
  // With hi equal to lo this divides by zero, which yields an infinity or NaN in floating point;
  // the first branch is then taken and factor is not used.
  const double factor = g.SclMax / (hi - lo);
  if (hi == lo) {
    // All voxels are equal, so there is no range to stretch and the value is taken as it is.
    limitMax = limitMin = ToFloat(hi);
    rescale = false;
    rescaleFactor = 1.0f;
  } else if (!(g.SclFlt && floating) && ownScale == 1.0 && hi <= 32767 && lo >= -32768 &&
             hi >= g.SclDnPxlMax) {
    // Values stay unscaled when they fit 16 bits, carry no scale of the program's own and peak at
    // SclDnPxlMax or above. Floating point data get here only while SclFlt is off.
    rescale = false;
    rescaleFactor = 1.0f;
    limitMax = float(hi);
    limitMin = float(lo);
  } else if (factor > 0 && factor < 3.4e38 && 1.0 / factor < 3.4e38) {
    // The range is stretched to a width of SclMax. For values 0 to 2 and SclMax 1000 the factor is
    // 500, the pixel scale 0.002 and the upper limit 1000; stored value times pixel scale gives
    // the real value again.
    rescale = true;
    rescaleFactor = float(factor);
    pixelScale = 1.0f / rescaleFactor;
    limitMax = ToFloat(hi * rescaleFactor);
    limitMin = ToFloat(lo * rescaleFactor);
  } else {
    // a range beyond single precision: the values are taken as they are
    rescale = false;
    rescaleFactor = 1.0f;
    limitMax = ToFloat(hi);
    limitMin = ToFloat(lo);
  }
  // The domain gets the scale and a first window, with the limits rounded to the nearest 16-bit
  // value.
  domain->setPixScale(pixelScale);
  domain->setWinMax(Clamp16(std::floor(double(limitMax) + 0.5)));
  domain->setWinMin(Clamp16(std::floor(double(limitMin) + 0.5)));
}

// Replaces the series with the images of the given files. The old images go first, calculateLimits
// then fixes the common scale, getAnalyzeImages appends the slices file by file, and the geometry
// and display state are set from the first image at the end.
void AnalyzeFileIO::loadAnalyzeImages(plat::TStringList *files) {
  WinDomain *d = domain;
  ImageSeries &s = *series;
  const BusyCursorScope busy(d->getBaseWinIF(), BusyCursor);
  d->setProgressBarVisible(true);
  d->setProgressBar(unsigned(std::max(files->Count() - 1, 0)), 0);
  ReleaseSeriesImages(s);
  s.activeImageArray = std::make_unique<ImageList>();
  // The current image was among those just deleted, so the pointer is cleared before anything can
  // use it.
  d->setCurrentImageOnly(nullptr);
  FreeAffineMatrices(s);
  fileCount = files->Count();
  bool differ = false;
  try {
    calculateLimits(files, differ);
  } catch (...) {
    // The progress bar and the cached file are cleaned up here, since the exception leaves the
    // function.
    d->setProgressBarVisible(false);
    cached.reset();
    throw;
  }
  if (differ) {
    showGeneralMessage(itWarning, dtOK, "Velmorane",
                       "Sorry, cannot merge multiple files with different image dimensions.\nOnly images in "
                       "first file loaded");
    fileCount = 1;
  }
  int volumes = 0;
  try {
    for (int f = 0; f < fileCount; ++f) {
      const int n = getAnalyzeImages(files->Get(f), f);
      if (fileCount > 1 && n == 1)
        d->stepProgress();
      volumes += n;
    }
  } catch (...) {
    cached.reset();
    d->setProgressBarVisible(false);
    // Slices loaded before the failure remain in the list, and the count has to agree with them.
    s.imageCount = s.activeImageArray->Count();
    throw;
  }
  cached.reset();
  d->setProgressBarVisible(false);
  s.imageCount = s.activeImageArray->Count();
  if (s.imageCount == 0)
    throw plat::Exception("No valid image could be loaded");
  nImage *first = s.activeImageArray->First();
  d->setCurrentImageOnly(first);
  const ImagePar *fp = first->GetImageParameters();
  voxelSize[0] = fp->pixelSpacingRow;
  voxelSize[1] = fp->pixelSpacingColumn;
  voxelSize[2] = fp->sliceSpacing;
  // Runs before the voxel sizes are stored in the geometry, so that the sizes from the header are
  // the ones that remain.
  getAnalyzeImageOrient();
  s.geometry.xdim = voxelSize[0];
  s.geometry.ydim = voxelSize[1];
  s.geometry.zdim = voxelSize[2];
  d->setImageSize(DisplaySize(first->getImageDisplaySize()));
  s.teCount = 1;
  s.dynScanCount = 1;
  d->setCaption(plat::ExtractFileName(files->Get(0)));
  d->setImageRect({0, 0, first->width, first->height});
  d->notifyUpdateColorBar();
  d->setCurrentIndexOnly(0);
  GeneralAttrib::GetInstance()->numDynamics = s.imageCount;
  s.imageCount = s.activeImageArray->Count();
  d->setScrollBar(unsigned(s.imageCount - 1), 0);
  // Overrides the per-file count left by getAnalyzeImages: three files of one volume each make 3
  // here.
  s.dynScanCount = volumes;
  // Both directions need more than one entry. A single slice over time, or a single volume, stays
  // a plain series.
  if (s.sliceCount > 1 && volumes > 1) {
    s.dynScanSortImageArray = std::make_unique<ImageList>();
    s.sliceSortImageArray = std::make_unique<ImageList>();
    d->setMultiDim(WinDomain::SERIES_SLICE, WinDomain::SERIES_DYNSCAN);
    // A second list of the same image pointers, not new images; freeing through both would delete
    // them twice.
    s.allImageArray = std::make_unique<ImageList>(*s.activeImageArray);
    // Slices were appended volume by volume, so the slice index runs fastest.
    s.seqSlices = true;
    s.seqDynScans = false;
    d->updateScrollBar();
  }
  d->notifyUpdateBitmap();
  d->setCurrentIndexOnly(0);
  ImageFormat &format = *ImageFormat::GetInstance();
  // The voxel size of the loaded file becomes the default that doUpdateGenParameters would write.
  format.defXdim = fp->pixelSpacingRow;
  format.defYdim = fp->pixelSpacingColumn;
  format.defZdim = fp->sliceSpacing;
  d->setScrollBarPosition(0);
}

// Appends the slices of one file to the active array and returns the number of volumes taken. It
// relies on the limits and the scale from calculateLimits and on fileCount being set.
int AnalyzeFileIO::getAnalyzeImages(const std::string &fileName, int fileIndex) {
  const GeneralSettings &g = *GeneralSettings::GetInstance();
  WinDomain *d = domain;
  ImageSeries &s = *series;
  const std::string name = imageFileName(fileName);
  std::unique_ptr<Cached> entry;
  // Takes the file over from the range scan if it is the one kept there; the cache is then empty
  // and the data are freed when this function returns.
  if (cached && cached->name == name)
    entry = std::move(cached);
  else {
    entry = std::make_unique<Cached>();
    entry->name = name;
    if (!entry->file.read(name))
      throw plat::Exception("Cannot open " + name +
                            ".\nInvalid Analyze 7.5 or NIfTI-1 image or not enough memory.");
  }
  nifti_image *nim = entry->file.nim;
  const nifti_brick_list &nbl = entry->file.bricks;
  if (!Supported(nim->datatype))
    throw plat::Exception(name + " is unsupported NIfTI image format.");
  bool mirrorRows = false, mirrorColumns = false;
  getNiftiReorientReq(nim, &mirrorRows, &mirrorColumns);
  const int nx = nim->nx, ny = std::max(nim->ny, 1), nz = std::max(nim->nz, 1), nt = std::max(nim->nt, 1);
  if (fileCount == 1)
    d->setProgressBar(unsigned(nt >= 2 ? nt - 1 : nz - 1), 0);
  const float TR = nt >= 4 ? nim->dt : 1.0f;
  // The side of the square image into which every slice is placed.
  const int N = std::max(nx, ny);
  // Every slice becomes a square: a long thin volume would ask for far more
  // than the file holds.
  if (int64_t(N) * N * nz * nt > kMaxSamples)
    throw plat::Exception("Cannot open " + name +
                          ".\nInvalid Analyze 7.5 or NIfTI-1 image or not enough memory.");
  if (char *text = nifti_image_to_ascii(nim)) {
    s.infoText = text;
    // The library allocates this text with malloc, so it is released with free.
    std::free(text);
  }
  // One chosen volume of a multi-volume file, or all of them.
  const int firstVolume = volumeToLoad > 0 ? std::min(volumeToLoad, nt) - 1 : 0;
  // volumeToLoad counts from 1, and 0 means all. For volume 2 of 5 the loop covers index 1 alone;
  // a number beyond the last volume is lowered to the last.
  const int endVolume = volumeToLoad > 0 ? firstVolume + 1 : nt;
  s.sliceCount = nz;
  s.dynScanCount = endVolume - firstVolume;
  const HeaderScaling scaling(nim);
  const double own = OwnScale(nim);
  // The header field has a fixed size and need not end in a zero, so its length is bounded by the
  // field.
  const std::string descrip(nim->descrip, strnlen(nim->descrip, sizeof nim->descrip));
  // The sequence values are read only if all four markers are there, because each value ends where
  // the next marker begins.
  const bool markers = descrip.find("-TR:") != std::string::npos &&
                       descrip.find("-TE:") != std::string::npos &&
                       descrip.find("-FA:") != std::string::npos && descrip.find("-TI:") != std::string::npos;
  float seq[4] = {0, 0, 0, 0};
  if (markers) {
    seq[0] = DescriptionValue(descrip, "-TR:", "-TE:");
    seq[1] = DescriptionValue(descrip, "-TE:", "-FA:");
    seq[2] = DescriptionValue(descrip, "-FA:", "-TI:");
    seq[3] = DescriptionValue(descrip, "-TI:", nullptr);
  }
  // one brick per volume, each holding exactly the volume's slices
  if (nbl.nbricks != nt || int64_t(nbl.bsize) != int64_t(nx) * ny * nz * nim->nbyper)
    throw plat::Exception("Error in memory segmentation procedure");
  const bool nifti = nim->nifti_type != NIFTI_FTYPE_ANALYZE;
  const int16_t wMax = Clamp16(std::floor(double(limitMax) + 0.5));
  const int16_t wMin = Clamp16(std::floor(double(limitMin) + 0.5));
  // Centres a narrow slice: 192 columns in a 256 square start at column 32. At most one of the two
  // offsets differs from 0.
  const int colStart = nx < ny ? (N - nx) / 2 : 0;
  const int rowStart = ny < nx ? (N - ny) / 2 : 0;
  const double factor = rescale ? rescaleFactor : 1.0;
  // Folds the program's own scale and the rescale factor into one multiplication, applied after
  // the header's slope and intercept.
  const double voxelScale = (nim->datatype == DT_INT16 ? own : 1.0) * factor;
  // Values that need no conversion are copied as they are: a square slice
  // then writes every pixel of its image.
  const bool rawCopy =
      (nim->datatype == DT_INT16 || nim->datatype == DT_UINT8) && !scaling.applies && voxelScale == 1.0;
  for (int t = firstVolume; t < endVolume; ++t) {
    for (int z = 0; z < nz; ++z) {
      // Held by a unique_ptr until it joins the list, so an exception in between frees the image.
      auto im = std::make_unique<nImage>(nullptr, name);
      im->fileName = plat::ExtractFileName(name);
      // The domain points at the image under construction. After the loops the last slice is
      // current, and setMatFilefromNiftiHeader falls back on it.
      d->setCurrentImageOnly(im.get());
      im->width = im->height = N;
      im->pixelCount = N * N;
      im->imageNo = (z + 1) * (fileIndex + 1);
      ImagePar &p = *im->GetImageParameters();
      p.fileType = nifti ? FT_NIFTI : FT_ANALYZE;
      p.pixelSpacingRow = nim->dx;
      p.pixelSpacingColumn = nim->dy;
      p.sliceSpacing = p.sliceThickness = nim->dz;
      p.columns = uint16_t(nx);
      p.rows = uint16_t(ny);
      if (nt > 1 && z == 0) {
        PerfusionAttrib::GetInstance()->fDelT = TR;
        GeneralAttrib::GetInstance()->tempRes = TR;
      }
      if (markers) {
        p.repetitionTime = seq[0];
        p.echoTime = seq[1];
        p.flipAngle = seq[2];
        p.inversionTime = seq[3];
      }
      im->pixelSpacingKnown = im->sliceThicknessKnown = true;
      im->echoNo = 1;
      im->sliceNo = z + 1;
      p.modality = MOD_MR;
      // Numbers the volumes within a multi-volume file, or the files when each holds a single
      // volume; both count from 1.
      im->dynamicNo = nt > 1 ? t + 1 : fileIndex + 1;
      p.seriesDescription = descrip;
      s.descriptor = descrip;
      // A square raw copy writes every pixel, so no prior fill is needed. In the other cases the
      // border and skipped voxels keep what Allocate put there.
      if (rawCopy && nx == ny)
        im->AllocateForOverwrite();
      else
        im->Allocate();
      double vmax = -1000000, vmin = 1000000;
      // The range of a slice copied as it is, for its histogram.
      int sliceLo = 0, sliceHi = -1;
      int16_t *out = im->pixels.get();
      const size_t sliceOffset = size_t(z) * size_t(nx) * size_t(ny);
      ForType(nim->datatype, [&](auto tag) {
        using T = std::remove_const_t<std::remove_pointer_t<decltype(tag)>>;
        const T *data = static_cast<const T *>(nbl.bricks[t]) + sliceOffset;
        // Decided at compile time, so wider and floating point types do not instantiate the raw
        // copy.
        if constexpr (std::is_integral_v<T> && sizeof(T) <= 2) {
          if (rawCopy) {
            int lo = 32767, hi = -32768;
            for (int r = 0; r < ny; ++r) {
              // With mirrored rows, output row 0 reads the last file row. The target is shifted by
              // the centring offsets, while the source keeps its width of nx.
              const T *row = data + size_t(mirrorRows ? ny - 1 - r : r) * size_t(nx);
              int16_t *to = out + size_t(r + rowStart) * size_t(N) + size_t(colStart);
              if (mirrorColumns)
                CopyRow<true>(row, to, nx, lo, hi);
              else
                CopyRow<false>(row, to, nx, lo, hi);
            }
            if (nx > 0) {
              vmax = hi;
              vmin = lo;
              // Set only on this path. The starting pair 0 and -1 has its low above its high,
              // which marks the range as unknown for the histogram step below.
              sliceLo = lo;
              sliceHi = hi;
            }
            // Leaves the lambda, not the function, and so skips the converting loop.
            return;
          }
        }
        for (int r = 0; r < ny; ++r) {
          const T *row = data + size_t(mirrorRows ? ny - 1 - r : r) * size_t(nx);
          int16_t *to = out + size_t(r + rowStart) * size_t(N) + size_t(colStart);
          for (int c = 0; c < nx; ++c) {
            double v = double(row[mirrorColumns ? nx - 1 - c : c]);
            // NaN and infinite voxels are passed over: the pixel keeps its initial value and the
            // slice range is not touched.
            if constexpr (std::is_floating_point_v<T>)
              if (!std::isfinite(v))
                continue;
            v = scaling(v) * voxelScale;
            if (!std::isfinite(v))
              continue;
            // Rounds to the nearest whole number, so 2.5 becomes 3, and clamps to 16 bits.
            to[c] = Clamp16(std::floor(v + 0.5));
            vmax = std::max(vmax, v);
            vmin = std::min(vmin, v);
          }
        }
      });
      im->pixelScale = pixelScale;
      im->windowMax = wMax;
      im->windowMin = wMin;
      // With SclWin on, the window is taken from the slice's own histogram; otherwise it spans the
      // limits of the whole load.
      if (g.SclWin) {
        short high = wMax, low = wMin;
        // A square slice fills its image: its first nx x ny values are the
        // ones just copied, whose range is known.
        if (nx == ny && sliceLo <= sliceHi)
          MathUtils::findImgHistLimits(out, unsigned(nx * ny), sliceLo, sliceHi, high, low, 0.98f, false);
        else
          AnalyzeHistLimits(out, unsigned(nx * ny), high, low, 0.98f, false);
        im->windowMax = high;
        im->windowMin = low;
      }
      // The range was gathered before rounding, so it is cut to whole numbers towards zero and
      // clamped.
      im->imageMax = Clamp16(std::trunc(vmax));
      im->imageMin = Clamp16(std::trunc(vmin));
      // Works on the span in real units, stored range times pixel scale, since that is what
      // readouts show.
      im->setNumberOfDecimalDigits(pixelScale * float(im->imageMax - im->imageMin));
      // The window drawn first is the one its label shows: the detected one
      // when the window is detected; Reset goes back to the files' range.
      const int W = int(wMax) - int(wMin);
      // With wMax 1000 and wMin -200 the width is 1200 and the level 600 - 200 = 400.
      const int C = int(std::trunc(W * 0.5)) + wMin;
      im->defaultWindowWidth = W;
      im->defaultWindowLevel = C;
      const int shownW = int(im->windowMax) - int(im->windowMin);
      im->windowWidth = p.windowWidth = shownW;
      im->windowLevel = p.windowCenter = int(std::trunc(shownW * 0.5)) + im->windowMin;
      // From here the list refers to the image, and it is freed with the series.
      s.activeImageArray->Add(im.release());
      if (fileCount == 1 && nt == 1)
        d->stepProgress();
    }
    if (fileCount == 1 && nt > 1)
      d->stepProgress();
  }
  // One matrix is added per file, after its slices, because the fallback matrix is built from the
  // current image.
  if (nifti) {
    Matrix4 m;
    setMatFilefromNiftiHeader(nim, m.get());
    s.addAffineMatrix(m.get());
  }
  // The mirroring is noted only when imgFlipSPM is set; saveAsAnalyze reads these flags to turn
  // the pixels back when writing.
  const bool record = g.imgFlipSPM;
  s.columnsMirrored = record && mirrorColumns;
  s.rowsMirrored = record && mirrorRows;
  s.fromNifti = nifti;
  return endVolume - firstVolume;
}

// Tells from the directions of the file's first two axes which of them must be reversed for
// display. A first axis running left to right mirrors the columns, and with it a second axis
// running back to front or bottom to top mirrors the rows. If the first axis runs from bottom to
// top or back, nothing is mirrored.
void AnalyzeFileIO::getNiftiReorientReq(nifti_image *nim, bool *mirrorRows, bool *mirrorColumns) {
  *mirrorRows = *mirrorColumns = false;
  const bool sform = GeneralSettings::GetInstance()->useNiftiSformGeom && nim->sform_code >= 1;
  int i = 0, j = 0, k = 0;
  // Yields for i, j and k the anatomical direction closest to each voxel axis. The sform is used
  // only if the setting allows it and its code says it is filled.
  nifti_mat44_to_orientation(sform ? nim->sto_xyz : nim->qto_xyz, &i, &j, &k);
  if (i == NIFTI_L2R || i == NIFTI_R2L) {
    *mirrorColumns = i == NIFTI_L2R;
    *mirrorRows = j == NIFTI_I2S || j == NIFTI_P2A;
  } else if (i == NIFTI_P2A || i == NIFTI_A2P) {
    *mirrorColumns = i == NIFTI_P2A;
    *mirrorRows = j == NIFTI_I2S;
  }
}

// Builds a diagonal matrix from the voxel sizes with the origin shifted back by half the extent:
// 256 columns of 1 mm give an x offset of -128. Without an image the spacings are 1.
void AnalyzeFileIO::setDefaultAffineMat(nImage *image, float **M) {
  const ImagePar *p = image ? image->GetImageParameters() : nullptr;
  const float dx = p ? p->pixelSpacingRow : 1, dy = p ? p->pixelSpacingColumn : 1,
              dz = p ? p->sliceSpacing : 1;
  const int w = image ? image->width : 0, h = image ? image->height : 0, n = image ? image->sliceNo : 1;
  // Written in ordinary zero-based form and then copied to M, whose indexes start at 1.
  const float rows[4][4] = {{dx, 0, 0, -0.5f * dx * float(w)},
                            {0, dy, 0, -0.5f * dy * float(h)},
                            {0, 0, dz, -0.5f * dz * float(n)},
                            {0, 0, 0, 1}};
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c)
      M[r + 1][c + 1] = rows[r][c];
}

// Chooses the sform if enabled and present, then the qform, then the default matrix.
void AnalyzeFileIO::setMatFilefromNiftiHeader(nifti_image *nim, float **M) {
  auto take = [&](const mat44 &a) {
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 4; ++c)
        M[r + 1][c + 1] = a.m[r][c];
    M[4][1] = M[4][2] = M[4][3] = 0;
    M[4][4] = 1;
  };
  // A code says the matrix is real; its origin may well be (0, 0, 0).
  const bool sform = nim->sform_code >= 1 && GeneralSettings::GetInstance()->useNiftiSformGeom;
  if (sform) {
    take(nim->sto_xyz);
  } else if (nim->qform_code > 0) {
    take(nim->qto_xyz);
  } else {
    // Returns before the sign change below, which is meant for matrices in NIfTI coordinates only.
    setDefaultAffineMat(domain->currentImage, M);
    return;
  }
  // NIfTI counts x towards the right and y towards the front; negating the first two rows gives
  // the DICOM directions, left and back.
  for (int c = 1; c <= 4; ++c) {
    M[1][c] = -M[1][c];
    M[2][c] = -M[2][c];
  }
}

void AnalyzeFileIO::getAnalyzeImageOrient() {
  ImageSeries &s = *series;
  // Without a matrix from the files the geometry stays as it was set.
  if (!s.affineMatrices || s.affineMatrices->empty() || int(s.geometry.ImOrient) == 6)
    return;
  s.updateImageGeometry();
}

// ---- writing

void AnalyzeFileIO::findMinPixScale(ImageList *images) {
  // Finds the smallest pixel scale among the images, to be shared by a whole 16-bit file. Scaling
  // up to the finest step keeps the most detail. Images of one constant value are left out, and if
  // all are such, 1000 remains.
  minPixScale = 1000.0f;
  for (int i = 0; i < images->Count(); ++i) {
    const nImage *im = images->getItem(i);
    if (im->imageMin != im->imageMax)
      minPixScale = std::min(minPixScale, im->pixelScale);
  }
}

// Converts one image into out, which must have room for pixelCount values of the given type. An
// image without pixels writes nothing. In overlay mode the overlay's values and scale replace
// those of the image.
void AnalyzeFileIO::reformatPixelsForSave(void *out, int dataType, ImageList *images, int index,
                                          bool mirrorRows, bool mirrorColumns, bool overlayMode,
                                          bool mapOverlay) {
  nImage *im = images->getItem(index);
  const int n = im->pixelCount;
  if (n <= 0)
    return;
  double s = im->pixelScale;
  double upper = im->imageMax, lower = im->imageMin;
  const OverlayStruct *ov = nullptr;
  if (im->overlays && !im->overlays->empty()) {
    // An image may have fewer overlays than the chosen index suggests, so the index is limited to
    // its last one.
    const size_t at = std::min<size_t>(domain ? domain->currentOverlayIndex : 0, im->overlays->size() - 1);
    ov = (*im->overlays)[at].get();
  }
  // An image without a plane writes zeros.
  const int16_t *source = im->pixels.get();
  if (overlayMode) {
    source = ov && ov->values ? ov->values.get() : nullptr;
    if (ov) {
      s = ov->scale;
      upper = ov->maxValue;
      lower = ov->minValue;
    }
  }
  // Every image of a file shares the one scale recorded in cal_max; values
  // beyond 16 bits are clamped.
  const bool rescaled = !overlayMode && dataType == DT_INT16 && im->pixelScale != minPixScale;
  // With a scale of 0.004 and a common one of 0.002 the ratio is 2: a stored 500 is written as
  // 1000 and still means 2.0.
  const double ratio = rescaled ? double(im->pixelScale) / double(minPixScale) : 1.0;
  const int16_t *mapped = !overlayMode && mapOverlay && ov && ov->values ? ov->values.get() : nullptr;
  auto value = [&](size_t k) {
    int16_t v = source ? source[k] : 0;
    if (rescaled)
      v = Clamp16(std::floor(v * ratio + 0.5));
    // Pixels where the overlay exceeds its lower window limit are raised to the image's maximum,
    // which draws the region bright.
    if (mapped && mapped[k] > ov->windowMin)
      v = im->imageMax;
    return v;
  };
  // Mirrored rows and columns of the width x height picture; values beyond
  // it keep their places.
  const int w = im->width, h = im->height;
  // Mirroring needs a width and height that fit the pixel count; the product is taken in 64 bits
  // so that it cannot overflow.
  const bool picture = w > 0 && h > 0 && int64_t(w) * h <= n;
  const bool flipRows = mirrorRows && picture, flipColumns = mirrorColumns && picture;
  auto each = [&](auto &&put) {
    if (!flipRows && !flipColumns) {
      for (size_t k = 0; k < size_t(n); ++k)
        put(k, value(k));
      return;
    }
    for (int r = 0; r < h; ++r) {
      // Output rows are filled in order while the source row counts from the end if mirrored, so
      // out needs no second pass.
      const size_t from = size_t(flipRows ? h - 1 - r : r) * size_t(w), to = size_t(r) * size_t(w);
      for (int c = 0; c < w; ++c)
        put(to + size_t(c), value(from + size_t(flipColumns ? w - 1 - c : c)));
    }
    for (size_t k = size_t(w) * size_t(h); k < size_t(n); ++k)
      put(k, value(k));
  };
  switch (dataType) {
  case DT_UINT8: {
    // A flat image would divide by zero, so its range is taken as 1. For limits 100 and 300 a
    // value of 200 maps to 127.5 and is written as 128.
    const double range = upper - lower == 0 ? 1 : upper - lower;
    auto *o = static_cast<uint8_t *>(out);
    each([&](size_t k, int16_t v) {
      o[k] = uint8_t(std::clamp(std::floor((v - lower) * 255.0 / range + 0.5), 0.0, 255.0));
    });
    break;
  }
  case DT_FLOAT32:
  case DT_FLOAT64: {
    PxScl vendor{};
    // The vendor's scaling is used only for original image data, not for overlays or derived
    // windows; elsewhere the value is the stored number times its scale.
    const bool useVendor = !overlayMode && !(domain && domain->isDerivedWin()) && im->setPxlScls(&vendor);
    each([&](size_t k, int16_t p) {
      double v =
          useVendor
              ? ((p - double(vendor.intIntercept)) / double(vendor.slope) - double(vendor.floatIntercept)) /
                    double(vendor.scale)
              : p * s;
      if (std::isnan(v))
        v = 0;
      if (dataType == DT_FLOAT32)
        static_cast<float *>(out)[k] = ToFloat(v);
      else
        static_cast<double *>(out)[k] = v;
    });
    break;
  }
  default: {
    auto *o = static_cast<int16_t *>(out);
    // The per-pixel route serves images whose values change or which have no plane; the rest can
    // be copied as whole rows.
    if (!source || rescaled || mapped) {
      each([&](size_t k, int16_t v) { o[k] = v; });
      break;
    }
    // The values as they are: whole rows, reversed where mirrored.
    if (!flipRows && !flipColumns) {
      std::memcpy(o, source, size_t(n) * sizeof(int16_t));
      break;
    }
    for (int r = 0; r < h; ++r) {
      const int16_t *from = source + size_t(flipRows ? h - 1 - r : r) * size_t(w);
      int16_t *to = o + size_t(r) * size_t(w);
      if (flipColumns)
        for (int c = 0; c < w; ++c)
          to[c] = from[w - 1 - c];
      else
        std::memcpy(to, from, size_t(w) * sizeof(int16_t));
    }
    // Copies the values after the picture. Reaching this point means that mirroring was granted,
    // so the picture fits n and the length is not negative.
    std::memcpy(o + size_t(w) * size_t(h), source + size_t(w) * size_t(h),
                (size_t(n) - size_t(w) * size_t(h)) * sizeof(int16_t));
    break;
  }
  }
}

// Converts the images in the given order and appends them to an open file. The buffer outlives the
// call, but its content does not: it is flushed at the end, so volumes of different files cannot
// mix.
void AnalyzeFileIO::writeImages(znzFile fp, const std::string &name, ImageList *images,
                                const std::vector<int> &order, int dataType, int bytes, bool mirrorRows,
                                bool mirrorColumns, bool overlayMode, bool mapOverlay) {
  // Images are converted into one buffer, kept for the volumes that follow,
  // and written in large pieces.
  constexpr size_t kChunk = size_t(8) << 20;
  size_t used = 0;
  auto flush = [&] {
    // A short write, as on a full disk, raises an exception naming the file.
    if (used > 0 && nifti_write_buffer(fp, writeBuffer.get(), used) != used)
      throw plat::Exception("Could not write the file " + name + ".");
    used = 0;
  };
  for (int index : order) {
    nImage *im = images->getItem(index);
    const size_t size = size_t(std::max(im->pixelCount, 0)) * size_t(bytes);
    // Pending bytes are written before the buffer is replaced, because the new one does not take
    // them over.
    if (used + size > writeBufferSize) {
      flush();
      if (size > writeBufferSize) {
        writeBufferSize = std::max(kChunk, size);
        writeBuffer.reset(new uint8_t[writeBufferSize]);
      }
    }
    reformatPixelsForSave(writeBuffer.get() + used, dataType, images, index, mirrorRows, mirrorColumns,
                          overlayMode, mapOverlay);
    used += size;
    // A 256 x 256 image of 16-bit values takes 131072 bytes, so 64 of them fill one piece of 8
    // MiB.
    if (used >= kChunk)
      flush();
  }
  flush();
}

// Writes the current selection, or the whole series, as NIfTI or as an Analyze pair. Choices that
// hold for all files come first: mirroring, pixel type, common scale and matrix. Then one of three
// layouts follows: a single list, one file per volume, or one file with all volumes.
void AnalyzeFileIO::saveAsAnalyze(const std::string &fileName, const std::string &extension, bool,
                                  bool overlayMode) {
  ImageSeries &s = *series;
  if (!s.activeImageArray || s.activeImageArray->Count() == 0)
    return;
  const GeneralSettings &g = *GeneralSettings::GetInstance();
  const bool nifti = extension == ".nii";
  bool mirrorRows, mirrorColumns;
  // For images loaded from NIfTI the recorded mirroring is applied again, which restores the
  // file's order. Rows always run reversed in the Analyze form, whatever the source.
  if (s.fromNifti) {
    mirrorRows = nifti ? s.rowsMirrored : true;
    mirrorColumns = s.columnsMirrored;
  } else {
    mirrorRows = !nifti;
    mirrorColumns = false;
  }
  bool mapOverlay = false;
  if (!overlayMode && domain->hasOverlaySpecList()) {
    const int answer =
        RunFeedback::Ask(itInformation, dtYesCancelNo, "Map overlay as bright regions on greyscale image?");
    // Answers 2 and 0 abandon the save before any file is opened; 6 turns the mapping on, and
    // anything else saves the plain image.
    if (answer == 2 || answer == 0)
      return;
    mapOverlay = answer == 6;
  }
  ImageList *active = s.activeImageArray.get();
  // Has to precede the conversion and the headers, as both use minPixScale.
  findMinPixScale(active);
  int dataType, bytes;
  // The setting holds NIfTI datatype codes; a value not listed saves 16-bit integers.
  switch (g.SPMSavedPixelFormat) {
  case 64:
    dataType = DT_FLOAT64, bytes = 8;
    break;
  case 16:
    dataType = DT_FLOAT32, bytes = 4;
    break;
  case 2:
    dataType = DT_UINT8, bytes = 1;
    break;
  default:
    dataType = DT_INT16, bytes = 2;
    break;
  }
  Matrix4 fallback;
  float **M = s.geometry.M;
  // Without a geometry the first image supplies a default matrix; fallback lives to the end of the
  // function, so M stays valid.
  if (!M) {
    setDefaultAffineMat(active->First(), fallback.get());
    M = fallback.get();
  }
  const int single = nifti ? 1 : 0;
  HeaderHolder header;
  OpenImageFile file;
  // Lists the image indexes to write: a count of 4 gives 0, 1, 2, 3, or 3, 2, 1, 0 when reversed.
  auto ordered = [&](int count, bool reverse) {
    std::vector<int> order(size_t(std::max(count, 0)));
    for (int i = 0; i < count; ++i)
      order[size_t(i)] = reverse ? count - 1 - i : i;
    return order;
  };
  const bool multi = domain->isMultiDim();
  const std::string selected = domain->getSelectedItemText();
  // Overlays, and any selection other than all images, go into one file built from a single list.
  if (overlayMode || selected != WinDomain::SERIES_ALL) {
    ImageList *list = active;
    int nz = list->Count(), nt = 1, dims = 3;
    float TR = 1.0f;
    bool timeSeries = false;
    // The images of one volume: all count as slices, and the file has three dimensions.
    if (multi && selected == WinDomain::SERIES_SLICE && s.sliceSortImageArray &&
        s.sliceSortImageArray->Count() > 0) {
      list = s.sliceSortImageArray.get();
      nz = list->Count();
    } else if (multi && selected == WinDomain::SERIES_DYNSCAN && s.dynScanSortImageArray &&
               s.dynScanSortImageArray->Count() > 0) {
      // One slice followover time: a single slice per volume and as many volumes as images, which
      // are not reversed even if slices are.
      list = s.dynScanSortImageArray.get();
      nz = 1;
      nt = list->Count();
      dims = 4;
      // The time step is the difference between the first two images, or 1 when there is just one.
      TR = nt >= 2 ? list->getItem(1)->GetDeltaImTime(list->getItem(0)) : 1.0f;
      timeSeries = true;
    }
    header.reset(
        AnalyzeUtils::create_NIFTI_hdr(list->First(), nz, nt, dims, TR, fileName, single, dataType, M));
    if (header.nim) {
      // OwnScale reads this back from 16-bit files, so stored numbers regain their real values.
      header.nim->cal_max = minPixScale;
      if (overlayMode) {
        const size_t at = domain->currentOverlayIndex;
        const OverlaySpec *spec = domain->getOverlaySpecForSave();
        const std::string name = spec ? spec->name : "";
        std::memset(header.nim->descrip, 0, sizeof header.nim->descrip);
        // The field has 80 bytes. At most 79 are copied over the zeros, so the text stays
        // terminated.
        std::memcpy(header.nim->descrip, name.data(), std::min<size_t>(79, name.size()));
        const nImage *first = list->First();
        if (first->overlays && !first->overlays->empty())
          header.nim->cal_max = (*first->overlays)[std::min<size_t>(at, first->overlays->size() - 1)]->scale;
      }
    }
    OpenForWrite(header.nim, file);
    writeImages(file.fp, header.nim->iname, list,
                ordered(list->Count(), !timeSeries && s.geometry.needSliceReordering), dataType, bytes,
                mirrorRows, mirrorColumns, overlayMode, mapOverlay);
    file.close();
    return;
  }
  // "All" on a multi-dimensional series: volumes of S slices.
  ImageList *all = s.allImageArray ? s.allImageArray.get() : active;
  const int E = s.teCount, S = std::max(s.sliceCount, 1), D = s.dynScanCount;
  // Either echoes or dynamics may form the volumes; the larger count is used, and at least 1.
  const int V = std::max(std::max(E, D), 1);
  auto volumeOrder = [&](int v) {
    std::vector<int> order;
    for (int k = 0; k < S; ++k) {
      const int sIndex = s.geometry.needSliceReordering ? S - 1 - k : k;
      // For 3 slices and 2 volumes, volume 1 is 3, 4, 5 if slices run fastest and 1, 3, 5 if
      // volumes do. With reordering the lists run backwards: 5, 4, 3 and 5, 3, 1.
      order.push_back(s.seqSlices ? S * v + sIndex : v + sIndex * V);
    }
    return order;
  };
  nImage *first = active->First();
  if (g.CreateMultiFiles4D) {
    const int at = s.seqSlices ? S : V;
    const float TR = at < all->Count() ? all->getItem(at)->GetDeltaImTime(all->First()) : 1.0f;
    for (int v = 0; v < V; ++v) {
      // Every volume gets a three-dimensional header and a numbered name of its own; reset frees
      // the header of the previous one.
      header.reset(AnalyzeUtils::create_NIFTI_hdr(first, S, 1, 3, TR, seriesFileName(fileName, v + 1, V),
                                                  single, dataType, M));
      if (header.nim)
        header.nim->cal_max = minPixScale;
      OpenForWrite(header.nim, file);
      writeImages(file.fp, header.nim->iname, all, volumeOrder(v), dataType, bytes, mirrorRows, mirrorColumns,
                  false, mapOverlay);
      file.close();
    }
    return;
  }
  ImageList *dyn = s.dynScanSortImageArray.get();
  const float TR = dyn && dyn->Count() >= 2 ? dyn->getItem(1)->GetDeltaImTime(dyn->getItem(0)) : 1.0f;
  header.reset(AnalyzeUtils::create_NIFTI_hdr(first, S, V, 4, TR, fileName, single, dataType, M));
  if (header.nim)
    header.nim->cal_max = minPixScale;
  // The header is written once, and the volumes are then appended to the open file in order.
  OpenForWrite(header.nim, file);
  for (int v = 0; v < V; ++v)
    writeImages(file.fp, header.nim->iname, all, volumeOrder(v), dataType, bytes, mirrorRows, mirrorColumns,
                false, mapOverlay);
  file.close();
}

// ---- handlers

void ImageAnalyzeFileIO::saveImage(std::string fileName, TImage *, WinDomain *d, std::string extension) {
  bind(d);
  saveAsAnalyze(fileName, extension, false, false);
}

void ImageAnalyzeFileIO::saveAllImages(std::string baseName, std::string extension, TImage *, WinDomain *d) {
  bind(d);
  // One header describes all slices with a single matrix size, so a mixed series is refused.
  if (series->matrixDiffers) {
    RunFeedback::Tell(itError, "It seems like not all the images you want to save have the same dimension. "
                               "Make sure all images you want to save in a series have the same dimension.");
    return;
  }
  saveAsAnalyze(baseName, extension, false, false);
}

// Reads the header alone. The result is 0 for a file that cannot be read and at least 1 otherwise.
int AnalyzeFileIO::volumeCount(const std::string &fileName) {
  nifti_image *header = nifti_image_read(imageFileName(fileName).c_str(), 0);
  if (!header)
    return 0;
  const int volumes = std::max(header->nt, 1);
  nifti_image_free(header);
  return volumes;
}

void OverlayAnalyzeFileIO::loadImageSeries(plat::TStringList *files, WinDomain *target, int, int, int,
                                           LoadProgress, void *) {
  // One file of several volumes: the user picks the one to lay over the series.
  volumeToLoad = 0;
  if (files && files->Count() == 1)
    if (const int volumes = volumeCount(files->Get(0)); volumes >= 2) {
      int chosen = 1;
      // Cancelling returns before a domain is made, so the target stays as it was.
      if (!seriesDialogs().SelectVolume(target ? target->getComponent() : nullptr, volumes, chosen))
        return;
      volumeToLoad = std::clamp(chosen, 1, volumes);
    }
  // Puts volumeToLoad back to 0 on every way out, exceptions included; otherwise a later load by
  // this handler would take just that one volume.
  struct Reset {
    int &volume;
    ~Reset() { volume = 0; }
  } const reset{volumeToLoad};
  // The files are loaded into a domain of their own, which is then moved to the target. Binding it
  // makes domain and series point there for the load.
  auto overlay = std::make_unique<WinDomain>();
  bind(overlay.get());
  loadAnalyzeImages(files);
  // The target takes the domain over, or refuses it and it goes.
  target->addWinDomainAsOverlay(std::move(overlay), false);
  // The handler outlives the load but does not own the overlay domain, which may be gone by now,
  // so both pointers are cleared.
  domain = nullptr;
  series = nullptr;
}

void OverlayAnalyzeFileIO::saveAllImages(std::string fileName, std::string extension, TImage *,
                                         WinDomain *d) {
  bind(d);
  // The name may arrive with an extension; it is stripped because the kind of file is passed
  // separately.
  saveAsAnalyze(WithoutExtension(fileName), extension, false, true);
}

void MosaicAnalyzeFileIO::loadImageSeries(plat::TStringList *, WinDomain *, int, int, int, LoadProgress,
                                          void *) {
  // This handler writes whole mosaic series; loading, and saving a single image, just report an
  // error.
  showGeneralMessage(itError, dtOK, "Velmorane", "Error ");
}

void MosaicAnalyzeFileIO::saveImage(std::string, TImage *, WinDomain *, std::string) {
  showGeneralMessage(itError, dtOK, "Velmorane", "Error ");
}

void MosaicAnalyzeFileIO::saveAllImages(std::string fileName, std::string, TImage *, WinDomain *d) {
  bind(d);
  saveMosaicToAnalyze(fileName);
}

// Returns for each output slice the index of its tile in the mosaic. For 5 slices, order 1 gives 0
// 1 2 3 4 and order 0 gives 4 3 2 1 0. Other orders interleave the halves as 0 3 1 4 2, and order
// 2 then reverses that to 2 4 1 3 0.
std::vector<int> MosaicAnalyzeFileIO::tileOrder(int n, int order) {
  std::vector<int> map(size_t(std::max(n, 0)));
  const int half = (n + 1) / 2;
  for (int k = 0; k < n; ++k)
    map[size_t(k)] = order == 1 ? k : order == 0 ? n - 1 - k : (k % 2 == 0 ? k / 2 : (k - 1) / 2 + half);
  std::vector<int> tiles(map.size());
  for (int s = 0; s < n; ++s)
    tiles[size_t(s)] = order == 2 ? map[size_t(n - 1 - s)] : map[size_t(s)];
  return tiles;
}

// Cuts each mosaic image into its tiles and writes them as the slices of one volume. Depending on
// CreateMultiFiles4D the volumes share a file or get one each.
void MosaicAnalyzeFileIO::saveMosaicToAnalyze(std::string fileName) {
  ImageSeries &s = *series;
  ImageList *images = s.activeImageArray.get();
  if (!images || images->Count() == 0)
    return;
  const GeneralSettings &g = *GeneralSettings::GetInstance();
  // Determined before the extension is removed from the name below.
  const bool nifti = plat::LowerCase(plat::ExtractFileExt(fileName)) == ".nii";
  // The header builder adds the extension of the file kind, so the numbered
  // names stay "base#n.ext" for a pair as well.
  fileName = WithoutExtension(fileName);
  const int count = images->Count();
  const bool oneFile = !g.CreateMultiFiles4D;
  const int nt = oneFile ? count : 1;
  const int dims = oneFile || count == 1 ? 4 : 3;
  nImage *first = images->First();
  nImage *current = domain->currentImage ? domain->currentImage : first;
  // A mosaic the reader centred in its square keeps its tiles inside the
  // border it was given (the series' offsets): they are cut there, as the
  // split cuts them.
  const int hOffset = std::max(s.mosaicColOffset, 0), vOffset = std::max(s.mosaicRowOffset, 0);
  // A 448 wide image with an offset of 32 and 6 tiles across gives (448 - 64) / 6 = 64. The counts
  // are raised to at least 1 to avoid dividing by zero.
  const int16_t tileW = int16_t((first->width - 2 * hOffset) / std::max(s.mosaicTilesX, 1));
  const int16_t tileH = int16_t((first->height - 2 * vOffset) / std::max(s.mosaicTilesY, 1));
  // A layout that leaves no room for a tile ends the save before a file is created.
  if (tileW <= 0 || tileH <= 0)
    return;
  const int n = s.mosaicSlices;
  const std::vector<int> tiles = tileOrder(n, s.mosaicSliceOrder);
  // Stands in for a slice when the header is built: it has the size of one tile and the attributes
  // of the first image, which itself stays unchanged.
  nImage headerImage(nullptr, "");
  if (first->GetImageParameters())
    headerImage.GetImageParameters()->initFromPrototype(first->GetImageParameters());
  headerImage.width = tileW;
  headerImage.height = tileH;
  ImagePar &hp = *headerImage.GetImageParameters();
  const ImagePar *cp = current->GetImageParameters();
  // With mosaicByName the spacing is multiplied by the number of tiles, so 0.5 with 6 tiles across
  // becomes 3; otherwise it is taken over as it is.
  hp.pixelSpacingRow = (cp ? cp->pixelSpacingRow : 1.0f) * (s.mosaicByName ? float(s.mosaicTilesX) : 1.0f);
  hp.pixelSpacingColumn =
      (cp ? cp->pixelSpacingColumn : 1.0f) * (s.mosaicByName ? float(s.mosaicTilesY) : 1.0f);
  hp.sliceSpacing = cp ? cp->sliceSpacing : 1.0f;
  Matrix4 fallback;
  float **M = s.geometry.M;
  if (!M) {
    setDefaultAffineMat(&headerImage, fallback.get());
    M = fallback.get();
  }
  const int single = nifti ? 1 : 0;
  HeaderHolder header;
  OpenImageFile file;
  // The stored values are written as they are; the images' scale goes in
  // cal_max so that the files read back to their values.
  const float scale = first->pixelScale;
  if (oneFile) {
    const float TR = count >= 2 ? images->getItem(1)->GetDeltaImTime(first) : 1.0f;
    header.reset(AnalyzeUtils::create_NIFTI_hdr(&headerImage, n, nt, 4, TR, fileName, single, DT_INT16, M));
    if (header.nim)
      header.nim->cal_max = scale;
    OpenForWrite(header.nim, file);
  }
  std::vector<short> tile(size_t(tileW) * size_t(tileH));
  float TR = 1.0f;
  for (int i = 0; i < count; ++i) {
    nImage *im = images->getItem(i);
    // The last image has no successor, so it keeps the interval of the pair before it.
    if (i + 1 < count)
      TR = images->getItem(i + 1)->GetDeltaImTime(im);
    if (!oneFile) {
      header.reset(AnalyzeUtils::create_NIFTI_hdr(
          &headerImage, n, 1, dims, TR, seriesFileName(fileName, i + 1, count), single, DT_INT16, M));
      if (header.nim)
        header.nim->cal_max = scale;
      OpenForWrite(header.nim, file);
    }
    for (int sl = 0; sl < n; ++sl) {
      const int t = tiles[size_t(sl)];
      // Tiles are numbered row by row: with 6 across and tiles of 64 x 64, tile 7 starts one tile
      // down and one across, at 64, 64 plus the offsets.
      const int row0 = vOffset + (t / std::max(s.mosaicTilesX, 1)) * tileH,
                col0 = hOffset + (t % std::max(s.mosaicTilesX, 1)) * tileW;
      for (int r = 0; r < tileH; ++r)
        for (int c = 0; c < tileW; ++c) {
          // Positions outside this image, which may be smaller than the first, are written as 0,
          // as is an image without pixels.
          const int rr = row0 + r, cc = col0 + c;
          tile[size_t(r) * size_t(tileW) + size_t(c)] =
              rr < im->height && cc < im->width && im->pixels
                  ? im->pixels[size_t(rr) * size_t(im->width) + size_t(cc)]
                  : 0;
        }
      // The Analyze form stores its rows in reverse, as saveAsAnalyze does for that kind.
      if (!nifti)
        AnalyzeUtils::flip_imageUpDown(tile.data(), tileW, tileH);
      if (nifti_write_buffer(file.fp, tile.data(), tile.size() * sizeof(short)) !=
          tile.size() * sizeof(short))
        WriteFailed(header.nim);
    }
    if (!oneFile)
      file.close();
  }
  // Ends the shared file; if the volumes had files of their own, the last is closed already and
  // this does nothing.
  file.close();
}
