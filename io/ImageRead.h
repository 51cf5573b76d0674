#pragma once
// ImageRead: the static operations that fill one image from an image file -
// DICOM (single-frame and enhanced multi-frame, with the program's and the
// vendors' private attributes), raw pixel files, BMP and JPEG pictures - and
// the header summary of a DICOM file for the file browsers.
//
// Every load runs on its caller's thread and touches only the images handed
// in or made by it, the list handed in and the domain; each DICOM load has
// its own DicomIO object. The caller owns every image, also those made for
// the frames of a multi-frame file; the images own their pixel planes.
// Failures raise plat::Exception with a fixed text; LoadDicomImage answers
// false for a file that is not DICOM, so that the caller reads it as raw.

#include "platform/rtl/Exception.h"

#include <string>

class DicomIO;
class ImageList;
class nImage;
class TBitmap;
class WinDomainInterface;
struct ShortFileInfo;

// Raised with the text "PDF" by the DICOM load of an encapsulated PDF
// document, after the document was written to documentFile; nothing opens it
// during a load, the window offers to on request.
class EEncapsulatedDocument : public plat::Exception {
public:
  explicit EEncapsulatedDocument(std::string file) : Exception("PDF"), documentFile(std::move(file)) {}
  std::string documentFile;
};

class ImageRead {
public:
  ImageRead() = default;
  ImageRead(const ImageRead &) = default;
  ImageRead &operator=(const ImageRead &) = default;

  // ---- DICOM

  // Fills `image` (its file path set, its record fresh) from its DICOM file.
  // A multi-frame object empties `frames` and fills it with one image per
  // frame, `image` first; a single frame leaves the list alone. `multiFrame`
  // tells which of the two it was. `unused` is neither read nor written. The
  // progress function gets (done, total, userData). False when the file is
  // not DICOM; raises for a DICOM file that cannot be loaded, among them one
  // whose transfer syntax cannot be decoded (the message names the syntax).
  static bool LoadDicomImage(nImage *image, ImageList *frames, WinDomainInterface *domain, bool *unused,
                             bool &multiFrame, void (*progress)(int, int, void *), void *userData);
  // The pixel reader's progress function; data is the load's progress context.
  static void LoadDicomProgress(int done, int total, void *data);
  // 0 to 2 the native syntaxes, 3 compressed ones that are read, 4 JPEG-LS
  // (refused), 5 any other.
  static int getTS_UID(const std::string &uid);
  // The DCM_MODALITY code of a Modality text; 5 (OT) for any other text.
  static int getModality(const std::string &modality);

  // The functional groups of enhanced multi-frame objects and the items they
  // hold; each applies one item to the image's record.
  static void LoadSharedMultiFrameValues(DicomIO *io, nImage *image, int fileId);
  static void LoadMultiFrameValues(DicomIO *io, nImage *image, int itemId);
  static void LoadMRDiffusionSeq(DicomIO *io, nImage *image, int itemId);
  static void LoadPlanePositionSeq(DicomIO *io, nImage *image, int itemId);
  static void LoadPlaneOrientationSeq(DicomIO *io, nImage *image, int itemId);
  static void LoadPixelMeasuresSeq(DicomIO *io, nImage *image, int itemId);
  static void LoadPhilipsPrivateSeq(DicomIO *io, nImage *image, int itemId);
  static void LoadMREchoSeq(DicomIO *io, nImage *image, int itemId);
  static void LoadFrameVOILUTSeq(DicomIO *io, nImage *image, int itemId);
  static void LoadPixelValueTransformationSeq(DicomIO *io, nImage *image, int itemId);
  static void LoadMRImageFrameTypeSeq(DicomIO *io, nImage *image, int itemId);
  // The slice geometry, fields of view, base resolution, slice mode, b-value
  // and numbering flags of a Siemens measurement protocol text.
  static void parseSiemensASCCONV(nImage *image, std::string protocol);

  // ---- raw pixels, after the raw-format settings (ImageFormat)

  static void LoadRawImage(nImage *image);
  // One image per frame into `frames` (emptied first), `image` first; the
  // domain shows the progress. Returns the first image.
  static nImage *LoadMultiFrameRaw(nImage *image, ImageList *frames, WinDomainInterface *domain);

  // ---- pictures

  static void LoadBMP_image(nImage *image);
  // Takes over the bitmap decoded from a JPEG file.
  static void LoadJPEG_image(nImage *image, TBitmap *bitmap);
  // Fills the image from the bitmap and frees the bitmap, also on failure.
  static void assignLoadedImageTo_myimage(nImage *image, TBitmap *bitmap);

  // ---- header summary

  // Reads the header (up to the pixel data) into `info`, a freshly made
  // record; `userTag` (group << 16 | element, 0 for none) adds one attribute
  // read as text. False, and the record untouched, when the file cannot be
  // opened as DICOM.
  static bool GetFileInfo(const std::string &path, ShortFileInfo *info, unsigned long userTag);
};
