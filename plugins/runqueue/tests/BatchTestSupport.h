#pragma once
// Case folders for the batch tests: a scratch tree per test, and MR DICOM
// slices written with DCMTK whose position, instance number, echo and pixel
// values a test chooses; a settings window as the runner sees it; a main form that counts closeAll (and can
// make it throw) and a message sink that keeps the texts shown.

#include "modloader/MainFormInterface.h"
#include "platform/rtl/Classes.h"
#include "plugins/runqueue/BatchPluginInstance.h"
#include "plugins/runqueue/tests/NiftiFiles.h"
#include "utilities/MessageSink.h"

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>
#include <dcmtk/dcmdata/dcuid.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace batch_test {

namespace fs = std::filesystem;

class Messages : public MessageSink {
public:
  int showMessage(EIconType, EDialogType, const std::string &, const std::string &text) override {
    shown.push_back(text);
    return 1;
  }
  std::vector<std::string> shown;
};

class CountingMainForm : public MainFormInterface {
public:
  QWidget *getComponent() override { return nullptr; }
  void loadImages(plat::TStringList *, int, int, int, bool, LoadProgressCallback, void *, bool) override {}
  void runBolusflow() override {}
  void runKtransmap() override {}
  void runDecayfit(bool) override {}
  void runFieldfix() override {}
  void runLesionseg() override {}
  void runSpinlabel() override {}
  void runDWIModule() override {}
  void closeAll() override {
    ++closed;
    if (fail)
      throw std::runtime_error("closing failed");
  }
  void runMPRReformat() override {}
  int closed = 0;
  bool fail = false;
};

// A fresh, empty folder named after the running test.
inline std::string ScratchFolder(const std::string &tail = {}) {
  const auto *info = ::testing::UnitTest::GetInstance()->current_test_info();
  const char *root = std::getenv("VELM_TEST_TMP");
  fs::path dir = (root ? fs::path(root) : fs::temp_directory_path()) / "runqueue" /
                 (std::string(info->test_suite_name()) + "_" + info->name());
  if (!tail.empty())
    dir /= tail;
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir.generic_string();
}

inline void MakeFolders(const std::string &base, const std::vector<std::string> &relative) {
  for (const std::string &r : relative)
    fs::create_directories(base + "/" + r);
}

struct Slice {
  int rows = 4, columns = 4;
  double z = 0; // image position (0, 0, z)
  int instance = 1;
  float echoTime = 30;
  int echoNumber = 1;
  int value = 0;               // pixel i = value + i
  std::vector<int16_t> pixels; // when given, the pixels instead (rows x columns)
  bool withPosition = true;
  std::string seriesUid = "1.2.826.0.1.3680043.9.7.2";
  float repetitionTime = 1000;
  float inversionTime = 0; // written when positive
  int bValue = -1;         // written when not negative
};

inline void WriteSlice(const std::string &path, const Slice &s) {
  DcmFileFormat file;
  DcmDataset &d = *file.getDataset();
  auto put = [&](const DcmTagKey &key, const std::string &v) { d.putAndInsertString(key, v.c_str()); };
  char uid[100];
  put(DCM_SOPClassUID, UID_MRImageStorage);
  put(DCM_SOPInstanceUID, dcmGenerateUniqueIdentifier(uid, SITE_INSTANCE_UID_ROOT));
  put(DCM_StudyInstanceUID, "1.2.826.0.1.3680043.9.7.1");
  put(DCM_SeriesInstanceUID, s.seriesUid);
  put(DCM_Modality, "MR");
  put(DCM_PatientName, "Case^Test");
  put(DCM_PatientID, "ID1");
  put(DCM_SeriesNumber, "1");
  put(DCM_InstanceNumber, std::to_string(s.instance));
  put(DCM_EchoTime, std::to_string(s.echoTime));
  put(DCM_EchoNumbers, std::to_string(s.echoNumber));
  auto number = [](float v) {
    std::ostringstream text;
    text << v;
    return text.str();
  };
  put(DCM_RepetitionTime, number(s.repetitionTime));
  if (s.inversionTime > 0)
    put(DCM_InversionTime, number(s.inversionTime));
  if (s.bValue >= 0)
    put(DCM_DiffusionBValue, std::to_string(s.bValue));
  if (s.withPosition) {
    put(DCM_ImagePositionPatient, "0\\0\\" + std::to_string(int(s.z)));
    put(DCM_ImageOrientationPatient, "1\\0\\0\\0\\1\\0");
  }
  put(DCM_PixelSpacing, "1\\1");
  put(DCM_SliceThickness, "1");
  put(DCM_SamplesPerPixel, "1");
  put(DCM_PhotometricInterpretation, "MONOCHROME2");
  put(DCM_Rows, std::to_string(s.rows));
  put(DCM_Columns, std::to_string(s.columns));
  put(DCM_BitsAllocated, "16");
  put(DCM_BitsStored, "16");
  put(DCM_HighBit, "15");
  put(DCM_PixelRepresentation, "1");
  std::vector<uint16_t> pixels(size_t(s.rows) * s.columns);
  for (size_t i = 0; i < pixels.size(); ++i)
    pixels[i] = s.pixels.empty() ? uint16_t(s.value + int(i)) : uint16_t(s.pixels[i]);
  d.putAndInsertUint16Array(DCM_PixelData, pixels.data(), unsigned(pixels.size()));
  ASSERT_TRUE(file.saveFile(path.c_str(), EXS_LittleEndianExplicit).good()) << path;
}

// slices x dynamics files img#<n>.dcm, instance n, slice s at z = s; the
// pixel base of (slice, dynamic) is 100 * slice + dynamic.
inline void WriteSeries(const std::string &folder, int slices, int dynamics, int rows = 4, int columns = 4) {
  fs::create_directories(folder);
  int n = 0;
  for (int dyn = 0; dyn < dynamics; ++dyn)
    for (int sl = 0; sl < slices; ++sl) {
      Slice s;
      s.rows = rows;
      s.columns = columns;
      s.z = sl;
      s.instance = ++n;
      s.value = 100 * sl + dyn;
      WriteSlice(folder + "/img#" + std::to_string(n) + ".dcm", s);
    }
}

// The names of the files in `folder`, sorted; none when it does not exist.
inline std::vector<std::string> FileNames(const std::string &folder) {
  std::vector<std::string> names;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    names.push_back(it->path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// A 16-bit NIfTI-1 file of nx x ny x nz x nt voxels of value(x, y, z, t),
// stored with pixel scale `slope`.
inline void WriteNiftiVolume(const std::string &path, int nx, int ny, int nz, int nt,
                             const std::function<int(int x, int y, int z, int t)> &value,
                             float slope = 1.0f) {
  const std::vector<char> header = batch_files::Nifti16Header(nx, ny, nz, nt, slope);
  std::ofstream out(path, std::ios::binary);
  out.write(header.data(), std::streamsize(header.size()));
  for (int t = 0; t < nt; ++t)
    for (int z = 0; z < nz; ++z)
      for (int y = 0; y < ny; ++y)
        for (int x = 0; x < nx; ++x) {
          const int16_t v = int16_t(value(x, y, z, t));
          out.write(reinterpret_cast<const char *>(&v), 2);
        }
}

// Cuts the file to `keep` bytes.
inline void Truncate(const std::string &path, std::uintmax_t keep) { fs::resize_file(path, keep); }

// A settings window as the runner sees it.
class View : public BatchSettingsView, public BatchProgressBar, public BatchStatusLabel {
public:
  plat::TStringList *getDirList() override { return &cases; }
  plat::TStringList *getImgList() override { return &images; }
  BatchProgressBar *getProgressBar() override { return this; }
  BatchStatusLabel *getStatusLabel() override { return this; }
  void updateListIndex(int i) override { rows.push_back(i); }
  void showWindow() override {}
  void setVisible(bool v) override { visible = v; }
  void setMaximum(int) override {}
  void setPosition(int p) override { steps = p; }
  int position() const override { return steps; }
  void stepIt() override { ++steps; }
  void setCaption(const std::string &text) override { captions.push_back(text); }
  std::string caption() const override { return captions.empty() ? "" : captions.back(); }
  plat::TStringList cases, images;
  std::vector<int> rows;
  std::vector<std::string> captions;
  int steps = 0;
  bool visible = false;
};

} // namespace batch_test
