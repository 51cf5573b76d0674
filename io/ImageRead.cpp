// The DICOM image load: standard attributes, the program's private block,
// the pixel frames and the display window of each frame; transfer-syntax and
// modality codes.

#include "io/ImageRead.h"

#include "io/detail/IODetail.h"
#include "io/detail/ReadHelpers.h"
#include "pixstore/WinDomainInterface.h"
#include "pixstore/nImage.h"
#include "tagkit/DicomIO.h"
#include "tagkit/DicomTags.h"
#include "utilities/TStringEdit.h"
#include "utilities/filesFolders.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string_view>

using namespace io::detail;

namespace {

const char *const kJpegLs = "Sorry, Velm does not currently\nsupport JPEG-LS compressed images";
const char *const kRawDataStorage = "Velmorane does not support loading of DICOM Raw Data Storage format.";
// Compared with the SOP Class UID before any standard attribute or pixel is read, so such a file
// ends the load early with the text above.
const char *const kRawDataStorageUid = "1.2.840.10008.5.1.4.1.1.66";

// How one standard attribute is read and where it goes.
struct Standard {
  unsigned long tag;
  // Text, Multi, Real and Integer each go with one of the three member pointers below. Modality,
  // Thickness and Spacing leave all three null, because ReadStandard writes those to fixed fields,
  // so a new kind needs its own case there.
  enum Kind { Text, Multi, Real, Integer, Modality, Thickness, Spacing } kind;
  OptText ImagePar::*text = nullptr;
  float ImagePar::*real = nullptr;
  int ImagePar::*integer = nullptr;
};

Standard T(unsigned long tag, OptText ImagePar::*field) { return {tag, Standard::Text, field}; }
Standard M(unsigned long tag, OptText ImagePar::*field) { return {tag, Standard::Multi, field}; }
Standard R(unsigned long tag, float ImagePar::*field) { return {tag, Standard::Real, nullptr, field}; }
Standard I(unsigned long tag, int ImagePar::*field) {
  return {tag, Standard::Integer, nullptr, nullptr, field};
}

// The standard attributes, in the order they are read.
const std::vector<Standard> &StandardAttributes() {
  namespace t = DicomTags;
  using P = ImagePar;
  // Built on the first call and shared by every later load. SliceThickness has to stay ahead of
  // SpacingBetweenSlices, since both write sliceSpacing and the later one is meant to win.
  static const std::vector<Standard> table = {
      T(t::SOPInstanceUID, &P::sopInstanceUid),
      T(t::StudyDate, &P::studyDate),
      T(t::StudyTime, &P::studyTime),
      T(t::SeriesDate, &P::seriesDate),
      T(t::SeriesTime, &P::seriesTime),
      T(t::AcquisitionDate, &P::acquisitionDate),
      T(t::AcquisitionTime, &P::acquisitionTime),
      T(t::ContentTime, &P::contentTime),
      T(t::AccessionNumber, &P::accessionNumber),
      {t::Modality, Standard::Modality},
      T(t::InstitutionName, &P::institutionName),
      T(t::ReferringPhysicianName, &P::referringPhysicianName),
      T(t::StationName, &P::stationName),
      T(t::StudyDescription, &P::studyDescription),
      T(t::SeriesDescription, &P::seriesDescription),
      T(t::Manufacturer, &P::manufacturer),
      T(t::ManufacturerModelName, &P::manufacturerModelName),
      M(t::ImageType, &P::imageType),
      T(t::PatientName, &P::patientName),
      T(t::PatientID, &P::patientId),
      T(t::PatientBirthDate, &P::patientBirthDate),
      T(t::PatientAddress, &P::patientAddress),
      T(t::PatientSex, &P::patientSex),
      R(t::PatientWeight, &P::patientWeight),
      T(t::BodyPartExamined, &P::bodyPartExamined),
      T(t::Laterality, &P::laterality),
      M(t::ScanningSequence, &P::scanningSequence),
      M(t::SequenceVariant, &P::sequenceVariant),
      M(t::ScanOptions, &P::scanOptions),
      T(t::MRAcquisitionType, &P::mrAcquisitionType),
      T(t::SequenceName, &P::sequenceName),
      {t::SliceThickness, Standard::Thickness},
      R(t::RepetitionTime, &P::repetitionTime),
      R(t::EchoTime, &P::echoTime),
      R(t::InversionTime, &P::inversionTime),
      I(t::NumberOfAverages, &P::numberOfAverages),
      I(t::EchoNumbers, &P::echoNumber),
      T(t::MagneticFieldStrength, &P::magneticFieldStrength),
      {t::SpacingBetweenSlices, Standard::Spacing},
      I(t::NumberOfPhaseEncodingSteps, &P::phaseEncodingSteps),
      I(t::EchoTrainLength, &P::echoTrainLength),
      R(t::PercentSampling, &P::percentSampling),
      R(t::PercentPhaseFieldOfView, &P::percentPhaseFieldOfView),
      R(t::PixelBandwidth, &P::pixelBandwidth),
      R(t::TriggerTime, &P::triggerTime),
      T(t::InPlanePhaseEncodingDirection, &P::inPlanePhaseEncodingDirection),
      R(t::FlipAngle, &P::flipAngle),
      M(t::SoftwareVersions, &P::softwareVersions),
      T(t::ProtocolName, &P::protocolName),
      T(t::SeriesInstanceUID, &P::seriesInstanceUid),
      T(t::StudyInstanceUID, &P::studyInstanceUid),
      T(t::StudyID, &P::studyId),
      I(t::SeriesNumber, &P::seriesNumber),
      I(t::AcquisitionNumber, &P::acquisitionNumber),
      I(t::InstanceNumber, &P::instanceNumber),
      R(t::SliceLocation, &P::sliceLocation),
      I(t::TemporalPositionIdentifier, &P::temporalPositionIdentifier),
      I(t::NumberOfTemporalPositions, &P::numberOfTemporalPositions),
      M(t::ImagePositionPatient, &P::imagePositionText),
      M(t::ImageOrientationPatient, &P::imageOrientationText),
      T(t::FrameOfReferenceUID, &P::frameOfReferenceUid),
      T(t::ImageComments, &P::imageComments),
  };
  return table;
}

// Walks the table once and lets the kind of each entry pick the reader and the target field. The
// sliceSpacing left here is provisional; LoadDicomImage settles it after the private and vendor
// values are in.
void ReadStandard(DicomIO &io, int id, nImage *image, ImagePar &p) {
  for (const Standard &a : StandardAttributes()) {
    switch (a.kind) {
    case Standard::Text:
      ReadText(io, id, a.tag, p.*a.text);
      break;
    case Standard::Multi:
      ReadJoined(io, id, a.tag, p.*a.text);
      break;
    case Standard::Real:
      ReadReal(io, id, a.tag, p.*a.real);
      break;
    case Standard::Integer:
      ReadInteger(io, id, a.tag, p.*a.integer);
      break;
    case Standard::Modality:
      // The text is dereferenced only after a successful read; without the attribute the modality
      // code stays as the record had it.
      if (ReadText(io, id, a.tag, p.modalityText))
        p.modality = static_cast<DCM_MODALITY>(ImageRead::getModality(*p.modalityText));
      break;
    case Standard::Thickness:
      if (ReadReal(io, id, a.tag, p.sliceThickness)) {
        p.sliceSpacing = p.sliceThickness;
        image->sliceThicknessKnown = true;
      }
      break;
    case Standard::Spacing:
      ReadReal(io, id, a.tag, p.spacingBetweenSlices);
      p.sliceSpacing = p.spacingBetweenSlices;
      image->sliceThicknessKnown = true;
      break;
    }
  }
}

// The program's own private block: pixel scale, decimals, palette and the
// co-registration state, which goes to the domain (the reference series also
// stays with the image).
void ReadProgramBlock(DicomIO &io, int id, nImage *image, ImagePar &p, WinDomainInterface *domain) {
  // Both blocks are read, in this order, so where a file carries the same element under both
  // creators the value of the second one stays.
  for (const char *creator : {"RZM_Velm_ATT", "AMB_Velm_ATT"}) {
    float scale;
    if (io.ReadPrivateAttribute(id, creator, 0x0077, 0x01, scale, plat::FL))
      image->pixelScale = scale;
    short decimals;
    if (io.ReadPrivateAttribute(id, creator, 0x0077, 0x02, decimals, plat::SS))
      image->decimals = decimals;
    // The palette is looked for only under the second creator. Zero counts as no palette, and the
    // domain is called only when the palette really changes.
    if (std::string_view(creator) == "AMB_Velm_ATT") {
      short palette;
      if (io.ReadPrivateAttribute(id, creator, 0x0077, 0x03, palette, plat::SS) && palette != 0 && domain &&
          palette != domain->getActivePaletteType())
        domain->setPalette(static_cast<PaletteType>(palette));
    }
    std::string file;
    if (io.ReadPrivateAttribute(id, creator, 0x0077, 0x10, file, plat::ST))
      p.parameterFileName = file;
  }
  // Read ahead of the domain check because the image keeps the reference series even when no
  // domain is given; everything after that check goes to the domain alone.
  std::string uid;
  const bool hasReference = io.ReadPrivateAttribute(id, "AMB_CoReg_ATT", 0x0077, 0x02, uid, plat::UI);
  if (hasReference)
    p.coregRefSeriesUid = uid;
  if (!domain)
    return;
  float *matrix = nullptr;
  const int n = io.ReadPrivateAttribute(id, "AMB_CoReg_ATT", 0x0077, 0x01, &matrix, plat::FL);
  // Takes over the array so that it is freed on every way out, also when a domain call raises. A
  // count of zero or less is treated as nothing to free.
  const std::unique_ptr<float[]> owned(n > 0 ? matrix : nullptr);
  // Only a complete set of 16 values is passed on; with any other count the domain keeps the
  // matrix it has.
  if (n == 16)
    domain->setCoregTrfMatrix(matrix);
  if (hasReference)
    domain->setRefSeriesInsUID(uid);
  short value;
  if (io.ReadPrivateAttribute(id, "AMB_CoReg_ATT", 0x0077, 0x03, value, plat::SS))
    domain->setIsRealigned(value != 0);
  if (io.ReadPrivateAttribute(id, "AMB_CoReg_ATT", 0x0077, 0x04, value, plat::SS))
    domain->setCoregVolSlices(value);
  // Reached on every load that has a domain, whether or not the file holds a co-registration
  // block.
  domain->setIsProcessed(false);
}

// The message of a file whose pixel data cannot be decoded.
[[noreturn]] void RefuseSyntax(const std::string &uid) {
  // Code 4 gets the fixed JPEG-LS text. Every other syntax is named by its UID, or as "unknown"
  // when the UID is empty, so callers may pass an empty string.
  if (ImageRead::getTS_UID(uid) == 4)
    throw plat::Exception(kJpegLs);
  throw plat::Exception("Unsupported Transfer Syntax: " + (uid.empty() ? std::string("unknown") : uid) +
                        ".\nThe image data cannot be decoded.");
}

// Writes the encapsulated document to a new file of the temporary folder and
// raises "PDF" naming it; the file is empty when the document holds no bytes.
[[noreturn]] void SaveDocument(DicomIO &io, int id) {
  // Without a temporary folder the file name stays empty; then the document is neither read nor
  // written, and the exception carries an empty path.
  const std::string folder = filesFolders::getTempFolder();
  const std::string file =
      folder.empty() ? std::string() : utilities::CreateUniqueFile(folder + "~XXXXXX.pdf", 4);
  unsigned char *bytes = nullptr;
  int length = 0;
  if (!file.empty() && io.ReadByteAttribute(id, DicomTags::EncapsulatedDocument, &bytes, length)) {
    const std::unique_ptr<unsigned char[]> owned(bytes);
    // The stream lives only in this block, so it is flushed and closed before the exception hands
    // the file name to a handler.
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char *>(bytes), length);
  }
  throw EEncapsulatedDocument(file);
}

// What the pixel reader's progress function needs.
struct ProgressContext {
  // Lives on the stack of LoadDicomImage and is passed as a void pointer, so it is valid only
  // during the ReadPixels call. Both domain and progress may be null.
  WinDomainInterface *domain;
  void (*progress)(int, int, void *);
  void *userData;
};

// The file, the frame records and the item list, released on every way out.
// Frame buffers that an image took over are no longer the records'.
struct LoadResources {
  // The destructor body runs before the members are destroyed, so io still works for CloseFile. An
  // id of -1 means that no file was opened and none is closed.
  DicomIO io;
  int id = -1;
  FRAMEDATA *frames = nullptr;
  ~LoadResources() {
    DicomIO::DeleteFrameData(frames, true);
    if (id >= 0)
      io.CloseFile(id);
  }
};

// Takes 64 bits so that a sum of two ints cannot overflow before it is limited: centre 40000 less
// half 200 gives 39800, which becomes 32767.
int16_t Clamp16(int64_t v) { return static_cast<int16_t>(std::clamp<int64_t>(v, INT16_MIN, INT16_MAX)); }

// Hands one decoded frame to the image and sets its display values from the
// window in use (centre, width).
void TakeFrame(nImage *image, FRAMEDATA *rec, int centre, int width, const std::string &photometric) {
  // The half width is cut to a whole number. Centre 40 and width 400 give -160 to 240; width 401
  // gives the same limits, so the width stored further down is then 400.
  const int half = static_cast<int>(width * 0.5);
  image->windowMin = Clamp16(int64_t(centre) - half);
  image->windowMax = Clamp16(int64_t(half) + centre);
  image->invertedGrey = photometric == "MONOCHROME1";
  // A frame record has a single dimension, so the image is square and its pixel count is that
  // dimension squared.
  image->width = image->height = rec->dim;
  image->pixelCount = rec->dim * rec->dim;
  // Ownership moves in two steps: the image takes the buffer, then the record's pointer is
  // cleared. Without the clearing, LoadResources would free memory the image still uses. The green
  // and blue planes follow the same rule.
  image->pixels.reset(rec->pixels);
  rec->pixels = nullptr;
  if (rec->samplesPerPixel == 3) {
    image->greenPixels.reset(rec->green);
    image->bluePixels.reset(rec->blue);
    rec->green = rec->blue = nullptr;
    // Colour planes get the fixed range 0 to 255; the record's own minimum and maximum are used
    // for single-sample frames only.
    image->imageMin = 0;
    image->imageMax = 255;
    image->isColour = true;
  } else {
    image->imageMin = Clamp16(rec->minValue);
    image->imageMax = Clamp16(rec->maxValue);
  }
  // An empty window falls back to the full pixel range, so imageMin and imageMax must be set by
  // now. This catches width 0, width 1 (its half is cut to 0), and a window whose two ends were
  // clamped to the same limit, such as centre 40000 with width 400.
  if (image->windowMax <= image->windowMin) {
    image->windowMin = image->imageMin;
    image->windowMax = image->imageMax;
  }
  // Width and level are worked out again from the final limits, because clamping or the fallback
  // may have moved them. Limits -1000 and 3000 give width 4000 and level 1000.
  image->windowWidth = image->windowMax - image->windowMin;
  image->windowLevel = static_cast<int>(image->windowWidth * 0.5) + image->windowMin;
  image->defaultWindowWidth = image->windowWidth;
  image->defaultWindowLevel = image->windowLevel;
}

} // namespace

// Callers treat 4 and above as undecodable, so the order of the codes matters. The comparison is
// exact: a UID with padding left on would end as 5, which is why LoadDicomImage trims it first.
int ImageRead::getTS_UID(const std::string &uid) {
  static const std::string root = "1.2.840.10008.1.2";
  if (uid == root)
    return 0;
  if (uid == root + ".1")
    return 1;
  if (uid == root + ".2")
    return 2;
  if (uid == root + ".5" || uid == root + ".4.70" || uid == root + ".4.91")
    return 3;
  // Covers the suffixes .4.50 to .4.66 without gaps; .4.57, for example, gives 3.
  for (int n = 50; n <= 66; ++n)
    if (uid == root + ".4." + std::to_string(n))
      return 3;
  if (uid == root + ".4.80" || uid == root + ".4.81")
    return 4;
  return 5;
}

// The position in the table is the code, and ReadStandard casts it to DCM_MODALITY, so entries
// must keep the order of that enumeration: "CR" gives 0, "MR" 2, "PT" 12. Matching is exact and
// case-sensitive, so "mr" ends as MOD_OT.
int ImageRead::getModality(const std::string &modality) {
  static const std::array<const char *, 38> names = {
      "CR", "CT", "MR", "NM", "US", "OT",      "BI",     "CD",       "DD",     "DG",       "ES", "LS",  "PT",
      "RG", "ST", "TG", "XA", "RF", "RTIMAGE", "RTDOSE", "RTSTRUCT", "RTPLAN", "RTRECORD", "HC", "DX",  "MG",
      "IO", "PX", "GM", "SM", "XC", "PR",      "AU",     "ECG",      "EPS",    "HD",       "SR", "IVUS"};
  for (size_t i = 0; i < names.size(); ++i)
    if (modality == names[i])
      return static_cast<int>(i);
  return MOD_OT;
}

// The pointer must be a ProgressContext, as the cast cannot check it. The caller's function gets
// done before total, while the domain's progress bar takes total first.
void ImageRead::LoadDicomProgress(int done, int total, void *data) {
  const auto *context = static_cast<const ProgressContext *>(data);
  if (!context)
    return;
  if (context->progress)
    context->progress(done, total, context->userData);
  if (context->domain)
    context->domain->setProgressBar(static_cast<unsigned>(total), static_cast<unsigned>(done));
}

// Works in stages: open, refuse what cannot be decoded, read the attributes into the image, decode
// all frames, then hand them out. The attributes come first because images for later frames copy
// them. A raise midway leaves the image partly filled, and multiFrame is written only once the
// pixels are decoded.
bool ImageRead::LoadDicomImage(nImage *image, ImageList *frameImages, WinDomainInterface *domain, bool *,
                               bool &multiFrame, void (*progress)(int, int, void *), void *userData) {
  namespace t = DicomTags;
  // Declared first and therefore destroyed last: the frame records and the open file outlive
  // everything below that uses them, on return as well as on a raise.
  LoadResources r;
  r.id = r.io.OpenFile(image->filePath, progress, userData);
  if (r.id < 0) {
    // A DICOM file whose pixel data cannot be decoded is not raw data.
    const std::string error = r.io.GetfLastError();
    const std::string uid = MetaTransferSyntax(image->filePath);
    const std::string refused = "Unsupported transfer syntax";
    // Only the end of the error text is compared, so words in front of it do not matter. The
    // length test comes first because the unsigned subtraction would wrap for a shorter text.
    const bool refusedAtOpen = error.size() >= refused.size() &&
                               error.compare(error.size() - refused.size(), refused.size(), refused) == 0;
    // A UID found in the file's meta header shows that the file is DICOM, so an undecodable syntax
    // raises. Otherwise the answer is false and the caller goes on to read the file as raw.
    if (refusedAtOpen || (!uid.empty() && getTS_UID(uid) >= 4))
      RefuseSyntax(uid);
    return false;
  }
  DicomIO &io = r.io;
  const int id = r.id;
  ImagePar &p = *image->GetImageParameters();
  p.fileType = FT_DICOM;

  // Checked before the syntax and pixel attributes, since a document has no image to load.
  // SaveDocument does not return; it leaves by its exception.
  if (io.IsPDF(id))
    SaveDocument(io, id);

  ReadText(io, id, t::MediaStorageSOPInstanceUID, p.mediaStorageSopInstanceUid);
  std::string syntax;
  // An absent or blank syntax is let through, because the file did open; only a UID that is
  // present and has code 4 or 5 is refused.
  if (io.ReadAttribute(id, t::TransferSyntaxUID, syntax) && !Trim(syntax).empty() &&
      getTS_UID(Trim(syntax)) >= 4)
    RefuseSyntax(Trim(syntax));
  ReadText(io, id, t::ImplementationClassUID, p.implementationClassUid);
  ReadText(io, id, t::ImplementationVersionName, p.implementationVersionName);

  if (ReadText(io, id, t::SOPClassUID, p.sopClassUid) && *p.sopClassUid == kRawDataStorageUid)
    throw plat::Exception(kRawDataStorage);

  ReadStandard(io, id, image, p);

  try {
    float *spacing = nullptr;
    const int n = io.ReadAttribute(id, t::PixelSpacing, &spacing);
    const std::unique_ptr<float[]> owned(n > 0 ? spacing : nullptr);
    if (n >= 2) {
      // The attribute holds the distance between rows (the step down a
      // column) first; the record's row spacing is the step along a row.
      p.pixelSpacingRow = spacing[1];
      p.pixelSpacingColumn = spacing[0];
      // The text keeps the order of the file. For rows 0.5 apart and columns 0.7 apart it starts
      // with 0.5, while pixelSpacingRow is 0.7 and pixelSpacingColumn 0.5.
      p.pixelSpacingText =
          TStringEdit::ConvertToString(spacing[0]) + "\\" + TStringEdit::ConvertToString(spacing[1]);
      image->pixelSpacingKnown = true;
    }
  } catch (const std::exception &) {
    // A spacing that cannot be read leaves the image without one.
  }

  io.ReadAttribute(id, t::BitsAllocated, p.bitsAllocated);
  io.ReadAttribute(id, t::BitsStored, p.bitsStored);
  io.ReadAttribute(id, t::HighBit, p.highBit);
  io.ReadAttribute(id, t::PixelRepresentation, p.pixelRepresentation);
  std::string photometric;
  // Unlike the bit layout values above, this attribute is required: TakeFrame decides from it
  // whether grey is inverted. It is trimmed because that test compares the whole text.
  if (!io.ReadAttribute(id, t::PhotometricInterpretation, photometric))
    throw plat::Exception(io.GetfLastError());
  photometric = Trim(photometric);
  p.photometricInterpretation = photometric;
  int rows = 0, columns = 0;
  if (io.ReadAttribute(id, t::Rows, rows))
    p.rows = static_cast<uint16_t>(rows);
  if (io.ReadAttribute(id, t::Columns, columns))
    p.columns = static_cast<uint16_t>(columns);
  int *acquisition = nullptr;
  const int acquired = io.ReadAttribute(id, t::AcquisitionMatrix, &acquisition);
  const std::unique_ptr<int[]> ownedAcquisition(acquired > 0 ? acquisition : nullptr);
  // The matrix is taken only when all four entries are there; negative entries are stored as 0.
  for (int i = 0; i < 4 && acquired == 4; ++i)
    p.acquisitionMatrix[i] = std::max(acquisition[i], 0);

  // These stay 0 when the file has no window. TakeFrame then finds an empty window and uses the
  // pixel range; a centre without a width ends the same way.
  int centre = 0, width = 0;
  float value;
  if (io.ReadAttribute(id, t::WindowCenter, value)) {
    centre = TruncToInt(value);
    p.windowCenter = image->windowLevel = image->defaultWindowLevel = centre;
  }
  if (io.ReadAttribute(id, t::WindowWidth, value)) {
    width = TruncToInt(value);
    p.windowWidth = image->windowWidth = image->defaultWindowWidth = width;
  }
  if (io.ReadAttribute(id, t::RescaleIntercept, value))
    p.rescaleIntercept = image->rescaleIntercept = RoundHalfUp(value);
  if (io.ReadAttribute(id, t::RescaleSlope, value)) {
    // A slope of 0 would turn every stored value into the intercept, so it is replaced by 1.
    p.rescaleSlope = value == 0 ? 1.0f : value;
    image->rescaleSlope = p.rescaleSlope;
  }

  ReadProgramBlock(io, id, image, p, domain);
  LoadVendorValues(&io, image, id);

  // The three texts are optional, so their presence is tested before find dereferences them.
  const bool vision = p.modality == MOD_MR && p.manufacturer && p.manufacturerModelName &&
                      p.softwareVersions && p.manufacturer->find("SIEMENS") != std::string::npos &&
                      p.manufacturerModelName->find("VISION") != std::string::npos &&
                      p.softwareVersions->find("VB33") != std::string::npos;
  // For the scanners matched above, the spacing attribute is taken as the gap between slices and
  // the thickness is added: gap 1 and thickness 5 give 6. For others it is already the full
  // distance.
  p.sliceSpacing = vision ? p.spacingBetweenSlices + p.sliceThickness : p.spacingBetweenSlices;
  // With no spacing at all, slices are taken to touch, so the thickness serves as the distance.
  if (p.sliceSpacing == 0)
    p.sliceSpacing = p.sliceThickness;

  // A missing frame count, or one below 1, means a single frame. The value is set again after the
  // read because it may hold an unusable number.
  int declared = 1;
  if (!io.ReadAttribute(id, t::NumberOfFrames, declared) || declared < 1)
    declared = 1;
  ProgressContext context{domain, progress, userData};
  const int count =
      declared < 2 ? io.ReadPixels(id, &r.frames) : io.ReadPixels(id, &r.frames, LoadDicomProgress, &context);
  // All declared frames must be decoded: 8 out of 10 ends the load rather than giving a shorter
  // series.
  if (count <= 0 || count != declared)
    throw plat::Exception(io.GetfLastError());
  multiFrame = count > 1;
  std::unique_ptr<int[]> items;
  int itemCount = 0;
  if (multiFrame) {
    // Emptied only now, so a file that fails while its attributes or pixels are read leaves the
    // caller's list as it was.
    frameImages->Clear();
    if (domain)
      domain->setIsMultiFrame(true);
    int *ids = nullptr;
    itemCount = io.ReadAttribute(id, t::PerFrameFunctionalGroupsSequence, &ids);
    if (itemCount > 0)
      items.reset(ids);
    else
      itemCount = 0;
  }

  nImage *current = image;
  std::unique_ptr<nImage> made; // the current frame's image until the list holds it
  FRAMEDATA *rec = r.frames;
  for (int i = 0; i < count && rec; ++i, rec = rec->next) {
    if (multiFrame) {
      // The shared groups are applied once, to the first image; later images receive those values
      // through CopyAttributes.
      if (i == 0)
        LoadSharedMultiFrameValues(&io, current, id);
      // There may be fewer items than frames. Frames past the last item keep the centre and width
      // in use, those of the frame before.
      if (i < itemCount) {
        LoadMultiFrameValues(&io, current, items[i]);
        // The window is taken back from the image, since the frame's item may have changed it and
        // TakeFrame works from these two values.
        centre = current->windowLevel;
        width = current->windowWidth;
        current->imageNo = i + 1;
        current->GetImageParameters()->instanceNumber = i + 1;
      }
    }
    TakeFrame(current, rec, centre, width, photometric);
    ImagePar &cp = *current->GetImageParameters();
    std::string again;
    if (io.ReadAttribute(id, t::PhotometricInterpretation, again))
      cp.photometricInterpretation = Trim(again);
    if (!multiFrame)
      break;
    // The list gets the image before made lets go of it, so a raise in Add still frees it. For the
    // first frame made is empty and release does nothing; that image is the caller's.
    frameImages->Add(current);
    made.release();
    // The next image is made only when another record follows, so none is left over at the end. It
    // copies the record of the frame just finished, and its own item then overwrites what differs.
    if (rec->next) {
      made = std::make_unique<nImage>(image->Owner(), image->filePath);
      made->CopyAttributes(&cp, true);
      current = made.get();
    }
  }
  return true;
}
