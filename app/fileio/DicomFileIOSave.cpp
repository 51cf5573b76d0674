// Saving the current image or a series as DICOM files, and the raw handler's
// pixel files.

#include "app/fileio/DicomFileIO.h"

#include "app/domain/WinDomain.h"
#include "io/DicomSaveInfo.h"
#include "io/TBitmap.h"
#include "parameters/GeneralSettings.h"
#include "parameters/TBatchAttrib.h"
#include "pixstore/TAttWin.h"
#include "platform/rtl/Exception.h"
#include "platform/rtl/SysUtils.h"
#include "seriesdesk/SeriesDialogs.h"
#include "tagkit/DicomIO.h"
#include "utilities/MessageSink.h"
#include "utilities/RunFeedback.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

namespace {

// Until a writer is installed, new and modified objects cannot be written.
class UnavailableWriter : public DicomObjectWriter {
public:
  // Both calls end in Fail, so a save that needs the writer stops with an exception. Plain copies
  // never call the writer and work without one.
  void CreateDicomSeries(const std::string &, nImage *, TBitmap *, int, bool) override { Fail(); }
  void SaveModifiedDicom(const std::string &, const std::string &, ImagePar *) override { Fail(); }

private:
  [[noreturn]] static void Fail() {
    throw plat::Exception("No DICOM writer is available to save the image.");
  }
};

// What a plain copy could not do, told once at the end of the save.
struct CopyReport {
  // Target paths in the order their images were met: kept ones already existed, failed ones could
  // not be written.
  std::vector<std::string> kept, failed;
  // Joins both lists into one message, with a blank line between them, and shows nothing when both
  // are empty.
  void Show() const {
    std::string text;
    auto list = [&](const char *head, const std::vector<std::string> &names) {
      if (names.empty())
        return;
      text += text.empty() ? "" : "\n\n";
      text += head;
      for (const std::string &n : names)
        text += "\n" + n;
    };
    list("These files already exist and were kept unchanged:", kept);
    list("These files could not be copied:", failed);
    if (!text.empty())
      RunFeedback::Tell(itWarning, text);
  }
};

// Never overwrites a file. Errors come back through ec instead of an exception, so one bad file
// does not end the save of a whole series.
void PlainCopy(const std::string &source, const std::string &target, CopyReport &report) {
  namespace fs = std::filesystem;
  std::error_code ec;
  // If the check itself fails, exists returns false; the copy is then tried and its own failure is
  // reported.
  if (fs::exists(target, ec)) {
    report.kept.push_back(target);
    return;
  }
  // With the option none, a target that appeared since the check above counts as an error and is
  // not replaced.
  if (!fs::copy_file(source, target, fs::copy_options::none, ec) || ec)
    report.failed.push_back(target);
}

// A null list and an empty one both count as no planes. Callers rely on this: they clamp an index
// to size() - 1, which would wrap around for an empty list.
bool HasOverlayPlanes(const nImage *im) { return im->overlays && !im->overlays->empty(); }

// A number of the colour bar's labels: one decimal, four significant digits
// at most before the point, then a blank.
std::string BarLabel(double v) {
  // The size test takes the absolute value, so -20000 gets the exponent form just as 20000 does,
  // while 123.45 keeps one decimal.
  return (std::fabs(v) >= 10000 ? plat::Format("%.3E", v) : plat::Format("%.1f", v)) + " ";
}

// The colour table the bar shows: the overlay's while its palette is
// visible, else the domain's colour palette (grey without one).
PaletteEntries BarColours(WinDomain &d) {
  // Does not return an empty table: whatever source is chosen, the grey ramp steps in when it
  // yields nothing. DrawBar depends on that, since it needs at least one entry to index.
  PaletteEntries entries;
  if (d.getOverlayPaletteVisible()) {
    // The bar's own palette comes first, then that of the current overlay's colour bitmap; the
    // index is checked against the list before it is used.
    const TPaletteBitmap *bar = d.overlayColorBarBitmap.get();
    const OverlaySpecList *specs = d.getOverlaySpecList();
    if (bar && bar->palette)
      entries = bar->palette->entries;
    else if (specs && d.currentOverlayIndex < specs->size() &&
             (*specs)[d.currentOverlayIndex]->colourBitmap &&
             (*specs)[d.currentOverlayIndex]->colourBitmap->palette)
      entries = (*specs)[d.currentOverlayIndex]->colourBitmap->palette->entries;
  } else if (const PaletteEntry *p = d.getColorPalette()) {
    // The pointer carries no length, so the domain's palette must hold 256 entries.
    entries.assign(p, p + 256);
  }
  // This also covers a visible overlay palette without a table; the domain's colour palette is not
  // tried in that case.
  if (entries.empty())
    for (int i = 0; i < 256; ++i)
      entries.push_back({uint8_t(i), uint8_t(i), uint8_t(i), 0});
  return entries;
}

struct Bar {
  // Only the left margin is fixed; saveAsDicom works out the other three from the size of the
  // picture.
  int left = 2, top = 0, width = 0, height = 0;
};

// The colour bar stretched over its rectangle, the top row the table's last entry.
void DrawBar(TRGBBitmap &picture, const Bar &bar, const PaletteEntries &colours) {
  const int n = static_cast<int>(colours.size());
  for (int r = 0; r < bar.height; ++r) {
    const int y = bar.top + r;
    // Rows outside the picture are skipped, as they have no scan line to write to.
    if (y < 0 || y >= picture.height)
      continue;
    // Spreads the table over the height from last entry to first. With 256 entries and 128 rows,
    // row 0 takes entry 255, row 64 takes 255 - 128 = 127 and row 127 takes entry 0. A bar one row
    // high would divide by zero, so it takes the last entry; the 64-bit product cannot overflow.
    const int index =
        bar.height > 1 ? (n - 1) - static_cast<int>(int64_t(r) * (n - 1) / (bar.height - 1)) : n - 1;
    const PaletteEntry &c = colours[static_cast<size_t>(std::clamp(index, 0, n - 1))];
    uint8_t *row = picture.ScanLine(y);
    for (int x = bar.left; x < bar.left + bar.width && x < picture.width; ++x) {
      // The three bytes of a pixel are stored blue, green, red.
      row[3 * x] = c.blue;
      row[3 * x + 1] = c.green;
      row[3 * x + 2] = c.red;
    }
  }
}

std::unique_ptr<TBitmap> ToBitmap(TRGBBitmap &picture) {
  auto b = std::make_unique<TBitmap>();
  b->SetSize(picture.width, picture.height, TBitmap::pf24bit);
  // Both bitmaps hold three bytes per pixel in the same order, so rows are copied whole. Going
  // through ScanLine on both sides keeps any difference in row padding out of it.
  for (int y = 0; y < picture.height; ++y)
    std::copy(picture.ScanLine(y), picture.ScanLine(y) + size_t(picture.width) * 3, b->ScanLine(y));
  return b;
}

} // namespace

// The extension argument is ignored: saveAsDicom strips whatever extension the name has and adds
// ".dcm". bind has to come first because saveAsDicom reads the domain and series from the members.
void DicomFileIO::saveImage(std::string fileName, TImage *, WinDomain *d, std::string) {
  bind(d);
  saveAsDicom(std::move(fileName), true);
}

void DicomFileIO::saveAllImages(std::string baseName, std::string, TImage *, WinDomain *d) {
  bind(d);
  saveAsDicom(std::move(baseName), false);
}

// Works in two stages. First it settles what holds for the whole save: identity, series number,
// compression, and whether colours are burnt in. Then it chooses one way of writing for each
// image. It returns without writing when there is no current image, no image list, or the series
// dialog is declined.
void DicomFileIO::saveAsDicom(std::string fileName, bool currentOnly) {
  WinDomain &d = *domain;
  ImageSeries &s = *series;
  const BusyCursorScope busy(d.getBaseWinIF(), BusyCursor);
  nImage *const remembered = d.getCurrentImage();
  nImage *current = remembered;
  if (!current || !s.activeImageArray)
    return;
  const std::string extension = plat::ExtractFileExt(fileName);
  // Cuts the extension off by its length, so "scan.dcm" becomes "scan".
  const std::string base = fileName.substr(0, fileName.size() - extension.size());
  const ImagePar *cp = current->GetImageParameters();
  // An image without a parameter record counts as raw. It follows that cp is not null wherever the
  // type is NIfTI, which the code below relies on.
  const ImageFileType type = cp ? cp->fileType : FT_RAW;
  TBatchAttrib &batch = *TBatchAttrib::GetInstance();
  const bool batchRun = batch.bRunning;
  const GeneralSettings &settings = *GeneralSettings::GetInstance();

  // A NIfTI image gets the identity of a DICOM object: the batch run's, or
  // one made from the image.
  std::unique_ptr<DicomSaveInfo> ownAttributes;
  // Does not own its object: it points at the batch run's attributes or at ownAttributes. It stays
  // null for other file types, and the images then keep their own identity fields.
  DicomSaveInfo *attributes = nullptr;
  if (type == FT_NIFTI) {
    if (batchRun && batch.pDicomAttr) {
      attributes = batch.pDicomAttr;
      // Written into the batch run's own object, so the new study UID stays there after this save.
      attributes->studyInstanceUid = DicomIO::createUID(1, 1);
    } else {
      ownAttributes = std::make_unique<DicomSaveInfo>();
      ownAttributes->modality = "MR";
      ownAttributes->seriesDescription = cp->seriesDescription.value_or("");
      ownAttributes->patientName = cp->patientName.value_or("");
      attributes = ownAttributes.get();
    }
    if (!batchRun)
      RunFeedback::Tell(itInformation,
                        "Image will be saved as Dicom secondary capture.\nGeometry information will be lost");
  }

  int seriesNumber = 1, firstNumber = 1, compression = 0;
  const auto &factory = writerFactory();
  std::unique_ptr<DicomObjectWriter> writer = factory ? factory() : nullptr;
  if (!writer)
    writer = std::make_unique<UnavailableWriter>();
  // Asked once for the whole save, before any file is written. A yes also sets derived below,
  // which rules out copying the source files.
  bool requested = false;
  if (d.hasModifiedPixels())
    requested = RunFeedback::Ask(itWarning, dtYesNo,
                                 "Pixels have been modified. Save modified dicom images as new series?") == 6;
  // A new series goes through the dialog below. A batch run switches that off and brings its own
  // series number, but its images are still renumbered in the loop.
  bool newSeries = type == FT_NIFTI || d.isDerivedWin() || d.hasOverlaySpecList() || requested;
  if (batchRun) {
    newSeries = false;
    seriesNumber = batch.iImageAttrValue;
  }
  // True when the coloured display has to be saved instead of the stored pixels. With overlays
  // present and mapOvlToGreyscale on it is false even under a coloured palette, because the Mask
  // case then marks the overlay in the grey values.
  const bool burn = (d.hasOverlaySpecList() || d.getActivePaletteType() != ptGreyscale || s.RGBimages) &&
                    !(d.hasOverlaySpecList() && settings.mapOvlToGreyscale);

  ImageList &active = *s.activeImageArray;
  const int total = currentOnly || d.isMultiFrame ? 1 : active.Count();
  if (newSeries) {
    // The proposed series number is one above that of the last image to be saved: 4 gives 5, and
    // an image without a record gives 1.
    nImage *last = currentOnly ? current : active.getItem(total - 1);
    ImagePar *lp = last->GetImageParameters();
    seriesNumber = (lp ? lp->seriesNumber : 0) + 1;
    firstNumber = 1;
    if (lp && !lp->patientName)
      lp->patientName = std::string();
    QWidget *owner = d.getBaseWinIF() ? d.getBaseWinIF()->getComponent() : nullptr;
    // A false answer ends the save here, before the first file is written.
    if (!seriesDialogs().CreateDicomSeries(owner, lp && lp->patientName ? *lp->patientName : std::string(),
                                           seriesNumber, firstNumber, attributes, compression))
      return;
  }

  const bool derived = requested || d.isDerivedWin();
  CopyReport report;
  // Done in a destructor so that the image shown before comes back even when the writer throws
  // halfway through the series.
  struct Restore {
    WinDomain &d;
    nImage *image;
    ~Restore() {
      d.setCurrentImage(image);
      d.notifyUpdateBitmap();
    }
  } restore{d, remembered};
  for (int i = 0; i < total; ++i) {
    // With zero padding on, image 3 of 12 becomes "scan#03.dcm"; saving only the current image
    // gives "scan.dcm".
    const std::string name = (currentOnly ? base : seriesFileName(base, i + 1, total)) + ".dcm";
    // The image shown when only it is saved, whatever the list it is in.
    nImage *im = currentOnly ? current : active.getItem(i);
    ImagePar *ip = im->GetImageParameters();
    if ((newSeries || batchRun) && ip) {
      // Counts by position in the list, also when one image is saved alone: the third image has
      // index 2 and, with a first number of 1, gets instance number 3. The numbers go into the
      // image's own record and stay there after the save.
      ip->instanceNumber = active.IndexOf(im) + firstNumber;
      ip->seriesNumber = seriesNumber;
      if (attributes) {
        ip->patientId = attributes->patientId;
        ip->patientBirthDate = attributes->patientBirthDate;
        ip->accessionNumber = attributes->accessionNumber;
        ip->modalityText = attributes->modality;
        // Only CT and MR have a code set here; with any other text the record keeps its old code,
        // though modalityText changes.
        ip->modality = attributes->modality == "CT"   ? MOD_CT
                       : attributes->modality == "MR" ? MOD_MR
                                                      : ip->modality;
        ip->seriesDescription = attributes->seriesDescription;
        ip->patientName = attributes->patientName;
        ip->studyInstanceUid = attributes->studyInstanceUid;
        // The writer declares the photometric interpretation and the bits
        // of what it writes; the window's record keeps those it was read with.
      }
    }
    // The captures below read the display buffer, so each image has to be shown before it can be
    // captured. The current image already is.
    if (burn && !currentOnly)
      d.doScroll(i);
    const bool dicomImage = ip && (ip->fileType == FT_DICOM || ip->fileType == FT_ACRNEMA);

    // The first matching test wins, so the order matters. Derived images are tested first because
    // a copy of the source file would lack their changes. The two captures differ in when they
    // draw the bar and labels and in whether they always pass on the geometry.
    enum { Copy, Modified, Mask, NewObject, CaptureA, CaptureB } how;
    if (derived)
      how = burn ? CaptureB : NewObject;
    else if (burn)
      how = CaptureA;
    else if (dicomImage && d.anonymized && !HasOverlayPlanes(im))
      how = Modified;
    else if (settings.mapOvlToGreyscale && HasOverlayPlanes(im))
      how = Mask;
    else if (dicomImage)
      how = Copy;
    else
      how = NewObject;

    switch (how) {
    case Copy:
      // Copies the file as it is on disk; the image's record in memory plays no part.
      PlainCopy(im->filePath, name, report);
      break;
    case Modified:
      writer->SaveModifiedDicom(im->filePath, name, ip);
      break;
    case NewObject:
      writer->CreateDicomSeries(name, im, nullptr, compression, im->pixelSpacingKnown);
      break;
    case Mask: {
      // The marked pixels of the active overlay plane at the image's maximum,
      // for this write only.
      const OverlayList &planes = *im->overlays;
      // An image with fewer planes than the chosen index uses its last one: index 3 with two
      // planes gives plane 1.
      const OverlayStruct &plane = *planes[std::min<size_t>(d.currentOverlayIndex, planes.size() - 1)];
      // Must be declared before putBack: locals are destroyed in reverse order, so the saved
      // pixels still exist when putBack copies them back, also after an exception from the writer.
      const std::vector<int16_t> kept(im->pixels.get(), im->pixels.get() + im->pixelCount);
      struct PutBack {
        nImage *im;
        const std::vector<int16_t> &pixels;
        ~PutBack() { std::copy(pixels.begin(), pixels.end(), im->pixels.get()); }
      } putBack{im, kept};
      // The comparison is strict, so a value equal to windowMin stays unmarked. A plane without
      // values leaves the image as it is.
      if (plane.values)
        for (int k = 0; k < im->pixelCount; ++k)
          if (plane.values[size_t(k)] > plane.windowMin)
            im->pixels[size_t(k)] = im->imageMax;
      writer->CreateDicomSeries(name, im, nullptr, compression, true);
      break;
    }
    case CaptureA:
    case CaptureB: {
      TRGBBitmap picture = *d.getImageBufferBitmap();
      Bar bar;
      // The bar is half the picture's height and 7.5 percent of its width, centred vertically and
      // rounded to whole pixels. A 512 by 512 picture gets a bar 256 high and 38 wide, starting at
      // row 128.
      bar.height = static_cast<int>(std::floor(picture.height * 0.5 + 0.5));
      bar.width = static_cast<int>(std::floor(picture.width * 0.075 + 0.5));
      bar.top = static_cast<int>(std::floor((picture.height - bar.height) * 0.5 + 0.5));
      const bool overlayBar = d.getOverlayPaletteVisible();
      // A visible overlay palette always gets its bar. Otherwise CaptureA follows the user's
      // setting, and CaptureB draws one unless the palette is grey.
      const bool drawBar = overlayBar || (how == CaptureA ? settings.ShowColorbarOnSave
                                                          : d.getActivePaletteType() != ptGreyscale);
      if (drawBar)
        DrawBar(picture, bar, BarColours(d));
      // The labels show scaled values: a windowMax of 400 with a pixelScale of 0.5 is labelled
      // 200.
      double upper = im->windowMax * double(im->pixelScale), lower = im->windowMin * double(im->pixelScale);
      // The bar shows the overlay's colours here, so its labels must use the overlay's limits and
      // scale too.
      if (overlayBar && HasOverlayPlanes(im)) {
        const OverlayStruct &plane =
            *(*im->overlays)[std::min<size_t>(d.currentOverlayIndex, im->overlays->size() - 1)];
        upper = plane.windowMax * double(plane.scale);
        lower = plane.windowMin * double(plane.scale);
      }
      // CaptureB gets the labels even without a bar. For a bar from row 128, 256 high, and a text
      // height of 12, they start at rows 115 and 385.
      if (drawBar || how == CaptureB) {
        const int line = seriesDialogs().LabelHeight(picture);
        seriesDialogs().DrawLabel(picture, 2, bar.top - 1 - line, BarLabel(upper));
        seriesDialogs().DrawLabel(picture, 2, bar.top + 1 + bar.height, BarLabel(lower));
      }
      const std::unique_ptr<TBitmap> rgb = ToBitmap(picture);
      writer->CreateDicomSeries(name, im, rgb.get(), compression, how == CaptureA || im->pixelSpacingKnown);
      break;
    }
    }
  }
  report.Show();
}

// Writes the bare 16-bit pixels in memory order and in the machine's byte order, without a header,
// so width and height are not in the file. An existing file is replaced.
void RAWFileIO::saveImage(std::string fileName, TImage *, WinDomain *d, std::string extension) {
  bind(d);
  const nImage *im = d->getCurrentImage();
  if (!im || !im->pixels)
    return;
  const std::string path = fileName + extension;
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char *>(im->pixels.get()),
            static_cast<std::streamsize>(size_t(im->pixelCount) * sizeof(int16_t)));
  // Closed before the test so that a failure to flush the last bytes is caught too. A failed open
  // or write leaves the stream in the same failed state, so this one check covers them all.
  out.close();
  if (!out)
    showGeneralMessage(itError, dtOK, "Velmorane", plat::Format("Cannot create file \"%s\".", path.c_str()));
}

// The base version steps through the series and calls back into saveImage above, with the
// extension already part of the name.
void RAWFileIO::saveAllImages(std::string baseName, std::string extension, TImage *picture, WinDomain *d) {
  NonAnalyzeFileIO::saveAllImages(std::move(baseName), std::move(extension), picture, d);
}
