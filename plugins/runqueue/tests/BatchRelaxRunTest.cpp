// The relaxometry and diffusion runs: the sequence values a case window
// gives (inversion times, flip angles and TR, echo times with 5D data,
// b-values), and the shared case loop over case folders written here, in a
// stand-in program whose fixture relaxometry and diffusion modules record
// the settings they ran with and make result windows.

#include "plugins/runqueue/BatchPluginInstance.h"
#include "plugins/runqueue/TBatchUnit.h"
#include "plugins/runqueue/tests/BatchTestSupport.h"
#include "plugins/runqueue/tests/PerfusionRunSupport.h"

#include "parameters/DWIAttrib.h"
#include "parameters/GeneralSettings.h"
#include "parameters/TBatchAttrib.h"
#include "parameters/TT1RelaxationAttrib.h"
#include "utilities/Clipboard.h"
#include "utilities/MessageSink.h"
#include "utilities/StringEdit.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>
#include <stdexcept>

using namespace batch_test;

namespace {

// The attributes of one image of a case window.
struct Header {
  // The inversion time has three sources here. With invTimeIdent 0 the tests expect ti, with 1 the
  // trigger time, and with 2 vendorTI. A field left at zero stands for an attribute the image does
  // not carry.
  float ti = 0, trigger = 0, vendorTI = 0, te = 0, fa = 0, tr = 0;
  int b = 0;
  ImageFileType type = FT_DICOM;
};

// The callback gets the image's index from 0 and sets just the fields it cares about; the rest
// keep the zero and FT_DICOM defaults of Header.
std::vector<Header> Each(size_t n, const std::function<void(Header &, size_t)> &set) {
  std::vector<Header> headers(n);
  for (size_t i = 0; i < n; ++i)
    set(headers[i], i);
  return headers;
}

// A case window whose images carry the given attributes.
class RelaxWindow : public ProgramWindow {
public:
  // Builds one 2 x 2 image per header, all with the same patient and series number. Passing
  // holds4D as false makes getAllImageArray return null, which is how a series that cannot be held
  // as 4D is played.
  RelaxWindow(std::vector<SavedSeries> *saves, const std::vector<Header> &headers, const std::string &patient,
              int seriesNumber, bool holds4D)
      : ProgramWindow(saves, nullptr), holds4D(holds4D) {
    for (const Header &h : headers) {
      owned.emplace_back(NewImage(2, 2, [&](nImage &, ImagePar &par) {
        par.inversionTime = h.ti;
        par.triggerTime = h.trigger;
        par.vendorInversionTime = h.vendorTI;
        par.echoTime = h.te;
        par.flipAngle = h.fa;
        par.repetitionTime = h.tr;
        par.diffusionBValue = h.b;
        par.fileType = h.type;
        par.patientName = patient;
        par.seriesNumber = seriesNumber;
      }));
      // The list gets raw pointers while owned keeps the images alive. Growing the owned vector
      // moves the unique_ptrs but not the images, so pointers added earlier stay valid.
      list.Add(owned.back().get());
    }
  }
  ImageList *getActiveImageArray() override { return &list; }
  // Null here stands for a window without dynamic data; the parameter code then has to take the
  // active images instead.
  ImageList *getDynScanSortImageArray() override { return multiDim ? &list : nullptr; }
  ImageList *getAllImageArray() override { return holds4D ? &list : nullptr; }
  nImage *getCurrentImage() override { return list.Count() ? list.First() : nullptr; }

private:
  bool holds4D;
  ImageList list;
  std::vector<std::unique_ptr<nImage>> owned;
};

// What the fixture relaxometry or diffusion module saw.
struct ModuleCall {
  // The parent folder of the source window's first file, which equals the Series() path of the
  // case and so tells which case reached the module.
  std::string folder;
  bool t1 = false, dwi = false, boIsLast = false;
  // A copy taken at the time of the call, since the settings lists are overwritten by the next
  // case.
  std::vector<float> values;
  float tr = 0;
};

class RelaxProgram : public FakeProgram {
public:
  // Opens a window without reading any file content: the folder of the first file selects the
  // prepared headers, patient and 4D ability. With no files it opens no window at all.
  void loadImages(plat::TStringList *files, int, int slices, int dynamics, bool, LoadProgressCallback, void *,
                  bool) override {
    if (files->Count() == 0)
      return;
    const std::string folder = fs::path(files->Get(0)).parent_path().string();
    // Prepared headers describe the images of one position, so the window may hold fewer images
    // than there are files: 2 positions x 3 images are 6 files but 3 headers. Without prepared
    // headers there is one default header per file.
    std::vector<Header> h =
        headers.count(folder) ? headers[folder] : std::vector<Header>(size_t(files->Count()));
    // Only default headers are turned into NIfTI ones by the file extension; prepared headers keep
    // the type the test gave them.
    if (!headers.count(folder) && fs::path(files->Get(0)).extension() == ".nii")
      for (Header &one : h)
        one.type = FT_NIFTI;
    windows.push_back(std::make_unique<RelaxWindow>(
        &saves, h, patients.count(folder) ? patients[folder] : "Anna", seriesNumber, !flat.count(folder)));
    ProgramWindow &w = *windows.back();
    for (int i = 0; i < files->Count(); ++i)
      w.files.push_back(files->Get(i));
    w.slices = slices;
    w.dynamics = dynamics;
  }
  // Reads the settings singletons at the moment of the call, so a test sees exactly what the case
  // loop had stored for this case. TR is taken from the T1 settings in T2 runs too, where it has
  // no meaning for the checks.
  void runDecayfit(bool t1) override {
    ModuleCall call;
    call.t1 = t1;
    call.values =
        t1 ? TT1RelaxationAttrib::GetInstance()->fTIFAList : TT2RelaxationAttrib::GetInstance()->fTEList;
    call.tr = TT1RelaxationAttrib::GetInstance()->fFATR;
    Record(call,
           t1 ? std::vector<std::string>{"T1Map", "R1Map"} : std::vector<std::string>{"T2Map", "R2Map"});
  }
  void runDWIModule() override {
    ModuleCall call;
    call.dwi = true;
    call.values = DWIAttrib::GetInstance()->bValues;
    call.boIsLast = DWIAttrib::GetInstance()->boIsLast;
    Record(call, {"ADC"});
  }
  // Shared end of both modules. The active window must be a ProgramWindow with at least one file,
  // because it is cast unchecked and its first file is read.
  void Record(ModuleCall call, const std::vector<std::string> &maps) {
    auto *source = static_cast<ProgramWindow *>(getActiveDomainIF());
    call.folder = fs::path(source->files.front()).parent_path().string();
    // Stored before the throw and refuse checks, so a failing or refused call still counts. That
    // makes call numbers start at 1, and clearing modules restarts the numbering.
    modules.push_back(call);
    if (int(modules.size()) == throwAt)
      throw std::runtime_error("fixture module failed");
    // A refusal returns normally but adds no result window, unlike the throw above, so the loop
    // cannot notice it through an exception.
    if (refuse && refuse(int(modules.size())))
      return;
    for (const std::string &name : maps)
      AddResult(source, name).addImage(0, "Anna");
  }

  // Keys must be spelled exactly like the parent path of the loaded files, without a trailing
  // slash; another spelling silently gives default headers.
  std::map<std::string, std::vector<Header>> headers; // series folder -> its images
  std::set<std::string> flat;                         // series folders that cannot be held as 4D
  std::vector<ModuleCall> modules;
  // Number of the module call that throws, counted from 1; -1 never matches, as the count is at
  // least 1 when compared.
  int throwAt = -1;
};

// These return references to the singletons, so a test's assignments change the very settings the
// batch unit reads.
TBatchAttrib &B() { return *TBatchAttrib::GetInstance(); }
TT1RelaxationAttrib &T1() { return *TT1RelaxationAttrib::GetInstance(); }
TT2RelaxationAttrib &T2() { return *TT2RelaxationAttrib::GetInstance(); }
DWIAttrib &Dwi() { return *DWIAttrib::GetInstance(); }

// Keeps the settings singletons as they were.
class SettingsGuard {
public:
  // Copies the whole settings objects, but of GeneralSettings just invTimeIdent. A test that
  // changes another general setting has to restore it itself.
  SettingsGuard()
      : b(B()), t1(T1()), t2(T2()), dwi(Dwi()), ident(GeneralSettings::GetInstance()->invTimeIdent) {}
  // Runs also when a fatal assertion leaves the test early, so changed settings do not leak into
  // the next test.
  ~SettingsGuard() {
    B() = b;
    T1() = t1;
    T2() = t2;
    Dwi() = dwi;
    GeneralSettings::GetInstance()->invTimeIdent = ident;
  }

private:
  TBatchAttrib b;
  TT1RelaxationAttrib t1;
  TT2RelaxationAttrib t2;
  DWIAttrib dwi;
  int ident;
};

using Values = std::vector<float>;

// ---- the sequence values of one case window ----

class RelaxParams : public ::testing::Test {
protected:
  // Windows are kept until the test ends and sit behind unique_ptrs, so a returned reference stays
  // valid when later calls make the vector grow.
  RelaxWindow &Window(const std::vector<Header> &headers, bool multiDim = true) {
    windows.push_back(std::make_unique<RelaxWindow>(&saves, headers, "Anna", 3, true));
    windows.back()->multiDim = multiDim;
    return *windows.back();
  }
  // Declared first and therefore destroyed last: the settings go back after the unit, the program
  // and the windows are gone.
  SettingsGuard guard;
  RelaxProgram program;
  // The parameter methods are called directly here, with no plugin; program must be declared
  // before unit because its address is passed on.
  TBatchUnit unit{nullptr, &program};
  // Each window holds a pointer to this vector, so it is declared before windows and outlives
  // them.
  std::vector<SavedSeries> saves;
  std::vector<std::unique_ptr<RelaxWindow>> windows;
};

// Three images per row. Valid angles keep the order of the images, even when falling; one repeated
// or non-positive angle drops the whole set for the ramp fMinFA + i * fDelFA, here 10, 20, 30.
TEST_F(RelaxParams, FlipAnglesComeFromTheHeadersUnlessTheyRepeatOrAreNotPositive) {
  struct Row {
    Values angles, expected;
    bool fallback;
  };
  const Row rows[] = {
      {{5, 10, 15}, {5, 10, 15}, false}, {{15, 10, 5}, {15, 10, 5}, false},
      {{5, 5, 15}, {10, 20, 30}, true},  {{5, 10, 10}, {10, 20, 30}, true},
      {{0, 10, 15}, {10, 20, 30}, true}, {{5, -10, 15}, {10, 20, 30}, true},
  };
  for (const Row &r : rows) {
    // Sequence type 2 is the one that reads flip angles and TR. The settings are set again for
    // each row because setRelaxParams writes its results into them.
    T1().fSeqType = 2;
    T1().fMinFA = T1().fDelFA = 10;
    T1().fFATR = 10;
    B().bUseDcmHeaderValues = true;
    std::string messages;
    StringEdit applied;
    RelaxWindow &w = Window(Each(3, [&](Header &h, size_t i) {
      h.fa = r.angles[i];
      h.tr = 25;
    }));
    // Falling back to default values still counts as success; the case is analysed and the message
    // tells the user.
    EXPECT_TRUE(unit.setRelaxParams(&w, &messages, &applied));
    EXPECT_EQ(T1().fTIFAList, r.expected) << r.angles[1];
    // The header TR of 25 replaces the 10 even in rows whose angles were rejected: the two values
    // are judged separately.
    EXPECT_EQ(T1().fFATR, 25);
    EXPECT_EQ(messages, r.fallback ? "\nUnable to extract valid flip angles from Dicom headers for patient: "
                                     "Anna\nDefault values used."
                                   : "");
    // Flip angles are not gathered for the clipboard; that is done for inversion times.
    EXPECT_EQ(applied.getCount(), 0);
  }
}

TEST_F(RelaxParams, AHeaderTRReplacesTheTabsOnlyWhenPositive) {
  struct Row {
    float tr, kept;
    const char *message;
  };
  // Zero and negative TR both keep the 10 of the settings, but the message is expected for zero
  // alone.
  const Row rows[] = {
      {15, 15, ""}, {0, 10, "\nUnable to extract TR from dicom header.\nDefault value used."}, {-3, 10, ""}};
  for (const Row &r : rows) {
    T1().fSeqType = 2;
    T1().fFATR = 10;
    B().bUseDcmHeaderValues = true;
    std::string messages;
    StringEdit applied;
    RelaxWindow &w = Window(Each(2, [&](Header &h, size_t i) {
      h.fa = float(5 * (i + 1));
      h.tr = r.tr;
    }));
    unit.setRelaxParams(&w, &messages, &applied);
    EXPECT_EQ(T1().fFATR, r.kept) << r.tr;
    EXPECT_EQ(messages, r.message) << r.tr;
  }
  // The inversion-recovery types never read TR.
  T1().fSeqType = 0;
  T1().fFATR = 10;
  std::string messages;
  StringEdit applied;
  unit.setRelaxParams(&Window(Each(2, [](Header &h, size_t) { h.ti = 100, h.tr = 40; })), &messages,
                      &applied);
  EXPECT_EQ(T1().fFATR, 10);
}

// The three attributes get different numbers in every image, so a mix-up of sources shows at once.
// For the trigger time they are 11, 21.5 and 31; the half checks that fractions survive.
TEST_F(RelaxParams, InversionTimesFollowTheChosenAttributeAndAreCollectedWithFourDecimals) {
  struct Row {
    int ident;
    Values expected;
    bool fallback;
  };
  const Row rows[] = {
      {0, {0, 100, 200}, false}, // a zero among read times is kept as read
      {1, {11, 21.5, 31}, false},
      {2, {7, 8, 9}, false},
  };
  for (const Row &r : rows) {
    T1().fSeqType = 1;
    B().bUseDcmHeaderValues = true;
    GeneralSettings::GetInstance()->invTimeIdent = r.ident;
    std::string messages;
    StringEdit applied;
    RelaxWindow &w = Window(Each(3, [](Header &h, size_t i) {
      h.ti = float(100 * i);
      h.trigger = i == 1 ? 21.5f : float(11 + 10 * i);
      h.vendorTI = float(7 + i);
    }));
    EXPECT_TRUE(unit.setRelaxParams(&w, &messages, &applied));
    EXPECT_EQ(T1().fTIFAList, r.expected) << r.ident;
    EXPECT_EQ(messages, "");
    // One subject line plus one line per inversion time: 1 + 3.
    ASSERT_EQ(applied.getCount(), 4);
    EXPECT_EQ(applied.getLine(0), "Subject ID:Anna");
  }

  // All zero: the settings' first value and step, with the message and the collected lines.
  T1().fSeqType = 0;
  T1().fMinTI = 30;
  // The fractional step makes the ramp 30, 30 + 1234.5 = 1264.5 and 30 + 2 * 1234.5 = 2499, which
  // shows both the four decimals and that no thousands separator is written.
  T1().fDelTI = 1234.5f;
  GeneralSettings::GetInstance()->invTimeIdent = 0;
  std::string messages;
  StringEdit applied;
  unit.setRelaxParams(&Window(std::vector<Header>(3)), &messages, &applied);
  EXPECT_EQ(T1().fTIFAList, (Values{30, 1264.5f, 2499}));
  EXPECT_EQ(messages,
            "\nUnable to extract TI/TD times from Dicom headers for patient: Anna\nDefault values used.");
  // Default times are collected like read ones, so the clipboard lists what was really applied.
  EXPECT_EQ(applied.Text(), "Subject ID:Anna\r\n30.0000\r\n1264.5000\r\n2499.0000\r\n");
}

// The case has 3 images. A user list survives when its length is exactly 3 and header values are
// not asked for; otherwise the ramp 50, 100, 150 replaces it without a message. NIfTI images with
// header use switched on also get the ramp, not the user list.
TEST_F(RelaxParams, AUserListIsKeptOnlyWithoutHeaderUseAndAtTheCasesLength) {
  struct Row {
    bool useHeader;
    ImageFileType type;
    size_t listLength;
    bool kept;
  };
  const Row rows[] = {
      {false, FT_DICOM, 3, true}, {false, FT_DICOM, 4, false}, {false, FT_NIFTI, 3, true},
      {true, FT_NIFTI, 3, false}, {false, FT_DICOM, 2, false},
  };
  for (const Row &r : rows) {
    T1().fSeqType = 0;
    T1().fMinTI = 50;
    T1().fDelTI = 50;
    B().bUseDcmHeaderValues = r.useHeader;
    // The value 7 does not occur in the ramp, so a kept list cannot be mistaken for a computed
    // one.
    T1().fTIFAList = Values(r.listLength, 7.0f);
    std::string messages;
    StringEdit applied;
    RelaxWindow &w = Window(Each(3, [&](Header &h, size_t i) {
      h.type = r.type;
      h.trigger = float(500 * (i + 1)); // never read on these paths
    }));
    unit.setRelaxParams(&w, &messages, &applied);
    EXPECT_EQ(T1().fTIFAList, r.kept ? Values(3, 7.0f) : (Values{50, 100, 150}))
        << r.useHeader << " " << r.type << " " << r.listLength;
    EXPECT_EQ(messages, "");
    EXPECT_EQ(applied.getCount(), 0);
  }
  // The images of a window without dynamic data are its active ones.
  B().bUseDcmHeaderValues = false;
  // An empty list never fits the two images, so the result shows how many images were counted: two
  // give 50, 100.
  T1().fTIFAList.clear();
  StringEdit applied;
  std::string messages;
  unit.setRelaxParams(&Window(std::vector<Header>(2), false), &messages, &applied);
  EXPECT_EQ(T1().fTIFAList, (Values{50, 100}));
}

// Default echo times are fMinTE + i * fDelTE, here 1, 4, 7 and so on. In 5D data the echo times
// repeat over the dynamics, and the list shrinks to the distinct ones if the image count is a
// multiple of their number.
TEST_F(RelaxParams, EchoTimesAndFiveDimensionalData) {
  const std::string fallback =
      "\nUnable to extract valid echo times from Dicom header for patient: Anna\nDefault values used.";
  const std::string discarded = "\nInconsistency between number of dynamic scans and number of echoes (5D "
                                "analysis) for patient: Anna\nCase discarded.";
  Values ramp16, ramp13, tens;
  for (int i = 0; i < 16; ++i)
    ramp16.push_back(1.0f + 3.0f * float(i));
  ramp13.assign(ramp16.begin(), ramp16.begin() + 13);
  for (int i = 0; i < 32; ++i)
    tens.push_back(10.0f * float(i + 1));
  struct Row {
    const char *what;
    std::vector<Header> images;
    bool useDicom, fiveD;
    Values user, expected;
    bool result;
    std::string messages;
  };
  const auto echoes = [](Values te) { return Each(te.size(), [&](Header &h, size_t i) { h.te = te[i]; }); };
  Values repeating, thirteen;
  // Gives 5, 10, 15 four times over. 12 images divide by 3 echoes; the thirteenth image added
  // below leaves a remainder of 1 and the case is discarded.
  for (int i = 0; i < 12; ++i)
    repeating.push_back(5.0f * float(i % 3 + 1));
  thirteen = repeating;
  thirteen.push_back(5);
  // A single echo time in 5D data gives both messages, the fallback first. With Dicom echo times
  // switched off the 5D check is skipped as well, so 13 images simply get 13 default values.
  const Row rows[] = {
      {"32 echoes", echoes(tens), true, false, {}, tens, true, ""},
      {"unsorted kept in order", echoes({30, 10, 20}), true, false, {}, {30, 10, 20}, true, ""},
      {"ignored, user list of 32", echoes(tens), false, false, Values(32, 2.0f), Values(32, 2.0f), true, ""},
      {"ignored, user list of 16", echoes(Values(16, 9.0f)), false, false, Values(32, 2.0f), ramp16, true,
       ""},
      {"one echo time", echoes({10, 10, 10}), true, false, {}, {1, 4, 7}, true, fallback},
      {"a zero echo", echoes({10, 0, 30}), true, false, {}, {1, 4, 7}, true, fallback},
      {"5D of 12", echoes(repeating), true, true, {}, {5, 10, 15}, true, ""},
      {"5D of 13", echoes(thirteen), true, true, {}, {}, false, discarded},
      {"5D single echo", echoes(Values(6, 10.0f)), true, true, {}, {}, false, fallback + discarded},
      {"5D ignored", echoes(thirteen), false, true, {}, ramp13, true, ""},
  };
  for (const Row &r : rows) {
    T2().fMinTE = 1;
    T2().fDelTE = 3;
    T2().bUseDicomTE = r.useDicom;
    T2().bIs5DData = r.fiveD;
    T2().fTEList = r.user;
    std::string messages;
    EXPECT_EQ(unit.setT2RelaxParams(&Window(r.images), &messages), r.result) << r.what;
    // After a discarded case the content of the list is left open; the loop must not go on to the
    // fit with it.
    if (r.result) {
      EXPECT_EQ(T2().fTEList, r.expected) << r.what;
    }
    EXPECT_EQ(messages, r.messages) << r.what;
  }
}

// A b0 image at the end is moved to the front of the values and remembered in boIsLast: 500, 1000,
// 1500, 0 becomes 0, 500, 1000, 1500. Models 1 and 2 need more than two b-values, and three
// defaults are enough.
TEST_F(RelaxParams, BValuesPutTheB0ImageFirstAndCheckTheirCountForTwoCompartmentModels) {
  const std::string fallback =
      "\nUnable to extract valid b-values from Dicom headers for series: Anna\nDefault values used.";
  const std::string tooFew =
      "\nToo few b-values for bi-exponential DWI analysis for series: Anna\nAnalysis aborted.";
  struct Row {
    const char *what;
    std::vector<int> b;
    ImageFileType type;
    bool useDicom;
    int model;
    Values user, expected;
    bool boIsLast, result;
    std::string messages;
  };
  // The last two rows differ in the source of the values: two DICOM b-values abort the case, while
  // two NIfTI images pass with the defaults 0 and 500. A user list of the right length is sorted;
  // one of the wrong length gives way to the defaults.
  const Row rows[] = {
      {"b0 first", {0, 500, 1000, 1500}, FT_DICOM, true, 0, {}, {0, 500, 1000, 1500}, false, true, ""},
      {"b0 last", {500, 1000, 1500, 0}, FT_DICOM, true, 0, {}, {0, 500, 1000, 1500}, true, true, ""},
      {"repeated", {0, 1000, 1000, 1000}, FT_DICOM, true, 0, {}, {0, 500, 1000, 1500}, false, true, fallback},
      {"user list sorted", {0, 0, 0}, FT_DICOM, false, 0, {1000, 0, 500}, {0, 500, 1000}, false, true, ""},
      {"user list too short", {0, 0, 0}, FT_DICOM, false, 0, {300, 200}, {0, 500, 1000}, false, true, ""},
      {"bi-exp after fallback",
       {0, 1000, 1000},
       FT_DICOM,
       true,
       1,
       {},
       {0, 500, 1000},
       false,
       true,
       fallback},
      {"bi-exp, two b-values", {0, 1000}, FT_DICOM, true, 2, {}, {0, 1000}, false, false, tooFew},
      {"bi-exp, NIfTI of two", {0, 1000}, FT_NIFTI, true, 1, {}, {0, 500}, false, true, ""},
  };
  for (const Row &r : rows) {
    Dwi().fDWIMinB = 0;
    Dwi().fDWIDelB = 500;
    Dwi().ExpModel = r.model;
    Dwi().bValues = r.user;
    // The "b0 last" row leaves this true, so it is cleared before each row.
    Dwi().boIsLast = false;
    B().bUseDcmHeaderValues = r.useDicom;
    std::string messages;
    RelaxWindow &w = Window(Each(r.b.size(), [&](Header &h, size_t i) {
      h.b = r.b[i];
      h.type = r.type;
    }));
    EXPECT_EQ(unit.setDWIParams(&w, &messages), r.result) << r.what;
    EXPECT_EQ(Dwi().bValues, r.expected) << r.what;
    EXPECT_EQ(Dwi().boIsLast, r.boIsLast) << r.what;
    EXPECT_EQ(messages, r.messages) << r.what;
  }
}

// ---- the case loop ----

class RelaxRun : public ::testing::Test {
protected:
  // Replaces the process-wide hooks (settings view, message sink, key reader) with this fixture's
  // members. The view maker is in place before performAction is called.
  void SetUp() override {
    cwd = fs::current_path();
    base = ScratchFolder();
    BatchSettingsView::setMaker([this](QWidget *, BatchPluginInstance *, VLMHostInterface *) {
      return static_cast<BatchSettingsView *>(&view);
    });
    plugin.init(&program);
    ASSERT_TRUE(plugin.performAction(0));
    previousSink = setMessageSink(&messages);
    // Each look for a key is counted, and the look numbered escapeAt answers Escape. With -1 the
    // run is never stopped.
    BatchScreen::takeKey() = [this] {
      ++looks;
      return looks == escapeAt ? BatchScreen::Key::Escape : BatchScreen::Key::None;
    };
    B().rlxIpFileType = B().rlxT2IpFileType = B().dwiIpFileType = 0;
    B().sRlxExt = B().sRlxT2Ext = B().sDWIExt = ".dcm";
    B().rlxOpFileType = B().rlxT2OpFileType = B().dwiOpFileType = 1;
    // The output folder is relative to the case folder, one level above the series: for
    // base/case1/LL this value saves into base/case1, and "..\\x" into base/x.
    B().sRlxOpSubDir = B().sRlxT2OpSubDir = B().sDWIOpSubDir = ".\\";
    B().sRlxPrefix = "prefix_";
    B().sRlxT2Prefix = "t2_";
    B().sDWIPrefix = "dwi_";
    B().bGaussSmooth = B().bMinimizeWin = false;
    B().bUseDcmHeaderValues = true;
    T1().fSeqType = 0;
    T1().fTIFAList.clear();
    GeneralSettings::GetInstance()->invTimeIdent = 0;
    // Emptied so that text left by an earlier test cannot pass for the output of this run.
    clipboard().setText("");
  }
  // The maker and the key reader captured this fixture, so they must be cleared before it is
  // destroyed.
  void TearDown() override {
    fs::current_path(cwd);
    setMessageSink(previousSink);
    BatchSettingsView::setMaker({});
    BatchScreen::takeKey() = nullptr;
  }
  std::string Case(int c) const { return base + "/case" + std::to_string(c); }
  std::string Series(int c, const char *name = "LL") const { return Case(c) + "/" + name; }
  // A DICOM case of `slices` positions x `images` per position, with the
  // images' attributes the fixture window gives.
  void AddCase(int c, const std::vector<Header> &headers, int slices = 1, const char *name = "LL") {
    // The files on disk give the loop its slice and image counts, while the headers registered
    // under the same folder give the fixture window its attributes. Both must agree on the images
    // per position.
    WriteSeries(Series(c, name), slices, int(headers.size()));
    program.headers[Series(c, name)] = headers;
    view.cases.Add(Series(c, name));
  }
  // Starts at one step, not at zero: Inversion(3, 100) gives 100, 200, 300.
  std::vector<Header> Inversion(int n, float step) {
    return Each(size_t(n), [&](Header &h, size_t i) { h.ti = step * float(i + 1); });
  }
  std::vector<std::string> SavedNames() const {
    std::vector<std::string> names;
    for (const SavedSeries &s : program.saves)
      names.push_back(s.name);
    return names;
  }
  // A message that was not shown reads as empty, so a missing one fails the comparison instead of
  // reading past the end.
  std::string Shown(size_t i) const { return i < messages.shown.size() ? messages.shown[i] : ""; }

  SettingsGuard guard;
  fs::path cwd;
  std::string base;
  View view;
  RelaxProgram program;
  BatchPluginInstance plugin;
  Messages messages;
  MessageSink *previousSink = nullptr;
  // looks is not reset between two runs of one test.
  int looks = 0, escapeAt = -1;
};

TEST_F(RelaxRun, T1MapsAreSavedBesideOrAboveTheCaseWithTheAppliedTimesOnTheClipboard) {
  struct Row {
    const char *output;
    int opCode;
  };
  for (const Row &r : {Row{".\\", 1}, Row{"..\\x", 6}}) {
    SCOPED_TRACE(r.output);
    // A fresh folder per row keeps files of the first row out of the second; the recorders are
    // cleared below for the same reason.
    base = ScratchFolder(r.opCode == 1 ? "parent" : "above");
    view.cases.Clear();
    program.saves.clear();
    program.modules.clear();
    program.headers.clear();
    messages.shown.clear();
    B().sRlxOpSubDir = r.output;
    B().rlxOpFileType = r.opCode;
    program.seriesNumber = 4;
    // 2 positions x 3 images make 6 files, yet the module must get 3 times, one per image of a
    // position.
    AddCase(1, Inversion(3, 100), 2);
    AddCase(2, Inversion(3, 250), 2);
    program.patients[Series(2)] = "Bert";
    TBatchUnit(&plugin, &program).doT1RelaxAnalysis();

    ASSERT_EQ(program.modules.size(), 2u);
    EXPECT_TRUE(program.modules[0].t1);
    EXPECT_EQ(program.modules[0].values, (Values{100, 200, 300}));
    EXPECT_EQ(program.modules[1].values, (Values{250, 500, 750}));
    EXPECT_EQ(SavedNames(),
              (std::vector<std::string>{"prefix_T1Map", "prefix_R1Map", "prefix_T1Map", "prefix_R1Map"}));
    const std::string folder2 = r.opCode == 1 ? Case(2) : base + "/x";
    EXPECT_EQ(program.saves[0].folder, r.opCode == 1 ? Case(1) : base + "/x");
    EXPECT_EQ(program.saves[3].folder, folder2);
    EXPECT_EQ(program.saves[0].filter, r.opCode);
    if (r.opCode == 6) {
      // The source series is 4 and the two maps count on from it: 5 and 6. The second case starts
      // again at 5.
      EXPECT_EQ(program.saves[0].seriesNumber, 5);
      EXPECT_EQ(program.saves[1].seriesNumber, 6);
      EXPECT_EQ(program.saves[2].seriesNumber, 5); // counted again from the next case's source
    }
    // The loop has to close the source and result windows of each case.
    EXPECT_TRUE(program.Open().empty());
    EXPECT_EQ(clipboard().getText(), "Subject ID:Anna\r\n100.0000\r\n200.0000\r\n300.0000\r\n"
                                     "Subject ID:Bert\r\n250.0000\r\n500.0000\r\n750.0000\r\n");
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(Shown(0), "Applied TI-values copied to clipboard");
  }
}

// Case 1 has uneven positions, case 2 an empty folder, case 3 cannot be held as 4D, and case 4 is
// good. The texts are gathered over the run and shown together, with the clipboard note as the
// second message.
TEST_F(RelaxRun, CasesThatCannotBeAnalysedAreReportedInOrderAndTheRunGoesOn) {
  // 25 files with two images per position.
  WriteSeries(Series(1), 12, 2);
  // 12 positions x 2 images are 24 files; this single image at its own position makes 25, which no
  // longer divides by 2.
  Slice odd;
  odd.z = 50;
  WriteSlice(Series(1) + "/img#99.dcm", odd);
  view.cases.Add(Series(1));
  fs::create_directories(Series(2));
  view.cases.Add(Series(2));
  AddCase(3, Inversion(2, 100), 2);
  program.flat.insert(Series(3));
  AddCase(4, Inversion(2, 100), 2);
  TBatchUnit(&plugin, &program).doT1RelaxAnalysis();

  ASSERT_EQ(program.modules.size(), 1u);
  EXPECT_EQ(program.modules[0].folder, Series(4));
  EXPECT_EQ(program.saves.size(), 2u);
  EXPECT_TRUE(program.Open().empty());
  ASSERT_EQ(messages.shown.size(), 2u);
  EXPECT_EQ(Shown(0),
            "\nCannot determine number of slices / dynamic scans in image series: " + Series(1) + "/" +
                "\nThe selected directory does not contain DICOM images with specified file "
                "extension.\nMake sure that correct dicom directoy and file extension is specified: " +
                Series(2) + "\nInconsistent data format in series: " + Series(3) + "/");
  // ESC is looked for after the cases that opened a window only.
  EXPECT_EQ(looks, 2);
}

TEST_F(RelaxRun, EscapeStopsAfterTheCurrentCaseAndAFailingModuleDoesNotStopTheRun) {
  for (int c = 1; c <= 4; ++c)
    AddCase(c, std::vector<Header>(2)); // no inversion times: each case gives the TI/TD message
  // The second look comes after the second case, so its maps are still saved, 2 x 2 in all, and
  // case 3 is not started.
  escapeAt = 2;
  TBatchUnit(&plugin, &program).doT1RelaxAnalysis();
  ASSERT_EQ(program.modules.size(), 2u);
  EXPECT_EQ(program.saves.size(), 4u);
  EXPECT_EQ(program.saves[3].folder, Case(2));
  const std::string note = "\nUnable to extract TI/TD times from Dicom headers for patient: Anna\nDefault "
                           "values used.";
  EXPECT_EQ(Shown(0), note + note);

  program.modules.clear();
  program.saves.clear();
  messages.shown.clear();
  escapeAt = -1;
  // modules was just cleared, so call 1 is case 1 of the new run. Its two maps are missing: 3
  // remaining cases x 2 maps give 6 saves.
  program.throwAt = 1;
  TBatchUnit(&plugin, &program).doT1RelaxAnalysis();
  ASSERT_EQ(program.modules.size(), 4u);
  EXPECT_EQ(program.saves.size(), 6u);
  // rfind with position 0 tests for a prefix. The TI/TD note of case 1 comes before its failure
  // text, because the values are set before the module runs.
  EXPECT_EQ(Shown(0).rfind(note + "\nProcessing failed for series in directory: " + Series(1) +
                               "\nfixture module failed" + note,
                           0),
            0u);
  EXPECT_TRUE(program.Open().empty());
}

// With the maps of case 1 still open when case 2 is refused, a loop that saved every open result
// window would save them again under case 2. Two saves prove that it takes the new ones only.
TEST_F(RelaxRun, ACaseTheModuleRefusesSavesNoMapsOfAnEarlierCase) {
  // Result windows that stay open after their case, as the main program's do.
  AddCase(1, Inversion(3, 100));
  AddCase(2, Inversion(3, 100));
  program.resultsOutliveCase = true;
  program.refuse = [](int call) { return call == 2; };
  TBatchUnit(&plugin, &program).doT1RelaxAnalysis();
  ASSERT_EQ(program.modules.size(), 2u);
  EXPECT_EQ(SavedNames(), (std::vector<std::string>{"prefix_T1Map", "prefix_R1Map"}));
  EXPECT_EQ(program.saves[1].folder, Case(1));
  EXPECT_TRUE(program.Open().empty());
}

TEST_F(RelaxRun, ACaseWithoutHeaderTRIsFittedWithTheTabsTR) {
  T1().fSeqType = 2;
  T1().fFATR = 10;
  AddCase(1, Each(3, [](Header &h, size_t i) { h.fa = float(5 * (i + 1)), h.tr = 15; }));
  // Case 1 has written its 15 into the settings by now. This case has no TR and must get the 10
  // entered before the run, not the 15 left by its predecessor.
  AddCase(2, Each(3, [](Header &h, size_t i) { h.fa = float(5 * (i + 1)); }));
  TBatchUnit(&plugin, &program).doT1RelaxAnalysis();
  ASSERT_EQ(program.modules.size(), 2u);
  EXPECT_EQ(program.modules[0].tr, 15);
  EXPECT_EQ(program.modules[1].tr, 10);
  EXPECT_EQ(program.modules[1].values, (Values{5, 10, 15}));
  EXPECT_EQ(Shown(0), "\nUnable to extract TR from dicom header.\nDefault value used.");
  EXPECT_EQ(clipboard().getText(), ""); // flip angles are not collected
}

TEST_F(RelaxRun, NiftiInputSavedAsDicomEndsWithTheSecondaryCaptureNote) {
  B().rlxIpFileType = 1;
  B().sRlxExt = ".nii";
  B().rlxOpFileType = 6;
  fs::create_directories(Series(1));
  // The fixture loader looks at the path alone, so any content will do.
  std::ofstream(Series(1) + "/ir.nii") << "x";
  view.cases.Add(Series(1));
  T1().fMinTI = 40;
  TBatchUnit(&plugin, &program).doT1RelaxAnalysis();
  ASSERT_EQ(program.modules.size(), 1u);
  // One file gives one image, so the ramp ends at its first value, 40. NIfTI images have no header
  // times to read, and no fallback message is given.
  EXPECT_EQ(program.modules[0].values, (Values{40}));
  EXPECT_EQ(program.saves.size(), 2u);
  EXPECT_EQ(
      Shown(0),
      "\nImages saved as Dicom secondary capture\nImage geometry information not available in saved data.");
}

// All three runs are checked, since each has its own input type and extension settings.
TEST_F(RelaxRun, NiftiCasesAreFoundWhateverThePerfusionTabsImageNameAndVesselFiles) {
  // The perfusion tab names its own image and vessel files; these runs have
  // no name of their own and take the folder's NIfTI file.
  B().sPerfNiftiImName = "perf";
  B().bDoVAIAnalysis = B().bVAISplitGRESE = true;
  B().rlxIpFileType = B().rlxT2IpFileType = B().dwiIpFileType = 1;
  B().sRlxExt = B().sRlxT2Ext = B().sDWIExt = ".nii";
  const struct {
    const char *folder;
    std::function<void(TBatchUnit &)> run;
  } rows[] = {{"LL", [](TBatchUnit &u) { u.doT1RelaxAnalysis(); }},
              {"ME", [](TBatchUnit &u) { u.doT2RelaxAnalysis(); }},
              {"DWI", [](TBatchUnit &u) { u.doDWIAnalysis(); }}};
  for (const auto &r : rows) {
    SCOPED_TRACE(r.folder);
    program.modules.clear();
    messages.shown.clear();
    view.cases.Clear();
    fs::create_directories(Series(1, r.folder));
    std::ofstream(Series(1, r.folder) + "/case.nii") << "x";
    view.cases.Add(Series(1, r.folder));
    TBatchUnit unit(&plugin, &program);
    r.run(unit);
    ASSERT_EQ(program.modules.size(), 1u);
    EXPECT_EQ(program.modules[0].folder, Series(1, r.folder));
    EXPECT_EQ(Shown(0).find("No NIFTI images found"), std::string::npos) << Shown(0);
  }
}

// For T2, 12 images with 3 echo times pass and 13 are discarded, so one module call is left. For
// diffusion, three cases are tried and one passes.
TEST_F(RelaxRun, T2AndDiffusionRunsUseTheirOwnSettingsAndSkipDiscardedCases) {
  T2().bUseDicomTE = true;
  T2().bIs5DData = true;
  AddCase(1, Each(12, [](Header &h, size_t i) { h.te = float(5 * (i % 3 + 1)); }), 1, "ME");
  AddCase(2, Each(13, [](Header &h, size_t i) { h.te = float(5 * (i % 3 + 1)); }), 1, "ME");
  B().rlxT2OpFileType = 6;
  B().rlxT2IpFileType = 0;
  TBatchUnit(&plugin, &program).doT2RelaxAnalysis();
  ASSERT_EQ(program.modules.size(), 1u);
  EXPECT_FALSE(program.modules[0].t1);
  EXPECT_EQ(program.modules[0].values, (Values{5, 10, 15}));
  EXPECT_EQ(SavedNames(), (std::vector<std::string>{"t2_T2Map", "t2_R2Map"}));
  EXPECT_EQ(program.saves[0].filter, 6);
  EXPECT_EQ(Shown(0),
            "\nInconsistency between number of dynamic scans and number of echoes (5D analysis) for "
            "patient: Anna\nCase discarded.");
  EXPECT_TRUE(clipboard().getText().empty());

  program.modules.clear();
  program.saves.clear();
  messages.shown.clear();
  view.cases.Clear();
  WriteSeries(Series(3, "DWI"), 2, 3);
  // Adds a seventh file to 2 positions x 3 images, so the slice count cannot be worked out.
  WriteSlice(Series(3, "DWI") + "/img#99.dcm", Slice{});
  view.cases.Add(Series(3, "DWI"));
  // Gives 500, 1000, 1500, 0, with the b0 image last; the module must see the values with 0 in
  // front and boIsLast set.
  AddCase(4, Each(4, [](Header &h, size_t i) { h.b = int(500 * ((i + 1) % 4)); }), 1, "DWI");
  // Just 0 and 1000, which is too few once ExpModel is 1.
  AddCase(5, Each(2, [](Header &h, size_t i) { h.b = int(1000 * i); }), 1, "DWI");
  Dwi().ExpModel = 1;
  TBatchUnit(&plugin, &program).doDWIAnalysis();
  ASSERT_EQ(program.modules.size(), 1u);
  EXPECT_TRUE(program.modules[0].dwi);
  EXPECT_EQ(program.modules[0].values, (Values{0, 500, 1000, 1500}));
  EXPECT_TRUE(program.modules[0].boIsLast);
  EXPECT_EQ(SavedNames(), (std::vector<std::string>{"dwi_ADC"}));
  EXPECT_EQ(Shown(0),
            "\nCannot determine number of slices / b-values in image series: " + Series(3, "DWI") +
                "/\nToo few b-values for bi-exponential DWI analysis for series: Anna\nAnalysis aborted.");
}

} // namespace
