// Pictures in and out, and movies of a series.

#include "app/fileio/PictureFileIO.h"

#include "app/domain/WinDomain.h"
#include "io/ImageRead.h"
#include "io/ImageWrite.h"
#include "io/TBitmap.h"
#include "parameters/GeneralSettings.h"
#include "parameters/ImageFormat.h"
#include "platform/avi/AviWriter.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/Exception.h"
#include "platform/rtl/SysUtils.h"
#include "utilities/MessageSink.h"
#include "utilities/NApplicationGlobals.h"
#include "utilities/RunFeedback.h"

#include <algorithm>
#include <exception>
#include <memory>

namespace {

const char *const kNothingLoaded = "No valid image could be loaded";
const char *const kSwitchedOff = "This function has been temporarily de-activated!";

// The source used while none is installed: it renders pictures from the pixels and accepts the
// proposed movie options.
PictureSource &Unattended() {
  static PictureSource source;
  return source;
}

// Returns a reference to the pointer so that setPictureSource can assign through it.
PictureSource *&Installed() {
  static PictureSource *source = nullptr;
  return source;
}

void Message(EIconType icon, const std::string &text) { showGeneralMessage(icon, dtOK, "Velmorane", text); }

// Only the part after the folder is examined, so a dot in a folder name does not count: "scan"
// becomes "scan.bmp", while "scan.png" stays.
std::string WithExtension(const std::string &name, const char *extension) {
  return plat::ExtractFileExt(plat::ExtractFileName(name)).empty() ? name + extension : name;
}

// A palette picture through its colour table into 24 bits (grey without one).
void FromPalette(TPaletteBitmap &from, const PaletteEntry *colours, TBitmap &out) {
  out.SetSize(from.width, from.height, TBitmap::pf24bit);
  for (int r = 0; r < from.height; ++r) {
    const uint8_t *in = from.ScanLine(r);
    uint8_t *to = out.ScanLine(r);
    for (int c = 0; c < from.width; ++c) {
      // Each byte is an index into the table, so colours must have an entry for every index that
      // occurs, up to 255.
      const uint8_t i = in[c];
      to[3 * c] = colours ? colours[i].blue : i;
      to[3 * c + 1] = colours ? colours[i].green : i;
      to[3 * c + 2] = colours ? colours[i].red : i;
    }
  }
}

void FromRGB(TRGBBitmap &from, TBitmap &out) {
  out.SetSize(from.width, from.height, TBitmap::pf24bit);
  for (int r = 0; r < from.height; ++r)
    std::copy(from.ScanLine(r), from.ScanLine(r) + size_t(from.width) * 3, out.ScanLine(r));
}

} // namespace

// Draws the current image at its own matrix size, without zoom, overlays or colour palette. It
// returns false and leaves out untouched when there is no domain, image, pixels or area.
bool PictureSource::WindowPicture(TImage *, WinDomain *domain, TBitmap &out) {
  const nImage *im = domain ? domain->getCurrentImage() : nullptr;
  if (!im || !im->pixels || im->width <= 0 || im->height <= 0)
    return false;
  out.SetSize(im->width, im->height, TBitmap::pf24bit);
  // Maps the window linearly onto 0 to 255 and clamps the rest. With level 40 and width 400, low
  // is -160: a pixel of 40 gives 200 * 255 / 400 = 127, and anything from 240 up is 255.
  const double low = im->windowLevel - im->windowWidth / 2.0;
  // A width of 0 or less counts as 1, which avoids a division by zero.
  const double width = im->windowWidth > 0 ? im->windowWidth : 1;
  for (int r = 0; r < im->height; ++r) {
    uint8_t *to = out.ScanLine(r);
    for (int c = 0; c < im->width; ++c) {
      const size_t k = size_t(r) * size_t(im->width) + size_t(c);
      auto grey = [&](const std::unique_ptr<int16_t[]> &plane) {
        return uint8_t(std::clamp((plane[k] - low) * 255.0 / width, 0.0, 255.0));
      };
      // Colour images ignore the window and use the low byte of each plane, with red in pixels. If
      // the green or blue plane is missing, pixels is drawn as grey.
      if (im->isColour && im->greenPixels && im->bluePixels) {
        to[3 * c] = uint8_t(im->bluePixels[k] & 0xFF);
        to[3 * c + 1] = uint8_t(im->greenPixels[k] & 0xFF);
        to[3 * c + 2] = uint8_t(im->pixels[k] & 0xFF);
      } else {
        to[3 * c] = to[3 * c + 1] = to[3 * c + 2] = grey(im->pixels);
      }
    }
  }
  return true;
}

bool PictureSource::AviOptions(QWidget *, int &, int &, int &, int) { return true; }

PictureSource &pictureSource() { return Installed() ? *Installed() : Unattended(); }

// Returns the source that was installed before, so a caller can put it back; null brings back the
// default. The pointer is never deleted here, so the source must outlive its use.
PictureSource *setPictureSource(PictureSource *source) {
  PictureSource *previous = Installed();
  Installed() = source;
  return previous;
}

// ---- loading

void SimpleFileIO::loadImageSeries(plat::TStringList *files, WinDomain *d, int echoes, int slices,
                                   int dynamics, LoadProgress progress, void *userData) {
  // Loads the files one after another, each shown as soon as it is in the list. A file that fails
  // is reported and skipped when there are several; when there is only one, its exception goes to
  // the caller.
  bind(d);
  ImageSeries &s = *series;
  const int count = files ? files->Count() : 0;
  s.teCount = echoes;
  s.sliceCount = slices;
  s.dynScanCount = dynamics;
  s.imageCount = count;
  // Without the max, an empty list would turn -1 into a huge unsigned value.
  const unsigned last = unsigned(std::max(count - 1, 0));
  d->setScrollBarMax(last);
  d->setProgressBar(last, 0);
  d->setProgressBarVisible(true);
  d->setStatusText("Loading.. <ESC> to abort");
  s.activeImageArray = std::make_unique<ImageList>();
  d->setColorBarLabelVisible(false);
  int firstWidth = 0, firstHeight = 0, loaded = 0;
  // Counted as loading: the commands that act on a series wait for the end.
  const CurrentImageWinLoaders loading;
  // Only an Escape pressed while the images load stops it.
  d->ESC_pressed();
  for (int j = 0; j < s.imageCount; ++j) {
    const std::string path = files->Get(j);
    auto image = std::make_unique<nImage>(nullptr, path);
    // Set before loading because a loader may reach the image through the domain, as the TIFF one
    // does.
    d->setCurrentImageOnly(image.get());
    try {
      loadImage(image.get());
    } catch (const std::exception &e) {
      // The image is destroyed when this pass ends or the exception leaves, so the domain must let
      // go of it first.
      d->setCurrentImageOnly(nullptr);
      if (count < 2) {
        s.imageCount = 0;
        d->setProgressBarVisible(false);
        throw;
      }
      Message(itError, e.what());
      continue;
    }
    nImage *im = image.get();
    setMetadata(im);
    d->setCaption(plat::ExtractFileName(path));
    const ImagePar *p = im->GetImageParameters();
    d->setTopCaption("Scan No: " + std::to_string(p ? p->acquisitionNumber : 0) +
                     "            Image No: " + std::to_string(p ? p->instanceNumber : 0));
    // Numbered by file, not by place in the list: if the second of three files fails, the others
    // get 1 and 3.
    im->imageNo = j + 1;
    // The list takes the image over here; im remains valid for the rest of the pass.
    s.activeImageArray->Add(image.release());
    d->stepProgress(1);
    // Uses the list's count instead of j, because failed files leave no entry.
    d->setCurrentIndexOnly(s.activeImageArray->Count() - 1);
    d->setImageRect({0, 0, im->width, im->height});
    if (loaded == 0) {
      d->setImageSize(DisplaySize(im->getImageDisplaySize()));
      firstWidth = im->width;
      firstHeight = im->height;
      if (im->width != im->height)
        s.matrixDiffers = true;
      d->notifyUpdateColorBar();
    } else if (im->width != firstWidth || im->height != firstHeight) {
      s.matrixDiffers = true;
    }
    ++loaded;
    s.maxPixelValue = std::max(s.maxPixelValue, im->imageMax);
    s.minPixelValue = std::min(s.minPixelValue, im->imageMin);
    d->notifyUpdateBitmap();
    d->setScrollBarPosition(unsigned(j));
    if (d->ESC_pressed()) {
      // Escape keeps the images loaded so far and shortens the series to them.
      s.imageCount = d->getCurrentIndex() + 1;
      d->setScrollBarMax(unsigned(d->getCurrentIndex()));
      break;
    }
    if (progress)
      progress(j + 1, s.imageCount, userData);
  }
  // Reached with an empty file list or when every one of several files failed.
  if (loaded == 0) {
    s.imageCount = 0;
    d->setProgressBarVisible(false);
    throw plat::Exception(kNothingLoaded);
  }
  ImageList &active = *s.activeImageArray;
  // From here on the count is that of loaded images, not of files: five files with one failure
  // give 4, and the last index is 3.
  s.imageCount = active.Count();
  d->setCurrentIndexOnly(s.imageCount - 1);
  d->setScrollBarMax(unsigned(s.imageCount - 1));
  d->setProgressBarVisible(false);
  // A failure of the last file has cleared the current image, so the last loaded one takes its
  // place.
  if (!d->getCurrentImage() || active.IndexOf(d->getCurrentImage()) < 0)
    d->setCurrentImageOnly(active.Last());
  d->setStatusText(" ");
  d->setTopCaption(" ");
  ImageFormat &f = *ImageFormat::GetInstance();
  // When the matrices agree, the shared default spacing is written to every image. Otherwise the
  // spacing of the first image becomes the new default.
  if (!s.matrixDiffers) {
    for (int i = 0; i < active.Count(); ++i)
      if (ImagePar *p = active.getItem(i)->GetImageParameters()) {
        p->pixelSpacingRow = f.defXdim;
        p->pixelSpacingColumn = f.defYdim;
        p->sliceSpacing = f.defZdim;
      }
  } else if (const ImagePar *p = active.First()->GetImageParameters()) {
    f.defXdim = p->pixelSpacingRow;
    f.defYdim = p->pixelSpacingColumn;
    f.defZdim = p->sliceSpacing;
  }
  Message(itWarning,
          "Image(s) with no geometrical information available has been loaded. All subsequent "
          "measurements and co-registration will be based on user supplied and/or default values. Any "
          "reported measurement and the visual presentation of these images may not be correct!");
}

void BMPFileIO::loadImage(nImage *image) { ImageRead::LoadBMP_image(image); }

void JPGFileIO::loadImage(nImage *image) {
  TJPEGImage jpeg;
  jpeg.LoadFromFile(image->filePath);
  auto *bitmap = new TBitmap();
  jpeg.AssignTo(*bitmap);
  ImageRead::LoadJPEG_image(image, bitmap);
}

// Reads no pixels; it only shows the message and sets a window from 0 to 256 (level 128, width
// 256) on the image and its record.
void TIF_FileIO::loadImage(nImage *) {
  Message(itInformation, kSwitchedOff);
  if (nImage *im = domain ? domain->getCurrentImage() : nullptr) {
    im->windowWidth = im->defaultWindowWidth = 256;
    im->windowLevel = im->defaultWindowLevel = 128;
    if (ImagePar *p = im->GetImageParameters()) {
      p->windowWidth = 256;
      p->windowCenter = 128;
    }
  }
}

void TIF_FileIO::LoadTIFFImage() { Message(itInformation, kSwitchedOff); }
void TIF_FileIO::WriteTIFFImage(TBitmap *, const std::string &) { Message(itInformation, kSwitchedOff); }

// ---- saving

void BMPFileIO::saveImage(std::string fileName, TImage *picture, WinDomain *d, std::string) {
  bind(d);
  TBitmap bitmap;
  // Without a picture nothing is written.
  if (!pictureSource().WindowPicture(picture, d, bitmap))
    return;
  ImageWrite::SaveBMP(bitmap, WithExtension(fileName, ".bmp"));
}

void JPGFileIO::saveImage(std::string fileName, TImage *picture, WinDomain *d, std::string) {
  bind(d);
  TBitmap bitmap;
  if (!pictureSource().WindowPicture(picture, d, bitmap))
    return;
  ImageWrite::SaveJPEG(bitmap, WithExtension(fileName, ".jpg"));
}

void TIF_FileIO::saveImage(std::string fileName, TImage *picture, WinDomain *d, std::string extension) {
  bind(d);
  TBitmap bitmap;
  pictureSource().WindowPicture(picture, d, bitmap);
  WriteTIFFImage(&bitmap, fileName + extension);
}

// Movies can only be written, so loading one ends like a load that yielded no image.
void AVIFileIO::loadImageSeries(plat::TStringList *, WinDomain *, int, int, int, LoadProgress, void *) {
  throw plat::Exception(kNothingLoaded);
}

void AVIFileIO::saveImage(std::string, TImage *, WinDomain *, std::string) { Message(itError, "Error "); }

// The whole series becomes one movie, so the name gets no image number.
void AVIFileIO::saveAllImages(std::string baseName, std::string, TImage *picture, WinDomain *d) {
  bind(d);
  SaveAsAVI(picture, baseName);
}

void AVIFileIO::SaveAsAVI(TImage *picture, std::string fileName) {
  ImageSeries &s = *series;
  // A movie has one frame size, so a series with mixed matrices is refused before a file is
  // opened.
  if (s.matrixDiffers) {
    Message(itError, "It seems that not all images have the same dimension. Please make sure that that all "
                     "images have the same dimension before you make avi-movie.");
    return;
  }
  if (!s.activeImageArray || s.activeImageArray->Count() == 0)
    return;
  const std::string ext = plat::ExtractFileExt(plat::ExtractFileName(fileName));
  // Any extension is replaced: "run.mov" and "run" both give "run.avi".
  fileName = fileName.substr(0, fileName.size() - ext.size()) + ".avi";
  WinDomain *d = domain;
  // The index shown before the save, restored by the last line. The early returns come before any
  // scrolling and need no restoring.
  const int remembered = d->currentIndex;
  const bool raw = GeneralSettings::GetInstance()->isPlayBackRaw;
  // One frame of the chosen source; false when it cannot be had.
  auto frame = [&](TBitmap &out) {
    if (!raw)
      return pictureSource().WindowPicture(picture, d, out);
    if (s.RGBimages) {
      TRGBBitmap *rgb = d->getImageBufferBitmap();
      if (!rgb)
        return false;
      FromRGB(*rgb, out);
      return true;
    }
    TPaletteBitmap *bmp = d->getBitmap();
    if (!bmp)
      return false;
    FromPalette(*bmp, d->getColorPalette(), out);
    return true;
  };
  // Taken from the image now shown, only to learn the frame size that the file is opened with and
  // that later frames must match.
  TBitmap first;
  if (!frame(first)) {
    Message(itError, "An error occured when retrieving bitmap data.");
    return;
  }
  const int width = first.Width(), height = first.Height();
  plat::AviWriter avi;
  int rate = 5, from = 0, to = s.imageCount - 1;
  if (!pictureSource().AviOptions(d->getComponent(), rate, from, to, s.imageCount))
    rate = 5, from = 0, to = s.imageCount - 1; // closed without OK: the proposed values
  rate = std::clamp(rate, 1, 50);
  // from is limited first and then serves as the lower bound for to, so at least one frame is in
  // range. With ten images, a range of 8 to 3 becomes 8 to 8.
  from = std::clamp(from, 0, s.activeImageArray->Count() - 1);
  to = std::clamp(to, from, s.activeImageArray->Count() - 1);
  if (!avi.Open(fileName, width, height, rate)) {
    Message(itError, "Velm was not able to create avi-file.");
    return;
  }
  const BusyCursorScope busy(d->getBaseWinIF(), BusyCursor);
  for (int k = 0; from + k <= to; ++k) {
    // Both sources read what the domain shows, so the image has to be scrolled to before its frame
    // is taken.
    d->doScroll(from + k);
    TBitmap picture24;
    if (!frame(picture24) || picture24.Width() != width || picture24.Height() != height) {
      Message(itError, "Unable to access image bitmap");
      break;
    }
    if (!avi.WriteFrame(picture24.ScanLine(0), picture24.BytesPerLine())) {
      Message(itError, "An error occured when writing data to AVI-stream.");
      break;
    }
  }
  // Also runs after a break above, so the file is closed whether or not all frames were written.
  if (!avi.Close())
    Message(itError, "An error occured when writing data to AVI-stream.");
  d->doScroll(remembered);
}
