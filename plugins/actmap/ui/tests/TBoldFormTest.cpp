// The BOLD window offscreen: the design list and loading, the registry, the
// processing settings, a processing run to the contrasts page with its
// thresholds, and the windows it watches (its series in the program's window
// domain, dropped on itself as the structural) closing before File > Exit.

#include "plugins/actmap/ui/TBoldForm.h"

#include "app/mpr/ui/TMPRForm.h"
#include "app/tests/AppTestSupport.h"
#include "matrixkit/TVectorD.h"
#include "pixstore/TAttWin.h"
#include "pixstore/TImageVolume.h"
#include "pixstore/TPaletteManager.h"
#include "pixstore/tests/PatientAnswers.h"
#include "platform/rtl/Classes.h"
#include "plugins/actmap/BOLDFrameRules.h"
#include "plugins/actmap/BOLDThresholds.h"
#include "plugins/actmap/CBOLDDesignWriter.h"
#include "plugins/actmap/TBOLDDomain.h"
#include "plugins/actmap/ui/ActmapWindows.h"
#include "plugins/actmap/ui/TBOLDFrame.h"
#include "plugins/actmap/ui/tests/ImageWindowDomain.h"
#include "stagechain/PipeLineController.h"
#include "stagechain/Task.h"
#include "stagechain/ui/TInteractionFrames.h"
#include "utilities/HelpSeriesdesk.h"
#include "utilities/NApplicationGlobals.h"
#include "utilities/ui/TUiGlobals.h"
#include "utilities/ui/tests/UiTestEnv.h"

#include "plugins/actmap/BOLDAttrib.h"
#include "plugins/actmap/BOLDPluginInstance.h"
#include "plugins/actmap/CBOLDDesign.h"
#include "plugins/actmap/tests/BoldTestSupport.h"

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QStackedWidget>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <array>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <utility>

namespace fs = std::filesystem;

namespace {

class BoldWindow : public BoldTest {
protected:
  void SetUp() override {
    BoldTest::SetUp();
    folder = BOLDAttrib::GetDesignPath();
    DesignFile f;
    f.settings = "<Volumes> 40 </Volumes><RepetitionTime> 2 </RepetitionTime>";
    f.design = "1 0 10 1, 1 40 10 1, 2 20 10 1, 2 60 10 1";
    f.contrasts = "<Contrast name=\"A-B\"> 1 -1 </Contrast><Contrast name=\"A\"> 1 0 </Contrast>";
    f.Write(folder + "task.des");
    ASSERT_TRUE(setup.Make(root, 8, 8, 2, 40, f));
    setup.FillSynthetic(800, 40, 3, 4, 5);
  }
  void TearDown() override {
    TBoldForm::ClearInstances();
    for (TBoldForm *f : TBoldForm::GetInstances())
      TBoldForm::DeleteInstance(f->GetBoldDomain());
    BoldTest::TearDown();
  }
  TBoldForm *Open() {
    TBoldForm *form = TBoldForm::CreateInstance(nullptr, setup.series.get());
    form->TabLoadDesignShow(true);
    return form;
  }
  void Select(TBoldForm *form, const QString &name) {
    auto items = form->DesignListBox->findItems(name, Qt::MatchExactly);
    ASSERT_EQ(items.size(), 1);
    form->DesignListBox->setCurrentItem(items[0]);
    items[0]->setSelected(true);
  }
  // Loads "task" and runs the model to the contrasts page.
  void Process(TBoldForm *form) {
    Select(form, "task");
    form->BtnNextClick();
    ASSERT_EQ(form->PageControlMain->currentIndex(), 1);
    form->CheckPreproc->setChecked(false);
    form->CheckGLM->setChecked(true);
    form->BtnProcessClick();
    ASSERT_TRUE(
        ServeUntil([&] { return form->PageControlMain->currentIndex() == 2 && form->StatisticsShown(); }));
  }
  std::string folder;
  BoldSetup setup;
};

TEST_F(BoldWindow, DesignFilesAndLoading) {
  std::ofstream(folder + "B.DES") << "x";
  DesignFile().Write(folder + "a.design.des");
  TBoldForm *form = Open();
  QStringList names;
  for (int i = 0; i < form->DesignListBox->count(); ++i)
    names << form->DesignListBox->item(i)->text();
  EXPECT_EQ(names, (QStringList{"a.design", "task"}));

  // A name with folder parts is read from the design folder.
  ASSERT_TRUE(form->LoadDesign("../task"));
  EXPECT_EQ(form->GetDesignName(), "task");
  EXPECT_EQ(form->GetDesign()->GetFileName(), folder + "task.des");
  EXPECT_EQ(form->listContrast->count(), 2);
  EXPECT_TRUE(form->BtnProcess->isEnabled());
  EXPECT_EQ(form->ComboDesignFreq->count(), 2);
  EXPECT_EQ(form->ToggleGraphics().size(), 2u);

  // With a model estimated another design asks first; Abort keeps it.
  form->CheckGLM->setChecked(true);
  form->CheckGLM->setEnabled(false);
  sink.Clear();
  int answer = 2;
  struct Answering : MessageSink {
    int *answer;
    std::vector<std::string> asked;
    int showMessage(EIconType, EDialogType, const std::string &, const std::string &t) override {
      asked.push_back(t);
      return *answer;
    }
  } answering;
  answering.answer = &answer;
  MessageSink *previous = setMessageSink(&answering);
  EXPECT_FALSE(form->LoadDesign("a.design"));
  EXPECT_EQ(answering.asked, std::vector<std::string>{
                                 "Previously estimated general linear module (GLM) will be deleted. Press OK "
                                 "to continue loading the new design."});
  EXPECT_EQ(form->GetDesignName(), "task");
  setMessageSink(previous);

  // Importing an existing name keeps the file.
  std::ofstream(root + "task.des") << "other";
  TBoldForm::ChooseImportFile() = [&] { return root + "task.des"; };
  form->ImportDesignButtonClick();
  EXPECT_EQ(sink.Texts(itError), std::vector<std::string>{"The design already exists"});
  EXPECT_GT(fs::file_size(folder + "task.des"), 5u);
  TBoldForm::ChooseImportFile() = nullptr;

  // Deleting removes both spellings of the extension.
  std::ofstream(folder + "B.des") << "x";
  form->TabLoadDesignShow(true);
  Select(form, "B");
  form->DeleteDesignFileClick();
  EXPECT_FALSE(fs::exists(folder + "B.des"));
  EXPECT_FALSE(fs::exists(folder + "B.DES"));
}

// The pages name the design that is loaded: after Cancel at the question
// about the estimated model still the one loaded before, after a file that
// cannot be read none, whichever way it was asked for.
TEST_F(BoldWindow, DesignLabelsNameTheLoadedDesign) {
  DesignFile().Write(folder + "other.des");
  DesignFile unreadable;
  unreadable.settings = std::nullopt;
  unreadable.Write(folder + "broken.des");
  TBoldForm *form = Open();
  const auto labels = [form] {
    return std::vector<std::string>{form->LabelDesignName->text().toStdString(),
                                    form->LabelDesignName1->text().toStdString()};
  };
  const std::vector<std::string> task{"task", "task"}, none{" ", " "};
  Select(form, "task");
  ASSERT_TRUE(form->LoadSelectedDesign());
  EXPECT_EQ(labels(), task);

  form->CheckGLM->setChecked(true);
  form->CheckGLM->setEnabled(false);
  {
    velm_test::PatientAnswers cancel(false, 2);
    Select(form, "other");
    EXPECT_FALSE(form->LoadSelectedDesign());
    EXPECT_EQ(cancel.others, std::vector<std::string>{
                                 "Previously estimated general linear module (GLM) will be deleted. Press OK "
                                 "to continue loading the new design."});
  }
  EXPECT_EQ(form->GetDesign()->GetFileName(), folder + "task.des");
  EXPECT_EQ(labels(), task);

  const struct {
    const char *way;
    std::function<bool()> load;
  } ways[] = {
      {"the design list",
       [&] {
         Select(form, "broken");
         return form->LoadSelectedDesign();
       }},
      {"by name, as the loading wizard asks", [&] { return form->LoadDesign("broken"); }},
  };
  for (const auto &w : ways) {
    SCOPED_TRACE(w.way);
    ASSERT_TRUE(form->LoadDesign("task"));
    ASSERT_EQ(labels(), task);
    sink.Clear();
    EXPECT_FALSE(w.load());
    EXPECT_EQ(sink.Texts(itInformation).size(), 1u); // the reader says why
    EXPECT_FALSE(form->BtnProcess->isEnabled());
    EXPECT_EQ(labels(), none);
  }
}

// Each graph button opens the panel on its own page; a second click closes it.
class RecordingLauncher : public ManualLauncher {
public:
  void open(const std::string &fileAndTopic) override { opened.push_back(fileAndTopic); }
  std::vector<std::string> opened;
};

// F1 and each page's Help button open the manual at the window's chapter.
TEST_F(BoldWindow, SmoothingWidthsAreTwiceTheVoxelAlongEachAxis) {
  // 0.5 mm along a row (x), 2 mm down a column (y), 3 mm slices.
  ImagePar &p = *setup.series->getCurrentImage()->parameters;
  p.pixelSpacingRow = 0.5f;
  p.pixelSpacingColumn = 2.0f;
  p.sliceThickness = 3.0f;
  TBoldForm *form = Open();
  EXPECT_EQ(form->fXSmoothEdit->text(), "1.00");
  EXPECT_EQ(form->fYSmoothEdit->text(), "4.00");
  EXPECT_EQ(form->fZSmoothEdit->text(), "6.00");
}

TEST_F(BoldWindow, HelpOpensTheWindowsChapter) {
  TBoldForm *form = Open();
  form->show();
  QApplication::processEvents();
  RecordingLauncher launcher;
  ManualLauncher *previous = setManualLauncher(&launcher);
  QTest::keyClick(form, Qt::Key_F1);
  form->HelpButton->click();
  setManualLauncher(previous);
  ASSERT_EQ(launcher.opened.size(), 2u);
  for (const std::string &opened : launcher.opened)
    EXPECT_NE(opened.find("::/ch21s01.html"), std::string::npos) << opened;
}

TEST_F(BoldWindow, GraphButtonsOpenAndCloseThePanel) {
  TBoldForm *form = Open();
  form->show();
  ASSERT_TRUE(form->LoadDesign("task"));
  form->BtnDesInFreqClick();
  EXPECT_TRUE(form->PanelGraph->isVisible());
  EXPECT_EQ(form->GraphPageControl->currentIndex(), 1);
  form->BtnDesInFreqClick();
  EXPECT_FALSE(form->PanelGraph->isVisible());
  form->BtnViewDesignGraphsClick();
  EXPECT_TRUE(form->PanelGraph->isVisible());
  EXPECT_EQ(form->GraphPageControl->currentIndex(), 0);

  // Without motion vectors the motion button only says so.
  sink.Clear();
  form->BtnViewMotionGraphClick();
  EXPECT_EQ(
      sink.Texts(itError),
      std::vector<std::string>{"TBoldForm::BtnViewMotionGraphClick() : Motion vectors are not available."});
  EXPECT_TRUE(form->PanelGraph->isVisible());
  form->BtnViewDesignGraphsClick();
  EXPECT_FALSE(form->PanelGraph->isVisible());
}

TEST_F(BoldWindow, RegistryAndClosing) {
  TBoldForm *form = Open();
  EXPECT_TRUE(TBoldForm::IsInitialized(setup.series.get()));
  EXPECT_EQ(TBoldForm::GetInstance(setup.series.get()), form);
  form->show();
  QPointer<TBoldForm> guard(form);
  setup.series->Close();
  EXPECT_FALSE(form->isVisible());
  EXPECT_FALSE(TBoldForm::IsInitialized(setup.series.get()));
  EXPECT_EQ(TBoldForm::GetInstances().size(), 1u);
  // A new analysis elsewhere deletes the window of the closed one.
  FakeSeries other(4, 4, 1, 3);
  TBoldForm::CreateInstance(nullptr, &other);
  EXPECT_TRUE(guard.isNull());
  EXPECT_EQ(TBoldForm::GetInstances().size(), 1u);
  TBoldForm::DeleteInstance(&other);
  EXPECT_TRUE(TBoldForm::GetInstances().empty());
}

TEST_F(BoldWindow, SettingsModeOnlyCloses) {
  TBoldForm *form = Open();
  QString during;
  QTimer::singleShot(0, form, [&] {
    during = form->BtnProcess->text();
    form->BtnProcessClick();
  });
  form->ShowAsSettings();
  EXPECT_EQ(during, "OK");
  EXPECT_EQ(form->BtnProcess->text(), "Process");
  EXPECT_EQ(form->PageControlMain->currentIndex(), 1);
}

// The loading wizard's "Design settings", as the wizard calls the plug-in:
// the series' window made for the design list (action 3), the picked design
// loaded (action 4), then the window shown as the settings dialog (action 6)
// from the wizard's modal run. The dialog names the design the wizard
// loaded, and opens above the wizard (transient for it), not under it.
TEST_F(BoldWindow, TheWizardsDesignSettingsNameItsDesignAndOpenAboveTheWizard) {
  ActmapWindows windows;
  BoldWindows *const previous = BoldWindows::Install(&windows);
  FakeHost host;
  BOLDPluginInstance plugin;
  plugin.init(&host);
  WinDomainInterface *series = setup.series.get();
  host.setCurrentDomainIF(series);
  plat::TStringList names;
  series->setCookie("DESIGN_LIST", &names);
  plugin.performAction(3);
  series->setCookie("DESIGN_LIST", nullptr);
  ASSERT_TRUE(TBoldForm::IsInitialized(series));
  ASSERT_EQ(names.Count(), 1);
  std::string picked = names.Get(0);
  series->setCookie("SELECTED_DESIGN", &picked);
  series->setCookie("DESIGN_OK", nullptr);
  plugin.performAction(4);
  series->setCookie("SELECTED_DESIGN", nullptr);
  ASSERT_NE(series->getCookie("DESIGN_OK"), nullptr);

  QDialog wizard;
  wizard.setWindowTitle("BOLD/DTI Wizard");
  QString loaded, contrastsLoaded;
  uitest::ModalSeen settings;
  {
    uitest::NextModal next(
        [&](QWidget &w) {
          settings = uitest::See(w);
          loaded = static_cast<TBoldForm &>(w).LabelDesignName1->text();
          contrastsLoaded = static_cast<TBoldForm &>(w).LabelDesignName->text();
        },
        &wizard);
    QTimer::singleShot(0, &wizard, [&] {
      plugin.performAction(6);
      wizard.accept();
    });
    wizard.exec();
  }
  EXPECT_EQ(settings.title, "BOLD General Linear Model Analysis");
  EXPECT_EQ(loaded, "task");
  EXPECT_EQ(contrastsLoaded, "task");
  EXPECT_TRUE(settings.shown && settings.onTop && settings.nativeOnTop);
  EXPECT_EQ(settings.transientParent, wizard.windowHandle());
  BoldWindows::Install(previous);
}

TEST_F(BoldWindow, SettingsPanelFields) {
  TBoldForm *form = Open();
  BOLDAttrib &s = *BOLDAttrib::GetInstance(setup.series.get());
  struct Case {
    const char *cutoff;
    const char *wavelength; // the wavelength field afterwards
    bool message;
  } cutoffs[] = {{"0.5", "2.0000", false}, {"0.6", "2.0000", true}, {"0", "100000.0000", true}};
  for (const Case &c : cutoffs) {
    sink.Clear();
    form->fCutoffFreqEdit->setText(c.cutoff);
    form->fCutoffFreqEditExit();
    EXPECT_EQ(form->fWavelengthEdit->text(), c.wavelength) << c.cutoff;
    EXPECT_EQ(sink.All().size(), c.message ? 1u : 0u) << c.cutoff;
  }
  EXPECT_NEAR(s.HpWavelength, 100000.0, 1e-6);
  form->fWavelengthEdit->setText("1.5");
  form->fWavelengthEditExit();
  EXPECT_EQ(form->fWavelengthEdit->text(), "100000.0000");
  form->fWavelengthEdit->setText("2.5");
  form->fWavelengthUpDownClick(false);
  EXPECT_EQ(form->fWavelengthEdit->text(), "2.0000");
  form->fWavelengthUpDownClick(false);
  EXPECT_EQ(s.HpWavelength, 2.0);
  form->fCutoffFreqEdit->setText("0.5");
  form->fCutoffFreqUpDownClick(true);
  EXPECT_DOUBLE_EQ(form->fCutoffFreqEdit->text().toDouble(), 0.5);
  form->fCutoffFreqEdit->setText("0.00001");
  form->fCutoffFreqUpDownClick(false);
  EXPECT_DOUBLE_EQ(form->fCutoffFreqEdit->text().toDouble(), 0.00001);

  // A zero width asks at the next run; the arrow then starts from 0.
  sink.Clear();
  form->fXSmoothEdit->setText("0");
  form->SmoothEditExit(0);
  EXPECT_EQ(sink.All().size(), 1u);
  EXPECT_EQ(s.FwhmXSet, 0.0);
  form->SmoothUpDownClick(0, true);
  EXPECT_EQ(form->fXSmoothEdit->text(), "0.10");
  EXPECT_EQ(s.FwhmXSet, 1.0);

  form->RadioSequential->setChecked(true);
  form->RadioInterSeqClick();
  EXPECT_FALSE(form->RadioOddEven->isEnabled());
  form->RadioInterleaved->setChecked(true);
  form->RadioInterSeqClick();
  EXPECT_TRUE(form->RadioOddEven->isEnabled());

  form->CheckVoxelThresholdOn->setChecked(false);
  form->CheckVoxelThresholdOnClick();
  EXPECT_FALSE(form->fThresholdVoxelsEdit->isEnabled());
  EXPECT_FALSE(form->CheckThreshold->isEnabled());
  EXPECT_FALSE(s.VoxelThresholdOn);
  sink.Clear();
  form->fThresholdVoxelsEdit->setText("-5");
  form->fThresholdVoxelsEditExit();
  EXPECT_EQ(form->fThresholdVoxelsEdit->text(), "5");
  EXPECT_EQ(sink.All(),
            std::vector<std::string>{"Voxel threshold value must be given by a positive integer."});
}

TEST_F(BoldWindow, ProcessingReachesTheContrastsAndThresholds) {
  TBoldForm *form = Open();
  Process(form);
  const TBoldForm::WindowList *maps = form->GetStatWinList();
  ASSERT_NE(maps, nullptr);
  ASSERT_EQ(maps->size(), 2u);
  EXPECT_NE((*maps)[0], nullptr);
  EXPECT_NE((*maps)[1], nullptr);
  EXPECT_EQ(form->TValueEdit->text(), "0");
  EXPECT_EQ(form->PValueEdit->text(), "1");
  EXPECT_FALSE(form->CheckGLM->isEnabled());
  const double tMax = form->GetTMax();
  ASSERT_GT(tMax, 3.0);

  form->listContrast->setCurrentRow(0);
  form->listContrastClick();
  sink.Clear();
  form->TValueEdit->setText("-2");
  form->TValueEditExit();
  EXPECT_EQ(sink.All(), std::vector<std::string>{"T-value cannot be negative."});
  EXPECT_EQ(form->TValueEdit->text(), "2");
  EXPECT_EQ(form->GetProcess()->GetTvalueThreshold(0), 2.0);
  EXPECT_EQ(form->TValueLMDTrackBar->value(), static_cast<int>(100 * 2.0 / tMax));

  sink.Clear();
  form->TValueEdit->setText("1000");
  form->TValueEditExit();
  EXPECT_EQ(sink.All(), std::vector<std::string>{"T-value is too large. It is set to its maximum value."});
  EXPECT_DOUBLE_EQ(form->GetProcess()->GetTvalueThreshold(0), tMax);

  form->PValueEdit->setText("1");
  form->PValueEditExit();
  EXPECT_EQ(form->TValueEdit->text(), "0");
  form->PValueEdit->setText("0");
  form->PValueEditExit();
  EXPECT_DOUBLE_EQ(form->TValueEdit->text().toDouble(), std::stod(form->TValueEdit->text().toStdString()));
  EXPECT_NEAR(form->GetProcess()->GetTvalueThreshold(0), tMax, 1e-9 * tMax);

  // Threshold all: every contrast takes the value.
  form->CheckThresholdAll->setChecked(true);
  form->TValueEdit->setText("1.5");
  form->CheckThresholdAllClick();
  EXPECT_EQ(form->GetProcess()->GetTvalueThreshold(1), 1.5);
  EXPECT_TRUE(BOLDAttrib::GetInstance(setup.series.get())->TValueThresholdAll);

  // Renaming updates the list title.
  form->CheckThresholdAll->setChecked(false);
  form->listContrast->setCurrentRow(1);
  form->EditContrastNameChange("Only A");
  EXPECT_TRUE(form->listContrast->item(1)->text().contains("Only A"));

  // Deleting the last contrast clears toggles, name and button.
  form->BtnDeleteContrastClick();
  form->listContrast->setCurrentRow(0);
  form->BtnDeleteContrastClick();
  EXPECT_TRUE(form->ToggleGraphics().empty());
  EXPECT_EQ(form->EditContrastName->text(), " ");
  EXPECT_FALSE(form->EditContrastName->isEnabled());
  EXPECT_FALSE(form->BtnDeleteContrast->isEnabled());
}

// A structural window with overlay specs for the maps.
class Structural : public StubWinDomain {
public:
  explicit Structural(int n) {
    for (int i = 0; i < n; ++i)
      specs.push_back(new OverlaySpec);
  }
  // Closing, as a window does, tells its observers first.
  ~Structural() override {
    observable.notify(Domain::makeAspectSet(0));
    for (OverlaySpec *s : specs)
      delete s;
  }
  bool hasOverlaySpecList() override { return true; }
  OverlaySpecList *getOverlaySpecList() override { return &specs; }
  uint8_t *getCurrentOverlayIndexPtr() override { return &current; }
  void cmOverlayPaletteChange() override { ++paletteChanges; }
  void hideOverlay() override { ++hides; }
  void addWinDomainAsOverlay(WinDomainInterface *, bool) override { specs.push_back(new OverlaySpec); }
  void deleteOverlay(bool) override {
    for (size_t i = base; i < specs.size(); ++i)
      delete specs[i];
    specs.resize(base);
    ++deletions;
  }
  bool isCoregisteredToIF(WinDomainInterface *) override { return coregistered; }
  void doMPR() override { ++reformats; }
  Observable *getObservable() override { return &observable; }
  nImage *getCurrentImage() override { return image.get(); }
  std::unique_ptr<nImage> image; // the patient's attributes, when it names one
  OverlaySpecList specs;
  size_t base = 0;
  uint8_t current = 0;
  int paletteChanges = 0, hides = 0, deletions = 0, reformats = 0;
  bool coregistered = true;
  Domain observable;
};

TEST_F(BoldWindow, MapsAsOverlaysOfAStructuralWindow) {
  TBoldForm *form = Open();
  Process(form);
  // With one overlay already there, the first map is blue, the second green.
  Structural t1(1);
  t1.base = 1;
  form->ListContrastDrop(&t1);
  ASSERT_EQ(t1.specs.size(), 3u);
  EXPECT_EQ(form->GetOverlayOffset(), 1);
  EXPECT_EQ(static_cast<int>(t1.specs[1]->paletteType), 10);
  EXPECT_EQ(static_cast<int>(t1.specs[2]->paletteType), 9);
  EXPECT_TRUE(t1.specs[1]->flag2);
  EXPECT_EQ(form->GetCurrentContrastOverlayIndex(), 1 + form->listContrast->currentRow());
  // Dropping the same window again lays the maps anew.
  form->ListContrastDrop(&t1);
  EXPECT_EQ(t1.specs.size(), 3u);
  EXPECT_EQ(t1.deletions, 1);

  // A window not co-registered: Yes queues the co-registration and the
  // overlay refresh and starts the pipeline.
  Structural t2(0);
  t2.coregistered = false;
  struct Yes : MessageSink {
    int showMessage(EIconType, EDialogType, const std::string &, const std::string &) override { return 6; }
  } yes;
  PipeLineController *pipeline = PipeLineController::getInstance();
  struct Added : Observer {
    void obsUpdate(Observable *source, unsigned long long aspects) override {
      auto *p = static_cast<PipeLineController *>(source);
      if (Domain::containsAspect(aspects, 0))
        names.push_back(p->GetLastAdded()->GetTaskDescr());
      if (Domain::containsAspect(aspects, 3))
        ++started;
    }
    std::vector<std::string> names;
    int started = 0;
  } added;
  pipeline->attach(&added);
  MessageSink *previous = setMessageSink(&yes);
  form->ListContrastDrop(&t2);
  setMessageSink(previous);
  pipeline->detach(&added);
  EXPECT_EQ(added.names, (std::vector<std::string>{"InterCoreg", "BoldProcessing"}));
  EXPECT_GE(added.started, 1);
  EXPECT_EQ(t2.reformats, 1);
  EXPECT_FALSE(form->isVisible());
  pipeline->ClearAllTasks();
}

// The design matrix window dropped as the structural: its closing ends both
// parts, and the window destroyed afterwards reaches it no more.
TEST_F(BoldWindow, TheDesignMatrixWindowAsTheStructural) {
  TBoldForm *form = Open();
  Process(form);
  form->BtnViewDesignClick();
  WinDomainInterface *matrix = form->GetDesignMatrixWin();
  ASSERT_NE(matrix, nullptr);
  form->ListContrastDrop(matrix);
  ASSERT_EQ(form->GetStructuralDomain(), matrix);
  matrix->Delete();
  EXPECT_EQ(form->GetDesignMatrixWin(), nullptr);
  EXPECT_EQ(form->GetStructuralDomain(), nullptr);
  ActmapWindows::CloseAll();
  EXPECT_TRUE(TBoldForm::GetInstances().empty());
}

TEST_F(BoldWindow, AnotherPatientsStructuralWindowTakesTheMapsOnlyWithYes) {
  velm_test::NamePatient(setup.series->getCurrentImage(), "42", "Doe^Jane");
  TBoldForm *form = Open();
  Process(form);
  Structural t1(0);
  t1.image = std::make_unique<nImage>(nullptr, "/data/t1");
  velm_test::NamePatient(t1.image.get(), "43", nullptr);
  for (bool yes : {false, true}) {
    velm_test::PatientAnswers answers(yes);
    form->ListContrastDrop(&t1);
    EXPECT_EQ(answers.questions.size(), 1u) << yes;
    EXPECT_EQ(t1.specs.size(), yes ? 2u : 0u) << yes;
  }
}

TEST_F(BoldWindow, TheWindowStaysAboveTheMainWindow) {
  // A press on an image window, in the main window, to drag a series onto
  // this window must not hide it.
  QWidget main;
  main.setGeometry(TUiGlobals::WorkArea());
  main.show();
  NApplicationGlobals::GetInstance()->mainForm = &main;
  TBoldForm *form = Open();
  NApplicationGlobals::GetInstance()->mainForm = nullptr;
  form->show();
  ASSERT_TRUE(form->windowHandle());
  EXPECT_EQ(form->windowHandle()->transientParent(), main.windowHandle());
  EXPECT_TRUE(form->acceptDrops());
  // Where a dialog opens, not at the screen's corner.
  QDialog twin(form->parentWidget());
  twin.resize(form->size());
  twin.show();
  EXPECT_EQ(form->pos(), twin.pos());
}

TEST_F(BoldWindow, InteractionPageThresholdsAndColours) {
  TBoldForm *form = Open();
  Process(form);
  QWidget page;
  TBOLDFrame *frame = TBOLDFrame::GetInstance();
  frame->SetTheParent(&page);
  // Without the database module the export group is hidden.
  EXPECT_TRUE(frame->GroupBox1->isHidden());
  frame->Init();
  ASSERT_EQ(frame->listContrast->count(), 2);
  EXPECT_EQ(frame->EntryForms(), (std::vector<int>{0, 0}));
  const double T = frame->LargestT();
  ASSERT_GT(T, 0.0);

  frame->listContrast->setCurrentRow(1);
  frame->listContrastClick();
  EXPECT_EQ(form->listContrast->currentRow(), 1);
  // Typing 3/8 of the largest t moves the bar to 37 and thresholds at its value.
  frame->TValueEdit->setText(QString::number(T * 3 / 8, 'g', 12));
  frame->TValueEditKeyDown('A');
  EXPECT_EQ(form->GetProcess()->GetTvalueThreshold(1), 0.0);
  frame->TValueEditKeyDown(13);
  EXPECT_EQ(frame->TValueLMDTrackBar->value(), 37);
  EXPECT_NEAR(form->GetProcess()->GetTvalueThreshold(1), 37 * T / 100, 1e-9);
  EXPECT_NEAR(frame->GetOverlayDomain()->GetTValue(), T * 3 / 8, 1e-9);
  sink.Clear();
  frame->TValueEdit->setText("20000");
  frame->TValueEditKeyDown(13);
  EXPECT_EQ(sink.All(), std::vector<std::string>{"T-value is too large. It is set to its maximum value."});
  EXPECT_NEAR(form->GetProcess()->GetTvalueThreshold(1), T, 1e-9);
  frame->PValueEdit->setText("1.5");
  frame->PValueEditKeyDown(13);
  EXPECT_EQ(form->GetProcess()->GetTvalueThreshold(1), 0.0);
  EXPECT_EQ(frame->GetOverlayDomain()->GetPValue(), 1.0);
  frame->PValueEdit->setText("0");
  frame->PValueEditKeyDown(13);
  EXPECT_NEAR(form->GetProcess()->GetTvalueThreshold(1), T, 1e-9);

  // A release with nothing selected changes nothing.
  frame->listContrast->setCurrentRow(-1);
  const double before = frame->GetOverlayDomain()->GetTValue();
  frame->TValueLMDTrackBar->setValue(10);
  frame->TValueTrackBarMouseUp();
  EXPECT_EQ(frame->GetOverlayDomain()->GetTValue(), before);

  // Colours: "Yellow" sets the palette, the domain's colour and the swatch
  // of the map laid on the page's structural.
  Structural t1(0);
  frame->GetOverlayDomain()->SetRefWinDomainIF(&t1);
  form->SetStructuralDomain(&t1, false);
  ASSERT_EQ(t1.specs.size(), 2u);
  EXPECT_TRUE(frame->SwatchVisible(1));
  frame->listContrast->setCurrentRow(1);
  frame->ColorItemClick(static_cast<int>(actmap::MapColour::Yellow));
  EXPECT_EQ(static_cast<int>(t1.specs[1]->paletteType), 11);
  double rgb[3] = {};
  frame->GetOverlayDomain()->GetOverlayColor(1, rgb);
  EXPECT_EQ((std::vector<double>{rgb[0], rgb[1], rgb[2]}), (std::vector<double>{1, 1, 0}));
  EXPECT_EQ(frame->SwatchColour(1), 0x00FFFFu);
  EXPECT_EQ(t1.current, 1);
  for (QAction *a : frame->ColorItems)
    a->setChecked(false);
  frame->SetColorItemClick();
  EXPECT_TRUE(frame->ColorItems[3]->isChecked());
  EXPECT_FALSE(frame->ColorItems[0]->isChecked());

  // Ticking a map's box switches its overlay spec off.
  frame->listContrast->item(1)->setCheckState(Qt::Checked);
  EXPECT_FALSE(t1.specs[static_cast<size_t>(frame->CurrentOverlay())]->enabled);
  EXPECT_EQ(t1.hides, 1);

  TBOLDFrame::DeleteInstance();
  EXPECT_FALSE(TBOLDFrame::IsActive());
}

// Every track bar sits where its T-Value is, each in its own scale: the
// page's bar maps with the largest t of all BOLD windows, each window's bar
// with that window's own, so a T set on the page moves the windows' bars to
// their own positions of it, and a new page's bar starts at its position of
// the T it takes over (a window's bar position names another T on the page).
TEST_F(BoldWindow, EveryTrackBarSitsAtItsTValueInItsOwnScale) {
  DesignFile f;
  f.settings = "<Volumes> 40 </Volumes><RepetitionTime> 2 </RepetitionTime>";
  BoldSetup weak;
  ASSERT_TRUE(weak.Make(root + "weak-", 8, 8, 2, 40, f));
  weak.FillSynthetic(800, 12, 3, 4, 5);
  QWidget page;
  // However the test ends, the page and the second window go before what they show.
  struct Ends {
    WinDomainInterface *series;
    ~Ends() {
      TBOLDFrame::DeleteInstance();
      TBoldForm::DeleteInstance(series);
    }
  } ends{weak.series.get()};
  TBoldForm *strong = Open();
  Process(strong);
  TBoldForm *faint = TBoldForm::CreateInstance(nullptr, weak.series.get());
  faint->TabLoadDesignShow(true);
  Process(faint);
  ASSERT_LT(faint->GetTMax(), 0.8 * strong->GetTMax());

  TBOLDFrame *frame = TBOLDFrame::GetInstance();
  frame->SetTheParent(&page);
  frame->Init();
  ASSERT_EQ(frame->listContrast->count(), 4);
  const double L = frame->LargestT();
  ASSERT_DOUBLE_EQ(L, strong->GetTMax());
  const int M = frame->TValueLMDTrackBar->maximum();
  // The threshold the page applies: its bar's value.
  const auto applied = [&] { return actmap::TrackThreshold(frame->TValueLMDTrackBar->value(), L, M); };
  // Where a window's bar sits: at its own position of t, from where its own
  // moves start (within one of its steps of t).
  const auto expectAt = [](TBoldForm *form, double t, const char *which) {
    SCOPED_TRACE(which);
    const int M = form->TValueLMDTrackBar->maximum();
    int position = -1;
    form->GetProcess()->GetScrollPosition(t, position, M);
    EXPECT_EQ(form->TValueLMDTrackBar->value(), position) << "t " << t;
    EXPECT_NEAR(form->TValueLMDTrackBar->value() * (form->GetTMax() / M), t, form->GetTMax() / M);
  };
  const auto entryOf = [&](TBoldForm *form) {
    for (int e = 0; e < frame->listContrast->count(); ++e)
      if (frame->Forms()[static_cast<size_t>(frame->EntryForms()[static_cast<size_t>(e)])] == form)
        return e;
    return -1;
  };

  // Typed for the faint window's map: its bar moves, the strong one's stays.
  frame->listContrast->setCurrentRow(entryOf(faint));
  frame->listContrastClick();
  frame->TValueEdit->setText(QString::number(0.6 * faint->GetTMax(), 'g', 12));
  frame->TValueEditKeyDown(13);
  const double t = applied();
  ASSERT_GT(t, 0.0);
  EXPECT_EQ(faint->TValueEdit->text().toStdString(), actmap::ThresholdText(t));
  expectAt(faint, t, "faint window, its map selected");
  EXPECT_NE(faint->TValueLMDTrackBar->value(), frame->TValueLMDTrackBar->value());
  expectAt(strong, 0.0, "strong window, not a target");

  // All maps: both windows take the page's T, each at its own position.
  frame->CheckThresholdAll->click();
  ASSERT_TRUE(frame->CheckThresholdAll->isChecked());
  frame->TValueEdit->setText(QString::number(0.3 * faint->GetTMax(), 'g', 12));
  frame->TValueEditKeyDown(13);
  const double all = applied();
  const int pagePosition = frame->TValueLMDTrackBar->value();
  expectAt(faint, all, "faint window, all maps");
  expectAt(strong, all, "strong window, all maps");
  // The strong window's scale is the page's: both bars sit at one position.
  EXPECT_EQ(strong->TValueLMDTrackBar->value(), pagePosition);

  // A new page starts with the first window's T, its bar at the page's own
  // position of that T.
  TBOLDFrame::DeleteInstance();
  frame = TBOLDFrame::GetInstance();
  frame->SetTheParent(&page);
  frame->Init();
  ASSERT_DOUBLE_EQ(frame->LargestT(), L);
  const double taken = frame->TValueEdit->text().toDouble();
  EXPECT_EQ(frame->TValueEdit->text(), frame->Forms()[0]->TValueEdit->text());
  EXPECT_NEAR(taken, all, 1e-9 * L);
  EXPECT_EQ(frame->TValueLMDTrackBar->value(), actmap::TrackPosition(taken, L, M));
  EXPECT_EQ(frame->TValueLMDTrackBar->value(), pagePosition);
  EXPECT_NEAR(actmap::TrackThreshold(frame->TValueLMDTrackBar->value(), L, M), taken, L / M);
}

TEST_F(BoldWindow, InteractionPageWaitsForTheLastBoldTask) {
  TBoldForm *form = Open();
  (void)form;
  QWidget page;
  TBOLDFrame *frame = TBOLDFrame::GetInstance();
  frame->SetTheParent(&page);
  PipeLineController *pipeline = PipeLineController::getInstance();
  auto *first = new BoldTask(99, setup.series.get());
  auto *second = new BoldTask(99, setup.series.get());
  pipeline->AddTask(first);
  pipeline->AddTask(second);
  frame->Init();
  EXPECT_FALSE(frame->isEnabled());
  pipeline->SetCurrentTask(first);
  pipeline->FinishTask(false);
  EXPECT_FALSE(frame->isEnabled());
  pipeline->SetCurrentTask(second);
  pipeline->FinishTask(false);
  EXPECT_TRUE(frame->isEnabled());
  TBOLDFrame::DeleteInstance();
}

TEST_F(BoldWindow, EndToEndWithAnEditorDesign) {
  // 16 x 16 x 4 x 60 and a design as the editor saves it.
  DesignFile f;
  f.settings = "<Volumes> 60 </Volumes><RepetitionTime> 2 </RepetitionTime>";
  f.design = "1 0 20 1, 1 40 20 1, 1 80 20 1, 2 20 20 1, 2 60 20 1, 2 100 20 1";
  BoldSetup big;
  ASSERT_TRUE(big.Make(root + "big-", 16, 16, 4, 60, f));
  big.FillSynthetic(700, 35, 6, 3, 9);
  BOLDDesignFileValues v;
  v.version = "1.0", v.date = "20261227", v.time = "12:00:00";
  v.volumes = 60;
  v.repetitionTime = 2.0;
  v.glmOn = true;
  v.conditions = {{{0, 20, 1}, {40, 20, 1}, {80, 20, 1}}, {{20, 20, 1}, {60, 20, 1}, {100, 20, 1}}};
  BOLDContrast ab, a;
  TVectorD wab(3), wa(3);
  wab[0] = 1, wab[1] = -1, wab[2] = 0;
  wa[0] = 1, wa[1] = 0, wa[2] = 0;
  ab.SetContrast(wab);
  a.SetContrast(wa);
  ab.SetContrastName("A-B");
  a.SetContrastName("A");
  v.contrasts = {&ab, &a};
  pugi::xml_document doc;
  CBOLDDesignWriter::BuildDocument(doc, v);
  CBOLDDesignWriter::Save(doc, folder + "edited.des");

  TBoldForm *form = TBoldForm::CreateInstance(nullptr, big.series.get());
  form->TabLoadDesignShow(true);
  Select(form, "edited");
  form->BtnNextClick();
  form->CheckPreproc->setChecked(false);
  form->CheckGLM->setChecked(true);
  form->BtnProcessClick();
  ASSERT_TRUE(
      ServeUntil([&] { return form->PageControlMain->currentIndex() == 2 && form->StatisticsShown(); }));
  const TBoldForm::WindowList *maps = form->GetStatWinList();
  ASSERT_NE(maps, nullptr);
  ASSERT_EQ(maps->size(), 2u);
  EXPECT_NE((*maps)[0], nullptr);
  EXPECT_NE((*maps)[1], nullptr);

  // "Save maps..." stores every map through the database module's action 1.
  FakeHost host;
  FakePlugin &db = host.Add("Studybase");
  QWidget page;
  TBOLDFrame *frame = TBOLDFrame::GetInstance();
  frame->SetTheParent(&page);
  frame->Init();
  frame->SaveContrastButtonClick();
  EXPECT_EQ(db.performed, (std::vector<unsigned>{1, 1}));
  TBOLDFrame::DeleteInstance();
  TBoldForm::DeleteInstance(big.series.get());
}

// ---- The BOLD series in the program's window domain, dropped on its own
// BOLD window as the structural

class BoldOnItsOwnWindow : public BoldWindow {
protected:
  void SetUp() override {
    BoldWindow::SetUp();
    palettes = TPaletteManager::GetInstance()->GetPaletteDirectory();
    TPaletteManager::GetInstance()->SetPaletteDirectory(VELM_PALETTE_DIR);
    FakeSeries &from = *setup.series;
    bold = ImageWindowDomain(&window, from.width, from.height, from.slices, from.dynamics,
                             [&](int s, int d, int k) { return from.Pixel(s, d, k); });
    window.domain = bold;
  }
  void TearDown() override {
    ActmapWindows::CloseAll();
    delete std::exchange(bold, nullptr);
    TPaletteManager::GetInstance()->SetPaletteDirectory(palettes);
    BoldWindow::TearDown();
  }
  // The analysis run, its maps laid on the BOLD window itself.
  TBoldForm *SelfDropped() {
    TBoldForm *form = TBoldForm::CreateInstance(nullptr, bold);
    form->TabLoadDesignShow(true);
    Process(form);
    form->ListContrastDrop(bold);
    EXPECT_EQ(form->GetStructuralDomain(), bold);
    EXPECT_EQ(bold->getOverlaySpecList() ? bold->getOverlaySpecList()->size() : 0u, 2u);
    return form;
  }
  // The image window closes: its domain tells its observers and goes.
  void CloseBoldWindow() {
    delete std::exchange(bold, nullptr);
    window.domain = nullptr;
  }
  // File > Exit: every BOLD window goes; nothing may reach the closed window
  // (the sanitizer build reports a use after free).
  void Exit(TBoldForm *form) {
    EXPECT_EQ(form->GetBoldDomain(), nullptr);
    EXPECT_EQ(form->GetStructuralDomain(), nullptr);
    EXPECT_FALSE(form->isVisible());
    ActmapWindows::CloseAll();
    EXPECT_TRUE(TBoldForm::GetInstances().empty());
  }
  FakeWindow window;
  WinDomain *bold = nullptr;
  std::string palettes;
};

// The reformat window on the structural that carries the maps, with the BOLD
// page beside it: every control of the page that changes the structural's
// maps changes the reformat views too, to what a reformat window opened at
// that moment shows; a plain redraw of the structural leaves what the
// reformat window set itself.
TEST_F(BoldOnItsOwnWindow, TheReformatViewsFollowTheirBoldPage) {
  SelfDropped();
  using Pictures = std::array<std::vector<uint8_t>, 3>;
  const auto pictures = [](TMPRForm &f) {
    Pictures p;
    for (size_t v = 0; v < 3; ++v)
      p[v] = f.Model().fViewPics[v].pixels;
    return p;
  };
  // What a reformat window made now of the structural shows. Its closing
  // takes the interaction pages' state along: the shown one's is set again.
  const auto fresh = [&] {
    std::pair<Pictures, int> shown;
    {
      TMPRForm now(nullptr, bold);
      now.setAttribute(Qt::WA_DeleteOnClose, false);
      shown = {pictures(now), now.Model().OverlayCount()};
    }
    TInteractionFrames::GetInstance()->SetActiveWinDomain(bold);
    return shown;
  };
  auto reformat = std::make_unique<TMPRForm>(nullptr, bold);
  reformat->setAttribute(Qt::WA_DeleteOnClose, false);
  ASSERT_TRUE(reformat->IsBuilt());
  ASSERT_EQ(reformat->Model().OverlayCount(), 2);
  QWidget page;
  TBOLDFrame *frame = TBOLDFrame::GetInstance();
  frame->SetTheParent(&page);
  frame->Init();
  ASSERT_EQ(frame->GetOverlayDomain()->GetRefDomain(), bold);
  ASSERT_EQ(frame->listContrast->count(), 2);
  frame->listContrast->setCurrentRow(1);
  frame->listContrastClick();
  const double T = frame->LargestT();
  ASSERT_GT(T, 0.0);

  struct Control {
    const char *name;
    std::function<void()> use;
  } const controls[] = {
      {"t typed, Enter",
       [&] {
         frame->TValueEdit->setText(QString::number(T * 3 / 8, 'g', 12));
         frame->TValueEditKeyDown(13);
       }},
      {"bar moved", [&] { frame->TValueLMDTrackBar->setValue(60); }},
      {"p typed, Enter",
       [&] {
         frame->PValueEdit->setText("0.5");
         frame->PValueEditKeyDown(13);
       }},
      {"threshold all", [&] { frame->CheckThresholdAll->click(); }},
      {"bar moved for all", [&] { frame->TValueLMDTrackBar->setValue(20); }},
      {"map hidden", [&] { frame->listContrast->item(0)->setCheckState(Qt::Checked); }},
      {"map shown", [&] { frame->listContrast->item(0)->setCheckState(Qt::Unchecked); }},
      {"colour", [&] { frame->ColorItemClick(static_cast<int>(actmap::MapColour::Green)); }},
      {"view in MPR off", [&] { frame->ViewInMPRCheckBox->click(); }},
      {"view in MPR on", [&] { frame->ViewInMPRCheckBox->click(); }},
  };
  for (const Control &c : controls) {
    const Pictures before = pictures(*reformat);
    c.use();
    EXPECT_TRUE(pictures(*reformat) != before) << c.name;
    const auto now = fresh();
    EXPECT_EQ(reformat->Model().OverlayCount(), now.second) << c.name;
    EXPECT_TRUE(pictures(*reformat) == now.first) << c.name;
  }
  EXPECT_EQ(reformat->Model().OverlayCount(), 2);
  // A move without a drag (a key, the wheel) has no release: the 3D view's threshold follows at once.
  frame->TValueLMDTrackBar->setValue(30);
  EXPECT_EQ(frame->GetOverlayDomain()->GetTValue(), frame->TValueEdit->text().toDouble());

  // The reformat window's own overlay window stays over redraws of the structural.
  TImageVolume &map = *reformat->Model().fOvlVols[1];
  map.windowMin = static_cast<int16_t>(map.windowMin + 7);
  const int own = map.windowMin;
  bold->notifyUpdateBitmap();
  EXPECT_EQ(reformat->Model().fOvlVols[1]->windowMin, own);
  reformat.reset();
  TBOLDFrame::DeleteInstance();
}

TEST_F(BoldOnItsOwnWindow, ClosingItEndsBothParts) {
  TBoldForm *form = SelfDropped();
  form->show();
  CloseBoldWindow();
  Exit(form);
}

// A window that cannot take the maps (no palette to read) says so and drops
// its overlays; the analysis lets it go.
TEST_F(BoldOnItsOwnWindow, AWindowThatCannotTakeTheMapsEndsTheLink) {
  TBoldForm *form = TBoldForm::CreateInstance(nullptr, bold);
  form->TabLoadDesignShow(true);
  Process(form);
  fs::create_directories(root + "no-palettes");
  TPaletteManager::GetInstance()->SetPaletteDirectory(root + "no-palettes");
  sink.Clear();
  form->ListContrastDrop(bold);
  EXPECT_EQ(sink.Texts(itError).size(), 1u);
  EXPECT_EQ(form->GetStructuralDomain(), nullptr);
  CloseBoldWindow();
  Exit(form);
}

TEST_F(BoldOnItsOwnWindow, ExitWithTheWindowOpenLeavesItUnwatched) {
  SelfDropped();
  ActmapWindows::CloseAll();
  EXPECT_TRUE(TBoldForm::GetInstances().empty());
  // Its closing reaches no analysis window any more.
  CloseBoldWindow();
}

TEST_F(BoldOnItsOwnWindow, ItStaysWatchedOnceItsOverlaysAreDeleted) {
  TBoldForm *form = SelfDropped();
  // A new contrast clicked in the list: its map is made and the overlays go.
  form->BtnAddContrastClick();
  form->listContrastClick();
  EXPECT_EQ(form->GetStructuralDomain(), nullptr);
  EXPECT_EQ(form->GetBoldDomain(), bold);
  CloseBoldWindow();
  Exit(form);
}

TEST_F(BoldOnItsOwnWindow, ItStaysWatchedWhenAnotherStructuralIsDropped) {
  TBoldForm *form = SelfDropped();
  FakeWindow t1Window;
  std::unique_ptr<WinDomain> t1(
      ImageWindowDomain(&t1Window, 8, 8, 2, 1, [](int s, int, int k) { return int16_t(300 + 10 * s + k); }));
  t1Window.domain = t1.get();
  form->ListContrastDrop(t1.get());
  EXPECT_EQ(form->GetStructuralDomain(), t1.get());
  ASSERT_TRUE(t1->getOverlaySpecList());
  EXPECT_EQ(t1->getOverlaySpecList()->size(), 2u);
  // The analysis of the closed series takes its maps off the structural and lets it go.
  CloseBoldWindow();
  EXPECT_EQ(form->GetBoldDomain(), nullptr);
  EXPECT_EQ(form->GetStructuralDomain(), nullptr);
  EXPECT_TRUE(!t1->getOverlaySpecList() || t1->getOverlaySpecList()->empty());
  ActmapWindows::CloseAll();
  EXPECT_TRUE(TBoldForm::GetInstances().empty());
}

} // namespace
