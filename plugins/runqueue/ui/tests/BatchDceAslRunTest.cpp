// The DCE and ASL runs in the real program's main window, with stand-ins for
// the two analysis modules registered under their names: the stand-ins note
// the settings and windows they are handed, leave arrival times or run
// statistics behind and make one derived window, so the tests see what the
// runner prepared per case, what it saved and what it reported.

#include "app/host/TPluginManagerModule.h"
#include "app/ui/TMainForm.h"
#include "modloader/VLMHostInterface.h"
#include "modloader/VLMPluginInstanceInterface.h"
#include "parameters/ASLAttrib.h"
#include "parameters/GeneralSettings.h"
#include "parameters/PermeabilityAttrib.h"
#include "parameters/TBatchAttrib.h"
#include "pixstore/WinDomainInterface.h"
#include "pixstore/nImage.h"
#include "platform/rtl/Classes.h"
#include "plugins/ktransmap/tests/DCEPhantom.h"
#include "plugins/runqueue/BatchPluginInstance.h"
#include "plugins/runqueue/TBatchUnit.h"
#include "plugins/runqueue/tests/BatchTestSupport.h"
#include "utilities/Clipboard.h"
#include "utilities/MessageSink.h"
#include "utilities/RunFeedback.h"
#include "utilities/ui/TMessageBoxes.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>

using namespace batch_test;

namespace {

std::string ReadText(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A 16-bit NIfTI-1 file of nx x ny x nz x nt voxels, x fastest, each voxel(x, y, z, t).
void WriteNifti(const std::string &path, int nx, int ny, int nz, int nt,
                const std::function<int16_t(int, int, int, int)> &voxel) {
  WriteNiftiVolume(path, nx, ny, nz, nt,
                   [&voxel](int x, int y, int z, int t) { return int(voxel(x, y, z, t)); });
}

// Volume t all `base + t`.
void WriteNifti(const std::string &path, int nx, int ny, int nz, int nt, int base) {
  WriteNiftiVolume(path, nx, ny, nz, nt, [base](int, int, int, int t) { return base + t; });
}

// A saved NIfTI-1 file read back: its dimensions and every voxel scaled by
// the header's slope and intercept, x fastest. No voxels when unreadable.
struct NiftiVolume {
  int nx = 0, ny = 0, nz = 0;
  std::vector<float> voxels;
};

NiftiVolume ReadNifti(const std::string &path) {
  NiftiVolume v;
  const std::string bytes = ReadText(path);
  if (bytes.size() < 352)
    return v;
  auto get = [&](size_t at, auto value) {
    std::memcpy(&value, bytes.data() + at, sizeof value);
    return value;
  };
  const int16_t *dim = reinterpret_cast<const int16_t *>(bytes.data() + 40);
  v.nx = dim[1];
  v.ny = dim[2];
  v.nz = dim[0] >= 3 ? dim[3] : 1;
  size_t count = 1;
  for (int i = 1; i <= dim[0] && i < 8; ++i)
    count *= size_t(std::max<int16_t>(dim[i], 1));
  const int16_t type = get(70, int16_t());
  const size_t offset = size_t(get(108, float()));
  float slope = get(112, float()), intercept = get(116, float());
  if (slope == 0)
    slope = 1, intercept = 0;
  const size_t size = type == 2 ? 1 : type == 4 || type == 512 ? 2 : 4;
  if (bytes.size() < offset + count * size)
    return v;
  const char *at = bytes.data() + offset;
  for (size_t i = 0; i < count; ++i, at += size) {
    float value = 0;
    switch (type) {
    case 2:
      value = float(uint8_t(*at));
      break;
    case 4:
      value = float(get(size_t(at - bytes.data()), int16_t()));
      break;
    case 512:
      value = float(get(size_t(at - bytes.data()), uint16_t()));
      break;
    case 8:
      value = float(get(size_t(at - bytes.data()), int32_t()));
      break;
    case 16:
      value = get(size_t(at - bytes.data()), float());
      break;
    default:
      return NiftiVolume();
    }
    v.voxels.push_back(value * slope + intercept);
  }
  return v;
}

// The settings window as the runner sees it; the test fills the case list.
class View : public BatchSettingsView, public BatchProgressBar, public BatchStatusLabel {
public:
  plat::TStringList *getDirList() override { return &cases; }
  plat::TStringList *getImgList() override { return &images; }
  BatchProgressBar *getProgressBar() override { return this; }
  BatchStatusLabel *getStatusLabel() override { return this; }
  void updateListIndex(int) override {}
  void showWindow() override {}
  void setVisible(bool) override {}
  void setMaximum(int) override {}
  void setPosition(int) override {}
  int position() const override { return 0; }
  void stepIt() override {}
  void setCaption(const std::string &) override {}
  std::string caption() const override { return {}; }
  plat::TStringList cases, images;
};

// Makes one derived window of the active series' first dynamic named `description`.
void MakeDerived(WinDomainInterface *d, const std::string &description) {
  ImageList *images = d->getActiveImageArray();
  WinDomainInterface *out = d->newDerivedDomainIF(false, true, true, nullptr);
  if (!images || !out)
    return;
  const int slices = std::max(1, d->getSliceCount());
  for (int s = 0; s < slices && s < images->Count(); ++s) {
    nImage *reference = images->getItem(s);
    auto image = std::make_unique<nImage>(nullptr, "Derived");
    image->copyImageParams(reference, false);
    if (reference->GetImageParameters())
      image->CopyAttributes(reference->GetImageParameters(), false);
    image->Allocate();
    for (int i = 0; i < image->pixelCount; ++i)
      image->pixels[i] = reference->pixels[i];
    std::string caption = description;
    out->addImage(image.get(), nullptr, &caption, false); // the window keeps a copy
  }
  out->setSeriesDescription(description);
}

class StandIn : public VLMPluginInstanceInterface {
public:
  explicit StandIn(std::string name) : name(std::move(name)) {}
  void init(VLMHostInterface *h) override { host = h; }
  std::string getName() override { return name; }
  std::string getPackageName() override { return name + ".so"; }
  unsigned getNumActions() override { return 2; }
  std::string getActionName(unsigned) override { return name; }
  std::string getActionDescription(unsigned) override { return name; }
  std::string getQualifiedActionName(unsigned) override { return name; }
  bool isActionEnabled(unsigned) override { return true; }
  bool isMenuAction(unsigned) override { return false; }
  bool isShortCutAction(unsigned) override { return false; }
  bool isCombinedAction(unsigned) override { return false; }
  VLMHostInterface *host = nullptr;
  std::string name;
};

struct DceSeen {
  bool fixedT1;
  int baselineMin;
  size_t overlays;
};

class KtransmapStandIn : public StandIn {
public:
  KtransmapStandIn() : StandIn("Ktransmap") {}
  bool performAction(unsigned i) override {
    if (i != 1)
      return false;
    WinDomainInterface *d = host->getActiveDomainIF();
    PermeabilityAttrib &p = *PermeabilityAttrib::GetInstance();
    OverlaySpecList *overlays = d ? d->getOverlaySpecList() : nullptr;
    seen.push_back({p.fFixedT1Baseline, p.baselineMin, overlays ? overlays->size() : 0});
    p.BolusOnset = 3 + int(seen.size());
    p.AIFBolusArrival = 2;
    if (d)
      MakeDerived(d, "MeanMap");
    return true;
  }
  std::vector<DceSeen> seen;
};

struct AslSeen {
  int moSource;
  int contained;
  int moValue; // first M0 pixel, -1 without one
};

class SpinlabelStandIn : public StandIn {
public:
  SpinlabelStandIn() : StandIn("Spinlabel") {}
  bool performAction(unsigned i) override {
    if (i != 1)
      return false;
    WinDomainInterface *d = host->getActiveDomainIF();
    ASLAttrib &a = *ASLAttrib::GetInstance();
    const int contained = d ? d->getNumberOfContainedDomains() : 0;
    int value = -1;
    if (contained > 0)
      if (nImage *mo = d->getContainedDomainIF(0)->getCurrentImage())
        value = mo->pixels[0];
    seen.push_back({a.MoSource, contained, value});
    const int dynamics = d ? d->getDynScanCount() : 0;
    const char *refusal = nullptr;
    if (dynamics % 2 != 0)
      refusal =
          "Image series does not contain an even number of dynamic scans required for ASL label-control "
          "subtraction.\nASL analysis cannot be performed on selected dataset";
    else if (dynamics < 4)
      refusal = "Image series does not contain sufficient number of dynamic scans. \nASL analysis cannot be "
                "performed on selected dataset";
    if (refusal) {
      TBatchAttrib::AppendExternalError(refusal);
      return false;
    }
    // As Aligner reports a registration it could not finish while it corrects the series.
    if (!alignerNote.empty() && !RunFeedback::PassToBatch(alignerNote))
      showGeneralMessage(itError, dtOK, "Coreg error", alignerNote);
    a.Stats.Mean = 45.2f;
    a.Stats.CoV = 0.5f;
    a.Stats.OutliersRemoved = 3;
    MakeDerived(d, "ASL perfusion image");
    return true;
  }
  std::vector<AslSeen> seen;
  std::string alignerNote;
};

class BatchDceAslRun : public ::testing::Test {
protected:
  void SetUp() override {
    base = ScratchFolder();
    savedBatch = *TBatchAttrib::GetInstance();
    savedPerm = *PermeabilityAttrib::GetInstance();
    savedAsl = *ASLAttrib::GetInstance();
    savedGeneral = *GeneralSettings::GetInstance();
    GeneralSettings::GetInstance()->CreateMultiFiles4D = false;
    // No module folder: only the stand-ins answer to the analysis names.
    fs::create_directories(base + "/modules");
    setenv("VELM_PLUGIN_DIR", realModules ? VELM_PLUGIN_BUILD_DIR : (base + "/modules").c_str(), 1);
    TMessageBoxes::TestHook() = [this](TMessageBoxes::Kind, const QString &text) {
      boxes.push_back(text.toStdString());
      return true;
    };
    form = std::make_unique<TMainForm>();
    form->definePlugins();
    previousSink = setMessageSink(&messages);
    host = TPluginManagerModule::peekInstance();
    ktransmap.init(host);
    spinlabel.init(host);
    host->registerPlugin(&ktransmap);
    host->registerPlugin(&spinlabel);
    BatchSettingsView::setMaker([this](QWidget *, BatchPluginInstance *, VLMHostInterface *) {
      return static_cast<BatchSettingsView *>(&view);
    });
    plugin.init(host);
    ASSERT_TRUE(plugin.performAction(0));
    TBatchAttrib &b = *TBatchAttrib::GetInstance();
    b.sBaseDir = base;
    b.bRunning = true; // as "Process" sets it: no dialogs while saving
    b.bSortDcm = false;
    b.dceIpFileType = b.aslIpFileType = 0;
    b.sDCEExt = b.sASLExt = ".dcm";
    b.dceOpFileType = b.aslOpFileType = 1;
    b.sDCEOpSubDir = b.sASLOpSubDir = "out";
    b.sDCEPrefix = b.sASLPrefix = "p_";
    b.bGaussSmooth = false;
    PermeabilityAttrib::GetInstance()->baselineMin = 0;
  }
  void TearDown() override {
    form->closeAll();
    Settle();
    BatchSettingsView::setMaker({});
    BatchScreen::takeKey() = nullptr;
    form.reset();
    setMessageSink(previousSink);
    TMessageBoxes::TestHook() = nullptr;
    unsetenv("VELM_PLUGIN_DIR");
    *TBatchAttrib::GetInstance() = savedBatch;
    *PermeabilityAttrib::GetInstance() = savedPerm;
    *ASLAttrib::GetInstance() = savedAsl;
    *GeneralSettings::GetInstance() = savedGeneral;
    fs::current_path(fs::temp_directory_path());
  }
  static void Settle() {
    for (int i = 0; i < 3; ++i) {
      QApplication::processEvents();
      QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
  }
  // base/caseN/<sub> of slices x dynamics, listed as a case folder.
  std::string AddCase(int c, const std::string &sub, int slices, int dynamics) {
    const std::string folder = Case(c) + "/" + sub;
    WriteSeries(folder, slices, dynamics);
    view.cases.Add(folder);
    return folder;
  }
  std::string Case(int c) const { return base + "/case" + std::to_string(c); }
  std::vector<std::string> Saved(int c) const { return FileNames(Case(c) + "/out"); }
  // The run's error box: the first shown text that begins with a line feed.
  std::string ErrorsBox() const {
    for (const std::string &text : messages.shown)
      if (!text.empty() && text[0] == '\n')
        return text;
    return {};
  }
  void Run(bool dce) {
    TBatchUnit unit(&plugin, host);
    if (dce)
      unit.doDCEAnalysis();
    else
      unit.doASLAnalysis();
    Settle();
  }

  bool realModules = false; // the build's modules load first and answer before the stand-ins
  std::string base;
  TBatchAttrib savedBatch;
  PermeabilityAttrib savedPerm;
  ASLAttrib savedAsl;
  GeneralSettings savedGeneral;
  std::vector<std::string> boxes;
  Messages messages;
  MessageSink *previousSink = nullptr;
  std::unique_ptr<TMainForm> form;
  VLMHostInterface *host = nullptr;
  KtransmapStandIn ktransmap;
  SpinlabelStandIn spinlabel;
  View view;
  BatchPluginInstance plugin;
};

TEST_F(BatchDceAslRun, DceBaselineCheckT1FallbackArrivalTimesAndSavedMaps) {
  PermeabilityAttrib &p = *PermeabilityAttrib::GetInstance();
  p.baselineMin = 55;
  p.fSIConvType = 3;
  p.fFixedT1Baseline = false;
  const std::string s1 = AddCase(1, "DCE", 2, 40);
  const std::string s2 = AddCase(2, "DCE", 2, 40);
  fs::create_directories(Case(2) + "/T1map");
  WriteNifti(Case(2) + "/T1map/T1map.nii", 4, 4, 2, 1, 900);
  // A map that opens no window: the case falls back as for a missing one.
  const std::string s3 = AddCase(3, "DCE", 2, 40);
  fs::create_directories(Case(3) + "/T1map");
  std::ofstream(Case(3) + "/T1map/T1map.nii") << "not an image";
  Run(true);

  ASSERT_EQ(ktransmap.seen.size(), 3u);
  EXPECT_TRUE(ktransmap.seen[2].fixedT1);
  EXPECT_EQ(ktransmap.seen[2].overlays, 0u);
  EXPECT_TRUE(ktransmap.seen[0].fixedT1);
  EXPECT_EQ(ktransmap.seen[0].overlays, 0u);
  EXPECT_FALSE(ktransmap.seen[1].fixedT1);
  EXPECT_GT(ktransmap.seen[1].overlays, 0u);
  for (const DceSeen &s : ktransmap.seen)
    EXPECT_EQ(s.baselineMin, 1);
  const std::string errors = ErrorsBox();
  EXPECT_NE(errors.find("\nBaseline offset too large compared to total number of dynamic scans in series:" +
                        s1 + "/. Default value (1) used"),
            std::string::npos)
      << errors;
  // Only once: the offset stays 1 for the second case.
  EXPECT_EQ(errors.find("Baseline offset", errors.find("Baseline offset") + 1), std::string::npos);
  EXPECT_NE(errors.find("\nT1 map not found: " + Case(1) +
                        "//T1map/T1map.nii\nNote that T1 map must be in Nifti "
                        "format (.nii file extension).\nDefault fixed T1 value used for this series"),
            std::string::npos)
      << errors;
  EXPECT_EQ(errors.find("T1 map not found: " + Case(2)), std::string::npos);
  EXPECT_NE(errors.find("\nT1 map not found: " + Case(3) + "//T1map/T1map.nii"), std::string::npos) << errors;

  const std::string bats =
      "Path; TissueBAT; AIFBAT\r\n" + s1 + "/;4;2\r\n" + s2 + "/;5;2\r\n" + s3 + "/;6;2\r\n";
  EXPECT_EQ(ReadText(Case(3) + "/out/BATs.txt"), bats);
  EXPECT_EQ(clipboard().getText(), bats);
  for (int c : {1, 2, 3}) {
    const std::vector<std::string> saved = Saved(c);
    EXPECT_TRUE(std::any_of(saved.begin(), saved.end(), [](const std::string &n) {
      return n.rfind("p_MeanMap", 0) == 0;
    })) << c;
  }
}

TEST_F(BatchDceAslRun, DceEscapeKeepsTheFinishedCasesAndNiftiToDicomAddsTheNoteAfterTheErrors) {
  AddCase(1, "DCE", 1, 4);
  const std::string s2 = AddCase(2, "DCE", 1, 4);
  AddCase(3, "DCE", 1, 4);
  int looks = 0;
  BatchScreen::takeKey() = [&] { return ++looks == 2 ? BatchScreen::Key::Escape : BatchScreen::Key::None; };
  TBatchAttrib::GetInstance()->dceOpFileType = 6;
  Run(true);
  // DICOM maps are numbered on from the case's series (number 1).
  const std::vector<std::string> maps = Saved(1);
  ASSERT_FALSE(maps.empty());
  DcmFileFormat map;
  ASSERT_TRUE(map.loadFile((Case(1) + "/out/" + maps.front()).c_str()).good()) << maps.front();
  OFString number;
  map.getDataset()->findAndGetOFString(DCM_SeriesNumber, number);
  EXPECT_EQ(std::string(number.c_str()), "2");
  EXPECT_EQ(ktransmap.seen.size(), 2u);
  const std::string text = ReadText(Case(2) + "/out/BATs.txt");
  EXPECT_NE(text.find(s2 + "/;5;2\r\n"), std::string::npos) << text;
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 3);

  // NIfTI input, DICOM output, one case without images.
  form->closeAll();
  Settle();
  messages.shown.clear();
  BatchScreen::takeKey() = nullptr;
  view.cases.Clear();
  TBatchAttrib &b = *TBatchAttrib::GetInstance();
  b.dceIpFileType = 1;
  b.sDCEExt = ".nii";
  b.dceOpFileType = 6;
  fs::create_directories(Case(4) + "/DCE");
  WriteNifti(Case(4) + "/DCE/dce.nii", 4, 4, 2, 6, 100);
  view.cases.Add(Case(4) + "/DCE");
  fs::create_directories(Case(5) + "/empty");
  view.cases.Add(Case(5) + "/empty");
  Run(true);
  ASSERT_EQ(messages.shown.size(), 2u);
  EXPECT_EQ(messages.shown[0], "\nNo NIFTI images found in directory: " + Case(5) + "/empty");
  EXPECT_EQ(messages.shown[1],
            "\nImages saved as Dicom secondary capture\nImage geometry information not available in "
            "saved data.");
}

TEST_F(BatchDceAslRun, AslMoImageFallbackAveragingRefusalsAndStatistics) {
  ASLAttrib &a = *ASLAttrib::GetInstance();
  a.MoSource = 3;
  a.fSaveStats = true;
  TBatchAttrib::GetInstance()->fMoFileName = "MoImage.nii";
  const std::string s1 = AddCase(1, "ASL", 2, 4);
  const std::string s2 = AddCase(2, "ASL", 2, 4);
  const std::string s3 = AddCase(3, "ASL", 2, 7);
  // Four M0 dynamics of 10, 11, 12, 13: the mean is 11.5.
  WriteNifti(Case(2) + "/MoImage.nii", 4, 4, 2, 4, 10);
  WriteNifti(Case(3) + "/MoImage.nii", 4, 4, 2, 1, 20);
  const std::string s4 = AddCase(4, "ASL", 2, 4);
  std::ofstream(Case(4) + "/MoImage.nii") << "not an image";
  a.Stats.Mean = 99; // a leftover of an earlier run
  Run(false);

  ASSERT_EQ(spinlabel.seen.size(), 4u);
  EXPECT_EQ(spinlabel.seen[3].moSource, 1);
  EXPECT_EQ(spinlabel.seen[3].contained, 0);
  EXPECT_EQ(spinlabel.seen[0].moSource, 1);
  EXPECT_EQ(spinlabel.seen[0].contained, 0);
  EXPECT_EQ(spinlabel.seen[1].moSource, 3);
  EXPECT_EQ(spinlabel.seen[1].contained, 1);
  EXPECT_NEAR(spinlabel.seen[1].moValue, 11.5, 0.6);
  EXPECT_EQ(spinlabel.seen[2].moValue, 20);
  EXPECT_EQ(a.MoSource, 3);

  const std::string errors = ErrorsBox();
  EXPECT_NE(errors.find("\nMo map not found: " + Case(1) +
                        "/MoImage.nii\nNote that Mo map must be in Nifti "
                        "format (.nii file extension).\nDefault fixed Mo value used for this series"),
            std::string::npos)
      << errors;
  EXPECT_EQ(errors.find("Mo map not found: " + Case(2)), std::string::npos);
  EXPECT_NE(errors.find("\nMo map not found: " + Case(4) + "/MoImage.nii"), std::string::npos) << errors;
  EXPECT_NE(errors.find("\nExternal errors for series in directory: " + s3 +
                        "/\nImage series does not contain an even number of dynamic scans"),
            std::string::npos)
      << errors;

  for (int c : {1, 2}) {
    const std::vector<std::string> saved = Saved(c);
    ASSERT_FALSE(saved.empty()) << c;
    for (const std::string &n : saved)
      EXPECT_EQ(n.rfind("p_ASL perfusion image", 0), 0u) << n;
  }
  EXPECT_TRUE(Saved(3).empty());

  const std::string stats = "Path; Mean;CoV;Mean MoCo rotation; Mean MoCo translation;MAX MoCo rotation; MAX "
                            "MoCo translation;#outliers "
                            "removed\r\n" +
                            s1 + "/;45.2000007629395;0.5;0;0;0;0;3\r\n" + s2 +
                            "/;45.2000007629395;0.5;0;0;0;0;3\r\n" + s3 + "/;0;0;0;0;0;0;0\r\n" + s4 +
                            "/;45.2000007629395;0.5;0;0;0;0;3\r\n";
  EXPECT_EQ(ReadText(base + "/stats_p_.txt"), stats);
  EXPECT_EQ(clipboard().getText(), stats);
}

TEST_F(BatchDceAslRun, AslMessagesDuringTheModuleGoToTheCasesErrors) {
  const std::string s1 = AddCase(1, "ASL", 2, 4);
  spinlabel.alignerNote = "\nCoreg error: the fixture registration did not converge";
  Run(false);
  ASSERT_EQ(spinlabel.seen.size(), 1u);
  // One box at the end, no dialog while the module ran.
  EXPECT_EQ(messages.shown, std::vector<std::string>{"\n----------------------------------------\nExternal "
                                                     "errors for series in directory: " +
                                                     s1 + "/\n" + spinlabel.alignerNote});
  EXPECT_FALSE(Saved(1).empty());
}

// The build's Ktransmap and Spinlabel modules answer in place of the stand-ins.
class BatchRealModules : public BatchDceAslRun {
protected:
  void SetUp() override {
    realModules = true;
    BatchDceAslRun::SetUp();
  }
};
using BatchAslRealSpinlabel = BatchRealModules;
using BatchDceRealKtransmap = BatchRealModules;

TEST_F(BatchAslRealSpinlabel, TheModuleQuantifiesEachCaseAndFillsTheStatistics) {
  ASLAttrib &a = *ASLAttrib::GetInstance();
  a.MoSource = 1;
  a.fMoValue = 100;
  a.fSaveStats = true;
  a.fDoPerfMap = true;
  a.fDoAvgMap = false;
  a.fDoMoCo = a.fExcludeOutliers = a.fSmooth = false;
  a.CBFNormType = 1;
  const std::string s1 = AddCase(1, "ASL", 2, 8);
  AddCase(2, "ASL", 2, 7); // refused by the module: nothing saved, zeros listed
  Run(false);
  EXPECT_TRUE(spinlabel.seen.empty());
  const std::vector<std::string> saved = Saved(1);
  ASSERT_FALSE(saved.empty()) << ErrorsBox();
  for (const std::string &n : saved)
    EXPECT_EQ(n.rfind("p_", 0), 0u) << n;
  EXPECT_TRUE(Saved(2).empty());
  const std::string stats = ReadText(base + "/stats_p_.txt");
  EXPECT_NE(stats.find("\r\n" + s1 + "/;"), std::string::npos) << stats;
  EXPECT_NE(stats.find("/;0;0;0;0;0;0;0\r\n"), std::string::npos) << stats;
  EXPECT_NE(ErrorsBox().find("Image series does not contain an even number of dynamic scans"),
            std::string::npos)
      << ErrorsBox();
}

// The single-compartment pCASL model with the M0 image's saturation
// recovery, times in ms.
double ConsensusCBF(double dM, double m0, double moTR, double pld = 1800, double ld = 1800, double t1b = 1650,
                    double alpha = 0.85, double lambda = 0.9, double t1ref = 1400) {
  return 6000 * lambda * dM * std::exp(pld / t1b) * (1 - std::exp(-moTR / t1ref)) /
         (2 * alpha * (t1b / 1000) * (1 - std::exp(-ld / t1b)) * m0);
}

TEST_F(BatchAslRealSpinlabel, TheSeparateM0SeriesRecoversWithItsOwnRepetitionTime) {
  ASLAttrib &a = *ASLAttrib::GetInstance();
  a.MoSource = 3;
  a.fAutoDetectDcmPar = true; // "use DICOM parameters"
  a.bCorrectMoForT1 = true;
  a.fMoTR = 5000; // typed in, not used with the header's
  a.fSaveStats = false;
  a.fDoPerfMap = true;
  a.fDoAvgMap = false;
  a.fDoMoCo = a.fExcludeOutliers = a.fSmooth = a.fUseNoiseCutoff = false;
  a.fSTD = 0;
  a.CBFNormType = 1;
  a.fLabelFirst = true;
  TBatchAttrib::GetInstance()->fMoFileName = "MoImage.nii";
  // ASL at TR 4000 ms: 2 slices of 16 x 16, four label/control pairs, control
  // minus label 100. The M0 series, 1000 everywhere, at TR 10000 ms.
  const int side = 16, slices = 2, dynamics = 8;
  const std::string folder = Case(1) + "/ASL";
  fs::create_directories(folder);
  int n = 0;
  for (int d = 0; d < dynamics; ++d)
    for (int z = 0; z < slices; ++z) {
      Slice s;
      s.rows = s.columns = side;
      s.z = z;
      s.instance = ++n;
      s.repetitionTime = 4000;
      s.pixels.assign(size_t(side * side), int16_t(d % 2 ? 20000 : 19900));
      WriteSlice(folder + "/img#" + std::to_string(n) + ".dcm", s);
    }
  view.cases.Add(folder);
  std::vector<char> header = batch_files::Nifti16Header(side, side, slices);
  const char description[] = "-TR: 10000 -TE: 12 -FA: 90 -TI: 0";
  std::memcpy(header.data() + 148, description, sizeof description);
  {
    std::ofstream out(Case(1) + "/MoImage.nii", std::ios::binary);
    out.write(header.data(), std::streamsize(header.size()));
    const int16_t m0 = 1000;
    for (int i = 0; i < side * side * slices; ++i)
      out.write(reinterpret_cast<const char *>(&m0), 2);
  }
  Run(false);
  ASSERT_FALSE(Saved(1).empty()) << ErrorsBox();
  const double expected = ConsensusCBF(100, 1000, 10000);
  EXPECT_NEAR(a.Stats.Mean, expected, 5e-4 * expected)
      << "with the ASL series' TR: " << ConsensusCBF(100, 1000, 4000);
}

TEST_F(BatchDceRealKtransmap, TheModuleMapsThePhantomOfEachNiftiCaseAndItsRefusalsAreListed) {
  // Each case: the phantom as one 4D NIfTI file and its blood AIF (delta R1, one line per dynamic) beside it.
  using dce_test::MapPhantom;
  const MapPhantom phantom;
  constexpr int n = MapPhantom::kSize;
  auto addCase = [&](int c, int dynamics) {
    fs::create_directories(Case(c) + "/DCE");
    WriteNifti(Case(c) + "/DCE/dce.nii", n, n, MapPhantom::kSlices, dynamics,
               [&](int x, int y, int z, int t) { return int16_t(phantom.signal(z, t, y, x)); });
    std::ofstream aif(Case(c) + "/AIF.txt");
    aif.precision(9);
    for (double r1 : phantom.bloodR1)
      aif << r1 << "\n";
    view.cases.Add(Case(c) + "/DCE");
  };
  addCase(1, MapPhantom::kDynamics);
  addCase(2, MapPhantom::kDynamics);
  addCase(3, 4); // too short for the module: its refusal is listed with the case, not shown
  TBatchAttrib &b = *TBatchAttrib::GetInstance();
  b.dceIpFileType = 1;
  b.sDCEExt = ".nii";
  b.dceOpFileType = 1;
  b.sDCEPrefix = "prefix_";
  b.iDCEAIFMode = 2;
  b.sAIFfName = "AIF.txt";
  b.bUseCarryOnAIF = b.bAvgAIFs = false;
  b.bFixBaselineMax = true;
  b.bUseDicomPar = false;
  MapPhantom::ApplyTo(*PermeabilityAttrib::GetInstance());
  Run(true);

  EXPECT_TRUE(ktransmap.seen.empty());
  ASSERT_EQ(messages.shown.size(), 1u) << (messages.shown.empty() ? "" : messages.shown.back());
  EXPECT_EQ(messages.shown[0],
            "\n----------------------------------------\nExternal errors for series in directory: " +
                Case(3) + "/DCE/\n\nToo few dynamic timepoints for DCE analysis");
  // Nothing saved for it, not even the earlier cases' maps.
  EXPECT_EQ(Saved(3), std::vector<std::string>());
  // Each map under the prefix and its series name, its block medians those of the tissues.
  const std::vector<std::string> names = {"prefix_K12Map.nii", "prefix_VeMap.nii", "prefix_VpMap.nii"};
  for (int c : {1, 2}) {
    SCOPED_TRACE(testing::Message() << "case " << c);
    EXPECT_EQ(Saved(c), names);
    std::vector<NiftiVolume> maps;
    for (const std::string &name : names) {
      maps.push_back(ReadNifti(Case(c) + "/out/" + name));
      ASSERT_EQ(maps.back().voxels.size(), size_t(n * n * MapPhantom::kSlices)) << name;
    }
    MapPhantom::ExpectTissueMedians([&](int map, int slice) {
      const std::vector<float> &v = maps[size_t(map)].voxels;
      return std::vector<float>(v.begin() + slice * n * n, v.begin() + (slice + 1) * n * n);
    });
  }
}

} // namespace

TEST_F(BatchDceAslRun, DceAifFromFileAndMotionCorrection) {
  TBatchAttrib &b = *TBatchAttrib::GetInstance();
  b.iDCEAIFMode = 2;
  b.sAIFfName = "AIF.txt";
  b.bUseCarryOnAIF = false;
  b.bAvgAIFs = false;
  b.bMotionCorrection = true; // and no Aligner to correct with
  PermeabilityAttrib::GetInstance()->fFixedT1Baseline = true;
  const std::string s1 = AddCase(1, "DCE", 1, 10);
  AddCase(2, "DCE", 1, 10);
  std::ofstream(Case(1) + "/AIF.txt") << "0\n1\n4\n9\n4\n2\n1\n1\n1\n1\n";
  Run(true);
  // The case with its AIF is analysed; the one without is only reported.
  ASSERT_EQ(ktransmap.seen.size(), 1u);
  EXPECT_FALSE(Saved(1).empty());
  EXPECT_TRUE(Saved(2).empty());
  const std::string errors = ErrorsBox();
  EXPECT_NE(errors.find("\nFailed to motion correct patient: " + s1), std::string::npos) << errors;
  EXPECT_NE(errors.find("\nAIF file does not exist: AIF.txt in direcotry: " + Case(2)), std::string::npos)
      << errors;
}
