// The header summary of one DICOM file, read up to its pixel data.

#include "io/ImageRead.h"

#include "io/ShortFileInfo.h"
#include "platform/rtl/Classes.h"
#include "tagkit/DicomIO.h"
#include "tagkit/DicomTags.h"

#include <memory>

namespace {

// Fills a ShortFileInfo from the DICOM header of one file, handing the reader a stop tag at the
// pixel data group. GetFileInfo opens the header, ties the close to a scope object, and passes the
// open id to Read and ReadJoined. These two write a text field only when its attribute was read,
// so an absent attribute leaves what the caller's record already held. The patient name differs:
// it gets a fallback text.
const unsigned long kStopBeforePixels = 0x7FE00000;
const unsigned long kAcquisitionProtocolName = 0x00189423;

using Text = std::optional<std::string>;

void Read(DicomIO &io, int id, unsigned long tag, Text &field) {
  std::string v;
  if (io.ReadAttribute(id, tag, v))
    field = std::move(v);
}

// All values joined by "\"; nothing when the attribute has none.
void ReadJoined(DicomIO &io, int id, unsigned long tag, Text &field) {
  std::string *values = nullptr;
  const int n = io.ReadAttribute(id, tag, &values);
  if (n < 1)
    return;
  // Taken over before any string is built, so the array is freed even if joining throws.
  const std::unique_ptr<std::string[]> owned(values);
  std::string joined = values[0];
  for (int i = 1; i < n; ++i)
    joined += "\\" + values[i];
  field = std::move(joined);
}

} // namespace

bool ImageRead::GetFileInfo(const std::string &path, ShortFileInfo *info, unsigned long userTag) {
  namespace t = DicomTags;
  DicomIO io;
  int id = -1;
  try {
    id = io.OpenFileHeader(path, nullptr, nullptr, kStopBeforePixels);
  } catch (const plat::EFOpenError &) {
    return false; // a file that cannot be opened is no DICOM file to the browsers
  }
  if (id < 0)
    return false;
  // Declared after the id check, so a failed open closes nothing, while every later return or
  // exception closes the file.
  struct Closer {
    DicomIO &io;
    int &id;
    ~Closer() { io.CloseFile(id); }
  } closer{io, id};

  ReadJoined(io, id, t::ImageType, info->imageType);
  Read(io, id, t::StudyDate, info->studyDate);
  Read(io, id, t::AcquisitionTime, info->acquisitionTime);
  Read(io, id, t::ContentTime, info->contentTime);
  Read(io, id, t::TriggerTime, info->triggerTime);
  Read(io, id, t::SeriesDescription, info->seriesDescription);
  std::string name;
  const bool named = io.ReadAttribute(id, t::PatientName, name);
  // Copied, not moved, because name is needed again for storedPatientName, which is written only
  // for a name really read and so tells it from the fallback.
  info->patientName = named ? name : std::string("Anonymous");
  Read(io, id, t::ScanningSequence, info->scanningSequence);
  Read(io, id, t::SequenceName, info->sequenceName);

  io.ReadAttribute(id, t::RepetitionTime, info->repetitionTime);
  io.ReadAttribute(id, t::EchoTime, info->echoTime);
  io.ReadAttribute(id, t::FlipAngle, info->flipAngle);
  io.ReadAttribute(id, t::EchoNumbers, info->echoNumber);
  io.ReadAttribute(id, t::SeriesNumber, info->seriesNumber);
  io.ReadAttribute(id, t::AcquisitionNumber, info->acquisitionNumber);
  io.ReadAttribute(id, t::InstanceNumber, info->imageNumber);

  Read(io, id, t::StudyID, info->studyId);
  Read(io, id, t::StudyDescription, info->studyDescription);
  Read(io, id, kAcquisitionProtocolName, info->protocolName);
  if (named) // the same read as above
    info->storedPatientName = std::move(name);
  ReadJoined(io, id, t::ImagePositionPatient, info->imagePosition);
  Read(io, id, t::ImageComments, info->imageComments);
  // A userTag of 0 means that no extra attribute is wanted.
  if (userTag != 0)
    Read(io, id, userTag, info->userDefinedValue);
  return true;
}
