// The parser object, its records and the patient, study, series, MR series,
// image and instance steps with the date and time repairs.

#include "tagkit/DicomParser.h"

#include "platform/rtl/SysUtils.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

using namespace plat;

namespace {

bool isAbsent(MC_STATUS st) { return st == MC_EMPTY_VALUE || st == MC_INVALID_TAG || st == MC_NULL_VALUE; }

template <size_t N> void setText(char (&field)[N], const char *text) {
  const size_t n = std::min(std::strlen(text), N - 1);
  std::memmove(field, text, n);
  field[n] = 0;
}

// Delphi-like strict integer conversion of a piece of text.
bool toInt(const std::string &s, int &out) {
  int32_t v = 0;
  if (!TryStrToInt(s, v))
    return false;
  out = v;
  return true;
}

} // namespace

void freeFrameRecord(frameInfo *f) { std::free(f); }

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

  setText(patient.PatientBirthTime, "0");
  setText(study.StudyTime, "0");
  setText(study.AccessionNumber, "0");
  setText(study.PatientSize, "0");
  setText(study.PatientWeight, "0");
  setText(series.SeriesTime, "0");
  setText(mrSeries.RepetitionTime, "0");
  setText(mrSeries.EchoTime, "0");
  setText(mrSeries.NumberOfAverages, "0");
  setText(mrSeries.SpacingBetweenSlices, "0");
  setText(mrSeries.FlipAngle, "0");
  setText(frame.AcquisitionTime, "0");
  setText(frame.ContentTime, "0");
  setText(frame.SliceThickness, "0");
  for (auto &t : frame.ImagePositionPatient)
    setText(t, "0");
  for (auto &t : frame.ImageOrientationPatient)
    setText(t, "0");
  for (auto &t : frame.DiffusionGradientOrientation)
    setText(t, "0");
  for (auto &t : frame.PixelSpacing)
    setText(t, "0");
  setText(frame.SliceLocation, "0");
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
  priv.philipsScaleIntercept = 0;
  priv.philipsScaleSlope = 1;
}

void DicomParser::dropFrame(frameInfo *f) {
  while (f) {
    frameInfo *next = f->next;
    freeFrameRecord(f);
    f = next;
  }
}

void DicomParser::releasePixelFrames() {
  if (pixel.frames) {
    for (int k = 0; k < image.NumberOfFrames; ++k)
      delete[] pixel.frames[k];
    delete[] pixel.frames;
    pixel.frames = nullptr;
  }
}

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

void DicomParser::SetNewMsgFileItem(int id) {
  releaseOwned();
  initialize();
  msgId = id;
}

// ---- reading helpers

MC_STATUS DicomParser::readText(unsigned long tag, char *field, int size) {
  return MC_Get_Value_To_String(msgId, tag, size, field);
}

MC_STATUS DicomParser::readDate(unsigned long tag, int32_t &field) {
  workText[0] = 0;
  MC_STATUS st = MC_Get_Value_To_String(msgId, tag, 129, workText);
  if (st == MC_NORMAL_COMPLETION) {
    checkValidDate(workText);
    field = int32_t(std::strtol(workText, nullptr, 10));
  }
  return st;
}

int DicomParser::fail(const char *firstLine, MC_STATUS status) {
  lastError = std::string(firstLine) + MC_Error_Message(status);
  return status;
}

int DicomParser::strictText(unsigned long tag, char *field, int size, const char *absent,
                            const char *firstLine) {
  MC_STATUS st = readText(tag, field, size);
  if (st == MC_NORMAL_COMPLETION)
    return 1;
  if (isAbsent(st)) {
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
  if (isAbsent(st)) {
    field = 19000101;
    return 1;
  }
  return fail(firstLine, st);
}

// ---- date and time repairs

void DicomParser::checkValidDate(char *text) {
  std::string s(text);
  bool changed = false;
  for (size_t k = s.size(); k-- > 0;)
    if (std::strchr(".,:;\\", s[k]) && s[k]) {
      s.erase(k, 1);
      changed = true;
    }
  int year = 0, month = 0, day = 0;
  auto piece = [&](size_t from, size_t n) { return from < s.size() ? s.substr(from, n) : std::string(); };
  if (!toInt(piece(0, 4), year) || !toInt(piece(4, 2), month) || !toInt(piece(6, 2), day) || year < 1000 ||
      year > 3000 || month < 1 || month > 12 || day < 1 || day > 31) {
    s = "19000101";
    changed = true;
  }
  if (changed)
    std::strcpy(text, s.c_str()); // never longer than the text it replaces or 8 characters
}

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
  int r;
  if ((r = strictText(0x00100010, patient.PatientName, 129, "Anonymous",
                      "Parsing failed when getting Patient Name. \n Error:\n")) != 1)
    return r;
  if ((r = strictText(0x00100020, patient.PatientID, 65, "0",
                      "Parsing failed when getting Patient ID. \n Error:\n")) != 1)
    return r;
  if ((r = strictDate(0x00100030, patient.PatientBirthDate,
                      "Parsing failed when getting Patient Birth Date. \n Error:\n")) != 1)
    return r;
  if (readText(0x00101040, patient.PatientAddress, 129) != MC_NORMAL_COMPLETION)
    patient.PatientAddress[0] = 0;
  if (readText(0x00100032, patient.PatientBirthTime, 17) == MC_NORMAL_COMPLETION)
    checkValidTime(patient.PatientBirthTime);
  else
    setText(patient.PatientBirthTime, "0");
  if (readText(0x00100040, patient.PatientSex, 17) != MC_NORMAL_COMPLETION)
    setText(patient.PatientSex, "unknown");
  return 1;
}

int DicomParser::parseStudy() {
  int r;
  if ((r = strictDate(0x00080020, study.StudyDate, "Parsing failed when getting Study Date. \n Error:\n")) !=
      1)
    return r;
  MC_STATUS st = readText(0x00080030, study.StudyTime, 17);
  if (st == MC_NORMAL_COMPLETION)
    checkValidTime(study.StudyTime);
  else if (isAbsent(st))
    setText(study.StudyTime, "0");
  else
    return fail("Parsing failed when getting Study Time. \n Error:\n", st);
  if ((r = strictText(0x00080050, study.AccessionNumber, 17, "0",
                      "Parsing failed when getting Accession number. \n Error:\n")) != 1)
    return r;
  if ((r = strictText(0x00200010, study.StudyID, 17, "0",
                      "Parsing failed when getting Study ID. \n Error:\n")) != 1)
    return r;
  st = readText(0x0020000D, study.StudyInstanceUID, 65);
  if (st != MC_NORMAL_COMPLETION)
    return fail("Parsing failed when getting Study Instance UID. \n Error:\n", st);
  if (readText(0x00080090, study.ReferringPhysicianName, 65) != MC_NORMAL_COMPLETION)
    setText(study.ReferringPhysicianName, "unknown");
  if (readText(0x00080080, study.InstitutionName, 65) != MC_NORMAL_COMPLETION)
    study.InstitutionName[0] = 0;
  if (readText(0x00081030, study.StudyDescription, 65) != MC_NORMAL_COMPLETION)
    study.StudyDescription[0] = 0;
  if (readText(0x00101010, study.PatientAge, 5) != MC_NORMAL_COMPLETION)
    study.PatientAge[0] = 0;
  if (readText(0x00101020, study.PatientSize, 17) != MC_NORMAL_COMPLETION)
    setText(study.PatientSize, "0");
  if (readText(0x00101030, study.PatientWeight, 17) != MC_NORMAL_COMPLETION)
    setText(study.PatientWeight, "0");
  return 1;
}

int DicomParser::parseSeries() {
  int r;
  if ((r = strictText(0x00080060, series.Modality, 17, "OT",
                      "Parsing failed when getting modality. \n Error:\n")) != 1)
    return r;
  MC_STATUS st = MC_Get_Value_To_Int(msgId, 0x00200011, &series.SeriesNumber);
  if (isAbsent(st))
    series.SeriesNumber = 0;
  else if (st != MC_NORMAL_COMPLETION)
    return fail("Parsing failed when getting Series Number. \n Error:\n", st);
  st = readText(0x0020000E, series.SeriesInstanceUID, 65);
  if (st != MC_NORMAL_COMPLETION)
    return fail("Parsing failed when getting Series Instance UID. \n Error:\n", st);
  const struct {
    unsigned long tag;
    char *field;
    int size;
  } optional[] = {{0x00181030, series.ProtocolName, 65},
                  {0x0008103E, series.SeriesDescription, 65},
                  {0x00080070, series.Manufacturer, 65},
                  {0x00180015, series.BodyPartExamined, 17},
                  {0x00185101, series.ViewPosition, 17}};
  for (const auto &o : optional)
    if (readText(o.tag, o.field, o.size) != MC_NORMAL_COMPLETION)
      o.field[0] = 0;
  if ((r = strictDate(0x00080021, series.SeriesDate,
                      "Parsing failed when getting Series Date. \n Error:\n")) != 1)
    return r;
  st = readText(0x00080031, series.SeriesTime, 17);
  if (st == MC_NORMAL_COMPLETION)
    checkValidTime(series.SeriesTime);
  else if (isAbsent(st))
    setText(series.SeriesTime, "0");
  else
    return fail("Parsing failed when getting Series Time. \n Error:\n", st);
  if (readText(0x00185100, series.PatientPosition, 17) != MC_NORMAL_COMPLETION)
    series.PatientPosition[0] = 0;
  return strictText(0x00200060, series.Laterality, 17, "",
                    "Parsing failed when getting Laterality. \n Error:\n");
}

int DicomParser::parseMRSeries() {
  const struct {
    unsigned long tag;
    char *field;
    const char *absent;
  } texts[] = {{0x00180023, mrSeries.MRAcquisitionType, ""},
               {0x00180024, mrSeries.SequenceName, ""},
               {0x00180080, mrSeries.RepetitionTime, ""},
               {0x00180081, mrSeries.EchoTime, ""},
               {0x00180083, mrSeries.NumberOfAverages, ""}};
  for (const auto &t : texts)
    if (readText(t.tag, t.field, 17) != MC_NORMAL_COMPLETION)
      std::strcpy(t.field, t.absent);

  const bool spacingRead = readText(0x00180088, mrSeries.SpacingBetweenSlices, 17) == MC_NORMAL_COMPLETION;
  if (!spacingRead)
    mrSeries.SpacingBetweenSlices[0] = 0;
  if (spacingRead && std::strcmp(series.Modality, "MR") == 0 &&
      std::strcmp(series.Manufacturer, "SIEMENS") == 0) {
    char version[65] = {0};
    if (readText(0x00181020, version, 65) == MC_NORMAL_COMPLETION && std::strstr(version, "VB33") &&
        readText(0x00180050, frame.SliceThickness, 17) == MC_NORMAL_COMPLETION) {
      double spacing = 0, thickness = 0;
      if (TryStrToFloat(mrSeries.SpacingBetweenSlices, spacing) &&
          TryStrToFloat(frame.SliceThickness, thickness)) {
        float sum = float(spacing) + float(thickness);
        setText(mrSeries.SpacingBetweenSlices, FloatToStr(sum).c_str());
      }
    }
  }
  if (mrSeries.SpacingBetweenSlices[0] == 0 || std::strcmp(mrSeries.SpacingBetweenSlices, "0") == 0) {
    if (readText(0x00180050, frame.SliceThickness, 17) == MC_NORMAL_COMPLETION)
      setText(mrSeries.SpacingBetweenSlices, frame.SliceThickness);
  }
  if (MC_Get_Value_To_Int(msgId, 0x00180089, &mrSeries.NumberOfPhaseEncodingSteps) != MC_NORMAL_COMPLETION)
    mrSeries.NumberOfPhaseEncodingSteps = 0;
  if (readText(0x00181312, mrSeries.InPlanePhaseEncodingDirection, 17) != MC_NORMAL_COMPLETION)
    mrSeries.InPlanePhaseEncodingDirection[0] = 0;
  if (readText(0x00181314, mrSeries.FlipAngle, 17) != MC_NORMAL_COMPLETION)
    setText(mrSeries.FlipAngle, "0");
  return 1;
}

int DicomParser::parseImage() {
  if (MC_Get_Value_To_Int(msgId, 0x00200013, &image.InstanceNumber) != MC_NORMAL_COMPLETION)
    image.InstanceNumber = 0;
  MC_STATUS st = readText(0x00080018, image.SOPInstanceUID, 65);
  if (st != MC_NORMAL_COMPLETION)
    return fail("Parsing failed when getting SOP Instance UID. \n Error:\n", st);
  st = readText(0x00080016, image.SOPClassUID, 65);
  if (st != MC_NORMAL_COMPLETION)
    return fail("Parsing failed when getting SOP Class UID. \n Error:\n", st);
  if (MC_Get_Value_To_Int(msgId, 0x00280008, &image.NumberOfFrames) != MC_NORMAL_COMPLETION ||
      image.NumberOfFrames < 1)
    image.NumberOfFrames = 1;
  return 1;
}

int DicomParser::parseInstance() {
  if (readText(0x00020016, instance.SourceApplicationEntityTitle, 17) != MC_NORMAL_COMPLETION)
    instance.SourceApplicationEntityTitle[0] = 0;
  if (readText(0x00020010, instance.TransferSyntaxUID, 65) != MC_NORMAL_COMPLETION) {
    TRANSFER_SYNTAX ts = INVALID_TRANSFER_SYNTAX;
    if (MC_Get_Message_Transfer_Syntax(msgId, &ts) != MC_NORMAL_COMPLETION ||
        MC_Get_Transfer_Syntax_From_Enum(ts, instance.TransferSyntaxUID, 65) != MC_NORMAL_COMPLETION)
      instance.TransferSyntaxUID[0] = 0;
  }
  return 1;
}
