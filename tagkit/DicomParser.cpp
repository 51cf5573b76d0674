// The parser object, its records and the patient, study, series, MR series,
// image and instance steps with the date and time repairs.

#include "tagkit/DicomParser.h"

#include "platform/rtl/SysUtils.h"
#include "tagkit/DicomTags.h"
#include "tagkit/TagkitDetail.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

using namespace plat;

namespace {

// Reads the attributes of one open DICOM object into fixed-size text and number records, one step
// per record. Each step goes through the reading helpers, which fill in a default for an absent
// value, repair dates and times, and leave a message in lastError when a needed value cannot be
// read. A step returns 1 on success and the toolkit status otherwise. The MR series step relies on
// the modality and manufacturer that the series step stored, so it has to run after it. The parser
// also owns pixel frames, lookup tables, private headers and a chain of frame records, which must
// be released before the records are cleared for another object.
bool IsAbsent(MC_STATUS st) { return st == MC_EMPTY_VALUE || st == MC_INVALID_TAG || st == MC_NULL_VALUE; }

// Cuts the text to fit and always ends it with a zero: "abcd" in a field of 3 becomes "ab". The
// size comes from the array type, so a plain char pointer does not compile here.
template <size_t N> void SetText(char (&field)[N], const char *text) {
  const size_t n = std::min(std::strlen(text), N - 1);
  std::memmove(field, text, n);
  field[n] = 0;
}

// Delphi-like strict integer conversion of a piece of text.
bool ToInt(const std::string &s, int &out) {
  // Parsed into a local first, so the caller's number keeps its value when the text is no integer.
  int32_t v = 0;
  if (!TryStrToInt(s, v))
    return false;
  out = v;
  return true;
}

} // namespace

// Records are given back with free, so they have to come from malloc or calloc and not from new.
void freeFrameRecord(frameInfo *f) { std::free(f); }

// Clears the work buffer and the two readers, which initialize leaves alone, and then lets
// initialize set up the records.
DicomParser::DicomParser(int id) : msgId(id) {
  std::memset(workText, 0, sizeof workText);
  std::memset(&lutReader, 0, sizeof lutReader);
  std::memset(&blockReader, 0, sizeof blockReader);
  std::memset(&pixel, 0, sizeof pixel);
  priv.CoRegMatrix = nullptr;
  priv.csaImageHeader = priv.csaSeriesHeader = nullptr;
  frame.next = nullptr;
  initialize();
}

DicomParser::~DicomParser() { releaseOwned(); }

// Overwrites the owning pointers with zeros without freeing them, so releaseOwned has to run first
// on a parser that has been used. The records are cleared bytewise and must therefore stay plain
// structs without members such as std::string.
void DicomParser::initialize() {
  std::memset(&patient, 0, sizeof patient);
  std::memset(&study, 0, sizeof study);
  std::memset(&series, 0, sizeof series);
  std::memset(&mrSeries, 0, sizeof mrSeries);
  std::memset(&image, 0, sizeof image);
  std::memset(&frame, 0, sizeof frame);
  std::memset(&instance, 0, sizeof instance);
  std::memset(&refFrame, 0, sizeof refFrame);
  std::memset(&equipment, 0, sizeof equipment);
  std::memset(&pixel, 0, sizeof pixel);
  std::memset(&priv, 0, sizeof priv);

  // These fields hold numbers as text, so they start as "0" and not as empty text, and can be
  // converted even if no step fills them.
  SetText(patient.PatientBirthTime, "0");
  SetText(study.StudyTime, "0");
  SetText(study.AccessionNumber, "0");
  SetText(study.PatientSize, "0");
  SetText(study.PatientWeight, "0");
  SetText(series.SeriesTime, "0");
  SetText(mrSeries.RepetitionTime, "0");
  SetText(mrSeries.EchoTime, "0");
  SetText(mrSeries.NumberOfAverages, "0");
  SetText(mrSeries.SpacingBetweenSlices, "0");
  SetText(mrSeries.FlipAngle, "0");
  SetText(frame.AcquisitionTime, "0");
  SetText(frame.ContentTime, "0");
  SetText(frame.SliceThickness, "0");
  for (auto &t : frame.ImagePositionPatient)
    SetText(t, "0");
  for (auto &t : frame.ImageOrientationPatient)
    SetText(t, "0");
  for (auto &t : frame.DiffusionGradientOrientation)
    SetText(t, "0");
  for (auto &t : frame.PixelSpacing)
    SetText(t, "0");
  SetText(frame.SliceLocation, "0");
  // For these fields -1 means not read yet. Zero would not do for all of them: a b-value of 0 and
  // a planar configuration of 0 are real values.
  frame.DiffusionBValue = -1;
  frame.HighBit = -1;
  frame.PlanarConfiguration = -1;
  frame.EchoTrainLength = -1;
  frame.WindowCenter[0] = -1;
  frame.WindowWidth[0] = -1;
  image.NumberOfFrames = 1;

  priv.PixScale = -1;
  priv.NumOfDecimalDigits = -1;
  priv.ActivePalette = 0;
  priv.IsRealigned = -1;
  priv.CoRegVolSlices = -1;
  priv.geDiffusionDirection[0] = -1;
  // Intercept 0 and slope 1 leave values unchanged until a real scale is read.
  priv.philipsScaleIntercept = 0;
  priv.philipsScaleSlope = 1;
}

// The link is read before the record is freed, as it lies inside that record. A null start does
// nothing.
void DicomParser::dropFrame(frameInfo *f) {
  while (f) {
    frameInfo *next = f->next;
    freeFrameRecord(f);
    f = next;
  }
}

// The array does not carry its own length, so image.NumberOfFrames must still be the count it was
// made with. Slots that were never filled have to be null, which delete[] accepts.
void DicomParser::releasePixelFrames() {
  if (pixel.frames) {
    for (int k = 0; k < image.NumberOfFrames; ++k)
      delete[] pixel.frames[k];
    delete[] pixel.frames;
    pixel.frames = nullptr;
  }
}

// Each block goes back the way it was made: free for the lookup tables and CSA headers, delete[]
// for the matrix and pixel frames. All pointers are nulled afterwards, so a second call, as from
// the destructor, finds nothing left. The first frame record is a member, so only the chain behind
// it is freed.
void DicomParser::releaseOwned() {
  releasePixelFrames();
  std::free(pixel.redLutData);
  std::free(pixel.greenLutData);
  std::free(pixel.blueLutData);
  pixel.redLutData = pixel.greenLutData = pixel.blueLutData = nullptr;
  delete[] priv.CoRegMatrix;
  priv.CoRegMatrix = nullptr;
  std::free(priv.csaImageHeader);
  std::free(priv.csaSeriesHeader);
  priv.csaImageHeader = priv.csaSeriesHeader = nullptr;
  dropFrame(frame.next);
  frame.next = nullptr;
}

// The order matters: releasing needs the old pointers and the old frame count, and initialize
// wipes both. The previous handle is only replaced here, not freed.
void DicomParser::SetNewMsgFileItem(int id) {
  releaseOwned();
  initialize();
  msgId = id;
}

// ---- reading helpers

MC_STATUS DicomParser::readText(unsigned long tag, char *field, int size) {
  return MC_Get_Value_To_String(msgId, tag, size, field);
}

// Goes through workText so that the repair can edit the text before it becomes a number:
// "2021.03.04" becomes "20210304" and then 20210304. On any other status the field is not touched,
// and the caller picks the default.
MC_STATUS DicomParser::readDate(unsigned long tag, int32_t &field) {
  workText[0] = 0;
  MC_STATUS st = MC_Get_Value_To_String(msgId, tag, 129, workText);
  if (st == MC_NORMAL_COMPLETION) {
    checkValidDate(workText);
    field = int32_t(std::strtol(workText, nullptr, 10));
  }
  return st;
}

// Keeps the message for the caller and passes the status back, so a step can report a failure in
// one return statement.
int DicomParser::fail(const char *firstLine, MC_STATUS status) {
  lastError = std::string(firstLine) + MC_Error_Message(status);
  return status;
}

// An absent value is a success with the given default; only another status, such as a failed
// conversion, ends in an error.
int DicomParser::strictText(unsigned long tag, char *field, int size, const char *absent,
                            const char *firstLine) {
  MC_STATUS st = readText(tag, field, size);
  if (st == MC_NORMAL_COMPLETION)
    return 1;
  if (IsAbsent(st)) {
    // strncpy writes no end mark when the default fills the space, so the last byte is set by
    // hand.
    std::strncpy(field, absent, size_t(size - 1));
    field[size - 1] = 0;
    return 1;
  }
  return fail(firstLine, st);
}

int DicomParser::strictDate(unsigned long tag, int32_t &field, const char *firstLine) {
  MC_STATUS st = readDate(tag, field);
  if (st == MC_NORMAL_COMPLETION)
    return 1;
  if (IsAbsent(st)) {
    // The same date that checkValidDate puts in for an unusable one, so later code sees a single
    // placeholder for both cases.
    field = 19000101;
    return 1;
  }
  return fail(firstLine, st);
}

// ---- date and time repairs

void DicomParser::checkValidDate(char *text) {
  // Works on a copy and writes back only after a change. The buffer needs room for 9 bytes even if
  // the text is shorter, since "19000101" may replace it.
  std::string s(text);
  bool changed = false;
  for (size_t k = s.size(); k-- > 0;)
    if (std::strchr(".,:;\\", s[k]) && s[k]) {
      // Going from the end to the front keeps the positions still to be visited valid after an
      // erase.
      s.erase(k, 1);
      changed = true;
    }
  int year = 0, month = 0, day = 0;
  // Gives empty text past the end, where substr could throw. A short date such as "2021" then has
  // no month to convert and falls back to the default.
  auto piece = [&](size_t from, size_t n) { return from < s.size() ? s.substr(from, n) : std::string(); };
  // All three parts must be numbers within range, or the whole date is replaced: "20211304" has
  // month 13 and becomes "19000101".
  if (!ToInt(piece(0, 4), year) || !ToInt(piece(4, 2), month) || !ToInt(piece(6, 2), day) || year < 1000 ||
      year > 3000 || month < 1 || month > 12 || day < 1 || day > 31) {
    s = "19000101";
    changed = true;
  }
  if (changed)
    std::strcpy(text, s.c_str()); // never longer than the text it replaces or 8 characters
}

// Unlike in dates, the point stays, because it starts the fraction of a second: "12:30:15.5"
// becomes "123015.5". Text that is still no number becomes "0"; the hours and minutes are not
// checked for range.
void DicomParser::checkValidTime(char *text) {
  std::string s(text);
  bool changed = false;
  for (size_t k = s.size(); k-- > 0;)
    if (std::strchr(",:;\\", s[k]) && s[k]) {
      s.erase(k, 1);
      changed = true;
    }
  double v = 0;
  if (!TryStrToFloat(s, v)) {
    std::strcpy(text, "0");
    return;
  }
  if (changed)
    std::strcpy(text, s.c_str());
}

// ---- record steps

int DicomParser::parsePatient() {
  // Name, ID and birth date have defaults for an absent value but report other failures. The
  // fields after them accept any failure and take a default, so they cannot stop the parse.
  TRY(strictText(DicomTags::PatientName, patient.PatientName, 129, "Anonymous",
                 "Parsing failed when getting Patient Name. \n Error:\n"));
  TRY(strictText(DicomTags::PatientID, patient.PatientID, 65, "0",
                 "Parsing failed when getting Patient ID. \n Error:\n"));
  TRY(strictDate(DicomTags::PatientBirthDate, patient.PatientBirthDate,
                 "Parsing failed when getting Patient Birth Date. \n Error:\n"));
  if (readText(DicomTags::PatientAddress, patient.PatientAddress, 129) != MC_NORMAL_COMPLETION)
    patient.PatientAddress[0] = 0;
  if (readText(DicomTags::PatientBirthTime, patient.PatientBirthTime, 17) == MC_NORMAL_COMPLETION)
    checkValidTime(patient.PatientBirthTime);
  else
    SetText(patient.PatientBirthTime, "0");
  if (readText(DicomTags::PatientSex, patient.PatientSex, 17) != MC_NORMAL_COMPLETION)
    SetText(patient.PatientSex, "unknown");
  return 1;
}

int DicomParser::parseStudy() {
  TRY(strictDate(DicomTags::StudyDate, study.StudyDate,
                 "Parsing failed when getting Study Date. \n Error:\n"));
  // Only an absent time becomes "0" here; another status ends the step, which is stricter than for
  // the birth time.
  MC_STATUS st = readText(DicomTags::StudyTime, study.StudyTime, 17);
  if (st == MC_NORMAL_COMPLETION)
    checkValidTime(study.StudyTime);
  else if (IsAbsent(st))
    SetText(study.StudyTime, "0");
  else
    return fail("Parsing failed when getting Study Time. \n Error:\n", st);
  TRY(strictText(DicomTags::AccessionNumber, study.AccessionNumber, 17, "0",
                 "Parsing failed when getting Accession number. \n Error:\n"));
  TRY(strictText(DicomTags::StudyID, study.StudyID, 17, "0",
                 "Parsing failed when getting Study ID. \n Error:\n"));
  st = readText(DicomTags::StudyInstanceUID, study.StudyInstanceUID, 65);
  // A UID has no usable default, as it is what ties images to their study, so even an absent one
  // is an error.
  if (st != MC_NORMAL_COMPLETION)
    return fail("Parsing failed when getting Study Instance UID. \n Error:\n", st);
  if (readText(DicomTags::ReferringPhysicianName, study.ReferringPhysicianName, 65) != MC_NORMAL_COMPLETION)
    SetText(study.ReferringPhysicianName, "unknown");
  if (readText(DicomTags::InstitutionName, study.InstitutionName, 65) != MC_NORMAL_COMPLETION)
    study.InstitutionName[0] = 0;
  if (readText(DicomTags::StudyDescription, study.StudyDescription, 65) != MC_NORMAL_COMPLETION)
    study.StudyDescription[0] = 0;
  // Five bytes hold the four characters of a DICOM age, such as "045Y", and the end mark.
  if (readText(DicomTags::PatientAge, study.PatientAge, 5) != MC_NORMAL_COMPLETION)
    study.PatientAge[0] = 0;
  if (readText(DicomTags::PatientSize, study.PatientSize, 17) != MC_NORMAL_COMPLETION)
    SetText(study.PatientSize, "0");
  if (readText(DicomTags::PatientWeight, study.PatientWeight, 17) != MC_NORMAL_COMPLETION)
    SetText(study.PatientWeight, "0");
  return 1;
}

int DicomParser::parseSeries() {
  TRY(strictText(DicomTags::Modality, series.Modality, 17, "OT",
                 "Parsing failed when getting modality. \n Error:\n"));
  MC_STATUS st = MC_Get_Value_To_Int(msgId, DicomTags::SeriesNumber, &series.SeriesNumber);
  // An absent number becomes 0, while a value that is there but cannot be read as an integer is an
  // error.
  if (IsAbsent(st))
    series.SeriesNumber = 0;
  else if (st != MC_NORMAL_COMPLETION)
    return fail("Parsing failed when getting Series Number. \n Error:\n", st);
  st = readText(DicomTags::SeriesInstanceUID, series.SeriesInstanceUID, 65);
  if (st != MC_NORMAL_COMPLETION)
    return fail("Parsing failed when getting Series Instance UID. \n Error:\n", st);
  // The size stands beside each pointer because a char pointer no longer knows its array; it must
  // match the field when a row is added.
  const struct {
    unsigned long tag;
    char *field;
    int size;
  } optional[] = {{DicomTags::ProtocolName, series.ProtocolName, 65},
                  {DicomTags::SeriesDescription, series.SeriesDescription, 65},
                  {DicomTags::Manufacturer, series.Manufacturer, 65},
                  {DicomTags::BodyPartExamined, series.BodyPartExamined, 17},
                  {DicomTags::ViewPosition, series.ViewPosition, 17}};
  for (const auto &o : optional)
    if (readText(o.tag, o.field, o.size) != MC_NORMAL_COMPLETION)
      o.field[0] = 0;
  TRY(strictDate(DicomTags::SeriesDate, series.SeriesDate,
                 "Parsing failed when getting Series Date. \n Error:\n"));
  st = readText(DicomTags::SeriesTime, series.SeriesTime, 17);
  if (st == MC_NORMAL_COMPLETION)
    checkValidTime(series.SeriesTime);
  else if (IsAbsent(st))
    SetText(series.SeriesTime, "0");
  else
    return fail("Parsing failed when getting Series Time. \n Error:\n", st);
  if (readText(DicomTags::PatientPosition, series.PatientPosition, 17) != MC_NORMAL_COMPLETION)
    series.PatientPosition[0] = 0;
  // The last strict read supplies the result of the whole step: 1, or the status of its failure.
  return strictText(DicomTags::Laterality, series.Laterality, 17, "",
                    "Parsing failed when getting Laterality. \n Error:\n");
}

int DicomParser::parseMRSeries() {
  const struct {
    unsigned long tag;
    char *field;
    const char *absent;
  } texts[] = {{DicomTags::MRAcquisitionType, mrSeries.MRAcquisitionType, ""},
               {DicomTags::SequenceName, mrSeries.SequenceName, ""},
               {DicomTags::RepetitionTime, mrSeries.RepetitionTime, ""},
               {DicomTags::EchoTime, mrSeries.EchoTime, ""},
               {DicomTags::NumberOfAverages, mrSeries.NumberOfAverages, ""}};
  // All rows share the size 17, so a field added to the table needs at least that much room. A
  // failed read replaces the "0" from initialize with empty text.
  for (const auto &t : texts)
    if (readText(t.tag, t.field, 17) != MC_NORMAL_COMPLETION)
      std::strcpy(t.field, t.absent);

  const bool spacingRead =
      readText(DicomTags::SpacingBetweenSlices, mrSeries.SpacingBetweenSlices, 17) == MC_NORMAL_COMPLETION;
  if (!spacingRead)
    mrSeries.SpacingBetweenSlices[0] = 0;
  // For this combination the stored spacing is taken as the gap between slices, so the thickness
  // is added to get the distance between slice centres: gap 0.5 and thickness 3 give "3.5". Both
  // comparisons need the exact text that parseSeries stored.
  if (spacingRead && std::strcmp(series.Modality, "MR") == 0 &&
      std::strcmp(series.Manufacturer, "SIEMENS") == 0) {
    char version[65] = {0};
    if (readText(DicomTags::SoftwareVersions, version, 65) == MC_NORMAL_COMPLETION &&
        std::strstr(version, "VB33") &&
        readText(DicomTags::SliceThickness, frame.SliceThickness, 17) == MC_NORMAL_COMPLETION) {
      double spacing = 0, thickness = 0;
      if (TryStrToFloat(mrSeries.SpacingBetweenSlices, spacing) &&
          TryStrToFloat(frame.SliceThickness, thickness)) {
        float sum = float(spacing) + float(thickness);
        SetText(mrSeries.SpacingBetweenSlices, FloatToStr(sum).c_str());
      }
    }
  }
  // Without a usable spacing the slices are taken to touch, so the thickness serves as the
  // distance. If that cannot be read either, the field stays empty or "0".
  if (mrSeries.SpacingBetweenSlices[0] == 0 || std::strcmp(mrSeries.SpacingBetweenSlices, "0") == 0) {
    if (readText(DicomTags::SliceThickness, frame.SliceThickness, 17) == MC_NORMAL_COMPLETION)
      SetText(mrSeries.SpacingBetweenSlices, frame.SliceThickness);
  }
  if (MC_Get_Value_To_Int(msgId, DicomTags::NumberOfPhaseEncodingSteps,
                          &mrSeries.NumberOfPhaseEncodingSteps) != MC_NORMAL_COMPLETION)
    mrSeries.NumberOfPhaseEncodingSteps = 0;
  if (readText(DicomTags::InPlanePhaseEncodingDirection, mrSeries.InPlanePhaseEncodingDirection, 17) !=
      MC_NORMAL_COMPLETION)
    mrSeries.InPlanePhaseEncodingDirection[0] = 0;
  if (readText(DicomTags::FlipAngle, mrSeries.FlipAngle, 17) != MC_NORMAL_COMPLETION)
    SetText(mrSeries.FlipAngle, "0");
  return 1;
}

int DicomParser::parseImage() {
  if (MC_Get_Value_To_Int(msgId, DicomTags::InstanceNumber, &image.InstanceNumber) != MC_NORMAL_COMPLETION)
    image.InstanceNumber = 0;
  MC_STATUS st = readText(DicomTags::SOPInstanceUID, image.SOPInstanceUID, 65);
  if (st != MC_NORMAL_COMPLETION)
    return fail("Parsing failed when getting SOP Instance UID. \n Error:\n", st);
  st = readText(DicomTags::SOPClassUID, image.SOPClassUID, 65);
  if (st != MC_NORMAL_COMPLETION)
    return fail("Parsing failed when getting SOP Class UID. \n Error:\n", st);
  // The count is never below 1 after this step: an absent, unreadable, zero or negative value is
  // read as a single frame.
  if (MC_Get_Value_To_Int(msgId, DicomTags::NumberOfFrames, &image.NumberOfFrames) != MC_NORMAL_COMPLETION ||
      image.NumberOfFrames < 1)
    image.NumberOfFrames = 1;
  return 1;
}

// Nothing in this step can fail; what cannot be read is left as empty text.
int DicomParser::parseInstance() {
  if (readText(DicomTags::SourceApplicationEntityTitle, instance.SourceApplicationEntityTitle, 17) !=
      MC_NORMAL_COMPLETION)
    instance.SourceApplicationEntityTitle[0] = 0;
  // Without the UID attribute, the syntax the toolkit holds for the message is asked for and
  // turned into its UID. The second call runs only if the first succeeded.
  if (readText(DicomTags::TransferSyntaxUID, instance.TransferSyntaxUID, 65) != MC_NORMAL_COMPLETION) {
    TRANSFER_SYNTAX ts = INVALID_TRANSFER_SYNTAX;
    if (MC_Get_Message_Transfer_Syntax(msgId, &ts) != MC_NORMAL_COMPLETION ||
        MC_Get_Transfer_Syntax_From_Enum(ts, instance.TransferSyntaxUID, 65) != MC_NORMAL_COMPLETION)
      instance.TransferSyntaxUID[0] = 0;
  }
  return 1;
}
