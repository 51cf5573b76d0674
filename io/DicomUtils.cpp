/*
 * Saves images as DICOM files and edits attributes in existing ones. A new file is begun by the
 * CreateSCUnit that the object keeps, which returns it open; geometry and acquisition values are
 * added to it before it is written and closed. Keeping that writer between calls is what gives
 * successive images a common series. Edits of existing files open, change, write and close through
 * a DicomIO of their own. Errors are held back until the file has been closed and are then thrown
 * as plat::Exception.
 */
#include "io/DicomUtils.h"

#include "io/CreateSCUnit.h"
#include "io/SeriesAttributes.h"
#include "io/TBitmap.h"
#include "pixstore/nImage.h"
#include "platform/rtl/Exception.h"
#include "platform/rtl/SysUtils.h"
#include "tagkit/DicomIO.h"
#include "tagkit/DicomTags.h"

#include <vector>

using plat::Variant;

namespace {

const char *const kSiemensHeader = "SIEMENS MR HEADER";
const char *const kPhilipsMR = "Philips MR Imaging DD 001";

// Returns at least one part, even for an empty text, so callers may use parts[0] unchecked. Empty
// parts are kept: 1\\3 written with two backslashes gives 1, an empty text and 3.
std::vector<std::string> SplitBackslash(const std::string &text) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (;;) {
    const size_t at = text.find('\\', start);
    parts.push_back(text.substr(start, at == std::string::npos ? std::string::npos : at - start));
    if (at == std::string::npos)
      return parts;
    start = at + 1;
  }
}

// The colour image a picture is written as: the source's values and
// attributes, the picture's size and its red, green and blue bytes.
std::unique_ptr<nImage> PictureImage(nImage *source, TBitmap *bitmap) {
  auto im = std::make_unique<nImage>(nullptr, source->filePath);
  const ImagePar *sp = source->GetImageParameters();
  std::string description = sp && sp->seriesDescription ? *sp->seriesDescription : std::string();
  im->copyImageValues(source, &description, true);
  if (sp)
    im->CopyAttributes(const_cast<ImagePar *>(sp), true);
  // The copied planes have the source's size, so they are released before the picture's size is
  // set and new ones are allocated.
  im->Deallocate();
  // Has to come before ScanLine is read, because the loop below relies on three bytes per pixel.
  bitmap->ConvertTo24Bit();
  im->width = bitmap->Width();
  im->height = bitmap->Height();
  im->pixelCount = im->width * im->height;
  const size_t n = size_t(im->pixelCount);
  im->pixels = std::make_unique<int16_t[]>(n);
  im->greenPixels = std::make_unique<int16_t[]>(n);
  im->bluePixels = std::make_unique<int16_t[]>(n);
  for (int r = 0; r < im->height; ++r) {
    const uint8_t *row = bitmap->ScanLine(r);
    for (int c = 0; c < im->width; ++c) {
      // The row bytes run blue, green, red, and the red plane is pixels. With a width of 4, row 1
      // and column 2 give k = 6, filled from bytes 6, 7 and 8 of that row.
      const size_t k = size_t(r) * size_t(im->width) + size_t(c);
      im->bluePixels[k] = row[3 * c];
      im->greenPixels[k] = row[3 * c + 1];
      im->pixels[k] = row[3 * c + 2];
    }
  }
  im->isColour = true;
  return im;
}

// The geometry and acquisition values a secondary capture lacks; false, with
// the reason in io, at the first write that is refused.
bool WriteGeometry(DicomIO &io, int id, nImage *image) {
  const ImagePar *p = image->GetImageParameters();
  if (!p)
    return true;
  // Writes a backslash-separated text as a multi-valued attribute, each part trimmed: the first
  // part sets the element and the others are appended. A missing text writes nothing and counts as
  // success.
  auto list = [&](unsigned long tag, const OptText &text) {
    if (!text)
      return true;
    const std::vector<std::string> parts = SplitBackslash(*text);
    if (!io.WriteAttribute(id, tag, Variant(plat::Trim(parts[0]))))
      return false;
    for (size_t i = 1; i < parts.size(); ++i)
      if (!io.AddValue(id, tag, Variant(plat::Trim(parts[i]))))
        return false;
    return true;
  };
  if (!io.WriteAttribute(id, DicomTags::SliceThickness, Variant(p->sliceThickness)) ||
      !list(DicomTags::ImagePositionPatient, p->imagePositionText) ||
      !list(DicomTags::ImageOrientationPatient, p->imageOrientationText) ||
      !io::WritePatientOrientation(io, id, p->imageOrientationText))
    return false;
  if (p->scanningSequence &&
      !io.WriteAttribute(id, DicomTags::ScanningSequence, Variant(*p->scanningSequence)))
    return false;
  if (!io.WriteAttribute(id, DicomTags::SliceLocation, Variant(p->sliceLocation)))
    return false;
  // Pixel Spacing names the distance between rows (down a column) first.
  if ((p->pixelSpacingText || p->pixelSpacingRow != 1.0f || p->pixelSpacingColumn != 1.0f) &&
      (!io.WriteAttribute(id, DicomTags::PixelSpacing, Variant(p->pixelSpacingColumn)) ||
       !io.AddValue(id, DicomTags::PixelSpacing, Variant(p->pixelSpacingRow))))
    return false;
  if (!io.WriteAttribute(id, DicomTags::SpacingBetweenSlices, Variant(p->spacingBetweenSlices)) ||
      !io.WriteAttribute(id, DicomTags::RescaleIntercept, Variant(p->rescaleIntercept)) ||
      !io.WriteAttribute(id, DicomTags::RescaleSlope, Variant(p->rescaleSlope)))
    return false;
  if (p->acquisitionMatrixText && !io.WritePrivateAttribute(id, kSiemensHeader, 0x0051, 0x0B,
                                                            Variant(*p->acquisitionMatrixText), plat::CS))
    return false;
  // A count of 0 means the image is no mosaic and leaves no element.
  if (p->mosaicImageCount > 0 &&
      !io.WritePrivateAttribute(id, kSiemensHeader, 0x0019, 0x0A, Variant(p->mosaicImageCount), plat::IS))
    return false;
  // Acquisition values only for an image known to be MR; one without a
  // modality is labelled MR by the secondary-capture writer but gets none.
  if (!p->modalityText || *p->modalityText != "MR")
    return true;
  const struct {
    unsigned long tag;
    float value;
  } acquisition[] = {{DicomTags::RepetitionTime, p->repetitionTime},
                     {DicomTags::EchoTime, p->echoTime},
                     {DicomTags::FlipAngle, p->flipAngle},
                     {DicomTags::InversionTime, p->inversionTime}};
  // A value of 0 stands for unknown and is skipped, so the file does not claim an echo time of 0.
  for (const auto &a : acquisition)
    if (a.value > 0 && !io.WriteAttribute(id, a.tag, Variant(a.value)))
      return false;
  if (p->diffusionBValue > 0) {
    if (!io.WriteAttribute(id, DicomTags::DiffusionBValue, Variant(double(p->diffusionBValue))))
      return false;
    // A zero vector has no direction, so only the b-value is written for it. Otherwise all three
    // components go in, x, y, z in that order.
    const float *g = p->diffusionGradientDirection;
    if ((g[0] != 0 || g[1] != 0 || g[2] != 0) &&
        (!io.WriteAttribute(id, DicomTags::DiffusionGradientOrientation, Variant(g[0])) ||
         !io.AddValue(id, DicomTags::DiffusionGradientOrientation, Variant(g[1])) ||
         !io.AddValue(id, DicomTags::DiffusionGradientOrientation, Variant(g[2]))))
      return false;
  }
  // The maker's name is compared in lower case and may stand anywhere in the text. The scale
  // elements are then written only where they differ from the neutral intercept 0 and slope 1.
  const bool philips =
      p->manufacturer && plat::LowerCase(*p->manufacturer).find("philips") != std::string::npos;
  if (philips && p->philipsScaleIntercept != 0 &&
      !io.WritePrivateAttribute(id, kPhilipsMR, 0x2005, 0x0D, Variant(p->philipsScaleIntercept), plat::FL))
    return false;
  if (philips && p->philipsScaleSlope != 1.0f &&
      !io.WritePrivateAttribute(id, kPhilipsMR, 0x2005, 0x0E, Variant(p->philipsScaleSlope), plat::FL))
    return false;
  return true;
}

} // namespace

// The writer starts at instance 1 of series 1 without a study ID; these numbers apply until an
// image brings its own.
DicomUtils::DicomUtils() : writer(std::make_unique<CreateSCUnit>(1, 1, std::string())) {}
DicomUtils::~DicomUtils() = default;

void DicomUtils::setDomain(WinDomainInterface *domain) { writer->setDomain(domain); }

// Writes one file per call. With a bitmap, the picture's pixels are written under the source
// image's attributes; without one, the image itself is written.
void DicomUtils::CreateDicomSeries(const std::string &fileName, nImage *image, TBitmap *bitmap,
                                   int compression, bool writeGeometry) {
  writer->setCompression(compression);
  std::unique_ptr<nImage> picture;
  if (bitmap)
    picture = PictureImage(image, bitmap);
  nImage *im = picture ? picture.get() : image;
  // Derived from the window limits before the writer runs, because it copies both values into the
  // file: limits 100 and 500 give width 400 and level 300. Without a bitmap this changes the
  // caller's image.
  im->windowWidth = im->windowMax - im->windowMin;
  im->windowLevel = im->windowMin + im->windowWidth / 2;
  // The numbers are taken from the given image, not from the picture. Without parameters, -1
  // leaves them to the writer.
  const ImagePar *given = image->GetImageParameters();
  int id = writer->CreateSCImage(fileName, im, given ? given->instanceNumber : -1,
                                 given ? given->seriesNumber : -1, std::string());
  if (id < 0)
    throw plat::Exception(writer->GetLastError());
  // A second DicomIO works on the identifier that the writer's own one opened, so an identifier
  // must be valid across DicomIO objects. Errors from here on are read from this one.
  DicomIO io;
  std::string error;
  try {
    // Grey planes are held signed; colour bytes, a picture's too, unsigned.
    bool ok = io.WriteAttribute(id, DicomTags::PixelRepresentation, Variant(im->isColour ? 0 : 1));
    // No file without its geometry: a refused attribute fails the write.
    if (ok && writeGeometry)
      ok = WriteGeometry(io, id, im);
    if (ok)
      ok = io.WriteFile(id, std::string());
    if (!ok)
      error = io.GetfLastError();
  } catch (const std::exception &e) {
    // Kept rather than passed on at once, so that CloseFile below runs on this path too.
    error = e.what();
  }
  io.CloseFile(id);
  if (!error.empty())
    throw plat::Exception(error);
}

// Copies a file with edited attributes. A null record leaves out the edits, so the source's
// attributes are written to the target unedited.
void DicomUtils::SaveModifiedDicom(const std::string &sourceFile, const std::string &targetFile,
                                   ImagePar *p) {
  DicomIO io;
  int id = io.OpenFile(sourceFile, nullptr, nullptr);
  if (id < 0)
    throw plat::Exception(io.GetfLastError());
  if (p) {
    const struct {
      unsigned long tag;
      const OptText *value;
    } edits[] = {{DicomTags::AccessionNumber, &p->accessionNumber},
                 {DicomTags::StudyDescription, &p->studyDescription},
                 {DicomTags::SeriesDescription, &p->seriesDescription},
                 {DicomTags::PatientName, &p->patientName},
                 {DicomTags::PatientID, &p->patientId},
                 {DicomTags::PatientBirthDate, &p->patientBirthDate},
                 {DicomTags::PatientAddress, &p->patientAddress},
                 {DicomTags::ImageComments, &p->imageComments}};
    // A field without a value leaves the source's element alone, an empty text empties it, and any
    // other text replaces it.
    for (const auto &e : edits)
      if (*e.value)
        e.value->value().empty() ? io.WriteEmptyAttribute(id, e.tag)
                                 : io.WriteAttribute(id, e.tag, Variant(**e.value));
  }
  std::string error;
  try {
    if (!io.WriteFile(id, targetFile))
      error = io.GetfLastError();
  } catch (const std::exception &e) {
    error = e.what();
  }
  io.CloseFile(id);
  if (!error.empty())
    throw plat::Exception(error);
}

// Replaces the patient's name, ID and birth date and writes the result over the same file. Other
// attributes are not touched here.
void DicomUtils::AnonymizeDicomFile(const std::string &file, const std::string &patientName,
                                    const std::string &patientId, const std::string &birthDate) {
  DicomIO io;
  int id = io.OpenFile(file, nullptr, nullptr);
  if (id < 0)
    throw plat::Exception(io.GetfLastError());
  std::string error;
  try {
    // The chain stops at the first refusal, so WriteFile runs only once all three replacements
    // were accepted and a partly changed object is not written.
    if (!(io.WriteAttribute(id, DicomTags::PatientName, Variant(patientName)) &&
          io.WriteAttribute(id, DicomTags::PatientID, Variant(patientId)) &&
          io.WriteAttribute(id, DicomTags::PatientBirthDate, Variant(birthDate)) && io.WriteFile(id, file)))
      error = io.GetfLastError();
  } catch (const std::exception &e) {
    error = e.what();
  }
  io.CloseFile(id);
  if (!error.empty())
    throw plat::Exception(error);
}
