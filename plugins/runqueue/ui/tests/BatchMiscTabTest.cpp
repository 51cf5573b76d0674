// The FS-segmentation tab and its run in the real program's main window,
// with label images written by the test, and the window's enabling rules
// applied by its idle-time update action.

#include "app/host/TPluginManagerModule.h"
#include "app/ui/TMainForm.h"
#include "modloader/VLMHostInterface.h"
#include "parameters/TBatchAttrib.h"
#include "platform/rtl/Classes.h"
#include "plugins/runqueue/BatchMisc.h"
#include "plugins/runqueue/BatchPluginInstance.h"
#include "plugins/runqueue/tests/BatchTestSupport.h"
#include "plugins/runqueue/tests/NiftiFiles.h"
#include "plugins/runqueue/ui/TBatchCoregTabs.h"
#include "plugins/runqueue/ui/TBatchDceAslTabs.h"
#include "plugins/runqueue/ui/TBatchMiscTab.h"
#include "plugins/runqueue/ui/TBatchPerfusionTab.h"
#include "plugins/runqueue/ui/TBatchRelaxTabs.h"
#include "plugins/runqueue/ui/TBatchSettingsForm.h"
#include "utilities/MessageSink.h"
#include "utilities/ui/TMessageBoxes.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>

using namespace batch_test;

namespace {

// A 16-bit NIfTI-1 volume of nx x ny x nz voxels with the values given and a scale slope.
void WriteLabels(const std::string &path, int nx, int ny, int nz, const std::vector<int16_t> &values,
                 float slope = 1.0f) {
  // Writes the header and then the values as they lie in memory, two bytes each. The caller must
  // pass exactly nx * ny * nz values, since the count isn't checked here.
  const std::vector<char> header = batch_files::Nifti16Header(nx, ny, nz, 1, slope);
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream out(path, std::ios::binary);
  out.write(header.data(), std::streamsize(header.size()));
  out.write(reinterpret_cast<const char *>(values.data()), std::streamsize(values.size() * 2));
}

// The stored values of a saved NIfTI-1 file with its scale slope (0 read as 1)
// and its display range.
struct Saved {
  std::vector<double> values;
  double slope = 0, calMin = 0, calMax = 0;
  // Stays false for a file that is missing, too short, cut off or of a sample type the reader
  // doesn't take, so tests must check it before the values.
  bool read = false;
};
// Takes the whole file into memory and picks the header fields by their NIfTI-1 byte positions,
// without the program's own reader, so that a mistake shared by its writer and reader can't hide.
Saved ReadNifti(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  Saved s;
  // A single-file NIfTI-1 image has 348 header bytes and 4 extension bytes before its data, so
  // anything below 352 holds no voxels. A missing file arrives here with size 0.
  if (bytes.size() < 352)
    return s;
  // Copies bytes instead of casting a pointer, as the position may not be aligned for the type.
  // The second argument only selects the type to read.
  auto get = [&](size_t at, auto v) {
    std::memcpy(&v, bytes.data() + at, sizeof v);
    return v;
  };
  int16_t dim[8];
  std::memcpy(dim, bytes.data() + 40, sizeof dim);
  const int16_t type = get(70, int16_t());
  // The header keeps the data position as a float, hence the conversion.
  const size_t offset = size_t(get(108, float()));
  const float slope = get(112, float());
  s.slope = slope == 0 ? 1.0 : slope;
  // The maximum comes before the minimum in the header.
  s.calMax = get(124, float());
  s.calMin = get(128, float());
  // dim[0] is the number of dimensions and the sizes follow it. Sizes below 1 count as 1, so 2 x 2
  // x 2 gives 8 and n is never 0.
  size_t n = 1;
  for (int d = 1; d <= dim[0] && d < 8; ++d)
    n *= size_t(std::max<int16_t>(1, dim[d]));
  // Takes 16-bit integers (4), floats (16) and unsigned bytes (2). Samples past the end of the
  // file are left out, so the count falls short of n and read stays false. The slope is reported
  // but not applied to the values.
  for (size_t i = 0; i < n; ++i) {
    if (type == 4 && offset + 2 * i + 2 <= bytes.size())
      s.values.push_back(get(offset + 2 * i, int16_t()));
    else if (type == 16 && offset + 4 * i + 4 <= bytes.size())
      s.values.push_back(get(offset + 4 * i, float()));
    else if (type == 2 && offset + i < bytes.size())
      s.values.push_back(uint8_t(bytes[offset + i]));
  }
  s.read = s.values.size() == n;
  return s;
}

// Runs the tab against the real main window and plugin manager. The fixture builds the settings
// window itself and hands it to the plugin through the view maker, so the tests hold the same
// window that the plugin works with.
class MiscTab : public ::testing::Test {
protected:
  void SetUp() override {
    base = ScratchFolder();
    savedBatch = *TBatchAttrib::GetInstance();
    fs::create_directories(base + "/modules");
    // Must be set before the main window is built and its plugins are defined; it points at the
    // empty folder just created.
    setenv("VELM_PLUGIN_DIR", (base + "/modules").c_str(), 1);
    // Answers each message box at once, so none can wait for a user and block the test.
    TMessageBoxes::TestHook() = [](TMessageBoxes::Kind, const QString &) { return true; };
    form = std::make_unique<TMainForm>();
    form->definePlugins();
    // Installed after the start-up of the main window, so texts from that phase don't enter
    // messages.shown, which some tests compare as a whole.
    previousSink = setMessageSink(&messages);
    host = TPluginManagerModule::peekInstance();
    plugin.init(host);
    window = std::make_unique<TBatchSettingsForm>(nullptr, &plugin, host);
    // Has to be in place before performAction asks for the view. The maker returns a plain
    // pointer; the unique_ptr keeps ownership.
    BatchSettingsView::setMaker([this](QWidget *, BatchPluginInstance *, VLMHostInterface *) {
      return static_cast<BatchSettingsView *>(window.get());
    });
    ASSERT_TRUE(plugin.performAction(0));
    tab = window->miscTab;
    B().sBaseDir = base;
  }
  void TearDown() override {
    form->closeAll();
    // Lets deletions posted by closeAll finish while both windows still exist.
    Settle();
    window.reset();
    // The maker holds a pointer to this fixture, so it must not outlive the test.
    BatchSettingsView::setMaker({});
    form.reset();
    setMessageSink(previousSink);
    TMessageBoxes::TestHook() = nullptr;
    unsetenv("VELM_PLUGIN_DIR");
    *TBatchAttrib::GetInstance() = savedBatch;
    // The working directory belongs to the whole process; it is moved to a fixed folder whatever
    // the run left current.
    fs::current_path(fs::temp_directory_path());
  }
  static TBatchAttrib &B() { return *TBatchAttrib::GetInstance(); }
  static void Settle() {
    for (int i = 0; i < 3; ++i) {
      QApplication::processEvents();
      // processEvents alone may leave deleteLater objects waiting, so these events are sent
      // explicitly. Several passes are made because handling one event can post another.
      QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
  }
  std::string Case(int c) const { return base + "/case" + std::to_string(c) + "/mask"; }
  // The text must match an entry exactly, including its inner and trailing spaces. A failed ASSERT
  // leaves only this helper, not the calling test.
  void Choose(QComboBox *list, const char *entry) {
    const int i = list->findText(entry);
    ASSERT_GE(i, 0) << entry;
    list->setCurrentIndex(i);
    // Qt sends activated only for a user's choice, not for setCurrentIndex, so it is sent by hand.
    emit list->activated(i);
  }
  void Process() {
    // OK starts the run of the tab in front, so this one has to be active first.
    window->setActiveTab("FS-segmentation");
    window->OKBtnClick();
    Settle();
  }

  std::string base;
  TBatchAttrib savedBatch;
  Messages messages;
  MessageSink *previousSink = nullptr;
  std::unique_ptr<TMainForm> form;
  VLMHostInterface *host = nullptr;
  BatchPluginInstance plugin;
  std::unique_ptr<TBatchSettingsForm> window;
  TBatchMiscTab *tab = nullptr;
};

TEST_F(MiscTab, TheTabShowsTheSettingsAndThreeListsOfTheLabels) {
  // The window and the tab must expose the same widget, not two copies with separate texts.
  EXPECT_EQ(window->MiscIpDirEdit, tab->MiscIpDirEdit);
  EXPECT_EQ(tab->MiscIpDirEdit->text(), "mask");
  EXPECT_EQ(tab->Range2MinSpinEdit->value(), 20);
  EXPECT_EQ(tab->Range3MinSpinEdit->value(), 40);
  for (QComboBox *list : {tab->FSSegment1ComboBox, tab->FSSegment2ComboBox, tab->FSSegment3ComboBox}) {
    EXPECT_EQ(list->count(), 103);
    EXPECT_EQ(list->currentText(), "6   Left-Cerebellum-Exterior ");
  }
}

TEST_F(MiscTab, ChoosingALabelSetsItsSegmentAndTheFirstNamesTheMask) {
  // The entry is split: its leading number 17 becomes the segment start, and the name after it
  // plus .nii becomes the output file name.
  Choose(tab->FSSegment1ComboBox, "17  Left-Hippocampus");
  EXPECT_EQ(tab->Range1MinSpinEdit->value(), 17);
  EXPECT_EQ(tab->Range1SpinEdit->value(), 1);
  EXPECT_EQ(tab->MiscOpFileNameEdit->text(), "Left-Hippocampus.nii");
  // Set to 7 first, so that the 1 expected below shows that choosing a label resets the length of
  // its segment.
  tab->Range2SpinEdit->setValue(7);
  Choose(tab->FSSegment2ComboBox, "1035  ctx-lh-insula");
  Choose(tab->FSSegment3ComboBox, "53  Right-Hippocampus");
  EXPECT_EQ(tab->Range2MinSpinEdit->value(), 1035);
  EXPECT_EQ(tab->Range2SpinEdit->value(), 1);
  EXPECT_EQ(tab->Range3MinSpinEdit->value(), 53);
  // The second and third lists must leave the file name alone.
  EXPECT_EQ(tab->MiscOpFileNameEdit->text(), "Left-Hippocampus.nii");
  tab->UseRange3CheckBox->setChecked(true);
  tab->setMiscAttrib();
  EXPECT_EQ(B().iRange1Min, 17);
  EXPECT_EQ(B().iRange2Min, 1035);
  EXPECT_EQ(B().iRange3, 1);
  EXPECT_TRUE(B().bUseRange3);
  // Choosing a label in the second list sets its start but doesn't switch that segment on; only
  // its check box does.
  EXPECT_FALSE(B().bUseRange2);
  EXPECT_EQ(B().sMiscOpFileName, "Left-Hippocampus.nii");
}

TEST_F(MiscTab, EachCaseGetsTheMaskOfItsLabelsInItsOwnOutputFolder) {
  // Case 1 stored with scale 0.5 (stored 34 is label 17), case 2 unscaled.
  const std::vector<int16_t> labels1 = {34, 32, 36, 40, 44, 48, 50, 0};
  const std::vector<int16_t> labels2 = {17, 16, 18, 20, 22, 24, 25, 0};
  // Segment 1 covers label 17 alone. Segment 2 starts at 20 with length 5 and so covers 20 to 24.
  // Labels 16, 18 and 25 lie just outside the borders and give 0, as does the background.
  const std::vector<double> mask = {1, 0, 0, 1, 1, 1, 0, 0};
  WriteLabels(Case(1) + "/aseg.nii", 2, 2, 2, labels1, 0.5f);
  WriteLabels(Case(2) + "/aseg.nii", 2, 2, 2, labels2);
  // Case 3 has a folder but no image: it must be reported and passed over without an output folder
  // being made.
  fs::create_directories(Case(3));
  for (int c : {1, 2, 3})
    window->getDirList()->Add(Case(c));
  Choose(tab->FSSegment1ComboBox, "17  Left-Hippocampus");
  tab->UseRange2CheckBox->setChecked(true);
  tab->Range2MinSpinEdit->setValue(20);
  tab->Range2SpinEdit->setValue(5);
  tab->MiscIpFileNameEdit->setText("aseg");
  tab->MiscOpDirEdit->setText("out");
  Process();

  for (int c : {1, 2}) {
    const Saved s = ReadNifti(Case(c) + "/out/Left-Hippocampus.nii");
    ASSERT_TRUE(s.read) << c;
    // Case 1 came in with slope 0.5, yet its mask must be saved with slope 1; otherwise a stored 1
    // would read as 0.5.
    EXPECT_EQ(s.slope, 1.0) << c;
    EXPECT_EQ(s.calMin, 0.0) << c;
    EXPECT_EQ(s.calMax, 1.0) << c;
    EXPECT_EQ(s.values, mask) << c;
  }
  EXPECT_FALSE(fs::exists(Case(3) + "/out"));
  // Comparing the complete list also shows that cases 1 and 2 raised no message.
  EXPECT_EQ(messages.shown, (std::vector<std::string>{"\nNo NIFTI images found in directory: " + Case(3)}));
  EXPECT_EQ(host->getNumberOfDomains(), 0);
}

TEST_F(MiscTab, TheInputNameEndsInNiiOnce) {
  struct Row {
    const char *typed, *file;
    bool found;
  };
  // The ending .nii is added unless the name already has it, and another ending is kept:
  // "aseg.mgz" looks for aseg.mgz.nii and must not fall back to aseg.nii.
  const Row rows[] = {{"aseg.nii", "aseg.nii", true},
                      {"aseg", "aseg.nii", true},
                      {"aseg.mgz", "aseg.nii", false},
                      {"aseg.mgz", "aseg.mgz.nii", true}};
  for (const Row &r : rows) {
    // A new folder for each row, so that an m.nii written by an earlier row can't count as a
    // result.
    base = ScratchFolder(std::string(r.typed) + "_" + r.file);
    const std::string folder = base + "/mask";
    WriteLabels(folder + "/" + r.file, 2, 1, 1, {17, 3});
    window->getDirList()->Clear();
    window->getDirList()->Add(folder);
    messages.shown.clear();
    tab->MiscIpFileNameEdit->setText(r.typed);
    // Sends the output into the case folder itself, where m.nii is looked for.
    tab->MiscOpDirEdit->setText(".\\");
    tab->MiscOpFileNameEdit->setText("m.nii");
    tab->Range1MinSpinEdit->setValue(17);
    Process();
    EXPECT_EQ(fs::exists(folder + "/m.nii"), r.found) << r.typed << " " << r.file;
    EXPECT_EQ(messages.shown.empty(), r.found) << r.typed << " " << r.file;
  }
}

TEST_F(MiscTab, ProcessWithoutCasesOnlySaysSo) {
  Process();
  EXPECT_EQ(messages.shown, (std::vector<std::string>{"No image directories detected"}));
}

// ---- The enabling rules through the window's idle update

void Idle() {
  // Handles events for a quarter of a second so that the window's timer gets time to fire. A
  // single pass could return before it is due.
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < 250)
    QApplication::processEvents(QEventLoop::AllEvents, 20);
}

// The label of that text below `owner`.
QWidget *Caption(QWidget *owner, const char *text) {
  for (QLabel *label : owner->findChildren<QLabel *>())
    if (label->text() == text)
      return label;
  // Records the failure but returns a usable widget, so that callers can go on without a null
  // pointer.
  ADD_FAILURE() << "no label " << text;
  return owner;
}

TEST_F(MiscTab, TheIdleUpdateAppliesTheRulesToEveryTabAndChangesNoSetting) {
  TBatchPerfusionTab *perf = window->perfusionTab();
  TBatchDceAslTabs *da = window->dceAslTabs();
  // Taken before any widget is touched; the last checks compare against it.
  const TBatchAttrib before = B();
  // isEnabled would also be false when a parent is disabled. This attribute tells whether the
  // widget itself was switched off. isHidden below is used for a like reason: it doesn't need the
  // window to be on screen.
  auto enabled = [](QWidget *w) { return !w->testAttribute(Qt::WA_ForceDisabled); };
  auto shown = [](QWidget *w) { return !w->isHidden(); };
  // The second round reverses the choices, so widgets that follow them are seen both on and off,
  // and a state left from the first round can't pass.
  for (bool dicom : {true, false}) {
    SCOPED_TRACE(dicom);
    const char *type = dicom ? "Dicom" : "NiFTI";
    for (QComboBox *c :
         {perf->OPFileTypeCombo, da->DCEOPFileTypeCombo, window->t1RelaxTab()->page.OpDataTypeComboBox,
          window->t2RelaxTab()->page.OpDataTypeComboBox, window->mocoTab->MoCoFileTypeCombo})
      c->setCurrentText(type);
    perf->PopAIFRadioButton->click();
    // Entry 3 is the conversion "1/T1 from SPGR", which needs flip angle and baseline T1 but no
    // TE; entry 0 is the opposite case.
    perf->SIConvComboBox->setCurrentIndex(dicom ? 3 : 0);
    window->SSmoothCheckBox->setChecked(dicom);
    // Gauss stays chosen in both rounds, so its controls go off only because smoothing is off.
    window->GaussRadioButton->setChecked(true);
    da->KineticModelComboBox->setCurrentIndex(dicom ? 4 : 2);
    window->dwiTab()->BiExpRadioButton->setChecked(dicom);
    window->dwiTab()->MonoExpRadioButton->setChecked(!dicom);
    // The setters above don't apply the rules; the idle update does, so it must run before the
    // checks.
    Idle();
    EXPECT_EQ(enabled(perf->OpDcmAsGreyscaleCheckBox), dicom);
    EXPECT_EQ(enabled(da->DCEOpDcmAsGreyscaleCheckBox), dicom);
    EXPECT_EQ(enabled(window->t1RelaxTab()->page.OpDcmAsGreyscaleCheckBox), dicom);
    EXPECT_EQ(enabled(window->t2RelaxTab()->page.OpDcmAsGreyscaleCheckBox), dicom);
    EXPECT_EQ(enabled(window->mocoTab->SplitMEDataCheckBox), dicom);
    EXPECT_TRUE(enabled(perf->PopAIF1) && enabled(perf->PerfCARlxSpinEdit));
    EXPECT_FALSE(enabled(perf->UseCarryOnAIFCheckBox));
    EXPECT_EQ(enabled(perf->FlipSpinEdit), dicom);
    EXPECT_EQ(enabled(perf->LMDTEEdit), !dicom);
    EXPECT_EQ(shown(perf->BaselineT1SpinEdit), dicom);
    EXPECT_EQ(shown(da->PValSpinEdit), dicom);
    EXPECT_EQ(shown(Caption(da->DCEPages, "p-value")), dicom);
    EXPECT_EQ(enabled(da->VeCheckBox), dicom);
    EXPECT_EQ(shown(window->dwiTab()->bValCutoffEdit), dicom);
    EXPECT_EQ(shown(Caption(window->dwiTab()->page.Pages, "=>> b-value fast comp. cutoff :")), dicom);
    EXPECT_EQ(enabled(window->dwiTab()->DWI_ADC_CheckBox), !dicom);
    EXPECT_EQ(enabled(window->NNRadioButton), dicom);
    EXPECT_EQ(enabled(window->GaussRadioButton), dicom);
    EXPECT_EQ(enabled(window->findChild<QGroupBox *>("GaussModeGroup")), dicom);
    EXPECT_EQ(enabled(window->findChild<QGroupBox *>("FWHHGroup")), dicom);
  }
  // Leaving the population AIF must switch off its curve choice and dose, while saving the AIF
  // found becomes possible.
  perf->AutoDetectAIFButton->click();
  Idle();
  EXPECT_FALSE(enabled(perf->PopAIF2));
  EXPECT_FALSE(enabled(perf->PerfCADoseSpinEdit));
  EXPECT_TRUE(enabled(perf->SaveSWAIFBox));
  // The update may switch off or hide a control, but must not clear the setting behind it.
  EXPECT_EQ(B().bOpDcmAsGreyscale, before.bOpDcmAsGreyscale);
  EXPECT_EQ(B().bGaussSmooth, before.bGaussSmooth);
  EXPECT_EQ(B().bSplitMEData, before.bSplitMEData);
  EXPECT_EQ(B().bUseCarryOnAIF, before.bUseCarryOnAIF);
  EXPECT_EQ(B().bDoTestRetest, before.bDoTestRetest);
}

} // namespace
