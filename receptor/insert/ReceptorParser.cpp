/*
 * Runs the base parse, then refuses an object without a patient ID and rewrites the numeric fields
 * as decimal text. The helpers overwrite what the base parse left in mrSeries and study and read
 * its series fields, so they can run only after it. For private diffusion values, an override
 * fills what the standard attributes left open in a frame.
 */
#include "receptor/insert/ReceptorParser.h"

#include "platform/rtl/SysUtils.h"
#include "tagkit/DicomIO.h"
#include "tagkit/DicomTags.h"
#include "utilities/TStringEdit.h"

#include <cstring>
#include <string>

using namespace plat;

namespace {

const char *kPatientIdFailure = "Parsing failed when getting Patient ID. \n Error:\n";
// Compared with the start of lastError, so it has to match the text the base parser writes.
const char *kPatientNameFailure = "Parsing failed when getting Patient Name.";

// Cuts to the field's size and always ends with a zero: "12345" in a field of 4 becomes "123".
template <size_t N> void SetText(char (&field)[N], const std::string &text) {
  const size_t n = std::min(text.size(), N - 1);
  std::memcpy(field, text.data(), n);
  field[n] = 0;
}

bool ReadNumber(int id, unsigned long tag, double &value) {
  return MC_Get_Value_To_Double(id, tag, &value) == MC_NORMAL_COMPLETION;
}

std::string Decimal(double v) { return TStringEdit::ToStringA(v); }

} // namespace

int ReceptorParser::ParseForInsert() {
  const int result = DicomParser::ParseForInsert();
  // Without a message, or after a failure on the patient name, the base result stands. Any other
  // failure still goes through the ID check, so a missing ID is reported in its place.
  if (msgId == -1 || (result != 1 && lastError.rfind(kPatientNameFailure, 0) == 0))
    return result;
  // The workstation takes a missing ID as "0"; the service refuses the object.
  char id[65] = {0};
  MC_STATUS st = MC_Get_Value_To_String(msgId, DicomTags::PatientID, sizeof id, id);
  // An ID of blanks only is treated like an empty one.
  if (st == MC_NORMAL_COMPLETION && Trim(id).empty())
    st = MC_EMPTY_VALUE;
  if (st != MC_NORMAL_COMPLETION) {
    lastError = std::string(kPatientIdFailure) + MC_Error_Message(st);
    return st;
  }
  if (result != 1)
    return result;
  keepNumbersAsDecimalText();
  setSliceSpacing();
  return 1;
}

void ReceptorParser::keepNumbersAsDecimalText() {
  const struct {
    unsigned long tag;
    char *field;
    size_t size;
    const char *absent;
  } numbers[] = {
      {DicomTags::RepetitionTime, mrSeries.RepetitionTime, sizeof mrSeries.RepetitionTime, ""},
      {DicomTags::EchoTime, mrSeries.EchoTime, sizeof mrSeries.EchoTime, ""},
      {DicomTags::NumberOfAverages, mrSeries.NumberOfAverages, sizeof mrSeries.NumberOfAverages, ""},
      {DicomTags::FlipAngle, mrSeries.FlipAngle, sizeof mrSeries.FlipAngle, "0"},
      {DicomTags::PatientSize, study.PatientSize, sizeof study.PatientSize, "0"},
      {DicomTags::PatientWeight, study.PatientWeight, sizeof study.PatientWeight, "0"}};
  for (const auto &n : numbers) {
    // The message's number comes first, then a number the base parse left in the field, then the
    // default: without either, an echo time becomes "" and a flip angle "0".
    double v = 0;
    std::string text = n.absent;
    // An enhanced object may have given the value from its frame items.
    if (ReadNumber(msgId, n.tag, v) || TryStrToFloat(n.field, v))
      text = Decimal(v);
    const size_t len = std::min(text.size(), n.size - 1);
    std::memcpy(n.field, text.data(), len);
    n.field[len] = 0;
  }
}

void ReceptorParser::setSliceSpacing() {
  double spacing = 0, thickness = 0;
  const bool spacingRead = ReadNumber(msgId, DicomTags::SpacingBetweenSlices, spacing);
  const bool thicknessRead = ReadNumber(msgId, DicomTags::SliceThickness, thickness);
  std::string text = spacingRead ? Decimal(spacing) : std::string();
  if (spacingRead && thicknessRead && std::strcmp(series.Modality, "MR") == 0 &&
      std::strcmp(series.Manufacturer, "SIEMENS") == 0) {
    // This software version wrote the gap between slices, not their distance.
    bool vb33 = false;
    char version[65];
    // The attribute can hold several values; the loop ends at the first that contains VB33 or when
    // no more follow.
    for (MC_STATUS st = MC_Get_Value_To_String(msgId, DicomTags::SoftwareVersions, sizeof version, version);
         st == MC_NORMAL_COMPLETION && !vb33;
         st = MC_Get_Next_Value_To_String(msgId, DicomTags::SoftwareVersions, sizeof version, version))
      vb33 = std::strstr(version, "VB33") != nullptr;
    // A gap of 1 and a thickness of 4 give a distance of 5.
    if (vb33)
      text = Decimal(spacing + thickness);
  }
  // A missing or zero spacing falls back to the thickness; with neither read, the field becomes
  // empty.
  if ((text.empty() || text == "0") && thicknessRead)
    text = Decimal(thickness);
  SetText(mrSeries.SpacingBetweenSlices, text);
}

int ReceptorParser::parsePhilipsPrivateTags(DicomIO &io, frameInfo *f, int item) {
  // A positive b-value from the standard attribute is kept.
  if (f->DiffusionBValue <= 0) {
    int b = 0;
    if (io.ReadPrivateAttribute(item, "Philips Imaging DD 001", 0x2001, 0x03, b, FL))
      f->DiffusionBValue = b;
  }
  for (const auto &d : f->DiffusionGradientOrientation)
    if (d[0] != '0')
      return 1; // a direction from the standard attribute is kept
  // Collected here first, so if one component is missing the frame's direction stays untouched
  // instead of being half replaced.
  double d[3];
  for (int k = 0; k < 3; ++k)
    if (!io.ReadPrivateAttribute(item, "Philips MR Imaging DD 001", 0x2005,
                                 static_cast<unsigned char>(0xB0 + k), d[k], FL))
      return 1;
  for (int k = 0; k < 3; ++k)
    SetText(f->DiffusionGradientOrientation[k], Decimal(d[k]));
  return 1;
}
