/*
 * Gives the import tests, the benchmark and the helper program their input and a way to look at
 * the outcome. A DicomFile describes an image, WriteDicom turns it into a small valid file, and
 * FixedDb directs an importer to a chosen database. ReadAll and FilesBelow then read back what an
 * import has left. Folder deletes what it finds, so it has to be called before files are written
 * there.
 */
#pragma once
// The import tests' world: DICOM files written with DCMTK into a source
// folder, a fresh database the importer is pointed at, and the store's files.

#include "plugins/studybase/TDBFormServices.h"
#include "plugins/studybase/tests/StudybaseTestEnv.h"

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>
#include <dcmtk/dcmdata/dcitem.h>
#include <dcmtk/dcmdata/dcuid.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace import_test {

namespace fs = std::filesystem;

// The importer asks GetDBFile both for numbering the files and for inserting, so this one override
// directs both. The importer does not own the object, which must outlive it.
class FixedDb : public TDBFormServices {
public:
  explicit FixedDb(std::string file) : fFile(std::move(file)) {}
  std::string GetDBFile() override { return fFile; }

private:
  std::string fFile;
};

inline std::string Folder(const std::string &name) {
  // The slash at the end lets callers append a file name directly.
  const std::string f = studybase_test::Scratch() + name + "/";
  fs::remove_all(f);
  fs::create_directories(f);
  return f;
}

// The defaults describe a single 4 x 4 image. Files meant to be imported side by side need a
// sopUID of their own.
struct DicomFile {
  std::string sopUID = "1.2.826.0.1.5.1.1";
  std::string seriesUID = "1.2.826.0.1.5.1";
  std::string studyUID = "1.2.826.0.1.5";
  std::string patient = "IMPORT^ANNA";
  int series = 3;
  int frames = 1;
  int side = 4;
  bool withSeriesUID = true;
};

// Writes the file and returns its path.
inline std::string WriteDicom(const std::string &path, const DicomFile &f) {
  DcmFileFormat file;
  DcmDataset *d = file.getDataset();
  // More than one frame changes the SOP class as well and adds a position for each frame.
  const bool multi = f.frames > 1;
  d->putAndInsertString(DCM_SOPClassUID, multi ? UID_EnhancedMRImageStorage : UID_MRImageStorage);
  d->putAndInsertString(DCM_SOPInstanceUID, f.sopUID.c_str());
  d->putAndInsertString(DCM_StudyInstanceUID, f.studyUID.c_str());
  if (f.withSeriesUID)
    d->putAndInsertString(DCM_SeriesInstanceUID, f.seriesUID.c_str());
  d->putAndInsertString(DCM_PatientName, f.patient.c_str());
  d->putAndInsertString(DCM_PatientID, "IMP-1");
  d->putAndInsertString(DCM_StudyID, "7");
  d->putAndInsertString(DCM_Modality, "MR");
  d->putAndInsertString(DCM_SeriesNumber, std::to_string(f.series).c_str());
  d->putAndInsertString(DCM_InstanceNumber, "1");
  d->putAndInsertUint16(DCM_SamplesPerPixel, 1);
  d->putAndInsertString(DCM_PhotometricInterpretation, "MONOCHROME2");
  d->putAndInsertUint16(DCM_Rows, Uint16(f.side));
  d->putAndInsertUint16(DCM_Columns, Uint16(f.side));
  // 12 bits stored in 16, with the high bit at 12 - 1 = 11; the pixel value 7 fits easily.
  d->putAndInsertUint16(DCM_BitsAllocated, 16);
  d->putAndInsertUint16(DCM_BitsStored, 12);
  d->putAndInsertUint16(DCM_HighBit, 11);
  d->putAndInsertUint16(DCM_PixelRepresentation, 0);
  d->putAndInsertString(DCM_PixelSpacing, "0.5\\0.5");
  d->putAndInsertString(DCM_ImagePositionPatient, "0\\0\\0");
  d->putAndInsertString(DCM_ImageOrientationPatient, "1\\0\\0\\0\\1\\0");
  if (multi) {
    d->putAndInsertString(DCM_NumberOfFrames, std::to_string(f.frames).c_str());
    for (int k = 0; k < f.frames; ++k) {
      DcmItem *perFrame = nullptr;
      d->findOrCreateSequenceItem(DCM_PerFrameFunctionalGroupsSequence, perFrame, k);
      DcmItem *position = nullptr;
      perFrame->findOrCreateSequenceItem(DCM_PlanePositionSequence, position, 0);
      // Frames lie 5 mm apart along z: frame 2 is at 0\0\10.
      position->putAndInsertString(DCM_ImagePositionPatient, ("0\\0\\" + std::to_string(k * 5)).c_str());
    }
  }
  // A default file has 4 x 4 x 1 = 16 pixels, 32 bytes.
  std::vector<Uint16> pixels(size_t(f.side * f.side * f.frames), 7);
  d->putAndInsertUint16Array(DCM_PixelData, pixels.data(), unsigned(pixels.size()));
  EXPECT_TRUE(file.saveFile(path.c_str(), EXS_LittleEndianExplicit).good()) << path;
  return path;
}

inline std::string ReadAll(const std::string &path) {
  // A file that cannot be opened reads as an empty string.
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Every regular file below the folder.
inline std::vector<std::string> FilesBelow(const std::string &folder) {
  std::vector<std::string> files;
  std::error_code ec;
  // With the error code a missing folder gives an empty list instead of an exception. The order is
  // that of the file system, so callers that compare names must sort.
  for (auto it = fs::recursive_directory_iterator(folder, ec); it != fs::recursive_directory_iterator();
       it.increment(ec))
    if (it->is_regular_file())
      files.push_back(it->path().string());
  return files;
}

} // namespace import_test
