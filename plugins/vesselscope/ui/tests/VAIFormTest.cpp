// The VAI window through the window suite of the windows over a
// multi-channel domain, with fake Volumetrix, Bolusflow and Studybase
// modules; and what only it has: the analyser, the strip's ADC item, the
// progress bar and the panel's pages.

#include "app/tests/AppTestSupport.h"
#include "parameters/MCAttrib.h"
#include "parameters/PerfusionAttrib.h"
#include "parameters/TBatchAttrib.h"
#include "platform/rtl/Exception.h"
#include "plugins/mcshared/tests/TwinFormCases.h"
#include "plugins/vesselscope/ROIAnalyzer.h"
#include "plugins/vesselscope/VAIPluginInstance.h"
#include "plugins/vesselscope/ui/TVAIForm.h"
#include "plugins/vesselscope/ui/TVAIVolRendFrame.h"
#include "plugins/vesselscope/ui/TVAIWinDomainFrame.h"
#include "regionkit/ROIstruct.h"
#include "regionkit/ui/RoiChart.h"
#include "regionkit/ui/TImHistOptionsForm.h"
#include "stagechain/PipeLineController.h"
#include "stagechain/Task.h"
#include "testsupport/ui/WidgetTreeDump.h"
#include "utilities/ui/TThumbnailForm.h"
#include "utilities/ui/tests/UiTestEnv.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDoubleSpinBox>
#include <QElapsedTimer>
#include <QFile>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>

#include <gtest/gtest.h>

#include <tuple>
#include <utility>
#include <vector>

struct VesselscopeFormCase {
  using Instance = VAIPluginInstance;
  using Form = TVAIForm;
  using Frame = TVAIVolRendFrame;
  static constexpr const char *kPlugin = "Vesselscope";
  static constexpr const char *kPartner = "Bolusflow";
  static constexpr const char *kTitle = "Vessel Architectural Imaging Perfusion Module (beta version)";
  static constexpr const char *kObjectName = "VAIForm";
  static constexpr const char *kFormCookie = "VAIForm";
  static constexpr const char *kFrameParentCookie = "VAIVolRendFrameParent";
  static constexpr const char *kNoPartner = "Perfusion module not found!";
  static constexpr const char *kNoDomain = "TVAIForm():\tTMCDomain interface not found.";
  static constexpr const char *kActiveModule = "setActiveModule(0)";
  static inline const std::vector<std::string> kMPRDomainCalls = {};
  // The window, the panel and its analyser before the panel cookies are
  // set; the strip after; the viewers open last.
  static inline const std::vector<bool> kLookups = {false, false, false, true};
  static constexpr bool kStripAtViewers = true;
  static constexpr bool kFollowsReformatDomain = false;
  static constexpr bool kOverlayActionVisible = false;
  static constexpr bool kResetsMapCounts = false;
  static constexpr const char *kDumpFile = "VAIForm-tree.txt";
  using Settings = VAIAttrib;
  // The dual-echo curves and their settings; no time-to-peak limit and no
  // signal conversion.
  static inline const std::vector<TwinControlRow> kOwnPageRows = {
      {"MarkedImageAsComboBox", "", "Set marked (red line)  image number as:", "",
       "Baseline max|Analysis limit (Exclude after) @0"},
      {"baselineMaxEdit", "", "Baseline max: ", "", "2"},
      {"LastImgEdit", "", "Exclude after:", "", "0"},
      {"UpscaleFactSpinEdit", "", "Temp res upscale factor:", "", "1..6 = 3, 1 decimals"},
      {"LeakageCorrCheckBox", "", "Apply leakage correction", "", "on"},
      {"ShowTICRadioButton", "", "Dynamic R2 curves", "", "on"},
      {"ShowLoopsRadioButton", "", "Hysteresis curves", "", "off"},
      {"SetAsAIFBitBtn", "", "Set as AIF", "", ""},
      {"ShowLesionMaskCurveBitBtn", "", "Show lesion TIC", "", ""},
      {"ShowNoiseLevelCheckBox", "Pre-process options",
       "Show noise level:", "Show current noise level threshold applied to perfusion series", "off"},
      {"maxTTPEdit", nullptr, "", "", "absent"},
      {"MEDispComboBox", nullptr, "", "", "absent"},
      {"SIConvComboBox", nullptr, "", "", "absent"},
  };
  static void Install() { InstallVesselscopeWindows(); }
  static void Remove() { RemoveVesselscopeWindows(); }
  static QAction *Exit(TVAIForm &form) { return form.Exit1; }
};

INSTANTIATE_TYPED_TEST_SUITE_P(Vesselscope, TwinFormTest, VesselscopeFormCase);

namespace {

using Calls = std::vector<std::string>;

using VAIFormTest = TwinFormTest<VesselscopeFormCase>;

// What the VAI window adds to the shared handshake: the region curve
// analyser follows the window, Bolusflow goes to the panel, Studybase only
// when loaded, and the panels keep their sizes.
TEST_F(VAIFormTest, TheHandshakeBindsTheAnalyserAndHandsBolusflowToThePanel) {
  TVAIForm *form = Open();
  ASSERT_NE(form, nullptr);
  EXPECT_EQ(ROIAnalyzer::getInstance()->fDomain, &window);
  EXPECT_EQ(form->BackPanel->minimumSize(), QSize(512, 512));
  EXPECT_EQ(form->Panel1->minimumSize(), QSize(128, 128));
  TVAIVolRendFrame *frame = TVAIVolRendFrame::getInstance();
  EXPECT_EQ(frame->logic().fBolusflowPlugin, host.getPlugin("Bolusflow"));
  EXPECT_EQ(frame->logic().fStudybasePlugin, nullptr); // no Studybase: accepted
}

TEST_F(VAIFormTest, StudybaseWhenLoadedGoesToThePanel) {
  host.Add("Studybase");
  Open();
  EXPECT_EQ(TVAIVolRendFrame::getInstance()->logic().fStudybasePlugin, host.getPlugin("Studybase"));
}

TEST_F(VAIFormTest, StripAndPanelWidgets) {
  // A parametric map while a target VOI is set: its picture is not cropped to it.
  TestWindow map("Map");
  map.derived = true;
  map.AddImages(2, 16, 16, [](int i, int k) { return k * (i + 1); });
  host.windows.push_back(&map);
  domain.r_getVOIAnalysisScope = TMCDomainInterface::vsTargetVoi;
  domain.funcVoi[1] = 4;
  domain.funcVoi[3] = 4;
  TVAIForm *form = Open();
  TVAIWinDomainFrame *strip = form->DomainFrame();
  EXPECT_EQ(strip->SourcePanel->text(), "   Source datasets:");
  EXPECT_EQ(strip->DerivedPanel->text(), "   Parametric maps:");
  QStringList items;
  for (QAction *a : strip->fPopupMenu->actions())
    items << a->text();
  EXPECT_EQ(items, (QStringList{"Set as ADC series", "Close"}));
  ASSERT_EQ(strip->Thumbnails().size(), 2u);
  EXPECT_EQ(strip->Thumbnails()[1]->GetWinDomainIF(), &map);
  // A map open when the window opened stands with the source series, as in
  // the multi-channel window.
  EXPECT_EQ(strip->Thumbnails()[1]->parentWidget(), strip->fSourceThumbBox->widget());
  EXPECT_EQ(domain.Count("getFuncTargetVOI") + domain.Count("getVOIAnalysisScope"), 0);
  // Laid out in its panel as the multi-channel strip is: three thumbnails a row.
  EXPECT_EQ(strip->width(), 271);
  EXPECT_EQ(form->DomainPanel->width(), 271);
  TVAIVolRendFrame *frame = TVAIVolRendFrame::getInstance();
  EXPECT_EQ(frame->Form->minimumSize(), QSize(502, 915));
  EXPECT_TRUE(frame->widgetResizable());
  EXPECT_EQ(frame->ProgressBar->parentWidget(), frame->CoregPanel);
  EXPECT_FALSE(frame->ProgressBar->isVisibleTo(frame));
  EXPECT_EQ(frame->TDSpinEdit->value(), 1500);
  // Seven glyphs; the curve button ends on the second with its closed caption.
  EXPECT_EQ(frame->bitmaps().size(), 7u);
  EXPECT_EQ(frame->ShowRoiIntensityBitBtn->text(), "Show ROI dynamic data");
  EXPECT_EQ(frame->SavePxlBitBtn->text(), "Save");
  EXPECT_EQ(frame->SavePxlBitBtn->parentWidget(), frame->HistPanel);

  QObject notAWidget;
  const struct {
    std::function<void()> call;
    const char *message;
  } table[] = {
      {[&] { strip->setParent(&notAWidget); }, "TVAIWinDomainFrame::setParent(): Improper parent."},
      {[&] { frame->setParent(&notAWidget); }, "TVAIVolRendFrame::setParent():\tImproper parent."},
  };
  for (const auto &row : table) {
    try {
      row.call();
      ADD_FAILURE() << row.message;
    } catch (const plat::Exception &e) {
      EXPECT_EQ(std::string(e.what()), row.message);
    }
  }
  host.Remove(&map); // the host lets go of it before it goes
}

// The display options show what the domain starts with: both links and
// spline interpolation on.
TEST_F(VAIFormTest, DisplayOptionsShowTheLinksAndTheInterpolationInUse) {
  Open();
  TVAIVolRendFrame *frame = TVAIVolRendFrame::getInstance();
  QWidget *page = frame->TabControl->widget(VAIPanelControls::pgDisplayOptions);
  const struct {
    QAbstractButton *button;
    const char *caption;
    bool checked;
  } shown[] = {{frame->LinkLWCheckBox, "Link window settings", true},
               {frame->LinkZoomCheckBox, "Link zoom", true},
               {frame->MPRIntplOn, "Cubic spline", true},
               {frame->MPRIntplOff, "Nearest neighbour", false},
               {frame->VolRendButton, "Launch vol render window", false}};
  for (const auto &row : shown) {
    EXPECT_EQ(row.button->text(), row.caption);
    EXPECT_EQ(row.button->isChecked(), row.checked) << row.caption;
    EXPECT_TRUE(page->isAncestorOf(row.button)) << row.caption;
  }
  frame->LinkZoomCheckBox->click();
  EXPECT_FALSE(frame->logic().controls.LinkZoom);
  EXPECT_EQ(domain.Calls("setLinkZoom"), Calls{"setLinkZoom(false)"});
  frame->MPRIntplOff->click();
  EXPECT_EQ(domain.Calls("setInterpolation"), Calls{"setInterpolation(false, true)"});
  EXPECT_EQ(domain.Count("setLinkLevelWidth"), 0);
  EXPECT_TRUE(frame->LinkLWCheckBox->isChecked());
  EXPECT_FALSE(frame->LinkZoomCheckBox->isChecked());
}

TEST_F(VAIFormTest, AClosingSeriesTakesItsThumbnailAlong) {
  TestWindow map("Map");
  map.derived = true;
  map.AddImages(1, 16, 16, [](int, int k) { return k; });
  host.windows.push_back(&map);
  TVAIWinDomainFrame *strip = Open()->DomainFrame();
  ASSERT_EQ(strip->Thumbnails().size(), 2u);
  map.SendClosing();
  ASSERT_EQ(strip->Thumbnails().size(), 1u);
  EXPECT_EQ(strip->Thumbnails()[0]->GetWinDomainIF(), &window);
  // Its menu no longer reaches the closed series.
  EXPECT_EQ(TVAIThumbnailForm::GetActiveThumbnail(), nullptr);
  strip->SetAsADCseriesClick();
  EXPECT_TRUE(messages.texts.empty());
}

TEST_F(VAIFormTest, TheStripTakesNewMapsClosesThemAndFollowsADropOnTheStructuralPanel) {
  TVAIForm *form = Open();
  TVAIWinDomainFrame *strip = form->DomainFrame();
  TestWindow map("Map");
  map.derived = true;
  map.AddImages(1, 16, 16, [](int, int k) { return k; });
  host.windows.push_back(&map);
  domain.Send({40});
  ASSERT_EQ(strip->Thumbnails().size(), 2u);
  TVAIThumbnailForm *thumb = strip->Thumbnails()[1];
  EXPECT_EQ(thumb->parentWidget(), strip->fDerivedThumbBox->widget());
  EXPECT_EQ(domain.maps, MCDomainList{&map});

  // A drop on the structural panel: the dragged series becomes the structural one.
  strip->Thumbnails()[0]->fMouseDown(Qt::LeftButton, {1, 1});
  domain.Send({43});
  EXPECT_EQ(domain.Calls("setMPRDomain"), Calls{"setMPRDomain(ptr, true)"});

  // "Close" on the map takes it out of the analysis and closes it.
  thumb->fMouseDown(Qt::LeftButton, {1, 1});
  QWidget mapForm;
  map.visual = true;
  map.component = &mapForm;
  mapForm.show();
  strip->DeleteItem->trigger();
  Flush();
  EXPECT_EQ(strip->Thumbnails().size(), 1u);
  EXPECT_TRUE(domain.maps.empty());
  EXPECT_FALSE(mapForm.isVisible());
  host.Remove(&map);
}

TEST_F(VAIFormTest, EachProgressStepShowsAtOnce) {
  Open();
  TVAIVolRendFrame *frame = TVAIVolRendFrame::getInstance();
  Task task("InterCoreg", 0, nullptr, nullptr);
  PipeLineController::getInstance()->SetCurrentTask(&task);
  task.InitProgress("Co-registration", 0, 10);
  EXPECT_TRUE(frame->ProgressBar->isVisibleTo(frame));
  EXPECT_EQ(frame->ProgressBar->maximum(), 10);
  task.StepProgress();
  task.StepProgress();
  // No event loop ran: the bar has its value already.
  EXPECT_EQ(frame->ProgressBar->value(), 2);
  PipeLineController::getInstance()->NotifyTaskFinished();
  EXPECT_FALSE(frame->ProgressBar->isVisibleTo(frame));
  PipeLineController::getInstance()->SetCurrentTask(nullptr);
}

// Lets the frame's idle update run once.
void IdleTicks() {
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < 250)
    QApplication::processEvents(QEventLoop::AllEvents, 20);
}

TEST_F(VAIFormTest, PerfusionPageRunsBolusflowWithItsControlsAndFollowsTheDomain) {
  StubWinDomain functional;
  domain.r_getFuncDomain = &functional;
  domain.r_getTEcount = 1;
  Open();
  TVAIVolRendFrame *frame = TVAIVolRendFrame::getInstance();
  std::vector<unsigned> bolusflow;
  std::vector<int> modes;
  std::vector<std::pair<float, float>> seen; // ADC value and kernel width Bolusflow reads
  host.Add("Bolusflow").onPerform = [&](unsigned i) {
    bolusflow.push_back(i);
    modes.push_back(TBatchAttrib::GetInstance()->iAIFMode);
    const PerfusionAttrib &p = *PerfusionAttrib::GetInstance();
    EXPECT_TRUE(p.fRunFromVAI);
    seen.emplace_back(p.fVAIADCValue, p.fGaussFWHH);
  };
  const PerfusionAttrib user = *PerfusionAttrib::GetInstance();
  // The idle update: one echo disables the VAI maps, no lesion mask the mask scope.
  IdleTicks();
  EXPECT_FALSE(frame->VAMapsGroupBox->isEnabled());
  EXPECT_FALSE(frame->MaskScopeRadioButton->isEnabled());
  EXPECT_TRUE(frame->ProcessBitBtn->isEnabled());
  EXPECT_FALSE(frame->VoiScopeRadioButton->isVisibleTo(frame));
  EXPECT_TRUE(frame->NormVtxAreaCheckBox->isChecked() && frame->SignedVtxAreasCheckBox->isChecked());
  EXPECT_TRUE(frame->rBVCheckBox->isChecked() && frame->LeakageCheckBox->isChecked());
  EXPECT_FALSE(frame->ExtractionCheckBox->isEnabled());
  frame->PopAIFRadioButton->setChecked(true);
  frame->ADCSpinEdit->setValue(85);
  const size_t callsBefore = domain.calls.size();
  frame->GaussKernelSpinEdit->setValue(4);
  // The processing options make no display call.
  EXPECT_EQ(domain.calls.size(), callsBefore);
  frame->ProcessBitBtn->click();
  EXPECT_EQ(bolusflow, (std::vector<unsigned>{1}));
  EXPECT_EQ(modes, (std::vector<int>{3}));
  // The run reads the panel's values; the user's settings come back after it.
  EXPECT_EQ(seen, (std::vector<std::pair<float, float>>{{85.0f, 4.0f}}));
  EXPECT_EQ(VAIAttrib::Perfusion().fVAIADCValue, 85.0f);
  EXPECT_EQ(PerfusionAttrib::GetInstance()->fVAIADCValue, user.fVAIADCValue);
  EXPECT_EQ(PerfusionAttrib::GetInstance()->fGaussFWHH, user.fGaussFWHH);
  EXPECT_FALSE(PerfusionAttrib::GetInstance()->fRunFromVAI);
  // The check button toggles its caption; the dynamic-data button both panels.
  frame->CheckCoregBitBtn->click();
  IdleTicks();
  EXPECT_EQ(frame->CheckCoregBitBtn->text(), "Hide struct <-> func coreg");
  frame->CheckCoregBitBtn->click();
  frame->ShowRoiIntensityBitBtn->setEnabled(true);
  frame->ShowRoiIntensityBitBtn->click();
  EXPECT_EQ(frame->ShowRoiIntensityBitBtn->text(), "Hide ROI dynamic data");
  // Still open after a handler run from another page.
  ASSERT_NE(frame->TabControl->currentIndex(), VAIPanelControls::pgDynamicRoiAnalysis);
  frame->ProcessBitBtn->click();
  EXPECT_FALSE(frame->ChartPanel->isHidden());
  EXPECT_TRUE(frame->logic().controls.ChartPanelVisible);
}

TEST_F(VAIFormTest, LesionPageButtonsFollowEditingAndSaveWithoutStudybaseExplains) {
  StubWinDomain functional;
  domain.r_getFuncDomain = &functional;
  Open();
  TVAIVolRendFrame *frame = TVAIVolRendFrame::getInstance();
  IdleTicks();
  EXPECT_FALSE(frame->SaveMaskToDBBitBtn->isEnabled() || frame->ExitSegmBitBtn->isEnabled());
  domain.r_getPixEditOn = true;
  domain.r_getLesionMaskOn = true;
  IdleTicks();
  ASSERT_TRUE(frame->SaveMaskToDBBitBtn->isEnabled());
  EXPECT_TRUE(frame->RegLesionMask->isEnabled());
  EXPECT_EQ(frame->ToggleMaskBtn->text(), "Hide lesion mask");
  messages.texts.clear();
  frame->SaveMaskToDBBitBtn->click();
  EXPECT_EQ(domain.Calls("saveLesionMask"), (Calls{"saveLesionMask(true)"}));
  ASSERT_EQ(messages.texts.size(), 1u);
  EXPECT_EQ(messages.texts[0].substr(0, 28), "No valid database detected.\n");
  // "Seed growing =>>" without a target VOI starts the placement with the button down.
  domain.r_getVoiIsSet = false;
  frame->SeedGrowingRadioButton->click();
  EXPECT_TRUE(frame->SeedGrowingRadioButton->isChecked());
  EXPECT_TRUE(frame->setTargetVoiSpeedButton->isChecked());
  EXPECT_EQ(domain.Count("toggleTargetVoi"), 1);
}

// The page a control of the panel stands on.
int PageOf(TVAIVolRendFrame &f, QWidget *w) {
  for (int i = 0; i < f.TabControl->count(); ++i)
    if (f.TabControl->widget(i)->isAncestorOf(w))
      return i;
  return -1;
}

// The "Lesion segmentation" page is the shared page in the VAI panel's
// words, with its own buttons beside it, and Show fills it from the settings.
TEST_F(VAIFormTest, LesionPageIsTheSharedPageInItsOwnWordsFilledFromTheSettings) {
  MCAttrib &mc = *MCAttrib::GetInstance();
  mc.seedGrowMode = 1, mc.seedGrow3D = false, mc.brushSize = 11, mc.roundCursor = false, mc.drawTool = 2;
  VAIAttrib &vai = *VAIAttrib::GetInstance();
  const VAIAttrib kept = vai;
  vai.seedGrowSensitivity = 120;
  Open();
  TVAIVolRendFrame &f = *TVAIVolRendFrame::getInstance();
  // Always "Add voxels"; the seed growing and the brush as last set.
  EXPECT_TRUE(f.AddRadioButton->isChecked());
  EXPECT_EQ(mc.drawTool, 0);
  EXPECT_TRUE(f.RemoveRadioButton->isChecked());
  EXPECT_TRUE(f.SG2DRadioButton->isChecked());
  EXPECT_EQ(f.BrushSizeSpinEdit->value(), 11);
  EXPECT_EQ(f.SISensSpinEdit->value(), 120);
  EXPECT_FALSE(f.UseRoundCursCheckBox->isChecked());
  vai = kept;

  const std::tuple<QWidget *, const char *, const char *> words[] = {
      {f.SeedGrowingRadioButton, "Seed growing =>>", "Apply seed growing from current cursor position"},
      {f.SaveButton, "Save mask to file ...", "Save mask to file in Nifti format"},
      {f.ClearOvlButton, "Clear mask", "Delete overlay pixels"},
      {f.SetOvlAsMaskBitBtn, "Load mask from file...", "Load mask from file in Nifti format"},
      {f.SaveMaskToDBBitBtn, "Save mask to DB ...", "Save current mask to dicom database"},
      {f.UndoButton, "Undo last", "Undo last editing"},
      {f.ExitSegmBitBtn, "EXIT segmentation", "Exit lesion segmentation tool"},
      {f.SG2DRadioButton, "2D (input image window only)",
       "Limit seed grow to current slice (input image orientation only)"},
      {f.ToggleMaskBtn, "Show lesion mask", "Show/hide lesion mask <Ctrl+M>"},
      {f.SetTargetVOI2SpeedButton, "Set target VOI", "Set target volume of interest"}};
  for (const auto &[w, caption, hint] : words) {
    EXPECT_EQ(qobject_cast<QAbstractButton *>(w)->text(), caption);
    EXPECT_EQ(w->toolTip(), hint) << caption;
  }
  EXPECT_EQ(f.SeedGrowingRadioButton->statusTip(),
            "Seed growing mode:Left click mouse in seed point in any of the MPR views");
  auto *reg = qobject_cast<QGroupBox *>(f.RegLesionMask->parentWidget());
  ASSERT_TRUE(reg);
  EXPECT_EQ(reg->title(), "Register lesion mask to perfusion series ");
  EXPECT_EQ(reg->toolTip(), "Register lesion mask to functional series");
  EXPECT_EQ(f.SetTargetVOIAction->text(), "Set target VOI");
  EXPECT_EQ(f.SetOvlAsMaskAction, f.LoadLesionMaskAction);
  EXPECT_EQ(f.LoadLesionMaskAction->objectName(), "LoadLesionMaskAction");
  EXPECT_TRUE(f.ToggleLesionMaskAction->shortcut().isEmpty());
  // Each on its page: the mask toggle on "Overlay", the second VOI button on "Lesion stats".
  for (QWidget *w :
       std::initializer_list<QWidget *>{f.BrushSizeSpinEdit, f.SGThrsTrackBar, f.MorphOpGroupBox, f.VolEdit,
                                        f.VoxCountEdit, f.LMDColorEdit, f.MaskOpacityTrackBar,
                                        f.ClearOvlButton, f.SaveMaskToDBBitBtn, f.setTargetVoiSpeedButton})
    EXPECT_EQ(PageOf(f, w), VAIPanelControls::pgLesionSegmentation) << w->metaObject()->className();
  EXPECT_EQ(PageOf(f, f.ToggleMaskBtn), VAIPanelControls::pgOverlay);
  EXPECT_EQ(PageOf(f, f.SetTargetVOI2SpeedButton), VAIPanelControls::pgLesionStats);
}

TEST_F(VAIFormTest, LesionPageControlsReachTheSegmenterAndTheDomain) {
  StubWinDomain functional;
  ROIstruct size;
  size.volume = 2.5f, size.count = 40;
  domain.r_getLesionStats = &size;
  Open();
  TVAIVolRendFrame &f = *TVAIVolRendFrame::getInstance();
  IdleTicks();
  EXPECT_FALSE(f.UndoButton->isEnabled() || f.MorphOpGroupBox->isEnabled() ||
               f.SetOvlAsMaskBitBtn->isEnabled());
  EXPECT_TRUE(f.ToggleMaskBtn->isEnabled());
  // "Show lesion mask" shows the mask; its caption follows.
  f.ToggleMaskBtn->click();
  EXPECT_EQ(domain.Calls("setDisplayLesionMask"), Calls{"setDisplayLesionMask(true)"});
  domain.r_getLesionMaskOn = true;
  IdleTicks();
  EXPECT_EQ(f.ToggleMaskBtn->text(), "Hide lesion mask");

  // Editing without a functional series: all but "Register >>" may act.
  domain.r_getPixEditOn = true;
  IdleTicks();
  EXPECT_TRUE(f.UndoButton->isEnabled() && f.MorphOpGroupBox->isEnabled() && f.SaveButton->isEnabled() &&
              f.SetOvlAsMaskBitBtn->isEnabled() && f.ClearOvlButton->isEnabled());
  EXPECT_FALSE(f.RegLesionMask->isEnabled() || f.ToggleMaskBtn->isEnabled());
  domain.r_getFuncDomain = &functional;
  IdleTicks();
  EXPECT_TRUE(f.RegLesionMask->isEnabled());

  domain.calls.clear();
  f.BrushSizeSpinEdit->setValue(7);
  f.UseRoundCursCheckBox->click();
  f.SGReplaceRadioButton->click();
  f.MorphEffectSizeLMDTrackBar->setValue(3);
  f.DilateButton->click();
  f.SaveButton->click();
  f.UndoButton->click();
  f.ClearOvlButton->click();
  f.MaskOpacityTrackBar->setValue(20);
  f.PickMaskColour(QColor(0, 255, 0));
  const MCAttrib &mc = *MCAttrib::GetInstance();
  EXPECT_EQ(mc.brushSize, 7);
  EXPECT_FALSE(mc.roundCursor); // it opened as set: round
  EXPECT_EQ(mc.seedGrowMode, 2);
  EXPECT_EQ(mc.morphOperation, 1);
  EXPECT_EQ(mc.morphSize, 3);
  EXPECT_EQ(domain.calls,
            (Calls{"doMorphOp()", "saveLesionMask(false)", "undoLesionMask()", "clearPixEditOvl()",
                   "setOvlMaskOpacity(0.2, true)", "setOverlayMaskColor(65280, true)"}));
  EXPECT_TRUE(f.LMDColorEdit->styleSheet().contains("#00ff00"));
  // In 3D a threshold reaches the segmenter when the thumb is let go only.
  f.SGThrsTrackBar->setSliderDown(true);
  f.SGThrsTrackBar->setValue(40);
  EXPECT_EQ(domain.Count("setPixEditThres"), 0);
  f.SGThrsTrackBar->setSliderDown(false);
  EXPECT_EQ(domain.Calls("setPixEditThres"), Calls{"setPixEditThres(40)"});

  // The mask's size (aspect 50).
  domain.Send({50});
  EXPECT_EQ(f.VolEdit->text(), QString("2") + QLocale().decimalPoint() + "500");
  EXPECT_EQ(f.VoxCountEdit->text(), "40");

  // "Load mask from file...": a file that gives no overlay leaves the mask.
  messages.texts.clear();
  f.logic().fileDialog = [](const PanelFileDialog &request, std::string &path) {
    EXPECT_EQ(request.title, "Load lesion mask");
    path = "/nowhere/mask.nii";
    return true;
  };
  f.SetOvlAsMaskBitBtn->click();
  EXPECT_EQ(messages.texts, std::vector<std::string>{"Failed to load lesion mask as overlay"});
  EXPECT_EQ(domain.Count("setDomainOvlAsMask"), 0);

  // "Set target VOI" on the statistics page leaves segmentation first; both
  // buttons show the placement.
  domain.calls.clear();
  f.SetTargetVOI2SpeedButton->click();
  EXPECT_EQ(domain.Calls("setGuiPixEditOff"), Calls{"setGuiPixEditOff()"});
  EXPECT_EQ(domain.Count("toggleTargetVoi"), 1);
  IdleTicks();
  EXPECT_TRUE(f.SetTargetVOI2SpeedButton->isChecked() && f.setTargetVoiSpeedButton->isChecked());
  f.setTargetVoiSpeedButton->click();
  IdleTicks();
  EXPECT_FALSE(f.SetTargetVOI2SpeedButton->isChecked() || f.setTargetVoiSpeedButton->isChecked());
  domain.r_getLesionStats = nullptr;
}

TEST_F(VAIFormTest, AFixedYAxisTakesTheTypedRangeAndTheTopScaleNumbersTheScans) {
  Open();
  TVAIVolRendFrame &f = *TVAIVolRendFrame::getInstance();
  PerfusionAttrib &perf = *PerfusionAttrib::GetInstance();
  const float dt = perf.fDelT;
  perf.fDelT = 1.5f;
  std::vector<float> echo = {0, 1, 4, 2, 1, 0};
  auto draw = [&] {
    f.Run([&] { f.logic().updateRoiIntensityCurves(echo.data(), nullptr, echo.data(), nullptr, 6, 1); });
  };
  RoiChart &chart = *f.ROIIntensityChart;
  draw();
  // Automatic: the edits show the axis' range.
  EXPECT_NEAR(f.MaxYEdit->value(), chart.LeftMax(), 1e-3);
  EXPECT_NEAR(f.MinYEdit->value(), chart.LeftMin(), 1e-3);
  f.FixYaxisCheckBox->click();
  f.MinYEdit->setValue(-2);
  f.MaxYEdit->setValue(10);
  draw();
  EXPECT_EQ(chart.LeftMin(), -2);
  EXPECT_EQ(chart.LeftMax(), 10);
  EXPECT_EQ(f.MaxYEdit->value(), 10);

  EXPECT_EQ(chart.TopTitle(), "Scan number");
  EXPECT_EQ(chart.TopNumbers(),
            (std::vector<std::pair<int, double>>{{0, 0}, {1, 1.5}, {2, 3}, {3, 4.5}, {4, 6}, {5, 7.5}}));
  EXPECT_TRUE(chart.Series(0)->stairs);
  perf.fDelT = dt;
}

// "Show ROI dynamic data" opens the chart with its settings panel below it,
// which holds the marker's choice and the edits it fills; the region size
// stays on the page while both are closed.
TEST_F(VAIFormTest, TheDynamicSettingsOpenWithTheChartAndTheRegionSizeStaysOnThePage) {
  domain.r_getFuncDomain = &window;
  Open();
  TVAIVolRendFrame &f = *TVAIVolRendFrame::getInstance();
  f.TabControl->setCurrentIndex(VAIPanelControls::pgDynamicRoiAnalysis);
  IdleTicks();
  for (QWidget *w :
       std::initializer_list<QWidget *>{f.MarkedImageAsComboBox, f.baselineMaxEdit, f.LastImgEdit,
                                        f.UpscaleFactSpinEdit, f.LeakageCorrCheckBox, f.FixYaxisCheckBox})
    EXPECT_TRUE(f.DynSettingsPanel->isAncestorOf(w)) << w->objectName().toStdString();
  EXPECT_TRUE(f.ChartPanel->isAncestorOf(f.SetAsAIFBitBtn));
  EXPECT_EQ(PageOf(f, f.ROISizeComboBox), VAIPanelControls::pgDynamicRoiAnalysis);
  EXPECT_FALSE(f.ChartPanel->isAncestorOf(f.ROISizeComboBox));
  EXPECT_TRUE(f.ChartPanel->isHidden());
  EXPECT_TRUE(f.ROISizeComboBox->isVisibleTo(&f));
  ASSERT_TRUE(f.ShowRoiIntensityBitBtn->isEnabled());
  f.ShowRoiIntensityBitBtn->click();
  EXPECT_EQ(f.ShowRoiIntensityBitBtn->text(), "Hide ROI dynamic data");
  EXPECT_TRUE(f.DynSettingsPanel->isVisibleTo(&f));
  EXPECT_TRUE(f.MarkedImageAsComboBox->isVisibleTo(&f));
  domain.r_getFuncDomain = nullptr;
}

TEST_F(VAIFormTest, TheHistogramOptionsChooseBetweenPaletteAndRedBars) {
  Open();
  TVAIVolRendFrame &f = *TVAIVolRendFrame::getInstance();
  VAIAttrib &vai = *VAIAttrib::GetInstance();
  const VAIAttrib kept = vai;
  vai.histUsePalColors = true;
  std::list<double> values = {1, 2, 3, 4};
  domain.r_getRoiPxls = &values;
  bool shown = false, ticked = false;
  uitest::Answer<TImHistOptionsForm>([&](TImHistOptionsForm &d) {
    shown = !d.UsePalColorsCheckBox->isHidden();
    ticked = d.UsePalColorsCheckBox->isChecked();
    EXPECT_EQ(d.UsePalColorsCheckBox->text(), "Use active palette colors for histogram bars");
    d.UsePalColorsCheckBox->setChecked(false);
    d.OKButton->click();
  });
  f.HistOptionsBitBtn->click();
  EXPECT_TRUE(shown && ticked);
  EXPECT_FALSE(vai.histUsePalColors);
  // The plain bars: one red series.
  ASSERT_EQ(f.fHistoChart->SeriesCount(), 1);
  EXPECT_EQ(f.fHistoChart->Series(0)->colour, 0x0000FF);
  // Cancelled, the choice stays.
  uitest::Answer<TImHistOptionsForm>([](TImHistOptionsForm &d) {
    d.UsePalColorsCheckBox->setChecked(true);
    d.CancelButton->click();
  });
  f.HistOptionsBitBtn->click();
  EXPECT_FALSE(vai.histUsePalColors);
  domain.r_getRoiPxls = nullptr;
  vai = kept;
}

TEST_F(VAIFormTest, ChartPagesDrawTheCurvesAndTheLoopAndCopyTheIntensityChart) {
  Open();
  TVAIVolRendFrame *frame = TVAIVolRendFrame::getInstance();
  QStringList pages;
  for (int i = 0; i < frame->TabControl->count(); ++i)
    pages << frame->TabControl->tabText(i);
  EXPECT_EQ(pages, (QStringList{"Display options", "Overlay", "ROI stats", "Lesion segmentation",
                                "Dynamic ROI analysis", "Perfusion Analysis", "Lesion stats", "Image format",
                                "Help"}));
  QStringList series;
  for (int i = 0; i < frame->ROIIntensityChart->SeriesCount(); ++i)
    series << frame->ROIIntensityChart->Series(i)->title;
  EXPECT_EQ(series, (QStringList{"Marker", "TE#1", "TE#2", "g-var (TE#1)", "g-var (TE#2)"}));
  EXPECT_EQ(frame->ROIIntensityChart->LeftTitle(), "Change in R2/R2* (sec^-1)");

  // The curves as the panel leaves them; a second echo switched off.
  VAIVolRendPanel &p = frame->logic();
  VAIPanelControls &c = p.controls;
  c.CurveTE1.points = {{0, 1}, {1.5, 4}, {3, 2}};
  c.GvarTE1.points = {{0, 1}, {0.5, 2}, {1, 3}};
  c.CurveTE2.active = c.GvarTE2.active = false;
  p.chart->Redraw();
  EXPECT_EQ(frame->ROIIntensityChart->Series(1)->points.size(), 3u);
  EXPECT_FALSE(frame->ROIIntensityChart->Series(2)->visible);
  EXPECT_FALSE(frame->ROIIntensityChart->Series(4)->visible);
  // The loop: its points and one series an arrow, out of the legend.
  c.loopPoints = {{1, 2}, {8, 5}};
  c.loopArrows = {{1, 2, 8, 5, 0x008000}, {8, 5, 0, 0, 0x0000FF}};
  p.loopChanged();
  ASSERT_EQ(frame->HysteresisChart->SeriesCount(), 3);
  EXPECT_EQ(frame->HysteresisChart->Series(0)->points.size(), 2u);
  EXPECT_EQ(frame->HysteresisChart->Series(2)->colour, 0x0000FF);
  EXPECT_FALSE(frame->HysteresisChart->Series(1)->inLegend);

  // Switching the view shows the other chart as last drawn.
  frame->ShowLoopsRadioButton->setEnabled(true);
  frame->ShowLoopsRadioButton->click();
  EXPECT_FALSE(frame->HysteresisChart->isHidden());
  EXPECT_TRUE(frame->ROIIntensityChart->isHidden() && frame->DynSettingsPanel->isHidden());
  EXPECT_EQ(frame->HysteresisChart->Series(0)->points.size(), 2u);
  // "Copy chart" copies the intensity chart while the loop shows.
  QApplication::clipboard()->clear();
  frame->CopyCurvesBitBtn->click();
  const QImage copied = QApplication::clipboard()->image();
  EXPECT_EQ(copied, frame->ROIIntensityChart->grab().toImage());
  EXPECT_NE(copied, frame->HysteresisChart->grab().toImage());
  frame->ShowTICRadioButton->click();
  EXPECT_TRUE(frame->HysteresisChart->isHidden());
  EXPECT_FALSE(frame->ROIIntensityChart->isHidden());
}

TEST_F(VAIFormTest, LesionStatsPageShowsTheStatisticsAndTheHistogram) {
  Open();
  TVAIVolRendFrame *frame = TVAIVolRendFrame::getInstance();
  ROIstruct stats;
  stats.mean = 2.5f, stats.count = 4;
  std::list<double> values = {1, 2, 3, 4};
  // Red bars: no palette file is read.
  VAIAttrib::GetInstance()->histUsePalColors = false;
  domain.r_getLesionStats = &stats;
  domain.r_getRoiPxls = &values;
  // The domain's statistics notification.
  domain.notify(Domain::makeAspectSet(49));
  EXPECT_EQ(frame->LesionMeanEdit->text(), "2.5");
  EXPECT_EQ(frame->VoxelCountEdit->text(), "4");
  EXPECT_EQ(frame->fHistoChart->LeftTitle(), "Rel. frequency");
  EXPECT_GT(frame->fHistoChart->SeriesCount(), 0);
  EXPECT_TRUE(frame->HistPanel->isHidden());
  frame->ShowHistBitBtn->setEnabled(true);
  frame->ShowHistBitBtn->click();
  EXPECT_FALSE(frame->HistPanel->isHidden());
  EXPECT_EQ(frame->ShowHistBitBtn->text(), "Hide histogram");
  domain.r_getLesionStats = nullptr;
  domain.r_getRoiPxls = nullptr;
  VAIAttrib::GetInstance()->histUsePalColors = true;
}

} // namespace
