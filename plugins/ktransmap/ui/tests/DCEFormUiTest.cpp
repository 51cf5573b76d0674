// The DCE analysis window, its AIF display and the settings dialog, offscreen:
// opened by the plug-in's action 0 on a small dynamic series, with the
// converted series made by the test and Aligner a fake plug-in.

#include "mapcalc/ArithmAttrib.h"
#include "modloader/ModloaderReference.h"
#include "parameters/GeneralAttrib.h"
#include "parameters/PermeabilityAttrib.h"
#include "pixstore/TAttWin.h"
#include "pixstore/tests/PatientAnswers.h"
#include "plugins/ktransmap/DCEPluginInstance.h"
#include "plugins/ktransmap/tests/DCEPluginTestSupport.h"
#include "plugins/ktransmap/tests/DCETestSupport.h"
#include "plugins/ktransmap/ui/TAIFDispForm.h"
#include "plugins/ktransmap/ui/TDCEForm.h"
#include "plugins/ktransmap/ui/TPermeabilitySettingsForm.h"
#include "regionkit/ui/RoiChart.h"
#include "stagechain/PipeLineController.h"
#include "utilities/NApplicationGlobals.h"
#include "utilities/Observable.h"
#include "utilities/ui/TGeneralDialogForm.h"
#include "utilities/ui/tests/UiTestEnv.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Plug-in action 0 opens the window on `raw`, the test's builder hands it `conv` as the converted
// series, and the tests then click widgets or call handlers and compare widgets, form fields,
// stored settings and recorded messages. The series report changes through an Observable as bit
// masks: 19 for a zoom, 31 for a region, 35 for the end of a co-registration; the last needs the
// 64-bit `1ull`. Settings, hooks, the plug-in reference, the message sink and the pipeline are
// global, so a test sets what opening reads before it calls `Open`. The settings dialog is tested
// by itself, without series or window.
constexpr unsigned long long Bit(int a) { return 1ull << a; }

// A series that its windows observe, with a zoom of its own.
class FormDomain : public RecordingDomain {
public:
  FormDomain(int dynamics, int w, int h) : RecordingDomain(1, dynamics, w, h) {}
  Observable *getObservable() override { return &observable; }
  // Null until a zoom is set, so the form also meets a series without one. A test that writes
  // `zoom` directly must set `zoomed` too.
  TRect *getZoomRect() override { return zoomed ? &zoom : nullptr; }
  int getDisplayedImageSize() override { return 256; }
  // Notifies from inside the setter, while the form is still handling the first notification. A
  // form that answered every notification would bounce the zoom between the two series;
  // `zoomRectCalls` makes such an echo visible.
  void setZoomRect(TRect *r, bool) override {
    zoom = *r;
    zoomed = true;
    ++zoomRectCalls;
    observable.notify(Bit(19)); // the mirrored zoom notifies again
  }
  bool isCoregisteredToIF(WinDomainInterface *) override { return coregistered; }
  bool getIsRealigned() override { return false; }
  // `overlays` owns the spec and `specs` lists bare pointers to it. The newest overlay becomes the
  // current one: after the first call the index is 0, after the second 1.
  void addWinDomainAsOverlay(WinDomainInterface *, bool) override {
    overlays.push_back(std::make_unique<OverlaySpec>());
    specs.push_back(overlays.back().get());
    current = static_cast<uint8_t>(specs.size() - 1);
  }
  OverlaySpecList *getOverlaySpecList() override { return specs.empty() ? nullptr : &specs; }
  uint8_t *getCurrentOverlayIndexPtr() override { return specs.empty() ? nullptr : &current; }
  // Empties the list whatever the argument, but leaves the objects in `overlays`, so a spec
  // pointer taken earlier stays valid as long as this series lives.
  void deleteOverlay(bool) override {
    log.push_back("overlay deleted");
    specs.clear();
  }
  void doMPR() override { log.push_back("mpr"); }
  // Twice the first pixel, so a region curve can't be confused with a pixel curve: where the pixel
  // is 500, the region gives 1000.
  float getRoiMean(nImage *image) override { return image->pixels[0] * 2.0f; }

  Observable observable;
  TRect zoom{};
  bool zoomed = false, coregistered = true;
  int zoomRectCalls = 0;
  std::vector<std::unique_ptr<OverlaySpec>> overlays;
  OverlaySpecList specs;
  uint8_t current = 0;
};

class FakeAligner : public VLMPluginInstanceInterface {
public:
  void init(VLMHostInterface *) override {}
  std::string getName() override { return "Aligner"; }
  std::string getPackageName() override { return "Aligner"; }
  // Twelve actions make 11 the highest index, the one that can be told to throw.
  unsigned getNumActions() override { return 12; }
  std::string getActionName(unsigned) override { return {}; }
  std::string getActionDescription(unsigned) override { return {}; }
  std::string getQualifiedActionName(unsigned) override { return {}; }
  bool isActionEnabled(unsigned) override { return true; }
  bool isMenuAction(unsigned) override { return false; }
  bool isShortCutAction(unsigned) override { return false; }
  bool isCombinedAction(unsigned) override { return false; }
  // The index is recorded before the throw, so `actions` lists attempts, including the one that
  // failed.
  bool performAction(unsigned i) override {
    actions.push_back(i);
    if (i == 11 && throws)
      throw std::runtime_error("registration failed");
    return true;
  }
  bool throws = false;
  std::vector<unsigned> actions;
};

// Answers Yes to every question.
class YesSink : public RecordingSink {
public:
  // The base class records the message first, so its text can still be checked. A question with a
  // Yes button gets 6, other boxes get 1.
  int showMessage(EIconType icon, EDialogType buttons, const std::string &h, const std::string &t) override {
    RecordingSink::showMessage(icon, buttons, h, t);
    return buttons == dtYesNo || buttons == dtYesCancelNo ? 6 : 1;
  }
};

// 64 pixels an image, so pixels 0 to 7 are exactly the first row.
constexpr int kN = 20, kW = 8, kH = 8;

class DCEFormTest : public DCETest {
protected:
  void SetUp() override {
    DCETest::SetUp();
    *ArithmAttrib::GetInstance() = ArithmAttrib();
    // Pinned because opening the window reads these settings; a test that needs others changes
    // them between here and `Open`.
    perm().fAutoDetectBaselineRange = false;
    perm().fSIConvType = 0;
    perm().fPopAIFType = 2;
    plugin.init(&host);
    ModloaderReference::getInstance()->setReference(&host);
    InstallDCEWindowMaker();
    Fill(raw);
    Fill(conv);
    // As the plug-in does: the window found by its cookie gets the converted series.
    TDCEForm::SeriesBuilder() = [this](DCEPluginInstance *, WinDomainInterface *d) {
      // Counted before the window is looked up, so `builds` tells how often the form asked for a
      // new series, even if no window was found.
      ++builds;
      if (auto *w = static_cast<DCEAnalysisWindow *>(d->getCookie("DCEWin"))) {
        w->setArithmDomain(&conv);
        w->updateMeanSICurve(true);
      }
    };
    // Computes no maps; it notes what the window would hand over. `handedAIF` stays null as long
    // as processing stops before this point, which the refusal test relies on.
    TDCEForm::MapsRunner() = [this](DCEPluginInstance *, WinDomainInterface *d) {
      auto *w = static_cast<DCEAnalysisWindow *>(d->getCookie("DCEWin"));
      handedAIF = w ? w->getAIFAttrib() : nullptr;
      handedTimes = w ? w->getXvalues()->size() : 0;
    };
  }
  void TearDown() override {
    // The window goes first, while the series, the plug-in and the host it works with still exist.
    delete form;
    form = nullptr;
    RemoveDCEWindowMaker();
    // The builder set in `SetUp` captures this fixture, so it is replaced by one that calls the
    // plug-in before the fixture is destroyed.
    TDCEForm::SeriesBuilder() = [](DCEPluginInstance *p, WinDomainInterface *d) {
      if (p && d)
        p->updateDynPerfSeries(d);
    };
    PipeLineController::deleteInstance();
    ModloaderReference::getInstance()->setReference(nullptr);
    // Registered aligners are locals of the test bodies and no longer exist here, so the list must
    // not keep their pointers.
    host.registered.clear();
    DCETest::TearDown();
  }
  // Baseline 100, a bolus from image 6 in the first pixels.
  static void Fill(FormDomain &d) {
    // Images 0 to 5 are 100 everywhere. From image 6 on, the first row is 500 and the other pixels
    // 140, so image 10, which many checks read, lies within the bolus.
    for (int i = 0; i < kN; ++i)
      for (int p = 0; p < kW * kH; ++p)
        d.dynOrder.getItem(i)->pixels[p] = static_cast<int16_t>(100 + (i >= 6 ? (p < 8 ? 400 : 40) : 0));
  }
  void Open() {
    host.active = &raw;
    ASSERT_TRUE(plugin.performAction(0));
    // The cookie is read as a DCEAnalysisWindow, as in the hooks, and then cast down; the dynamic
    // cast gives null if the window is of another kind.
    form = dynamic_cast<TDCEForm *>(static_cast<DCEAnalysisWindow *>(raw.getCookie("DCEWin")));
    ASSERT_NE(form, nullptr);
    // A fixed size and a run of the event loop settle the layout, so that chart positions in
    // pixels can be used by the mouse tests.
    form->resize(700, 800);
    QApplication::processEvents();
  }

  // Declared before the plug-in that is initialised with its address, so it is destroyed after it.
  FakeHost host;
  DCEPluginInstance plugin;
  // Both series have the same size and content, so a pixel index or an image number means the same
  // in either.
  FormDomain raw{kN, kW, kH}, conv{kN, kW, kH};
  TDCEForm *form = nullptr;
  int builds = 0;
  AIFAttrib *handedAIF = nullptr;
  size_t handedTimes = 0;
};

TEST_F(DCEFormTest, ActionZeroOpensTheWindowAndProcessHandsOverTheAIF) {
  Open();
  EXPECT_EQ(form->windowTitle(), "DCE Image Analysis Module");
  EXPECT_TRUE(form->isVisible());
  EXPECT_EQ(form->fArithmDomain, &conv);
  EXPECT_EQ(form->fPreBolusMin, 1);
  EXPECT_EQ(form->fPreBolusMax, 4);
  EXPECT_EQ(form->fLastImage, kN - 1);
  // The population AIF is ready but hidden until ticked.
  EXPECT_TRUE(form->fPopAIFSet);
  EXPECT_FALSE(form->AIFChart->Series(3)->visible);
  // One map and a fixed T1 are chosen so that Process gets as far as the maps runner; with dragged
  // T1 images and none provided it would stop with a message.
  form->K12CheckBox->setChecked(true);
  form->T1FixedButton->setChecked(true);
  form->ProcessBitBtnClick();
  // The same pointer, not an equal copy: the runner receives the attribute the window itself
  // holds.
  EXPECT_EQ(handedAIF, form->getAIFAttrib());
  EXPECT_EQ(handedTimes, static_cast<size_t>(kN));
  EXPECT_TRUE(perm().fDoK12map);
}

TEST_F(DCEFormTest, DraggedT1ImagesAreNeededWhateverTheConversion) {
  // Both must be set before `Open`, because the T1 button takes its state from the settings when
  // the window opens.
  perm().fSIConvType = 2;
  perm().fFixedT1Baseline = false;
  Open();
  ASSERT_TRUE(form->T1RelImgButton->isChecked());
  form->WashInCheckBox->setChecked(true);
  form->ProcessBitBtnClick();
  EXPECT_EQ(sink.texts.back(),
            "T1 baseline images radio-button chosen but no baseline images provided.\nPlease "
            "drag-and-drop T1 baseline image to its place.");
  EXPECT_EQ(handedAIF, nullptr);
}

TEST_F(DCEFormTest, ACTSeriesTakesTheDifferenceConversion) {
  // Set before `Open`, since the modality is looked at on opening. It overrides the conversion
  // type 0 that `SetUp` stored.
  for (auto &im : raw.images)
    im->GetImageParameters()->modality = MOD_CT;
  raw.dynOrder.getItem(0)->pixels[63] = -1000; // air
  Open();
  EXPECT_EQ(form->fConvType, 2);
  EXPECT_EQ(form->fNoiseLevel, -1);
  EXPECT_EQ(form->SIConvComboBox->currentText(), "SI to delSI");
}

TEST_F(DCEFormTest, RangeLinesAndEdits) {
  Open();
  form->PreBolusRangeButtonClick();
  ASSERT_TRUE(form->fPreBolusMode);
  RoiChart *chart = form->AIFChart;
  // Series 0 is the left line and series 1 the right one; both are vertical, so the x of the first
  // point is enough.
  const QPoint left = chart->PositionOf(chart->Series(0)->points.front());
  const QPoint right = chart->PositionOf(chart->Series(1)->points.front());
  // With more than 20 pixels between the lines, a press 5 pixels right of the left line is still
  // over 15 from the right one and can't pick that up instead.
  ASSERT_GT(right.x() - left.x(), 20);
  const struct {
    int dx;
    bool drags;
  } cases[] = {{4, true}, {-4, true}, {5, false}, {-5, false}};
  // The reach of a line is 4 pixels on both sides, bounds included: 4 starts a drag and 5 does
  // not. Without a drag `fDraggedLine` is -1.
  for (const auto &c : cases) {
    form->AIFChartMouseDown(Qt::LeftButton, QPoint(left.x() + c.dx, 100));
    EXPECT_EQ(form->fDragging, c.drags) << c.dx;
    EXPECT_EQ(form->fDraggedLine, c.drags ? 0 : -1) << c.dx;
    // Ends the drag, so that the next case doesn't start with a line already held.
    form->AIFChartMouseUp();
  }
  // The left line dragged past the right one stays one second before it.
  form->AIFChartMouseDown(Qt::LeftButton, left);
  form->AIFChartMouseMove(QPoint(right.x() + 40, 100));
  EXPECT_FLOAT_EQ(chart->Series(0)->points.front().x(), chart->Series(1)->points.front().x() - 1.0);
  form->AIFChartMouseUp();
  // A second click leaves the mode; the last-image mode below is entered from the normal state.
  form->PreBolusRangeButtonClick();

  // The last-image mode shows its line one image before the last image.
  form->MaxRangeButtonClick();
  // With 20 images the last is 19, so the line stands at 18. This mode uses the right line alone
  // and switches off the chart's own mouse handling until it is left.
  EXPECT_FLOAT_EQ(form->fRightLinePos, static_cast<float>(form->fLastImage - 1));
  EXPECT_FALSE(chart->Series(0)->visible);
  EXPECT_TRUE(chart->Series(1)->visible);
  EXPECT_FALSE(chart->Interactive());
  form->MaxRangeButtonClick();
  EXPECT_TRUE(chart->Interactive());

  // Typed values settle within the ranges.
  form->PreBolusMinEdit->setValue(7);
  EXPECT_EQ(form->PreBolusMinEdit->value(), 4);
  EXPECT_EQ(form->fPreBolusMin, 4);
  // The baseline must end before the last image in use, so typing that image's number gives one
  // less. The result also goes to the shared GeneralAttrib, not just to the form.
  form->PreBolusMaxEdit->setValue(form->MaxRangeEdit->value());
  EXPECT_EQ(form->PreBolusMaxEdit->value(), form->MaxRangeEdit->value() - 1);
  EXPECT_EQ(GeneralAttrib::GetInstance()->preBolusMax, form->fPreBolusMax);
}

TEST_F(DCEFormTest, AZoomIsMirroredOnce) {
  Open();
  // Written directly instead of through `setZoomRect`, so `raw.zoomRectCalls` stays 0 and would
  // count nothing but an echo from the form.
  raw.zoomed = true;
  raw.zoom = {8, 8, 40, 40};
  raw.log.clear();
  raw.observable.notify(Bit(19));
  // The form sets the zoom of `conv`, which notifies in turn. That nested notification must end
  // there: `conv` is set once and `raw` not at all.
  EXPECT_EQ(conv.zoomRectCalls, 1);
  EXPECT_EQ(conv.zoom.left, 8);
  EXPECT_EQ(raw.zoomRectCalls, 0);
  // The rectangle runs from 8 to 40, so it is 32 wide; over an image width of 8 that is a factor
  // of 4.
  EXPECT_FLOAT_EQ(form->fZoomFactor, 32.0f / kW);
  // And back from the converted series.
  conv.zoom = {0, 0, 4, 4};
  conv.observable.notify(Bit(19));
  EXPECT_EQ(raw.zoomRectCalls, 1);
  EXPECT_EQ(conv.zoomRectCalls, 1);
}

TEST_F(DCEFormTest, TheAIFDisplayDropsUntickedCurves) {
  Open();
  // Three clusters made by hand, for pixels 0, 1 and 2 of the first row, stand in for the result
  // of a detection.
  form->fAIFClusters = std::make_unique<ClusterAIFList>();
  for (int p : {0, 1, 2}) {
    auto a = std::make_unique<ClusterAIFattrib>(7);
    a->PixelX = p;
    a->PixelY = 0;
    for (int i = 0; i < kN; ++i)
      a->Samples.push_back(std::make_unique<float>(static_cast<float>(i + p)));
    form->fAIFClusters->push_back(std::move(a));
  }
  // Makes the pixels differ at image 10: 300, 500 and 500. The mean of the first and third is 400,
  // that of all three about 433, and the clusters' own samples there are 10 to 12, so the final
  // check shows which pixels were averaged and from where.
  conv.dynOrder.getItem(10)->pixels[0] = 300;
  conv.dynOrder.getItem(10)->pixels[2] = 500;
  form->AutoAIFButton->setChecked(true);
  // In Qt `setChecked` emits `toggled` but not `clicked`, so the click handler is called by hand.
  form->AutoAIFButtonClick();
  form->ShowAifPixelsButtonClick();
  ASSERT_NE(form->fAIFWin, nullptr);
  TAIFDispForm *display = form->fAIFWin;
  ASSERT_EQ(display->AIFChart->SeriesCount(), 3);
  EXPECT_EQ(display->AIFChart->Series(1)->title, "x=1;y=0");
  for (int i = 0; i < 3; ++i)
    display->AIFChart->Series(i)->visible = false;
  // With no curve left, OK is refused: the message comes and the cluster list keeps its three
  // entries, so the display can be used again below.
  display->OkButtonClick();
  EXPECT_EQ(sink.texts.back(),
            "All AIF curves have been disabled.\nNeed at least one enabled AIF curve.\nAction cancelled");
  EXPECT_EQ(form->fAIFClusters->size(), 3u);
  display->AIFChart->Series(0)->visible = true;
  display->AIFChart->Series(2)->visible = true;
  display->OkButtonClick();
  // Lets a close that is completed in the event loop take place before `fAIFWin` is expected to be
  // null.
  QApplication::processEvents();
  EXPECT_EQ(form->fAIFWin, nullptr);
  ASSERT_EQ(form->fAIFClusters->size(), 2u);
  // The mean AIF now comes from pixels 0 and 2 only.
  EXPECT_FLOAT_EQ(form->fAIFCurve[10], (300.0f + 500.0f) / 2);
}

TEST_F(DCEFormTest, TheFourAIFSources) {
  Open();
  // Population: drawn and handed over.
  form->PopAIFRadioButton->click();
  form->UpdateAIFSpeedButton->click();
  EXPECT_TRUE(form->AIFChart->Series(3)->visible);
  EXPECT_EQ(form->series[3].count(), kN);
  EXPECT_TRUE(form->fPopAIFSet);

  // Automatic detection on the slice: the bolus pixels among rough tissue.
  for (int i = 0; i < kN; ++i)
    for (int p = 8; p < kW * kH; ++p)
      conv.dynOrder.getItem(i)->pixels[p] = static_cast<int16_t>(140 + ((i + p) % 2 ? 50 : -50));
  // The tissue now swings between 90 and 190 from image to image, while the first row still rises
  // cleanly from 100 to 500.
  form->fNoiseLevel = 0;
  form->AutoAIFButton->click();
  EXPECT_EQ(form->UpdateAIFSpeedButton->text(), "Find AIF");
  form->UpdateAIFSpeedButton->click();
  ASSERT_TRUE(form->fAutoAIFSet);
  ASSERT_TRUE(form->fAIFClusters);
  for (const auto &a : *form->fAIFClusters)
    EXPECT_LT(a->PixelY * kW + a->PixelX, 8);
  // The pixels found share one curve, so their mean equals any one of them. The attribute handed
  // to the analysis must hold the same value as the curve drawn.
  EXPECT_FLOAT_EQ(form->fAIFCurve[10], 500.0f);
  EXPECT_EQ(*form->getAIFAttrib()->Samples[10], 500.0f);
  // Eight pixels carry the same bolus, yet the result holds five.
  EXPECT_EQ(form->fAIFClusters->size(), 5u);

  // The current region: its curve becomes the AIF.
  for (int i = 0; i < kN; ++i)
    conv.dynOrder.getItem(i)->currentRoi = std::make_unique<RoiBufferItem>();
  // Each image has a region by now, so this notification makes the form build the region's curve.
  // It must be shown before it can be taken as the AIF.
  conv.observable.notify(Bit(31));
  ASSERT_TRUE(form->fRoiCurveShown);
  form->CurrentRoiButton->click();
  form->UpdateAIFSpeedButton->click();
  EXPECT_TRUE(form->fRoiAIFSet);
  // 1000 and not 500, so the value came through `getRoiMean`.
  EXPECT_FLOAT_EQ(form->fAIFCurve[10], 2.0f * 500);

  // A saved curve loaded from its file.
  const QString file = QString::fromStdString(root + "aif.txt");
  TDCEForm::FileChooser() = [&](QWidget *, bool, const QString &) { return file; };
  form->SaveAIFActionExecute();
  // A file that takes no bytes is an error, not a silent loss.
  TDCEForm::FileChooser() = [](QWidget *, bool, const QString &) { return QString("/dev/full"); };
  // On Linux this device can be opened, but writing to it fails for lack of space, so the error
  // shows when the bytes are written out, not on opening.
  const size_t before = sink.texts.size();
  form->SaveAIFActionExecute();
  ASSERT_EQ(sink.texts.size(), before + 1);
  EXPECT_EQ(sink.texts.back(), "Cannot write file \"/dev/full\".");
  TDCEForm::FileChooser() = [&](QWidget *, bool, const QString &) { return file; };
  // Goes back to source 0, the population AIF, so the 1000 found after loading can have come from
  // nowhere but the file.
  form->ClearAIFButtonClick();
  EXPECT_EQ(form->fAIFSource, 0);
  form->LoadAIF1Click();
  // The chooser before it refers to the local `file`, so it is replaced before the test ends; an
  // empty name means cancelled.
  TDCEForm::FileChooser() = [](QWidget *, bool, const QString &) { return QString(); };
  EXPECT_EQ(form->fAIFSource, 3);
  EXPECT_FLOAT_EQ(form->fAIFCurve[10], 1000.0f);
  // Runs the enabling rules directly. While a curve from a file is in force, the other sources and
  // the update button are locked.
  form->UpdateActionUpdate();
  EXPECT_FALSE(form->PopAIFRadioButton->isEnabled());
  EXPECT_FALSE(form->UpdateAIFSpeedButton->isEnabled());
  EXPECT_FALSE(form->AIFfromFileLabel->isHidden());
}

// Options, then Cancel or OK: with the population AIF as the AIF and a
// conversion it does not suit, its warning comes back each time the dialog
// closes, as a box above the window (which stays on top by itself) that is
// transient for no single window, so that the window manager keeps it above
// that one too; with another AIF chosen it does not come.
TEST_F(DCEFormTest, OptionsWarnAgainAboveTheWindowWhileThePopulationAIFIsInForce) {
  perm().fSIConvType = 2; // SI to delSI
  QWidget main;
  main.show();
  const uitest::KeepMainFormAndSink restore; // after `main`: ends before it
  // Gives the program a main window, so that the check for a transient parent would notice a box
  // tied to it.
  NApplicationGlobals::GetInstance()->mainForm = &main;
  Open();
  ASSERT_TRUE(form->isVisible());
  ASSERT_TRUE(form->windowFlags() & Qt::WindowStaysOnTopHint);
  ASSERT_EQ(form->fAIFSource, 0);
  // From here messages open real boxes instead of being recorded, so each one must be closed by a
  // waiter.
  TGeneralDialogForm::InstallAsMessageSink();
  const struct {
    const char *close;
    std::function<void()> before;
    // The cases run on one window and the AIF source carries over: the fourth leaves the
    // population AIF and the fifth returns to it, so their order matters.
    bool warns;
  } cases[] = {
      {"Cancel", nullptr, true},
      {"OK", nullptr, true},
      {"Cancel", nullptr, true}, // the same box a second time
      {"OK", [this] { form->AutoAIFButton->click(); }, false},
      {"Cancel", [this] { form->PopAIFRadioButton->click(); }, true},
  };
  for (const auto &c : cases) {
    if (c.before)
      c.before();
    uitest::ModalSeen box;
    std::string text;
    {
      // Both waiters are set up before the click, because the click doesn't return until the modal
      // dialog is closed. They tell the dialogs apart by class name, and the end of the block
      // removes a waiter whose box never came.
      uitest::NextModal settings(
          [&c](QWidget &w) {
            auto &d = static_cast<TPermeabilitySettingsForm &>(w);
            (std::string(c.close) == "OK" ? d.OKButton : d.CancelBtn)->click();
          },
          nullptr, [](QWidget &w) { return w.inherits("TPermeabilitySettingsForm"); });
      uitest::NextModal warning(
          [&](QWidget &w) {
            box = uitest::See(w);
            text = static_cast<TGeneralDialogForm &>(w).information->text().toStdString();
          },
          nullptr, [](QWidget &w) { return w.inherits("TGeneralDialogForm"); });
      form->AnalysisOptionsSpeedButton->click();
      ASSERT_TRUE(settings.Found()) << c.close;
    }
    SCOPED_TRACE(std::string(c.close) + (c.before ? ", another AIF source before" : ""));
    EXPECT_EQ(box.shown, c.warns);
    if (!c.warns)
      continue;
    // `rfind` with position 0 looks at the start of the text alone, so this means "begins with";
    // what follows the sentence is left open.
    EXPECT_EQ(text.rfind("Population based AIF assumes conversion of concentration to relaxation rates.", 0),
              0u)
        << text;
    EXPECT_TRUE(box.onTop && box.nativeOnTop);
    EXPECT_EQ(box.transientParent, nullptr)
        << (box.transientParent == main.windowHandle() ? "transient for the main window" : "");
  }
}

TEST_F(DCEFormTest, T1ImagesAreDroppedOrCoregisteredFirst) {
  perm().fSIConvType = 3;
  perm().fFixedT1Baseline = false;
  Open();
  ASSERT_TRUE(form->T1RelImgButton->isChecked());
  FormDomain dynamic(4, kW, kH);
  dynamic.multiDim = true;
  host.active = &dynamic;
  // The drop takes whatever series the host calls active, so `host.active` must be set before each
  // drop.
  form->T1BaselineImageDragDrop();
  EXPECT_EQ(sink.texts.back(), "This window does not accept dynamic datasets");

  FormDomain t1(3, kW, kH);
  host.active = &t1;
  form->T1BaselineImageDragDrop();
  EXPECT_EQ(form->T1BaselineImagePanel->text(), "Loaded");
  EXPECT_TRUE(form->fT1ImagesSet);
  // The T1 series is tied to the dynamic one in two ways: a cookie on `raw` and an overlay on it
  // that starts disabled.
  EXPECT_EQ(raw.getCookie("T1BaselineImageDomain"), &t1);
  ASSERT_EQ(raw.specs.size(), 1u);
  EXPECT_FALSE(raw.specs[0]->enabled);

  // A series that needs co-registration first: one task, then "Loaded" when it is done.
  YesSink yes;
  const uitest::KeepMainFormAndSink restore; // after `yes`: ends before it
  MessageSink *previous = setMessageSink(&yes);
  FakeAligner aligner;
  host.registered.push_back(&aligner);
  FormDomain other(3, kW, kH);
  // This one says it is not co-registered, so the drop leads to a question, which `yes` answers,
  // and then to a pipeline task instead of loading at once.
  other.coregistered = false;
  host.active = &other;
  form->T1BaselineImageDragDrop();
  PipeLineController *pipe = PipeLineController::getInstance();
  EXPECT_EQ(pipe->GetTasks().size(), 1u);
  EXPECT_TRUE(form->fWaitingForT1Coreg);
  // "Loaded" from the earlier series is withdrawn while the new one waits. The notification on
  // `raw` below completes the wait.
  EXPECT_EQ(form->T1BaselineImagePanel->text(), "T1 Image");
  EXPECT_EQ(aligner.actions, std::vector<unsigned>{8});
  raw.observable.notify(Bit(35));
  EXPECT_EQ(form->T1BaselineImagePanel->text(), "Loaded");
  EXPECT_FALSE(form->fWaitingForT1Coreg);
  // Must come before `yes` goes out of scope, or the global sink would point to a destroyed
  // object.
  setMessageSink(previous);
  PipeLineController::deleteInstance(); // its task watches the series of this test
}

TEST_F(DCEFormTest, AnotherPatientsT1ImagesJoinOnlyWithYes) {
  perm().fSIConvType = 3;
  perm().fFixedT1Baseline = false;
  for (auto &im : raw.images)
    velm_test::NamePatient(im.get(), "42", "Doe^Jane");
  Open();
  FormDomain t1(3, kW, kH);
  // The same first value as for `raw` but another name: this difference alone must raise the
  // question.
  for (auto &im : t1.images)
    velm_test::NamePatient(im.get(), "42", "Roe^Rick");
  host.active = &t1;
  // No comes first, since after Yes the series would already be attached. A No must leave no
  // trace: no cookie, no "Loaded", no flag.
  for (bool yes : {false, true}) {
    velm_test::PatientAnswers answers(yes);
    form->T1BaselineImageDragDrop();
    EXPECT_EQ(answers.questions.size(), 1u) << yes;
    EXPECT_EQ(raw.getCookie("T1BaselineImageDomain"), yes ? &t1 : nullptr) << yes;
    EXPECT_EQ(form->T1BaselineImagePanel->text(), yes ? "Loaded" : "T1 Image") << yes;
    EXPECT_EQ(form->fT1ImagesSet, yes) << yes;
  }
}

TEST_F(DCEFormTest, MotionCorrection) {
  Open();
  const int before = builds;
  form->doMotionCorrection();
  EXPECT_EQ(sink.texts.back(), "Motion correction not available: co-registration module not found.");
  EXPECT_EQ(builds, before);

  FakeAligner aligner;
  host.registered.push_back(&aligner);
  aligner.throws = true;
  form->doMotionCorrection();
  // Action 7 is still called after action 11 has thrown, and the exception doesn't leave the form.
  EXPECT_EQ(aligner.actions, (std::vector<unsigned>{11, 7}));
  EXPECT_EQ(builds, before); // the converted series is not rebuilt after a failure
  aligner.throws = false;
  form->doMotionCorrection();
  EXPECT_EQ(builds, before + 1);
}

TEST_F(DCEFormTest, UpdateGoesOnAfterABadTemporalResolution) {
  Open();
  // Kept to show that a text that is no number leaves the time axis alone, while the T1 typed
  // beside it is still taken and the series is rebuilt once.
  const std::vector<float> times = form->fXValues;
  form->TempResMaskEdit->setText("two");
  form->BaselineT1Edit->setValue(1500);
  const int before = builds;
  form->UpdateValuesButtonClick();
  EXPECT_EQ(sink.texts.back(), "Incorrect value format of Temp res!");
  EXPECT_EQ(form->fXValues, times);
  EXPECT_EQ(form->fBaselineT1, 1500.0f);
  EXPECT_EQ(builds, before + 1);
}

// "Update" refuses an acquisition value outside its edit's range with a
// message, and the edit shows the value in force again; a bound is taken.
TEST_F(DCEFormTest, UpdateRefusesAcquisitionValuesOutsideTheirRanges) {
  Open();
  struct Case {
    int conversion; // the SIConvComboBox item that puts the value in use
    QLineEdit *edit;
    const char *text, *message;
  };
  const Case cases[] = {
      {4, form->TEMaskEdit, "6000", "TE must lie between 0.1 and 5000 ms."},
      {2, form->TRMaskEdit, "0.05", "TR must lie between 0.1 and 10000 ms."},
      {2, form->FlipMaskEdit, "120", "Flip angle must lie between 1 and 100 deg."},
      {3, form->TDMaskEdit, "9000", "TD must lie between 0.1 and 5000 ms."},
      {4, form->TempResMaskEdit, "0", "Temp. res. must lie between 0.01 and 5000 s."},
      {2, form->TRMaskEdit, "10000", ""},
  };
  for (const Case &c : cases) {
    form->SIConvComboBox->setCurrentIndex(c.conversion);
    form->SIConvComboBoxChange();
    // Read after the change of conversion, so it is the text that a refusal has to bring back.
    const QString before = c.edit->text();
    c.edit->setText(c.text);
    sink.texts.clear();
    form->UpdateValuesButtonClick();
    // Other notes of the conversion may follow (the population AIF's).
    const bool refused =
        !sink.texts.empty() && sink.texts.front().find("must lie between") != std::string::npos;
    // An empty message marks a value to be accepted: 10000 is the upper bound for TR, and bounds
    // belong to the range. As the last case, it also leaves the repetition time checked at the
    // end.
    if (std::string(c.message).empty()) {
      // The text after `<<` is evaluated on failure alone, and then `refused` guarantees that
      // there is a message to show.
      EXPECT_FALSE(refused) << c.text << ": " << sink.texts.front();
      EXPECT_EQ(c.edit->text(), c.text);
      continue;
    }
    ASSERT_TRUE(refused) << c.text;
    EXPECT_EQ(sink.texts.front(), c.message);
    EXPECT_EQ(c.edit->text(), before) << c.text;
  }
  EXPECT_EQ(form->fRepetitionTime, 10000.0f);
}

TEST(DCEFormThumbnail, SizeAndFlatImages) {
  nImage image(nullptr, "t1");
  image.width = 128;
  image.height = 256;
  image.pixelCount = 128 * 256;
  // Each row then gets the ramp 0 to 127, so brightness depends on the column and the lowest value
  // must map to index 0.
  image.Allocate();
  for (int p = 0; p < image.pixelCount; ++p)
    image.pixels[p] = static_cast<int16_t>(p % 128);
  QImage thumb = TDCEForm::T1Thumbnail(&image, nullptr);
  EXPECT_EQ(thumb.width(), 128);
  EXPECT_EQ(thumb.height(), 256);
  EXPECT_EQ(thumb.pixelIndex(0, 5), 0);
  EXPECT_GT(thumb.pixelIndex(100, 5), thumb.pixelIndex(50, 5)); // rows run along the columns
  for (int p = 0; p < image.pixelCount; ++p)
    image.pixels[p] = 700;
  // An image of one value has no range to scale by. The first and last pixels must still come out
  // as 0.
  thumb = TDCEForm::T1Thumbnail(&image, nullptr);
  EXPECT_EQ(thumb.pixelIndex(0, 0), 0);
  EXPECT_EQ(thumb.pixelIndex(127, 255), 0);
}

class SettingsDialogTest : public DCETest {};

TEST_F(SettingsDialogTest, ModelRules) {
  perm().KineticModel = 1000;
  perm().fDoModelMap = true;
  {
    TPermeabilitySettingsForm d(nullptr);
    EXPECT_EQ(d.KineticModelComboBox->currentText(), "Incremental model ");
    // `isHidden` and not `isVisible`: the dialog is never shown here, so no child would be
    // visible, while `isHidden` reflects what the rules hid.
    EXPECT_FALSE(d.CreateModelMapCheckBox->isHidden());
    EXPECT_FALSE(d.ModelSelStatsTestComboBox->isHidden());
    EXPECT_FALSE(d.PValSpinEdit->isHidden());
    d.KineticModelComboBox->setCurrentIndex(2); // Patlak
    EXPECT_TRUE(d.CreateModelMapCheckBox->isHidden());
    EXPECT_TRUE(d.ModelSelStatsTestComboBox->isHidden());
    EXPECT_TRUE(d.PValSpinEdit->isHidden());
    // The model map was on in the settings; saving with its box hidden turns it off, so a choice
    // the user can't see doesn't stay in force.
    d.OKActionExecute();
  }
  EXPECT_EQ(perm().KineticModel, 100);
  EXPECT_FALSE(perm().fDoModelMap);
  {
    TPermeabilitySettingsForm d(nullptr);
    d.KineticModelComboBox->setCurrentIndex(3); // two-compartment exchange
    // Ticked and yet disabled for this model: OK stores false, so being disabled outweighs the
    // tick.
    d.ApplyNLLSQ->setChecked(true);
    EXPECT_FALSE(d.ApplyNLLSQ->isEnabled());
    d.SpikeSettingCombo->setCurrentIndex(1);
    d.OKActionExecute();
  }
  EXPECT_EQ(perm().KineticModel, 250);
  EXPECT_FALSE(perm().fApplyNLLSQ);
  EXPECT_FALSE(perm().fSetOutliersToZero);
}

TEST_F(SettingsDialogTest, CancelResetAndTheAIFFile) {
  {
    TPermeabilitySettingsForm d(nullptr);
    d.AIFIterSpinEdit->setValue(300);
    // Puts default values into the controls alone. The relaxivity shows 4.5 while the setting
    // keeps 3.5, and `reject` drops this together with the 300 iterations.
    d.Button1Click();
    EXPECT_DOUBLE_EQ(d.r1SpinEdit->value(), 4.5);
    d.reject();
  }
  EXPECT_EQ(perm().AutoAIFIterations, 50);
  EXPECT_FLOAT_EQ(perm().fCARelaxivity, 3.5f);

  // Both sides of the limit at 0.1 s a sample, with 4 bytes a sample: 1196 bytes are 299 samples
  // or 29.9 s and warn, 1200 bytes are 300 samples or 30 s and don't.
  for (const auto &[bytes, warns] : {std::pair{1196, true}, std::pair{1200, false}}) {
    sink.texts.clear();
    const std::string file = root + "aif" + std::to_string(bytes) + ".bin";
    std::ofstream(file, std::ios::binary) << std::string(static_cast<size_t>(bytes), '\0');
    TPermeabilitySettingsForm::FileChooser() = [&](QWidget *) { return QString::fromStdString(file); };
    TPermeabilitySettingsForm d(nullptr);
    d.popAIFTempResSpinEdit->setValue(0.1);
    d.LoadPopAIFfromFileButtonClick();
    // The path is taken in both cases: the message about a short file is a warning, not a refusal.
    EXPECT_EQ(d.popAIFFileEdit->text().toStdString(), file);
    if (warns)
      EXPECT_EQ(sink.texts,
                std::vector<std::string>{
                    "The specified AIF appears to be too short (< 30 sec).\nCorrect temp res specified?"});
    else
      EXPECT_TRUE(sink.texts.empty());
  }
  TPermeabilitySettingsForm::FileChooser() = [](QWidget *) { return QString(); };
}

} // namespace
