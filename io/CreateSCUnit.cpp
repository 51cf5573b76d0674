/*
 * Turns an image into an open DICOM Secondary Capture object by running a fixed table of steps,
 * each writing one group of attributes through the shared DicomIO. The steps take no arguments:
 * they read the current image and message identifier from members that CreateSCImage sets first.
 * Order matters, because the file meta step reads back the SOP class and instance UIDs that
 * earlier steps wrote. A refused mandatory attribute stops the sequence and closes the object,
 * while several optional ones are written without checking. The series UID, study UID and instance
 * number live on between images, which is how the objects of one writer come to belong together.
 */
#include "io/CreateSCUnit.h"

#include "io/SeriesAttributes.h"
#include "modloader/ModloaderReference.h"
#include "modloader/VLMHostInterface.h"
#include "pixstore/WinDomainInterface.h"
#include "pixstore/nImage.h"
#include "platform/rtl/SysUtils.h"
#include "tagkit/DicomIO.h"
#include "tagkit/DicomTags.h"
#include "tagkit/ReceptorAttrib.h"

#include <chrono>
#include <ctime>

using plat::Variant;

namespace {

const char *const kSecondaryCaptureUid = "1.2.840.10008.5.1.4.1.1.7";
const char *const kVelmCreator = "AMB_Velm_ATT";
const char *const kCoregCreator = "AMB_CoReg_ATT";
constexpr unsigned short kPrivateGroup = 0x0077;

// One reading of the local time, taken at construction. Texts drawn from the same Clock agree with
// each other, even when midnight passes between two writes; separate steps take separate readings.
struct Clock {
  std::tm tm{};
  int millis = 0;
  Clock() {
    const auto now = std::chrono::system_clock::now();
    const std::time_t t = std::chrono::system_clock::to_time_t(now);
    localtime_r(&t, &tm);
    // Time zones shift by whole seconds, so the milliseconds can come straight from the epoch
    // count without going through tm.
    millis =
        int(std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000);
  }
  std::string date() const {
    // tm counts years from 1900 and months from 0, hence the two corrections that give the DICOM
    // form YYYYMMDD.
    return plat::Format("%04d%02d%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
  }
  std::string time() const { return plat::Format("%02d%02d%02d", tm.tm_hour, tm.tm_min, tm.tm_sec); }
};

bool Present(const OptText &t) { return t.has_value(); }

} // namespace

// The series UID is made here once and reused for every image until a different series number
// arrives. The first argument of createUID is 1 for studies, 2 for series and 3 for instances
// throughout this class.
CreateSCUnit::CreateSCUnit(int firstInstanceNumber, int series, std::string studyId)
    : seriesNumber(series), instanceNumber(firstInstanceNumber), studyIdText(std::move(studyId)),
      seriesUid(DicomIO::createUID(2, series)), io(std::make_unique<DicomIO>()) {}

CreateSCUnit::~CreateSCUnit() = default;

// The range check also protects createMeta, which uses the value as an index into a table of four
// transfer syntaxes. The return value is the one actually kept, so a request for 7 answers 0.
int CreateSCUnit::setCompression(int c) {
  compression = c >= 0 && c <= 3 ? c : 0;
  return compression;
}

bool CreateSCUnit::fail(const char *message) {
  lastError = std::string(message) + io->GetfLastError();
  return false;
}

std::string CreateSCUnit::photometric() const {
  const ImagePar *p = image->GetImageParameters();
  // A source without a photometric interpretation is written as the model
  // holds grey pixels (higher is brighter); the source itself stays without one.
  if (p && p->photometricInterpretation && !p->photometricInterpretation->empty())
    return *p->photometricInterpretation;
  return image->isColour ? "RGB" : "MONOCHROME2";
}

int CreateSCUnit::CreateSCImage(const std::string &fileName, nImage *img, int instance, int series,
                                const std::string &studyId) {
  // Cleared at the start, so that after a successful call no message of an earlier image is left
  // behind.
  lastError.clear();
  int id = -1;
  try {
    id = io->OpenNewFile(fileName);
  } catch (const std::exception &e) {
    lastError = e.what();
    return -1;
  }
  if (id < 0) {
    lastError = io->GetfLastError();
    return -1;
  }
  msgId = id;
  image = img;
  // A number given here replaces the writer's own and counting goes on from it: after an image
  // numbered 7, a call with -1 writes 8.
  if (instance >= 0)
    instanceNumber = instance;
  // The same series number keeps its UID; making a new one for every image would put each image
  // into a series of its own.
  if (series >= 0 && series != seriesNumber) {
    seriesNumber = series;
    seriesUid = DicomIO::createUID(2, series);
  }
  if (!studyId.empty())
    studyIdText = studyId;

  struct Step {
    bool (CreateSCUnit::*run)();
    const char *heading;
  };
  // createSOP and createSCImage must stay ahead of createMeta, which copies the UIDs they write,
  // and the transfer syntax is set before the pixels are handed over.
  static const Step steps[] = {
      {&CreateSCUnit::createPatient, "Could not create patient information.\n"},
      {&CreateSCUnit::createStudy, "Could not create study information.\n"},
      {&CreateSCUnit::createSeries, "Could not create series information.\n"},
      {&CreateSCUnit::createGeneralImage, "Could not insert general image information.\n"},
      {&CreateSCUnit::createSOP, "Could not insert SOP information.\n"},
      {&CreateSCUnit::createSCEquipment, "Could not insert SC equipment information.\n"},
      {&CreateSCUnit::createSCImage, "Could not insert SC specific information.\n"},
      {&CreateSCUnit::createPrivate, "Could not create Private tags.\n"},
      {&CreateSCUnit::createMeta, "Could not create Meta tags.\n"},
      {&CreateSCUnit::createImagePixel, "Could not insert pixel information.\n"},
  };
  for (const Step &s : steps)
    if (!(this->*s.run)()) {
      // The heading goes in front of what fail stored, so the text runs from the general to the
      // particular: step, attribute, DicomIO error.
      lastError = std::string(s.heading) + lastError;
      int open = msgId;
      io->CloseFile(open);
      msgId = -1;
      return -1;
    }
  // Counted only after every step succeeded, so a failed image leaves no gap in the numbering.
  ++instanceNumber;
  return msgId;
}

// Fills in a stand-by value where the source has no name, ID or birth date. A value that is
// present but empty is passed on as it is.
bool CreateSCUnit::createPatient() {
  const ImagePar *p = image->GetImageParameters();
  const std::string name = p && Present(p->patientName) ? *p->patientName : "unknown";
  if (!io->WriteAttribute(msgId, DicomTags::PatientName, Variant(name)))
    return fail("Failed setting patient name.\n");
  const std::string pid = p && Present(p->patientId) ? plat::Trim(*p->patientId) : "00";
  if (!io->WriteAttribute(msgId, DicomTags::PatientID, Variant(pid)))
    return fail("Failed setting patient ID.\n");
  const std::string birth = p && Present(p->patientBirthDate) ? *p->patientBirthDate : "19000101";
  // A birth date that DicomIO refuses is replaced by the default date; the step fails only if that
  // is refused too.
  if (!io->WriteAttribute(msgId, DicomTags::PatientBirthDate, Variant(birth)) &&
      !io->WriteAttribute(msgId, DicomTags::PatientBirthDate, Variant("19000101")))
    return fail("Failed setting patient birth date.\n");
  const std::string sex = p && Present(p->patientSex) ? *p->patientSex : "UNKNOWN";
  // DICOM allows just M, F and O here. Anything else, including the default and a lower-case m,
  // becomes an empty element.
  const bool known = sex == "M" || sex == "F" || sex == "O";
  if (!(known ? io->WriteAttribute(msgId, DicomTags::PatientSex, Variant(sex))
              : io->WriteEmptyAttribute(msgId, DicomTags::PatientSex)))
    return fail("Failed setting patient sex.\n");
  return true;
}

bool CreateSCUnit::createStudy() {
  const ImagePar *p = image->GetImageParameters();
  const Clock now;
  // A UID of blanks only counts as missing, since it is trimmed before the test.
  std::string uid = p && Present(p->studyInstanceUid) ? plat::Trim(*p->studyInstanceUid) : std::string();
  if (uid.empty()) {
    // One study for every image of this writer that names none.
    if (studyUid.empty())
      studyUid = DicomIO::createUID(1, 1);
    uid = studyUid;
  }
  if (!io->WriteAttribute(msgId, DicomTags::StudyInstanceUID, Variant(uid)))
    return fail("Failed setting study instance uid.\n");
  // Date and time fall back separately, so an image with a study date but no time gets its own
  // date and the current time.
  if (!io->WriteAttribute(msgId, DicomTags::StudyDate,
                          Variant(p && Present(p->studyDate) ? *p->studyDate : now.date())))
    return fail("Failed setting study date.\n");
  if (!io->WriteAttribute(msgId, DicomTags::StudyTime,
                          Variant(p && Present(p->studyTime) ? *p->studyTime : now.time())))
    return fail("Failed setting study time.\n");
  // Writes the element in either case, empty when the image has no parameters, no value or an
  // empty text. The pointer may therefore be null and is tested first.
  auto textOrEmpty = [&](unsigned long tag, const OptText *value) {
    return value && Present(*value) && !value->value().empty()
               ? io->WriteAttribute(msgId, tag, Variant(**value))
               : io->WriteEmptyAttribute(msgId, tag);
  };
  if (!textOrEmpty(DicomTags::ReferringPhysicianName, p ? &p->referringPhysicianName : nullptr))
    return fail("Failed setting referring physician.\n");
  if (!textOrEmpty(DicomTags::Manufacturer, p ? &p->manufacturer : nullptr))
    return fail("Failed setting Manufacturer.\n");
  if (p && Present(p->institutionName))
    io->WriteAttribute(msgId, DicomTags::InstitutionName, Variant(*p->institutionName));
  // The writer's study ID wins over the image's. As CreateSCImage replaces it only with a text
  // that is not empty, it holds for later images too.
  const std::string studyId =
      !studyIdText.empty() ? studyIdText : (p && Present(p->studyId) ? *p->studyId : std::string());
  if (!(studyId.empty() ? io->WriteEmptyAttribute(msgId, DicomTags::StudyID)
                        : io->WriteAttribute(msgId, DicomTags::StudyID, Variant(studyId))))
    return fail("Failed setting study ID.\n");
  // A missing accession number becomes 1, whereas one that is present but empty stays empty.
  const std::string accession = p && Present(p->accessionNumber) ? *p->accessionNumber : plat::IntToStr(1);
  if (!(accession.empty() ? io->WriteEmptyAttribute(msgId, DicomTags::AccessionNumber)
                          : io->WriteAttribute(msgId, DicomTags::AccessionNumber, Variant(accession))))
    return fail("Failed setting Accession Number.\n");
  // A weight of 0 or less is taken as unknown and leaves no element.
  if (p && p->patientWeight > 0 &&
      !io->WriteAttribute(msgId, DicomTags::PatientWeight, Variant(p->patientWeight)))
    return fail("Failed setting patient weight.\n");
  return true;
}

// Identifies the series and says when it was acquired. The UID and number come from the writer,
// not from the image, so that all images written under one number share them.
bool CreateSCUnit::createSeries() {
  const ImagePar *p = image->GetImageParameters();
  const Clock now;
  const std::string modality =
      p && Present(p->modalityText) && !p->modalityText->empty() ? *p->modalityText : "MR";
  if (!io->WriteAttribute(msgId, DicomTags::Modality, Variant(modality)))
    return fail("Failed setting Modality.\n");
  // The position is not known here, so MR and CT objects get the element without a value.
  if ((modality == "MR" || modality == "CT") && !io->WriteEmptyAttribute(msgId, DicomTags::PatientPosition))
    return fail("Failed setting Patient Position.\n");
  // The source's body part, and its side where the part has one.
  const std::string bodyPart = p && p->bodyPartExamined ? plat::Trim(*p->bodyPartExamined) : std::string();
  if (!bodyPart.empty() && !io->WriteAttribute(msgId, DicomTags::BodyPartExamined, Variant(bodyPart)))
    return fail("Failed setting Body Part Examined.\n");
  // Three outcomes are possible: no result writes no element, an empty text writes an empty
  // element, and any other text is written as the value.
  if (const auto side =
          io::WrittenLaterality(p ? p->bodyPartExamined : OptText(), p ? p->laterality : OptText()))
    if (!(side->empty() ? io->WriteEmptyAttribute(msgId, DicomTags::Laterality)
                        : io->WriteAttribute(msgId, DicomTags::Laterality, Variant(*side))))
      return fail("Failed setting Laterality.\n");
  if (!io->WriteAttribute(msgId, DicomTags::SeriesInstanceUID, Variant(seriesUid)))
    return fail("Failed setting Series Instance UID.\n");
  if (!io->WriteAttribute(msgId, DicomTags::SeriesNumber, Variant(seriesNumber)))
    return fail("Failed setting Series Number.\n");
  // A missing description leaves the element out, while an empty one is kept as an empty element.
  if (p && Present(p->seriesDescription) &&
      !(p->seriesDescription->empty()
            ? io->WriteEmptyAttribute(msgId, DicomTags::SeriesDescription)
            : io->WriteAttribute(msgId, DicomTags::SeriesDescription, Variant(*p->seriesDescription))))
    return fail("Failed setting Series Description.\n");
  struct {
    unsigned long tag;
    const OptText *value;
    bool isDate;
    const char *message;
  } const dates[] = {
      {DicomTags::SeriesDate, p ? &p->seriesDate : nullptr, true, "Failed setting series date.\n"},
      {DicomTags::SeriesTime, p ? &p->seriesTime : nullptr, false, "Failed setting series time.\n"},
      {DicomTags::AcquisitionDate, p ? &p->acquisitionDate : nullptr, true,
       "Failed setting acquisition date.\n"},
      {DicomTags::AcquisitionTime, p ? &p->acquisitionTime : nullptr, false,
       "Failed setting acquisition time.\n"},
  };
  // Each date or time falls back on its own to the one Clock of this step, so defaults written
  // here match each other. isDate picks the format.
  for (const auto &d : dates) {
    const std::string v = d.value && Present(*d.value) ? **d.value : (d.isDate ? now.date() : now.time());
    if (!io->WriteAttribute(msgId, d.tag, Variant(v)))
      return fail(d.message);
  }
  return true;
}

bool CreateSCUnit::createGeneralImage() {
  if (!io->WriteAttribute(msgId, DicomTags::InstanceNumber, Variant(instanceNumber)))
    return fail("Failed setting instance(image) number.\n");
  // WriteAttribute sets the first value and AddValue appends the next, giving DERIVED\SECONDARY;
  // the order of the two calls is the order in the file.
  if (!io->WriteAttribute(msgId, DicomTags::ImageType, Variant("DERIVED")) ||
      !io->AddValue(msgId, DicomTags::ImageType, Variant("SECONDARY")))
    return fail("Failed setting Image Type.\n");
  const std::string pi = photometric();
  // A window applies to grey images only. The values come from the image as they stand, so a
  // caller has to set windowLevel and windowWidth before building the object.
  if (pi == "MONOCHROME1" || pi == "MONOCHROME2") {
    if (!io->WriteAttribute(msgId, DicomTags::WindowCenter, Variant(image->windowLevel)))
      return fail("Failed setting window center.\n");
    if (!io->WriteAttribute(msgId, DicomTags::WindowWidth, Variant(image->windowWidth)))
      return fail("Failed setting window width.\n");
  }
  // Empty: the object holds no Image Orientation; a caller that adds one names it.
  io->WriteEmptyAttribute(msgId, DicomTags::PatientOrientation);
  return true;
}

// The instance UID is made from the current instance number, so CreateSCImage must settle that
// number before the steps run.
bool CreateSCUnit::createSOP() {
  if (!io->WriteAttribute(msgId, DicomTags::SOPInstanceUID, Variant(DicomIO::createUID(3, instanceNumber))))
    return fail("Failed setting SOP Instance UID.\n");
  return true;
}

bool CreateSCUnit::createSCEquipment() {
  if (!io->WriteAttribute(msgId, DicomTags::ConversionType, Variant("WSD")))
    return fail("Failed setting conversion type.\n");
  return true;
}

bool CreateSCUnit::createSCImage() {
  const Clock now;
  if (!io->WriteAttribute(msgId, DicomTags::SOPClassUID, Variant(kSecondaryCaptureUid)))
    return fail("Failed setting SOP Class UID.\n");
  // The time is written only if the date was accepted, and neither result fails the step. The
  // milliseconds are padded to the six fraction digits of a DICOM time: 10:15:02 and 7 ms give
  // 101502.007000.
  if (io->WriteAttribute(msgId, DicomTags::DateOfSecondaryCapture, Variant(now.date())))
    io->WriteAttribute(msgId, DicomTags::TimeOfSecondaryCapture,
                       Variant(now.time() + "." + plat::Format("%03d", now.millis) + "000"));
  return true;
}

// Stores display and co-registration details in private elements under two creator names. Scale,
// decimals and palette are left out at their defaults of 1, 1 and 0, so a missing element stands
// for the default.
bool CreateSCUnit::createPrivate() {
  if (image->pixelScale != 1.0f && !io->WritePrivateAttribute(msgId, kVelmCreator, kPrivateGroup, 0x01,
                                                              Variant(image->pixelScale), plat::FL))
    return fail("Failed to set value for AMB_Velm_ATT, PixScale.\n");
  if (image->decimals != 1 && !io->WritePrivateAttribute(msgId, kVelmCreator, kPrivateGroup, 0x02,
                                                         Variant(short(image->decimals)), plat::SS))
    return fail("Failed to set value for AMB_Velm_ATT, NumOfDecimalDigits.\n");
  // A domain set through setDomain takes precedence; otherwise the host is asked for its active
  // one, and there may be no host.
  WinDomainInterface *d = domain;
  if (!d) {
    VLMHostInterface *host = ModloaderReference::getInstance()->getReference();
    d = host ? host->getActiveDomainIF() : nullptr;
  }
  // Without a domain there is no palette or co-registration to describe.
  if (!d)
    return true;
  const short palette = short(d->getActivePaletteType());
  if (palette != 0 &&
      !io->WritePrivateAttribute(msgId, kVelmCreator, kPrivateGroup, 0x03, Variant(palette), plat::SS))
    return fail("Failed to set value for AMB_Velm_ATT, ActivePalette.\n");
  float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  const float *m = d->getCoregTrfMatrix();
  // Without a co-registration matrix the identity is written, so the element always describes a
  // usable transformation.
  if (!m)
    m = identity;
  // The first value creates the element and the other fifteen are appended in array order. If the
  // first is refused, none is appended. From here on the results do not decide the step.
  if (io->WritePrivateAttribute(msgId, kCoregCreator, kPrivateGroup, 0x01, Variant(m[0]), plat::FL))
    for (int i = 1; i < 16; ++i)
      io->AddPrivateValue(msgId, kCoregCreator, kPrivateGroup, 0x01, Variant(m[i]), plat::FL);
  io->WritePrivateAttribute(msgId, kCoregCreator, kPrivateGroup, 0x02, Variant(d->getRefSeriesInsUID()),
                            plat::UI);
  // Written only for realigned data; a missing element means not realigned.
  if (d->getIsRealigned())
    io->WritePrivateAttribute(msgId, kCoregCreator, kPrivateGroup, 0x03, Variant(short(1)), plat::SS);
  io->WritePrivateAttribute(msgId, kCoregCreator, kPrivateGroup, 0x04, Variant(short(d->getSliceCount())),
                            plat::SS);
  return true;
}

// Writes the file meta group. The fail calls pass an empty text, so the message consists of the
// step's heading and the DicomIO error.
bool CreateSCUnit::createMeta() {
  unsigned char version[2] = {0x00, 0x01};
  if (!io->WriteAttribute(msgId, DicomTags::FileMetaInformationVersion, version, 2))
    return fail("");
  // Indexed by compression, so the entries must keep the order documented at setCompression. If
  // the chosen syntax is refused, the object falls back to uncompressed explicit little endian.
  static const plat::TRANSFER_SYNTAX syntaxes[] = {plat::EXPLICIT_LITTLE_ENDIAN, plat::JPEG_LOSSLESS_HIER_14,
                                                   plat::JPEG_BASELINE, plat::RLE};
  if (!io->SetTransferSyntax(msgId, syntaxes[compression]) &&
      !io->WriteAttribute(msgId, DicomTags::TransferSyntaxUID, Variant("1.2.840.10008.1.2.1")))
    return fail("");
  // DICOM requires the media storage UIDs to equal the SOP UIDs of the data set, so they are read
  // back instead of being made again.
  std::string uid;
  if (io->ReadAttribute(msgId, DicomTags::SOPClassUID, uid))
    io->WriteAttribute(msgId, DicomTags::MediaStorageSOPClassUID, Variant(uid));
  if (io->ReadAttribute(msgId, DicomTags::SOPInstanceUID, uid))
    io->WriteAttribute(msgId, DicomTags::MediaStorageSOPInstanceUID, Variant(uid));
  const std::string ae = ReceptorAttrib::GetInstance()->AETitle;
  if (!ae.empty())
    io->WriteAttribute(msgId, DicomTags::SourceApplicationEntityTitle, Variant(ae));
  return true;
}

// Describes the pixel layout first and then hands over the planes. The bit values have to agree:
// the high bit is one less than the bits stored, 15 for 16 and 7 for 8.
bool CreateSCUnit::createImagePixel() {
  const bool colour = image->isColour;
  if (!io->WriteAttribute(msgId, DicomTags::PhotometricInterpretation, Variant(photometric())))
    return fail("Failed setting photometric interpretation.\n");
  if (!io->WriteAttribute(msgId, DicomTags::Rows, Variant(image->height)))
    return fail("Failed setting number of rows.\n");
  if (!io->WriteAttribute(msgId, DicomTags::Columns, Variant(image->width)))
    return fail("Failed setting number of columns.\n");
  // The pixels as the model holds them: signed 16-bit grey, 8-bit colour.
  if (!io->WriteAttribute(msgId, DicomTags::BitsAllocated, Variant(colour ? 8 : 16)))
    return fail("Failed setting bits allocated.\n");
  if (!io->WriteAttribute(msgId, DicomTags::BitsStored, Variant(colour ? 8 : 16)))
    return fail("Failed setting bits stored.\n");
  if (!io->WriteAttribute(msgId, DicomTags::HighBit, Variant(colour ? 7 : 15)))
    return fail("Failed setting high bit.\n");
  if (!io->WriteAttribute(msgId, DicomTags::PixelRepresentation, Variant(colour ? 0 : 1)))
    return fail("Failed setting pixel representation.\n");
  // The frame borrows the image's buffers and the image goes on owning them. In a colour image
  // pixels is the red plane, and each plane holds one 16-bit entry per pixel although 8 bits are
  // declared.
  FRAMEDATA frame;
  frame.pixels = image->pixels.get();
  frame.dim = image->width;
  if (colour) {
    frame.green = image->greenPixels.get();
    frame.blue = image->bluePixels.get();
    frame.samplesPerPixel = 3;
  }
  if (!io->WritePixels(msgId, &frame, false))
    return fail("Failed setting pixel data.\n");
  // A map's values, as its pixel scale says them, where every reader looks.
  const ImagePar *p = image->GetImageParameters();
  // Colour images and a scale of 1 need no mapping. The series description serves as its label, or
  // an empty text when there is none.
  if (!colour && image->pixelScale != 1.0f &&
      !io->WriteMapScale(msgId, image->pixelScale, p && p->seriesDescription ? *p->seriesDescription : ""))
    return fail("Failed setting the real world value mapping.\n");
  return true;
}
