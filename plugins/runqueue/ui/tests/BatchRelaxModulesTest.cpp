// The T1 and T2 relaxometry and the diffusion runs in the real program's main
// window with the build's Decayfit and Anisoplug modules: noise-free phantoms
// of two regions in case folders written here, and the values of the maps the
// runs saved.

#include "app/host/TPluginManagerModule.h"
#include "app/ui/TMainForm.h"
#include "modloader/VLMHostInterface.h"
#include "parameters/DWIAttrib.h"
#include "parameters/GeneralSettings.h"
#include "parameters/TBatchAttrib.h"
#include "parameters/TT1RelaxationAttrib.h"
#include "plugins/decayfit/tests/RelaxationSignals.h"
#include "plugins/runqueue/BatchPluginInstance.h"
#include "plugins/runqueue/TBatchUnit.h"
#include "plugins/runqueue/tests/BatchTestSupport.h"
#include "utilities/MessageSink.h"
#include "utilities/ui/TMessageBoxes.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <functional>

using namespace batch_test;

namespace {

constexpr int kSide = 32;

// The phantom's regions: 0 background, 1 and 2 the two bright ones, side by side
// in a square of 24 x 16 pixels around the centre.
int Region(int pixel) {
  const int x = pixel % kSide, y = pixel / kSide;
  if (y < 8 || y >= 24 || x < 4 || x >= 28)
    return 0;
  return x < 16 ? 1 : 2;
}

// One DICOM file per slice and sampling point; `signal(k, region)` gives the
// stored value of point k, `set(slice, k)` its sequence attributes.
void WritePhantom(const std::string &folder, int slices, int points,
                  const std::function<double(int, int)> &signal,
                  const std::function<void(Slice &, int)> &set) {
  fs::create_directories(folder);
  int n = 0;
  for (int k = 0; k < points; ++k)
    for (int sl = 0; sl < slices; ++sl) {
      Slice s;
      s.rows = s.columns = kSide;
      s.z = sl;
      s.instance = ++n;
      s.pixels.resize(kSide * kSide);
      for (int p = 0; p < kSide * kSide; ++p)
        s.pixels[size_t(p)] = int16_t(std::lround(Region(p) ? signal(k, Region(p)) : 0.0));
      set(s, k);
      WriteSlice(folder + "/img#" + std::to_string(n) + ".dcm", s);
    }
}

// The values of a saved NIfTI-1 map (16-bit or float voxels, scaled when the header says so).
std::vector<double> MapValues(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  char header[352] = {};
  if (!in.read(header, sizeof header))
    return {};
  auto at = [&](size_t offset, auto value) {
    std::memcpy(&value, header + offset, sizeof value);
    return value;
  };
  size_t count = 1;
  for (int d = 1; d <= std::clamp<int>(at(40, int16_t()), 0, 7); ++d)
    count *= size_t(std::max<int16_t>(1, at(40 + 2 * d, int16_t())));
  const int16_t type = at(70, int16_t());
  float slope = at(112, float()), intercept = at(116, float());
  if (!(slope != 0) || !std::isfinite(slope))
    slope = 1, intercept = 0;
  in.seekg(std::streamoff(at(108, float())));
  std::vector<double> values;
  for (size_t i = 0; i < count && in; ++i) {
    double v = 0;
    if (type == 16) {
      float f = 0;
      in.read(reinterpret_cast<char *>(&f), sizeof f);
      v = f;
    } else if (type == 4) {
      int16_t n = 0;
      in.read(reinterpret_cast<char *>(&n), sizeof n);
      v = n;
    } else {
      return {};
    }
    values.push_back(v * slope + intercept);
  }
  return values;
}

// The medians of regions 1 and 2 of slice z of a map.
std::pair<double, double> RegionMedians(const std::vector<double> &map, int z) {
  std::vector<double> in[2];
  const int plane = kSide * kSide;
  for (int p = 0; p < plane && size_t(z * plane + p) < map.size(); ++p)
    if (Region(p))
      in[Region(p) - 1].push_back(map[size_t(z * plane + p)]);
  auto median = [](std::vector<double> &v) {
    if (v.empty())
      return 0.0;
    std::nth_element(v.begin(), v.begin() + std::ptrdiff_t(v.size() / 2), v.end());
    return v[v.size() / 2];
  };
  return {median(in[0]), median(in[1])};
}

// Every slice of the saved map gives the two regions' values within `tolerance` of them.
void ExpectRegions(const std::string &path, int slices, double first, double second,
                   double tolerance = 0.01) {
  SCOPED_TRACE(path);
  const std::vector<double> map = MapValues(path);
  ASSERT_EQ(map.size(), size_t(slices * kSide * kSide));
  for (int z = 0; z < slices; ++z) {
    const auto [a, b] = RegionMedians(map, z);
    EXPECT_NEAR(a, first, tolerance * first) << z;
    EXPECT_NEAR(b, second, tolerance * second) << z;
  }
}

class BatchRelaxModules : public ::testing::Test {
protected:
  void SetUp() override {
    base = ScratchFolder();
    savedBatch = B();
    savedT1 = *TT1RelaxationAttrib::GetInstance();
    savedT2 = *TT2RelaxationAttrib::GetInstance();
    savedDwi = *DWIAttrib::GetInstance();
    savedGeneral = *GeneralSettings::GetInstance();
    GeneralSettings::GetInstance()->CreateMultiFiles4D = false;
    setenv("VELM_PLUGIN_DIR", VELM_PLUGIN_BUILD_DIR, 1);
    TMessageBoxes::TestHook() = [](TMessageBoxes::Kind, const QString &) { return true; };
    form = std::make_unique<TMainForm>();
    form->definePlugins();
    previousSink = setMessageSink(&messages);
    host = TPluginManagerModule::peekInstance();
    BatchSettingsView::setMaker([this](QWidget *, BatchPluginInstance *, VLMHostInterface *) {
      return static_cast<BatchSettingsView *>(&view);
    });
    plugin.init(host);
    ASSERT_TRUE(plugin.performAction(0));
    TBatchAttrib &b = B();
    b.sBaseDir = base;
    b.bRunning = true; // as "Process" sets it: no dialogs while saving
    // The folder's text order puts "img#10" before "img#2": the series is put
    // in its stored order by instance number.
    b.bSortDcm = true;
    b.bGaussSmooth = false;
    b.bUseDcmHeaderValues = true;
  }
  void TearDown() override {
    form->closeAll();
    Settle();
    BatchSettingsView::setMaker({});
    form.reset();
    setMessageSink(previousSink);
    TMessageBoxes::TestHook() = nullptr;
    unsetenv("VELM_PLUGIN_DIR");
    B() = savedBatch;
    *TT1RelaxationAttrib::GetInstance() = savedT1;
    *TT2RelaxationAttrib::GetInstance() = savedT2;
    *DWIAttrib::GetInstance() = savedDwi;
    *GeneralSettings::GetInstance() = savedGeneral;
    fs::current_path(fs::temp_directory_path());
  }
  static TBatchAttrib &B() { return *TBatchAttrib::GetInstance(); }
  // A tab's files: DICOM cases, NIfTI maps named p_* in the case's out folder.
  static void DicomInNiftiOut(int32_t &ipType, std::string &extension, int32_t &opType, std::string &output,
                              std::string &prefix) {
    ipType = 0;
    extension = ".dcm";
    opType = 1;
    output = "out";
    prefix = "p_";
  }
  static void Settle() {
    for (int i = 0; i < 3; ++i) {
      QApplication::processEvents();
      QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
  }
  std::string Case(int c) const { return base + "/case" + std::to_string(c); }
  std::vector<std::string> Saved(int c) const { return FileNames(Case(c) + "/out"); }

  std::string base;
  TBatchAttrib savedBatch;
  TT1RelaxationAttrib savedT1;
  TT2RelaxationAttrib savedT2;
  DWIAttrib savedDwi;
  GeneralSettings savedGeneral;
  Messages messages;
  MessageSink *previousSink = nullptr;
  std::unique_ptr<TMainForm> form;
  VLMHostInterface *host = nullptr;
  View view;
  BatchPluginInstance plugin;
};

TEST_F(BatchRelaxModules, InversionRecoveryCasesGiveTheT1OfEachRegion) {
  TBatchAttrib &b = B();
  DicomInNiftiOut(b.rlxIpFileType, b.sRlxExt, b.rlxOpFileType, b.sRlxOpSubDir, b.sRlxPrefix);
  TT1RelaxationAttrib &t1 = *TT1RelaxationAttrib::GetInstance();
  t1 = TT1RelaxationAttrib(); // modulus inversion recovery, T1 and R1 maps
  GeneralSettings::GetInstance()->invTimeIdent = 0;
  std::vector<float> tis;
  for (int k = 0; k < 10; ++k)
    tis.push_back(std::round(100 + float(k) * 2900 / 9)); // whole ms: the headers hold them exactly
  const double truth[] = {0, 800, 1400};
  for (int c : {1, 2}) {
    WritePhantom(
        Case(c) + "/IR", 2, 10, [&](int k, int region) { return IRSignal(tis[size_t(k)], truth[region]); },
        [&](Slice &s, int k) {
          s.inversionTime = tis[size_t(k)];
          s.repetitionTime = 10000;
        });
    view.cases.Add(Case(c) + "/IR");
  }
  TBatchUnit(&plugin, host).doT1RelaxAnalysis();
  Settle();
  EXPECT_EQ(t1.fTIFAList, tis);
  EXPECT_EQ(messages.shown, std::vector<std::string>{"Applied TI-values copied to clipboard"});
  for (int c : {1, 2}) {
    SCOPED_TRACE(c);
    ASSERT_EQ(Saved(c), (std::vector<std::string>{"p_R1Map.nii", "p_T1Map.nii"}));
    ExpectRegions(Case(c) + "/out/p_T1Map.nii", 2, 800, 1400);
    ExpectRegions(Case(c) + "/out/p_R1Map.nii", 2, 1000.0 / 800, 1000.0 / 1400);
  }
}

TEST_F(BatchRelaxModules, MultiEchoCaseGivesTheT2OfEachRegion) {
  TBatchAttrib &b = B();
  DicomInNiftiOut(b.rlxT2IpFileType, b.sRlxT2Ext, b.rlxT2OpFileType, b.sRlxT2OpSubDir, b.sRlxT2Prefix);
  TT2RelaxationAttrib &t2 = *TT2RelaxationAttrib::GetInstance();
  t2 = TT2RelaxationAttrib(); // echo times from the headers, T2 and R2 maps
  const double truth[] = {0, 50, 100};
  WritePhantom(
      Case(1) + "/ME", 2, 8,
      [&](int k, int region) { return kM0 * std::exp(-10.0 * (k + 1) / truth[region]); },
      [&](Slice &s, int k) {
        s.echoTime = 10.0f * float(k + 1);
        s.echoNumber = k + 1;
      });
  view.cases.Add(Case(1) + "/ME");
  TBatchUnit(&plugin, host).doT2RelaxAnalysis();
  Settle();
  EXPECT_EQ(t2.fTEList, (std::vector<float>{10, 20, 30, 40, 50, 60, 70, 80}));
  EXPECT_EQ(messages.shown, std::vector<std::string>{});
  ASSERT_EQ(Saved(1), (std::vector<std::string>{"p_R2Map.nii", "p_T2Map.nii"}));
  ExpectRegions(Case(1) + "/out/p_T2Map.nii", 2, 50, 100);
  ExpectRegions(Case(1) + "/out/p_R2Map.nii", 2, 20, 10);
}

TEST_F(BatchRelaxModules, DiffusionCaseGivesTheADCOfEachRegion) {
  TBatchAttrib &b = B();
  DicomInNiftiOut(b.dwiIpFileType, b.sDWIExt, b.dwiOpFileType, b.sDWIOpSubDir, b.sDWIPrefix);
  DWIAttrib &dwi = *DWIAttrib::GetInstance();
  dwi = DWIAttrib(); // mono-exponential, the ADC map
  const int bs[] = {0, 500, 1000, 1500};
  const double adc[] = {0, 0.8e-3, 2.0e-3};
  WritePhantom(
      Case(1) + "/DWI", 2, 4, [&](int k, int region) { return 20000 * std::exp(-bs[k] * adc[region]); },
      [&](Slice &s, int k) { s.bValue = bs[k]; });
  view.cases.Add(Case(1) + "/DWI");
  TBatchUnit(&plugin, host).doDWIAnalysis();
  Settle();
  EXPECT_EQ(dwi.bValues, (std::vector<float>{0, 500, 1000, 1500}));
  EXPECT_FALSE(dwi.boIsLast);
  EXPECT_EQ(messages.shown, std::vector<std::string>{});
  ASSERT_EQ(Saved(1), std::vector<std::string>{"p_ADC(T) map.nii"});
  // The map holds the ADC in 10^-5 mm²/s, as close as in the module's own map of ADC 80 (± 0.01).
  ExpectRegions(Case(1) + "/out/p_ADC(T) map.nii", 2, 80, 200, 0.01 / 80);
}

} // namespace

namespace {

// The share of a map's region voxels whose value is off the truth by more than 1 %.
double WrongShare(const std::string &path, int slices, double first, double second) {
  const std::vector<double> map = MapValues(path);
  int wrong = 0, counted = 0;
  for (int z = 0; z < slices; ++z)
    for (int p = 0; p < kSide * kSide && size_t(z * kSide * kSide + p) < map.size(); ++p)
      if (const int r = Region(p)) {
        const double truth = r == 1 ? first : second;
        ++counted;
        wrong += std::fabs(map[size_t(z * kSide * kSide + p)] - truth) > 0.01 * truth;
      }
  return counted ? double(wrong) / counted : 1.0;
}

} // namespace

TEST_F(BatchRelaxModules, CasesWithADamagedFileOrAnImageWithoutPositionAreListedAndNotAnalysed) {
  TBatchAttrib &b = B();
  DicomInNiftiOut(b.rlxIpFileType, b.sRlxExt, b.rlxOpFileType, b.sRlxOpSubDir, b.sRlxPrefix);
  *TT1RelaxationAttrib::GetInstance() = TT1RelaxationAttrib();
  GeneralSettings::GetInstance()->invTimeIdent = 0;
  std::vector<float> tis;
  for (int k = 0; k < 10; ++k)
    tis.push_back(std::round(100 + float(k) * 2900 / 9));
  const double truth[] = {0, 800, 2000};
  // Case 2 holds a file whose pixel data is cut short; cases 3 and 5 an image
  // without position, which the series' sorting finds in case 5 (the second
  // file in name order) and the 4D sorting in case 3 (the second by instance).
  const int withoutPosition[] = {0, 0, 0, 2, 0, 10};
  for (int c : {1, 2, 3, 4, 5}) {
    WritePhantom(
        Case(c) + "/IR", 2, 10, [&](int k, int region) { return IRSignal(tis[size_t(k)], truth[region]); },
        [&](Slice &s, int k) {
          s.inversionTime = tis[size_t(k)];
          s.repetitionTime = 10000;
          s.withPosition = s.instance != withoutPosition[c];
        });
    view.cases.Add(Case(c) + "/IR");
  }
  const std::string cut = Case(2) + "/IR/img#7.dcm";
  Truncate(cut, fs::file_size(cut) - 1500);
  TBatchUnit(&plugin, host).doT1RelaxAnalysis();
  Settle();
  for (int c : {1, 4}) {
    SCOPED_TRACE(c);
    ASSERT_EQ(Saved(c), (std::vector<std::string>{"p_R1Map.nii", "p_T1Map.nii"}));
    ExpectRegions(Case(c) + "/out/p_T1Map.nii", 2, 800, 2000);
  }
  for (int c : {2, 3, 5})
    if (!Saved(c).empty())
      ADD_FAILURE() << "case " << c << " was analysed, wrong voxels: "
                    << 100 * WrongShare(Case(c) + "/out/p_T1Map.nii", 2, 800, 2000) << " %";
  ASSERT_EQ(messages.shown.size(), 2u);
  EXPECT_EQ(messages.shown[1], "Applied TI-values copied to clipboard");
  const std::string &text = messages.shown.front();
  const std::string listed[] = {"\nCorrupted or invalid image files encountered in directory: " + Case(2) +
                                    "/IR/" + "\n1 file could not be loaded and was skipped.\nimg#7.dcm: ",
                                "\nSorting of series failed in directory: " + Case(3) + "/IR/" +
                                    "\nOne of the images does not have a valid image position.",
                                "\nCorrupted or invalid image files encountered in directory: " + Case(5) +
                                    "/IR/" + "\nMissing Image Position parameter in Dicom Header"};
  size_t at = 0;
  for (const std::string &line : listed) {
    const size_t found = text.find(line, at);
    EXPECT_NE(found, std::string::npos) << line << "\nin\n" << text;
    at = found == std::string::npos ? at : found;
  }
  for (int c : {1, 4})
    EXPECT_EQ(text.find(Case(c) + "/IR"), std::string::npos) << text;
}
