#pragma once
// An outside judge of the DICOM files the program writes: dicom3tools'
// dciodvfy checks a file against its object definition. Only its errors
// count; its warnings (advice on value choices) do not. The program's path
// comes from CMake (VELM_DCIODVFY, target velm_dicom_validator). Beside it,
// MR sources that the judge accepts, written with DCMTK, so that what it
// finds in a written file is the writer's.

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>
#include <dcmtk/dcmdata/dcuid.h>

#include <sys/wait.h>

#include <cstdio>
#include <string>
#include <vector>

namespace velm_test {

// One slice of an axial MR series. Without a body part the slice carries
// Laterality empty (unknown), as the standard asks; with an unpaired one
// such as HEAD it carries none.
struct ValidMR {
  std::string bodyPart;
  std::string patient = "PHANTOM^HEAD";
  std::string patientId = "PH-1";
  std::string studyUid = "1.2.826.0.1.3680043.9.7.100";
  std::string seriesUid = "1.2.826.0.1.3680043.9.7.100.5";
  std::string studyId = "12";
  std::string sop; // a new UID when empty
  int series = 5;
  int instance = 1;
  int side = 8;
  int base = 10; // sample i = base + 3 i
};

inline bool WriteValidMR(const std::string &path, const ValidMR &m) {
  DcmFileFormat file;
  DcmDataset *d = file.getDataset();
  char uid[100];
  const std::string z = std::to_string(5 * (m.instance - 1));
  const struct {
    DcmTagKey key;
    std::string value;
  } texts[] = {
      {DCM_SOPClassUID, UID_MRImageStorage},
      {DCM_SOPInstanceUID, m.sop.empty() ? dcmGenerateUniqueIdentifier(uid, SITE_INSTANCE_UID_ROOT) : m.sop},
      {DCM_PatientName, m.patient},
      {DCM_PatientID, m.patientId},
      {DCM_PatientBirthDate, "19700203"},
      {DCM_PatientSex, "F"},
      {DCM_StudyInstanceUID, m.studyUid},
      {DCM_StudyDate, "20260101"},
      {DCM_StudyTime, "120000"},
      {DCM_ReferringPhysicianName, ""},
      {DCM_StudyID, m.studyId},
      {DCM_AccessionNumber, "ACC1"},
      {DCM_Modality, "MR"},
      {DCM_SeriesInstanceUID, m.seriesUid},
      {DCM_SeriesNumber, std::to_string(m.series)},
      {DCM_SeriesDescription, "T1 axial"},
      {DCM_PatientPosition, "HFS"},
      {DCM_FrameOfReferenceUID, m.studyUid + ".9"},
      {DCM_PositionReferenceIndicator, ""},
      {DCM_Manufacturer, "Maker"},
      {DCM_InstanceNumber, std::to_string(m.instance)},
      {DCM_ImageType, "ORIGINAL\\PRIMARY\\OTHER"},
      {DCM_PixelSpacing, "0.9\\0.9"},
      {DCM_ImageOrientationPatient, "1\\0\\0\\0\\1\\0"},
      {DCM_ImagePositionPatient, "-3.6\\-3.6\\" + z},
      {DCM_SliceLocation, z},
      {DCM_SliceThickness, "5"},
      {DCM_ScanningSequence, "SE"},
      {DCM_SequenceVariant, "NONE"},
      {DCM_ScanOptions, ""},
      {DCM_MRAcquisitionType, "2D"},
      {DCM_RepetitionTime, "500"},
      {DCM_EchoTime, "20"},
      {DCM_EchoTrainLength, "1"},
      {DCM_PhotometricInterpretation, "MONOCHROME2"}};
  for (const auto &t : texts)
    if (!d->putAndInsertString(t.key, t.value.c_str()).good())
      return false;
  if (!(m.bodyPart.empty() ? d->insertEmptyElement(DCM_Laterality)
                           : d->putAndInsertString(DCM_BodyPartExamined, m.bodyPart.c_str()))
           .good())
    return false;
  std::vector<Uint16> pixels(size_t(m.side) * size_t(m.side));
  for (size_t i = 0; i < pixels.size(); ++i)
    pixels[i] = Uint16(m.base + 3 * int(i));
  return d->putAndInsertUint16(DCM_SamplesPerPixel, 1).good() &&
         d->putAndInsertUint16(DCM_Rows, Uint16(m.side)).good() &&
         d->putAndInsertUint16(DCM_Columns, Uint16(m.side)).good() &&
         d->putAndInsertUint16(DCM_BitsAllocated, 16).good() &&
         d->putAndInsertUint16(DCM_BitsStored, 12).good() && d->putAndInsertUint16(DCM_HighBit, 11).good() &&
         d->putAndInsertUint16(DCM_PixelRepresentation, 0).good() &&
         d->putAndInsertUint16Array(DCM_PixelData, pixels.data(), unsigned(pixels.size())).good() &&
         file.saveFile(path.c_str(), EXS_LittleEndianExplicit).good();
}

// The error lines dciodvfy reports for the file; one line that says so when
// the validator could not be run.
inline std::vector<std::string> ValidatorErrors(const std::string &path) {
  std::string quoted = "'";
  for (char c : path)
    quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  quoted += "'";
  const std::string command = std::string(VELM_DCIODVFY) + " " + quoted + " 2>&1";
  FILE *pipe = ::popen(command.c_str(), "r");
  if (!pipe)
    return {"Error - dciodvfy could not be started"};
  std::vector<std::string> errors;
  std::string line;
  char buffer[512];
  while (std::fgets(buffer, sizeof buffer, pipe)) {
    line += buffer;
    if (line.empty() || line.back() != '\n')
      continue;
    line.pop_back();
    if (line.rfind("Error", 0) == 0)
      errors.push_back(line);
    line.clear();
  }
  if (line.rfind("Error", 0) == 0)
    errors.push_back(line);
  const int status = ::pclose(pipe);
  // 127: the shell found no program; a file it cannot read is an error line.
  if (status == -1 || (WIFEXITED(status) && WEXITSTATUS(status) == 127))
    errors.push_back("Error - dciodvfy could not be run on " + path);
  return errors;
}

// The errors one after the other, for a failure message.
inline std::string Joined(const std::vector<std::string> &lines) {
  std::string out;
  for (const std::string &l : lines)
    out += l + "\n";
  return out;
}

} // namespace velm_test
