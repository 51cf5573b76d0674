// The analysis panel's widget: its form, life cycle and the handlers as the
// user reaches them.

#include "parameters/ui/TValuesListForm.h"
#include "platform/rtl/Exception.h"
#include "plugins/layerblend/tests/PanelTestSupport.h"
#include "plugins/layerblend/ui/TMCVolRendFrame.h"
#include "regionkit/ui/RoiChart.h"
#include "testsupport/ui/WidgetTreeDump.h"
#include "utilities/ui/tests/UiTestEnv.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFile>
#include <QFrame>
#include <QGraphicsScene>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>
#include <QTextEdit>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

// Keeps the order of the entries, because the handlers work with indices: a reordered list must
// fail the comparison as well.
QStringList Items(const QComboBox *c) {
  QStringList out;
  for (int i = 0; i < c->count(); ++i)
    out << c->itemText(i);
  return out;
}

// A panel in a host widget, bound to a recording domain.
struct Hosted {
  FakeMCDomain domain;
  CookieWinDomain window;
  FakeKtransmap ktransmap;
  MessageCatcher messages;
  QWidget host;
  // Not owned here: the class keeps the single instance, and the destructor gives it up through
  // deleteInstance().
  TMCVolRendFrame *frame;

  // The DCE module is put in place before the domain is bound and the panel shown, so neither step
  // runs without it. The host itself is never shown here; tests that need a real window do that
  // themselves.
  Hosted() {
    ResetSettings();
    window.cookie = static_cast<TMCDomainInterface *>(&domain);
    frame = TMCVolRendFrame::getInstance();
    frame->setParent(&host);
    frame->logic().fKtransmapPlugin = &ktransmap;
    frame->SetWinDomain(&window);
    frame->Show();
  }
  // Runs before the host is destroyed. QWidget deletes its children, so a panel still attached by
  // then would be deleted behind the singleton's back.
  ~Hosted() { TMCVolRendFrame::deleteInstance(); }
  void Send(int aspect) { domain.notify(Domain::makeAspectSet(aspect)); }
};

TEST(MCVolRendFrame, FormPagesAndControls) {
  // A panel of its own on the stack, apart from the singleton and bound to no domain, so what is
  // checked is the state the construction leaves.
  TMCVolRendFrame f;
  EXPECT_EQ(f.size(), QSize(495, 886));
  const QStringList pages = {"Display options",
                             "Overlay",
                             "ROI stats",
                             "Lesion segmentation",
                             "Dynamic ROI analysis",
                             "Perfusion Analysis",
                             "Lesion stats",
                             "Image format",
                             "Help"};
  // Fatal, because the loop below reads one tab text for each expected page.
  ASSERT_EQ(f.TabControl->count(), pages.size());
  for (int i = 0; i < pages.size(); ++i)
    EXPECT_EQ(f.TabControl->tabText(i), pages[i]);
  EXPECT_EQ(f.TabControl->currentWidget(), f.ViewOptionsTab);
  EXPECT_EQ(f.ProcessBitBtn->text(), "Process");
  EXPECT_EQ(f.ProcessAction->toolTip(), "Generate selected perfusion/DCE maps ");

  EXPECT_EQ(Items(f.PalComboBox), (QStringList{"Hot", "Perfusion", "Jet", "Flow"}));
  EXPECT_EQ(f.PalComboBox->currentIndex(), 1);
  EXPECT_EQ(Items(f.MEDispComboBox), (QStringList{"Raw (selected echo)", "R2*", "Mo"}));
  EXPECT_EQ(Items(f.SIConvComboBox), (QStringList{"R1 from SPGR", "R1 from SR", "SI->delSI"}));
  EXPECT_EQ(
      Items(f.KinModelComboBox),
      (QStringList{"Extended Tofts (3 parameter)", "Standard Tofts (2 parameter)", "Patlak (2 parameter)",
                   "2-Comp Exchange (4 parameter)", "Incremental model (all models)"}));
  EXPECT_EQ(Items(f.TESortComboBox), (QStringList{"All  echoes per dynamic ", "All dynamics per echo"}));

  // One row for each numeric control, with the expected limits and value beside the actual ones;
  // the name goes into the failure message, which would otherwise not tell the rows apart.
  struct Range {
    const char *name;
    double low, high, value;
    double actualLow, actualHigh, actualValue;
  };
  // The three lambdas bring integer and floating controls to double, so a single loop can compare
  // them all; every int is exact as a double.
  auto spin = [](const char *n, const QSpinBox *s, double low, double high, double v) {
    return Range{n, low, high, v, double(s->minimum()), double(s->maximum()), double(s->value())};
  };
  auto dspin = [](const char *n, const QDoubleSpinBox *s, double low, double high, double v) {
    return Range{n, low, high, v, s->minimum(), s->maximum(), s->value()};
  };
  auto track = [](const char *n, const QSlider *s, double low, double high, double v) {
    return Range{n, low, high, v, double(s->minimum()), double(s->maximum()), double(s->value())};
  };
  const Range ranges[] = {
      spin("OvlPxCutoff", f.OvlPxCutoffSpinEdit, 80, 99, 99),
      spin("BaselineT1", f.BaselineT1SpinEdit, 200, 10000, 1300),
      dspin("TempRes", f.TempResLMDExtSpinEdit, 0.1, 500, 2),
      dspin("Flip", f.FlipSpinEdit, 1, 90, 20),
      dspin("TR", f.TRSpinEdit, 1, 5000, 30),
      dspin("TD", f.TDSpinEdit, 5, 10000, 50),
      track("OvlWinMinMax", f.OvlWinMinMaxTrackBar, 0, 255, 128),
      track("OvlOpacity", f.OvlOpacityTrackBar, 0, 100, 50),
      track("NoiseLevel", f.SetNoiseLevelTrackBar, 0, 500, 0),
  };
  for (const Range &r : ranges) {
    EXPECT_DOUBLE_EQ(r.actualLow, r.low) << r.name;
    EXPECT_DOUBLE_EQ(r.actualHigh, r.high) << r.name;
    EXPECT_DOUBLE_EQ(r.actualValue, r.value) << r.name;
  }
  EXPECT_EQ(f.ovlWMaxSpinEdit->value(), 400);
  EXPECT_DOUBLE_EQ(f.ovlWMinSpinEdit->singleStep(), 0.05);

  // Captions and first states.
  EXPECT_EQ(f.LinkLWCheckBox->text(), "Link window settings");
  EXPECT_TRUE(f.LinkLWCheckBox->isChecked() && f.LinkZoomCheckBox->isChecked());
  EXPECT_TRUE(f.MPRIntplOn->isChecked());
  EXPECT_EQ(f.MPRIntplOff->text(), "Nearest neighbour");
  EXPECT_EQ(f.VolRendButton->text(), "Launch vol render window");
  EXPECT_EQ(f.CheckCoregBitBtn->text(), "Show struct <-> func coreg");
  EXPECT_TRUE(f.CoregPanel->isHidden());
  // Of the coregistration controls, the rotations and the automatic run start disabled.
  EXPECT_FALSE(f.XRotSpinEdit->isEnabled() || f.YRotSpinEdit->isEnabled() || f.ZRotSpinEdit->isEnabled() ||
               f.CoregBitBtn->isEnabled());
  EXPECT_EQ(f.CoregBitBtn->text(), "Auto coreg");
  EXPECT_TRUE(f.OvlPxValEdit->isReadOnly());
  EXPECT_EQ(f.SetAsAIFBitBtn->text(), "Set as AIF");
  EXPECT_TRUE(f.K12CheckBox->isChecked() && f.R2PeakCheckBox->isChecked() &&
              f.PixelWiseDelayCheckBox->isChecked() && f.PopAIFRadioButton->isChecked());
  EXPECT_EQ(f.VoiScopeRadioButton->text(), "Current VOI");
  EXPECT_EQ(f.MaskScopeRadioButton->text(), "Current Lesion mask");
  EXPECT_EQ(f.WholeImageScopeRadioButton->text(), "Whole image");
  EXPECT_FALSE(f.TEcountSpinEdit->isEnabled());
  EXPECT_EQ(f.EdiTEBitBtn->text(), "Set Echo Times");
  EXPECT_EQ(f.EditDynScanTimes->text(), "Edit dyn. scantimes");
  EXPECT_EQ(f.SeqParUpdateBitBtn->text(), "Update settings  ");
  EXPECT_TRUE(f.UseDcmParCheckBox->isChecked());
  EXPECT_TRUE(f.HelpHintsRichEdit->toPlainText().contains("<Ctrl>+V"));
  EXPECT_EQ(f.ToggleOverlayAction->shortcut(), QKeySequence("Ctrl+O"));
  EXPECT_EQ(f.ToggleLesionMaskAction->shortcut(), QKeySequence("Ctrl+M"));
  // The order is fixed: the marker is series 0 and the ROI curve series 1, and other tests read
  // the points by these indices.
  EXPECT_EQ(f.ROIIntensityChart->Series(0)->title, "Marker");
  EXPECT_EQ(f.ROIIntensityChart->Series(1)->title, "Current ROI");
  EXPECT_EQ(f.PalImageList.size(), 4u);
  EXPECT_EQ(f.PalImageList[0].size(), QSize(130, 20));
  // TwinCreateGlyphs stores an entry even for a picture it could not load, so a count of glyphs
  // made through it does not depend on the icon list being filled.
  EXPECT_EQ(f.bitmaps().size(), 8u);
}

TEST(MCVolRendFrame, ConstructionOverridesTheFormsTexts) {
  TMCVolRendFrame f;
  EXPECT_EQ(f.baselineMaxEdit->text(), "2");
  EXPECT_EQ(f.maxTTPEdit->text(), "0");
  EXPECT_EQ(f.LastImgEdit->text(), "0");
  EXPECT_EQ(f.SIConvComboBox->currentText(), "SI->delSI");
  EXPECT_TRUE(f.LinearSIR1ConvCheckBox->isChecked());
  // The analysis scope starts at the current VOI, not at the lesion mask or the whole image.
  EXPECT_TRUE(f.VoiScopeRadioButton->isChecked());
  EXPECT_EQ(f.KinModelComboBox->currentIndex(), 0);
  EXPECT_EQ(f.MarkedImageAsComboBox->currentIndex(), 0);
  EXPECT_TRUE(f.ChartPanel->isHidden() && f.HistPanel->isHidden());
  // Both buttons wait for data: they are disabled until an update finds something to draw.
  EXPECT_FALSE(f.ShowRoiIntensityBitBtn->isEnabled() || f.ShowHistBitBtn->isEnabled());
  EXPECT_EQ(f.ShowRoiIntensityBitBtn->text(), "Show ROI Intensity curve");
  EXPECT_EQ(f.ShowHistBitBtn->text(), "Show histogram");
  // The code is not the index of the box. Both are 2 for "SI->delSI", but index 1 gives code 4, as
  // HandlersFromTheControls shows.
  EXPECT_EQ(f.logic().fSIConvCode, 2);
}

TEST(MCVolRendFrame, ParentAndShowFailures) {
  QWidget host;
  // Declared after the host and therefore destroyed before it, which takes the panel off the
  // host's list of children. The other way round the host would try to delete an object on the
  // stack.
  TMCVolRendFrame f;
  QObject notAWidget;
  try {
    // The parameter is a QObject, so a parent that is no widget compiles and can only be refused
    // at run time.
    f.setParent(&notAWidget);
    FAIL();
  } catch (const plat::Exception &e) {
    EXPECT_EQ(e.Message(), "TMCVolRendFrame::setParent():\tImproper parent.");
  }
  try {
    // Also shows that the refused call above left the panel without a parent.
    f.Show();
    FAIL();
  } catch (const plat::Exception &e) {
    EXPECT_EQ(e.Message(), "TMCVolRendFrame::Show():\tMissing parent.");
  }
  f.setParent(&host);
  EXPECT_EQ(f.parentWidget(), &host);
  // Null is refused like any other improper parent, and the check after it shows that the old
  // parent stays.
  EXPECT_THROW(f.setParent(nullptr), plat::Exception);
  EXPECT_EQ(f.parentWidget(), &host);
}

TEST(MCVolRendFrame, UnboundPanelRunsNoDomainHandler) {
  QWidget host;
  TMCVolRendFrame f(&host);
  f.Show();
  // Run() takes the handler as the panel's own controls would start it; with no domain bound the
  // update must end with the Process button and its action disabled.
  f.Run([&] { f.logic().ProcessActionUpdate(); });
  EXPECT_FALSE(f.ProcessBitBtn->isEnabled() || f.ProcessAction->isEnabled());
  // None of the three clicks may get as far as its work. No answer is prepared for the echo time
  // dialog, so one that opened would wait for input.
  f.EdiTEBitBtn->click();
  f.EditDynScanTimes->click();
  f.SeqParUpdateBitBtn->click();
  EXPECT_FALSE(f.logic().fEchoTimesSet || f.logic().fSeqParConfirmed);
}

TEST(MCVolRendFrame, SingletonLifeCycle) {
  TMCVolRendFrame::deleteInstance(); // none: nothing happens
  TMCVolRendFrame *a = TMCVolRendFrame::getInstance();
  EXPECT_EQ(TMCVolRendFrame::getInstance(), a);
  a->baselineMaxEdit->setText("7");
  a->KinModelComboBox->setCurrentIndex(3);
  TFloatPtrList times;
  // The settings outlive the panel, so releasing the panel has to clear this pointer. The list is
  // on the stack here: it may only be let go, not deleted.
  MCAttrib::GetInstance()->timePoints = &times;
  TMCVolRendFrame::deleteInstance();
  EXPECT_EQ(MCAttrib::GetInstance()->timePoints, nullptr);
  // A second release in a row must do nothing, as must the one at the top before any instance
  // exists.
  TMCVolRendFrame::deleteInstance();
  TMCVolRendFrame *b = TMCVolRendFrame::getInstance();
  // A new instance may get the address of the old one, so comparing pointers would prove nothing;
  // edits back at their first values show that the panel was built anew.
  EXPECT_EQ(b->baselineMaxEdit->text(), "2");
  EXPECT_EQ(b->KinModelComboBox->currentIndex(), 0);
  TMCVolRendFrame::deleteInstance();
}

TEST(MCVolRendFrame, ShowAndNotificationsReachTheControls) {
  Hosted h;
  // isVisible() stays false while the host is hidden; isVisibleTo() tells whether the panel would
  // show along with it.
  EXPECT_TRUE(h.frame->isVisible() || h.frame->isVisibleTo(&h.host));
  // 495 is the width of the form, reported to the domain once on showing.
  EXPECT_EQ(h.domain.Calls("setFrameWidth"), std::vector<std::string>{"setFrameWidth(495)"});
  EXPECT_EQ(h.frame->fHistoChart->LeftTitle(), "Rel. frequency");
  EXPECT_TRUE(h.frame->ExclNegCheckBox->isChecked());
  h.domain.r_getOvlPxVal = 0.5f;
  h.Send(62);
  // Three decimals with the system's separator, so 0.5 reads "0.500" or "0,500".
  EXPECT_EQ(h.frame->OvlPxValEdit->text(), QString("0") + QLocale().decimalPoint() + "500");
  CookieWinDomain a, b;
  a.name = "Ktrans";
  MCDomainList maps = {&a, &b};
  // The second map has no name, so its entry is made up as "NoSeriesName_1"; the 1 matches its
  // zero-based place in the list.
  h.domain.r_getParDomains = &maps;
  h.Send(47);
  EXPECT_EQ(Items(h.frame->LesionStatsIPDataComboBox), (QStringList{"Ktrans", "NoSeriesName_1"}));
  // Aspect 20 brings the lesion segmentation page to the front.
  h.Send(20);
  EXPECT_EQ(h.frame->TabControl->currentWidget(), h.frame->LesionSegmSheet);
}

TEST(MCVolRendFrame, EchoTimesThroughTheValuesDialog) {
  Hosted h;
  // Must be set up before the click: the click does not return until the dialog is closed, so the
  // answer has to be waiting.
  uitest::Answer<TValuesListForm>([](TValuesListForm &f) {
    EXPECT_EQ(f.windowTitle(), "Echo time (TE) values");
    f.MCEdit->setPlainText("10\n25\n40");
    f.OKButtonClick();
  });
  h.frame->EdiTEBitBtn->click();
  // Fatal, as the next line dereferences the list. The three lines typed become three echo times,
  // and the counter follows with 3.
  ASSERT_TRUE(h.domain.te);
  EXPECT_EQ(std::vector<float>(h.domain.te->begin(), h.domain.te->end()), (std::vector<float>{10, 25, 40}));
  EXPECT_EQ(h.frame->TEcountSpinEdit->value(), 3);
  EXPECT_TRUE(h.frame->logic().fEchoTimesSet);
}

TEST(MCVolRendFrame, HandlersFromTheControls) {
  Hosted h;
  // The user's choice of conversion sets the code; "R2*" locks the box.
  h.frame->SIConvComboBox->setCurrentIndex(1);
  // Emitted by hand, because a change of index from code does not count as the user's choice in
  // Qt.
  emit h.frame->SIConvComboBox->activated(1);
  EXPECT_EQ(h.frame->logic().fSIConvCode, 4);
  h.frame->MEDispComboBox->setCurrentIndex(1);
  emit h.frame->MEDispComboBox->activated(1);
  // "R2*" moves the conversion box to index 2 and locks it, but the code stays at 4: the box was
  // moved by the program, and only the user's choice sets the code.
  EXPECT_EQ(h.frame->SIConvComboBox->currentIndex(), 2);
  EXPECT_FALSE(h.frame->SIConvComboBox->isEnabled());
  EXPECT_EQ(h.frame->logic().fSIConvCode, 4);
  h.frame->KinModelComboBox->setCurrentIndex(2);
  emit h.frame->KinModelComboBox->activated(2);
  // The model alone does not change the parameter boxes here; this update takes K21 and Ve away
  // for index 2, the Patlak model.
  h.frame->Run([&] { h.frame->logic().ProcessActionUpdate(); });
  EXPECT_FALSE(h.frame->K21CheckBox->isEnabled() || h.frame->VeCheckBox->isEnabled());
  EXPECT_FALSE(h.frame->ProcessBitBtn->isEnabled()); // no functional series yet
}

TEST(MCVolRendFrame, ProcessingErrorShowsInAnErrorBox) {
  Hosted h;
  CookieWinDomain func;
  // A functional series, a scan count, a VOI and scan times are what this test supplies so that
  // the update below enables the Process button.
  h.domain.r_getFuncDomain = &func;
  h.domain.r_getDynScansCount = 10;
  h.domain.r_getVoiIsSet = true;
  std::vector<float> t(10);
  for (int i = 0; i < 10; ++i)
    t[static_cast<size_t>(i)] = 2.0f * i;
  h.domain.SetTimes(t);
  // Ten scans have indices 0 to 9, so 12 points past the end of the time list. The error must
  // reach the user as a message and stop the run before the module is called; 6 is within range
  // and goes through.
  h.frame->maxTTPEdit->setText("12");
  h.frame->Run([&] { h.frame->logic().ProcessActionUpdate(); });
  // Fatal, because a click on a disabled button does nothing and the checks below would then fail
  // for the wrong reason.
  ASSERT_TRUE(h.frame->ProcessBitBtn->isEnabled());
  h.frame->ProcessBitBtn->click();
  EXPECT_EQ(h.messages.texts, std::vector<std::string>{"List index out of bounds (12)"});
  EXPECT_TRUE(h.ktransmap.runs.empty());
  h.frame->maxTTPEdit->setText("6");
  h.frame->ProcessBitBtn->click();
  ASSERT_EQ(h.ktransmap.runs.size(), 1u);
  EXPECT_EQ(h.ktransmap.runs[0].action, 2u);
}

TEST(MCVolRendFrame, CurveAspectRedrawsTheOpenChart) {
  Hosted h;
  std::list<float> curve = {100, 100, 100, 150, 120};
  h.domain.r_getMCDynVoxelList = &curve;
  h.domain.r_getActiveDispWin = 4;
  // The panel is still hidden, so this notification leaves the series empty; only a second one,
  // after the panel is shown, fills it.
  h.Send(12);
  EXPECT_TRUE(h.frame->ROIIntensityChart->Series(1)->points.empty());
  h.frame->ChartPanel->show();
  h.Send(12);
  const auto &points = h.frame->ROIIntensityChart->Series(1)->points;
  ASSERT_EQ(points.size(), 5u);
  // The first three values give a baseline of 100, so the fourth, 150, is drawn as 50.
  EXPECT_EQ(points[3].y(), 50);
  EXPECT_EQ(h.frame->ROIIntensityChart->Series(0)->points.size(), 2u);
  h.frame->SetAsAIFBitBtn->click();
  ASSERT_TRUE(h.frame->logic().fUserAIF);
  // The input function is taken from the curve on show, with one sample for each of its five
  // scans.
  EXPECT_EQ(h.frame->logic().fUserAIF->Samples.size(), 5u);
}

} // namespace

// The form as a whole, for a comparison of its builder before and after a
// change (the dump stays in the kept folder): built twice, alike.
TEST(MCVolRendFrame, TheWholeFormDumpsAlikeEveryTime) {
  // Each call builds and releases its own Hosted, so the second dump comes from a newly built
  // panel and not from the first one again.
  auto dump = [] {
    Hosted h;
    h.host.resize(495, 886);
    h.host.show();
    // A spin box's text is selected once its window is active, which a
    // loaded machine may bring after the idle ticks: each dump waits for it.
    h.host.activateWindow();
    // Not fatal on purpose: the fatal macros return void, which a lambda returning a string does
    // not allow.
    EXPECT_TRUE(QTest::qWaitForWindowActive(&h.host));
    return velm_test::SettledDump(h.frame);
  };
  const std::string first = dump();
  EXPECT_EQ(velm_test::FirstDifference(dump(), first), "");
  // Written only after the comparison, from the first dump; an existing file of that name is
  // overwritten.
  QFile file(uitest::KeptDir() + "/MCVolRendFrame-tree.txt");
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(first.data(), static_cast<qint64>(first.size()));
}

// The dump names what a form is made of, and any change to it shows.
TEST(WidgetTreeDump, ShowsClassesPropertiesLayoutsFocusAndConnections) {
  // Objects are numbered in the order they are created under the root: layout #1, edit #2 with its
  // inner control #3, button #4, check box #5. Adding a widget in between shifts every number
  // expected below.
  QWidget root;
  root.setObjectName("root");
  auto *layout = new QVBoxLayout(&root);
  auto *edit = new QLineEdit("text", &root); // #2, its line control #3
  auto *button = new QPushButton("Go", &root);
  auto *box = new QCheckBox("On", &root);
  layout->addWidget(edit);
  // The stretch of 2 differs from the default 0, so the dump has to show it, and the second change
  // below can alter it.
  layout->addWidget(button, 2);
  layout->addWidget(box);
  QObject::connect(button, &QPushButton::clicked, edit, &QLineEdit::clear);
  QObject::connect(button, &QPushButton::clicked, &root, [] {});
  const std::string dump = velm_test::DumpWidgetTree(&root);
  // Only fragments are looked for, so properties that vary between Qt versions do not break the
  // test.
  for (const char *line : {
           "#0 QWidget (QWidget) 'root' parent null\n",
           "#2 QLineEdit (QLineEdit) '' parent #0\n",
           "  text = \"text\"\n",
           "#4 QPushButton (QPushButton) '' parent #0\n",
           "  text = \"Go\"\n",
           "layout #1 of #0\n  0: widget #2 stretch 0 align 0\n  1: widget #4 stretch 2 align 0\n",
           "focus chain: #2 #4 #5\n",
           "signal: clicked(bool)\n  <functor or function pointer>\n  <functor or function pointer>\n",
           "connections #0\n  SIGNALS OUT\n  SIGNALS IN\n  <-- QPushButton::#4 <unknown>\n",
       })
    EXPECT_NE(dump.find(line), std::string::npos) << line;
  // The names are given back.
  EXPECT_EQ(edit->objectName(), "");
  // A second dump equal to the first shows that dumping leaves no trace on the widgets.
  EXPECT_EQ(velm_test::FirstDifference(velm_test::DumpWidgetTree(&root), dump), "");

  // The changes add up, and each dump is compared with the one just before it, so each change has
  // to show by itself: a tool tip, a stretch, the tab order, a connection and an object name.
  const std::function<void()> changes[] = {
      [&] { button->setToolTip("hint"); },
      [&] { layout->setStretch(1, 1); },
      [&] { QWidget::setTabOrder(button, edit); },
      [&] { QObject::connect(edit, &QLineEdit::returnPressed, button, &QPushButton::click); },
      [&] { button->setObjectName("go"); },
  };
  std::string last = dump;
  for (const auto &change : changes) {
    change();
    const std::string now = velm_test::DumpWidgetTree(&root);
    EXPECT_NE(velm_test::FirstDifference(now, last), "");
    last = now;
  }
  // The tab order change put the edit after the button, so the chain #2 #4 #5 has become #4 #2 #5.
  EXPECT_NE(last.find("focus chain: #4 #2 #5\n"), std::string::npos);
}

// What Qt works out later on its own is no part of the form: a graphics
// scene (a chart is one) builds its item index once the event loop runs.
TEST(WidgetTreeDump, LeavesOutWhatTheEventLoopWorksOutLater) {
  QObject root;
  auto *scene = new QGraphicsScene(&root);
  // Several hundred items, spread over 17 rows, give the scene an index worth building.
  for (int i = 0; i < 300; ++i)
    scene->addRect(i * 3.0, (i % 17) * 5.0, 2.0, 4.0);
  // Taken before the event loop has run, while the index is still outstanding; the idle ticks then
  // let Qt build it, and the second dump must not differ.
  const std::string before = velm_test::DumpWidgetTree(&root);
  velm_test::IdleTicks();
  EXPECT_EQ(velm_test::FirstDifference(velm_test::DumpWidgetTree(&root), before), "");
}
