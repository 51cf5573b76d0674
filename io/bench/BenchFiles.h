/*
 * Writes synthetic MR slices to disk so that a benchmark can time loading without outside data.
 * ScratchFolder goes first: it creates the working folder and points the environment at it, and
 * the path it returns is where MakeSeries puts its files. MakeSeries gives every slice the same
 * attribute table and pixels, then adds the few values that depend on the slice number. The
 * functions share nothing but that folder path and the process environment, and removing the
 * folder is left to the caller.
 */
#pragma once
// The DICOM files the loading benchmarks read: one series of single-frame MR
// slices written with DCMTK, each with the attributes a scanner writes and
// 16-bit pixels, one slice position after the other. Header only: the IO and
// the main program's benchmarks share it.

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>
#include <dcmtk/dcmdata/dcuid.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace velm_bench {

// A fresh folder below $TMPDIR (or /tmp); the product's folders point into it.
inline std::string ScratchFolder(const char *name) {
  // mkdtemp needs a name ending in six X characters and replaces them in place, so tmpl itself
  // holds the real folder name afterwards. With TMPDIR unset and the name "io-bench" the template
  // is "/tmp/io-bench-XXXXXX".
  std::string tmpl = std::string(getenv("TMPDIR") ? getenv("TMPDIR") : "/tmp") + "/" + name + "-XXXXXX";
  const std::string folder = mkdtemp(tmpl.data()) ? tmpl : "/tmp";
  for (const char *sub : {"/common", "/config", "/tmp"})
    mkdir((folder + sub).c_str(), 0700);
  // These change the whole process, so they have to be set before code that looks them up. As
  // TMPDIR moves too, a second ScratchFolder call would create its folder inside the first one.
  setenv("VELM_COMMON_DIR", (folder + "/common").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (folder + "/config").c_str(), 1);
  setenv("TMPDIR", (folder + "/tmp").c_str(), 1);
  return folder;
}

// count files of size x size pixels into folder/series/, in slice order.
inline std::vector<std::string> MakeSeries(const std::string &folder, int count, int size) {
  // Values are given as text, and DCMTK converts them for binary elements such as BitsAllocated. A
  // doubled backslash in the source is one backslash in the file, the DICOM separator between
  // values.
  const std::vector<std::pair<DcmTagKey, const char *>> tags = {
      {DCM_SOPClassUID, UID_MRImageStorage},
      {DCM_StudyDate, "20240131"},
      {DCM_SeriesDate, "20240131"},
      {DCM_StudyTime, "101500"},
      {DCM_AcquisitionTime, "101512.50"},
      {DCM_ContentTime, "101513.00"},
      {DCM_Modality, "MR"},
      {DCM_Manufacturer, "SOMEVENDOR"},
      {DCM_ManufacturerModelName, "Scanner 3T"},
      {DCM_InstitutionName, "HOSPITAL"},
      {DCM_StudyDescription, "BRAIN"},
      {DCM_SeriesDescription, "T2 TSE AX"},
      {DCM_ImageType, "ORIGINAL\\PRIMARY\\M\\ND"},
      {DCM_PatientName, "Doe^Jane"},
      {DCM_PatientID, "PAT0001"},
      {DCM_PatientBirthDate, "19700101"},
      {DCM_PatientSex, "F"},
      {DCM_ScanningSequence, "SE"},
      {DCM_SequenceVariant, "SK\\SP"},
      {DCM_MRAcquisitionType, "2D"},
      {DCM_SequenceName, "tse2d1_15"},
      {DCM_SliceThickness, "2"},
      {DCM_RepetitionTime, "4000"},
      {DCM_EchoTime, "98"},
      {DCM_MagneticFieldStrength, "3"},
      {DCM_SpacingBetweenSlices, "2"},
      {DCM_FlipAngle, "150"},
      {DCM_EchoNumbers, "1"},
      {DCM_ProtocolName, "t2_tse_tra"},
      {DCM_StudyInstanceUID, "1.2.826.0.1.3680043.9.1.1"},
      {DCM_SeriesInstanceUID, "1.2.826.0.1.3680043.9.1.2"},
      {DCM_StudyID, "1"},
      {DCM_SeriesNumber, "3"},
      {DCM_AcquisitionNumber, "1"},
      {DCM_ImageOrientationPatient, "1\\0\\0\\0\\1\\0"},
      {DCM_FrameOfReferenceUID, "1.2.826.0.1.3680043.9.1.3"},
      {DCM_SamplesPerPixel, "1"},
      {DCM_PhotometricInterpretation, "MONOCHROME2"},
      {DCM_PixelSpacing, "0.9\\0.9"},
      {DCM_BitsAllocated, "16"},
      {DCM_BitsStored, "12"},
      {DCM_HighBit, "11"},
      {DCM_PixelRepresentation, "0"},
      {DCM_WindowCenter, "600"},
      {DCM_WindowWidth, "1200"},
      {DCM_RescaleIntercept, "0"},
      {DCM_RescaleSlope, "1"},
  };
  const std::string dir = folder + "/series";
  mkdir(dir.c_str(), 0700);
  std::vector<Uint16> pixels(size_t(size) * size);
  // A repeating ramp that stays within the 12 stored bits declared above: sample 585 is 4095, and
  // sample 586 wraps from 4102 to 6.
  for (size_t i = 0; i < pixels.size(); ++i)
    pixels[i] = Uint16((i * 7) % 4096);
  std::vector<std::string> files;
  for (int n = 0; n < count; ++n) {
    DcmFileFormat ff;
    DcmDataset *ds = ff.getDataset();
    for (const auto &[key, value] : tags)
      ds->putAndInsertString(key, value);
    // Steps by 2 mm to agree with SliceThickness and SpacingBetweenSlices: slice 0 lies at -500,
    // slice 1 at -498.
    const std::string z = std::to_string(-500 + 2 * n);
    ds->putAndInsertString(DCM_Rows, std::to_string(size).c_str());
    ds->putAndInsertString(DCM_Columns, std::to_string(size).c_str());
    ds->putAndInsertString(DCM_SOPInstanceUID, ("1.2.826.0.1.3680043.9.2." + std::to_string(n)).c_str());
    ds->putAndInsertString(DCM_InstanceNumber, std::to_string(n + 1).c_str());
    ds->putAndInsertString(DCM_ImagePositionPatient, ("-120\\-110.5\\" + z).c_str());
    ds->putAndInsertString(DCM_SliceLocation, z.c_str());
    ds->putAndInsertUint16Array(DCM_PixelData, pixels.data(), unsigned(pixels.size()));
    char name[32];
    std::snprintf(name, sizeof name, "/IM%05d.dcm", n);
    // A slice that cannot be saved is left out, so the result can be shorter than count.
    if (ff.saveFile((dir + name).c_str(), EXS_LittleEndianExplicit).good())
      files.push_back(dir + name);
  }
  return files;
}

} // namespace velm_bench
