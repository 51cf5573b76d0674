// The T1 and T2 settings windows offscreen: what they read from the images,
// their enabled states and messages, the values dialog answered here, and
// "Process" running the maps end to end.

#include "plugins/decayfit/tests/RelaxationPluginSupport.h"
#include "plugins/decayfit/ui/DecayfitWindows.h"
#include "plugins/decayfit/ui/TT1RelaxationSettingsForm.h"
#include "plugins/decayfit/ui/TT2RelaxationSettingsForm.h"

#include "parameters/ui/TValuesListForm.h"
#include "pixstore/TImageVolume.h"
#include "utilities/HelpSeriesdesk.h"
#include "utilities/ui/TGeneralDialogForm.h"
#include "utilities/ui/tests/UiTestEnv.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using Values = std::vector<float>;
using Texts = std::vector<std::string>;

// Stands in for the help launcher so that a click on the help button leaves a topic to check and
// opens no manual. The tests declare it as a local and put the previous launcher back straight
// after the click, since the installed pointer must not outlive the object.
class RecordingManual : public ManualLauncher {
public:
  void open(const std::string &topic) override { opened.push_back(topic); }
  std::vector<std::string> opened;
};

// Reduces image k of a map window to one number, the median over the pixels inside the disc. A few
// pixels with a poor fit therefore do not move the value the tests compare with the T1 or T2 that
// made the signal.
double Disc(const PluginDomain &w, size_t k) {
  std::vector<double> v;
  for (int q = 0; q < kSide * kSide; ++q)
    if (InDisc(q))
      v.push_back(w.value(k, q));
  return Median(v);
}

// The settings objects behind t1() and t2() are what the forms read as they are built and what
// "Process" writes. A test that needs a special start state therefore sets it before calling Form,
// and checks the same objects afterwards.
class FormsTest : public InstanceTest {
protected:
  // One slice of n dynamics, the values set on each image through `set`.
  std::unique_ptr<PluginDomain> Window(const Values &values, void (*set)(ImagePar &, float)) {
    // The length of the list decides the number of dynamics, so {100, 200, 400} gives three
    // images, and the dynamic index d picks the value for its image. The single-slice window is
    // marked as not multi-dimensional and scrolls over its dynamics.
    auto w = std::make_unique<PluginDomain>(1, static_cast<int>(values.size()));
    w->multiDim = false;
    w->active = &w->dynOrder;
    w->forEachImage([&](int, int d, int, ImagePar &p) { set(p, values[static_cast<size_t>(d)]); });
    return w;
  }
  static void SetTI(ImagePar &p, float v) { p.triggerTime = v; }
  static void SetTE(ImagePar &p, float v) { p.echoTime = v; }
  static void SetFA(ImagePar &p, float v) { p.flipAngle = v; }
  // Answers the next values dialog with `lines`.
  static void AnswerValues(const QString &lines) {
    // The answer has to be arranged before the click that opens the dialog: that click does not
    // return until the dialog has closed, so nothing after it could fill in the text.
    uitest::Answer<TValuesListForm>([lines](TValuesListForm &f) {
      f.MCEdit->setPlainText(lines);
      f.OKButtonClick();
    });
  }
  template <class F> std::unique_ptr<F> Form(PluginDomain &w) {
    auto form = std::make_unique<F>(nullptr, &w, &plugin());
    // The unique_ptr owns the form. With delete-on-close left on, a close would free the form and
    // the pointer would then free it a second time.
    form->setAttribute(Qt::WA_DeleteOnClose, false);
    return form;
  }
};

// ---- End to end through "Process"

TEST_F(FormsTest, T1ProcessStoresTheSettingsAndOpensTheMaps) {
  GeneralSettings::GetInstance()->invTimeIdent = 1;
  const Values tis{100, 200, 400, 800, 1600, 3200};
  auto w = Window(tis, SetTI);
  // The magnitude of an inversion recovery with a T1 of 800 ms. It crosses zero near 800 * ln 2 =
  // 555 ms, so the points at 100, 200 and 400 ms are negative values folded upwards: at 400 ms, 1
  // - 2 * 0.607 = -0.213 becomes 0.213. The fit has to cope with that fold to get back to 800.
  w->fill(
      [&](int, int d, int) { return kM0 * std::fabs(1 - 2 * std::exp(-tis[static_cast<size_t>(d)] / 800)); });
  auto form = Form<TT1RelaxationSettingsForm>(*w);
  EXPECT_EQ(t1().fTIFAList, tis);
  form->ChiSqCheckBox->setChecked(true);
  form->M0MapCheckBox->setChecked(true);
  form->OKBtn->click();
  EXPECT_TRUE(t1().bMakeChiSqMap);
  EXPECT_TRUE(t1().bMakeM0Map);
  EXPECT_EQ(t1().fSeqType, 0);
  EXPECT_FLOAT_EQ(t1().fMinTI, 100);
  // Two maps come from boxes this test leaves alone and two from the boxes ticked above. The count
  // is asserted, not just expected, because the lines below index the children. The first message
  // is printed on failure, guarded because a wrong count may come without one.
  ASSERT_EQ(w->children.size(), 4u) << (sink.texts.empty() ? "" : sink.texts[0]);
  const char *const captions[4] = {"T1Map", "R1Map", "Chi_square_map", "MoMap"};
  // The position matters as well as the name: the palette and value checks below pick the maps by
  // index.
  for (size_t k = 0; k < 4; ++k)
    EXPECT_EQ(w->child(k)->containerName, captions[k]);
  EXPECT_EQ(w->child(2)->palette, ptHot);
  const double t1v = Disc(*w->child(0), 0), r1 = Disc(*w->child(1), 0);
  EXPECT_NEAR(t1v, 800, 8);
  // Times are in ms and rates in 1/s, hence the factor 1000: a T1 of 800 gives an R1 of 1.25. The
  // rate is compared with the fitted T1, not with 800, so this checks that the two maps agree with
  // one another.
  EXPECT_NEAR(r1, 1000 / t1v, 0.01 * r1);
  EXPECT_TRUE(sink.texts.empty()) << sink.texts[0];
}

TEST_F(FormsTest, T2ProcessOnSixteenEchoes) {
  Values tes;
  for (int e = 1; e <= 16; ++e)
    tes.push_back(10.0f * e);
  auto w = Window(tes, SetTE);
  // A pure mono-exponential decay with a T2 of 70 ms, sampled from 10 to 160 ms, so the last echo
  // lies beyond two decay times. The expected rate is 1000 / 70, about 14.29 per second, and both
  // maps may be off by 1%.
  w->fill([&](int, int d, int) { return kM0 * std::exp(-tes[static_cast<size_t>(d)] / 70); });
  auto form = Form<TT2RelaxationSettingsForm>(*w);
  EXPECT_EQ(t2().fTEList, tes);
  form->OKBtn->click();
  ASSERT_EQ(w->children.size(), 2u);
  EXPECT_EQ(w->child(0)->containerName, "T2Map");
  EXPECT_EQ(w->child(1)->containerName, "R2Map");
  EXPECT_NEAR(Disc(*w->child(0), 0), 70, 0.7);
  EXPECT_NEAR(Disc(*w->child(1), 0), 1000 / 70.0, 0.01 * 1000 / 70.0);
  EXPECT_TRUE(t2().bUseDicomTE);
}

// ---- The T1 window

TEST_F(FormsTest, T1InversionTimesFromTheImages) {
  // The steps here are 100, 200 and 400. The increment box shows the first of them but is
  // disabled, since one number cannot describe the list; the evenly spaced 50, 100, 150 below
  // leaves it enabled.
  auto w = Window({100, 200, 400, 800}, SetTI);
  auto form = Form<TT1RelaxationSettingsForm>(*w);
  EXPECT_EQ(form->minTIEdit->value(), 100);
  EXPECT_EQ(form->delTIEdit->value(), 100);
  EXPECT_EQ(form->delTIText->text(), "Variable TI/TD incr.");
  EXPECT_FALSE(form->delTIEdit->isEnabled());
  auto constant = Window({50, 100, 150}, SetTI);
  auto second = Form<TT1RelaxationSettingsForm>(*constant);
  EXPECT_EQ(second->delTIText->text(), "Constant TI/TD incr.");
  EXPECT_TRUE(second->delTIEdit->isEnabled());
  EXPECT_TRUE(sink.texts.empty());
  auto none = Window({0, 0, 0}, SetTI);
  auto third = Form<TT1RelaxationSettingsForm>(*none);
  // Times that are all zero count as not found. The list then comes from the defaults, starting at
  // 1 in steps of 30, which gives 1, 31, 61 for the three images. Comparing the whole message list
  // also proves that the message appears once.
  EXPECT_EQ(sink.texts, Texts{"Valid Inversion Times (TI) not found.\nPlease specify manually."});
  EXPECT_EQ(third->minTIEdit->value(), 1);
  EXPECT_EQ(t1().fTIFAList, (Values{1, 31, 61}));
}

TEST_F(FormsTest, T1TimesAndAnglesAreRebuiltOnlyFromAChangedEdit) {
  // Times or angles that are no uniform steps, from the images or edited:
  // looking into an edit and out again keeps them; a typed value makes the
  // steps from the two edits.
  using Edit = QDoubleSpinBox *TT1RelaxationSettingsForm::*;
  // One row is one run: the sequence picks times or angles, the images give the first list, the
  // dialog may replace it, and then one edit is typed into. The edit is a pointer to member
  // because each run builds a form of its own.
  struct Case {
    int sequence;
    Values images;
    void (*set)(ImagePar &, float);
    QString edited; // the list given in the values dialog first, if any
    Edit edit;
    const char *typed;
    Values rebuilt;
  };
  using F = TT1RelaxationSettingsForm;
  // The rebuilt list is first + k * step, with the untouched edit supplying the other number.
  // Typing 50 in the first row keeps the step of 100 and gives 50, 150, 250, 350. In the last row
  // the list starts at 5, the first angle of the images, although the dialog gave 3: the dialog
  // changes the list and not that edit.
  const Case cases[] = {
      {0, {100, 200, 400, 800}, SetTI, "", &F::minTIEdit, "50", {50, 150, 250, 350}},
      {0, {100, 300, 500, 700}, SetTI, "100\n250\n900\n1300", &F::delTIEdit, "150", {100, 250, 400, 550}},
      {2, {2, 5, 10, 20}, SetFA, "", &F::minFAEdit, "4", {4, 7, 10, 13}},
      {2, {5, 10, 15, 20}, SetFA, "3\n8\n15\n25", &F::delFAEdit, "6", {5, 11, 17, 23}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.typed);
    t1().fSeqType = c.sequence;
    auto w = Window(c.images, c.set);
    auto form = Form<TT1RelaxationSettingsForm>(*w);
    if (!c.edited.isEmpty()) {
      AnswerValues(c.edited);
      form->EditFA_TRBitBtnClick();
    }
    // Taken after the dialog, so it holds the edited list where there is one. The size check makes
    // sure a wrong start is not mistaken for a list that was kept.
    const Values kept = t1().fTIFAList;
    ASSERT_EQ(kept.size(), 4u);
    form->show();
    QApplication::setActiveWindow(form.get());
    // Keyboard focus needs an active window. Without this wait setFocus might not take effect, and
    // the focus checks below would fail for a reason unrelated to the form.
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    QDoubleSpinBox *edit = (*form).*c.edit;
    edit->setFocus();
    ASSERT_TRUE(edit->hasFocus());
    // A Qt spin box reports the end of editing when it loses focus, even if its value is
    // unchanged. Moving the focus away therefore triggers just the case in which the list must be
    // left alone.
    form->SeqTypeComboBox->setFocus();
    ASSERT_FALSE(edit->hasFocus());
    EXPECT_EQ(t1().fTIFAList, kept);
    edit->setFocus();
    // The selection makes the typed digits replace the old value instead of joining it, and Return
    // then ends the edit.
    edit->selectAll();
    QTest::keyClicks(edit, c.typed);
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_EQ(t1().fTIFAList, c.rebuilt);
    form->close();
  }
}

TEST_F(FormsTest, T1FlipAnglesAndTR) {
  // Sequence 2 is the flip-angle one and has to be set before the form is built, as the form
  // chooses its visible group and reads the image headers at that point.
  t1().fSeqType = 2;
  auto w = Window({2, 5, 5, 10}, SetFA);
  auto form = Form<TT1RelaxationSettingsForm>(*w);
  EXPECT_FALSE(form->FAGroup->isHidden());
  EXPECT_TRUE(form->TIGroup->isHidden());
  // The repeated 5 makes the angles invalid; the rising list 2, 5, 10, 20 is accepted in the test
  // above. The defaults run from 10 in steps of 10.
  EXPECT_EQ(sink.texts,
            Texts{"Unable to extract valid flip angles from Dicom headers.\nDefault values used."});
  EXPECT_EQ(t1().fTIFAList, (Values{10, 20, 30, 40}));
  sink.texts.clear();
  // The headers change while the form is open, so the new values can only arrive through the reset
  // button. The angles are now valid and the repetition time is not: one message is expected, and
  // the angles are still taken.
  w->forEachImage([](int, int d, int, ImagePar &p) {
    p.flipAngle = 5.0f * (d + 1);
    p.repetitionTime = 0;
  });
  form->ResetFA_TRBitBtn->click();
  EXPECT_EQ(sink.texts, Texts{"Unable to extract TR value from Dicom header.\nDefault value used."});
  EXPECT_EQ(form->TREdit->value(), t1().fFATR);
  EXPECT_EQ(t1().fTIFAList, (Values{5, 10, 15, 20}));
}

TEST_F(FormsTest, T1EditedListsAreCounted) {
  auto w = Window({100, 200, 300, 400}, SetTI);
  auto form = Form<TT1RelaxationSettingsForm>(*w);
  // The list needs one entry for each of the four dynamics. Three entries are refused as a whole
  // and the old list stays; with five, the first four are taken and the rest is dropped with a
  // warning.
  AnswerValues("1\n2\n3");
  form->EditTIsBitBtn->click();
  EXPECT_EQ(sink.texts, Texts{"Too few entries specified (3).\nShould be 4 entries"});
  EXPECT_EQ(t1().fTIFAList, (Values{100, 200, 300, 400}));
  sink.texts.clear();
  AnswerValues("1\n2\n3\n4\n5");
  form->EditTIsBitBtn->click();
  EXPECT_EQ(sink.texts, Texts{"Too many entries specified.\nSome values are ignored"});
  EXPECT_EQ(t1().fTIFAList, (Values{1, 2, 3, 4}));
}

// The T1 window stays on top by itself; a message its values dialog leaves
// as it closes (then no window is active) blocks the program above it, the
// second time too, transient for no single window so that the window manager
// keeps it above the T1 window however that one is raised.
TEST_F(FormsTest, T1MessagesAsTheValuesDialogClosesOpenAboveTheWindow) {
  auto w = Window({100, 200, 300, 400}, SetTI);
  auto form = Form<TT1RelaxationSettingsForm>(*w);
  form->showWindow();
  ASSERT_TRUE(form->windowFlags() & Qt::WindowStaysOnTopHint);
  // The fixture's sink is back before the window and the instance go.
  const uitest::KeepMainFormAndSink restore;
  // The real message dialog replaces the recording sink here, because this test is about how that
  // dialog is placed and not about its text alone.
  TGeneralDialogForm::InstallAsMessageSink();
  for (int round = 1; round <= 2; ++round) {
    SCOPED_TRACE(round);
    // Declared outside the inner block so that the findings are still there once both dialog
    // watchers have gone.
    uitest::ModalSeen box;
    std::string text;
    {
      // Both watchers are set up before the click, since the click returns only after both dialogs
      // are done. Each one picks its dialog by class name, so the values dialog cannot be taken
      // for the message that follows it.
      uitest::NextModal values(
          [](QWidget &d) {
            auto &f = static_cast<TValuesListForm &>(d);
            f.MCEdit->setPlainText("1\n2\n3");
            f.OKButtonClick();
          },
          nullptr, [](QWidget &d) { return d.inherits("TValuesListForm"); });
      uitest::NextModal message(
          [&](QWidget &d) {
            box = uitest::See(d);
            text = static_cast<TGeneralDialogForm &>(d).information->text().toStdString();
          },
          nullptr, [](QWidget &d) { return d.inherits("TGeneralDialogForm"); });
      form->EditTIsBitBtn->click();
      ASSERT_TRUE(values.Found());
    }
    EXPECT_EQ(text, "Too few entries specified (3).\nShould be 4 entries");
    EXPECT_TRUE(box.shown && box.onTop && box.nativeOnTop);
    EXPECT_EQ(box.transientParent, nullptr);
  }
}

TEST_F(FormsTest, T1StatesAndWhatProcessStores) {
  auto w = Window({100, 200, 300, 400}, SetTI);
  auto form = Form<TT1RelaxationSettingsForm>(*w);
  // Look-Locker correction ticks the inversion pulse correction and locks it; a second click
  // unlocks the box again.
  form->LookLockerCheck->click();
  EXPECT_TRUE(form->InvPulsCorrCheckBox->isChecked());
  EXPECT_FALSE(form->InvPulsCorrCheckBox->isEnabled());
  form->LookLockerCheck->click();
  EXPECT_TRUE(form->InvPulsCorrCheckBox->isEnabled());

  form->TempSmoothLMDTrackBar->setValue(25);
  EXPECT_EQ(form->TSmoothCheckBox->text(), "Apply temporal smoothing: (25%)");

  // Checked but disabled boxes store false.
  form->T1BaselineOffsetBox->setChecked(true);
  form->InvPulsCorrCheckBox->setChecked(true);
  form->SeqTypeComboBox->setCurrentIndex(2);
  // The handler is called directly, so the test does not depend on which combo box signal the form
  // listens to when the index is set from code.
  form->SeqTypeComboBoxChange();
  EXPECT_FALSE(form->FAGroup->isHidden());
  EXPECT_TRUE(form->TIGroup->isHidden());
  EXPECT_FALSE(form->InvPulsCorrCheckBox->isEnabled());
  EXPECT_FALSE(form->T1BaselineOffsetBox->isEnabled());
  form->T1MapCheckBox->setChecked(false);
  form->R1MapCheckBox->setChecked(false);
  form->OKBtn->click();
  EXPECT_EQ(t1().fSeqType, 2);
  // Both boxes were ticked before the switch to flip angles disabled them. The settings must not
  // hold a correction that the chosen sequence does not offer, whatever the tick still shows.
  EXPECT_FALSE(t1().bT1BaselineOffset);
  EXPECT_FALSE(t1().bDoInvPulseCorrection);
  EXPECT_EQ(t1().iTempSmoothFact, 25);

  RecordingManual manual;
  ManualLauncher *previous = setManualLauncher(&manual);
  form->HelpButton2->click();
  setManualLauncher(previous);
  ASSERT_EQ(manual.opened.size(), 1u);
  EXPECT_NE(manual.opened[0].find("::/ch13s02.html"), std::string::npos) << manual.opened[0];
}

TEST_F(FormsTest, T1NoiseLevelFromTheHistogramLimit) {
  auto w = Window({100, 200, 300}, SetTI);
  // 1 to 100 over the disc of every image, in pixel order: the same values
  // whatever order the images are filled in.
  std::vector<int> rank(kSide * kSide, 0);
  for (int q = 0, k = 0; q < kSide * kSide; ++q)
    rank[static_cast<size_t>(q)] = InDisc(q) ? k++ : 0;
  // The rank counts the disc pixels and wraps after 100, so ranks 0, 99 and 100 give 1, 100 and 1.
  // Pixels outside the disc have rank 0 and get the value 1.
  w->fillPixels([&](int, int, int, int q) { return rank[static_cast<size_t>(q)] % 100 + 1; });
  t1().bAutoDetectNoiseLevel = false;
  // The stored 400 is far above the largest pixel value of 100. The form is expected to start at
  // half the upper limit instead, about 45 for a limit of 90, and to end its slider at that limit.
  t1().iNoiseLevel = 400;
  auto form = Form<TT1RelaxationSettingsForm>(*w);
  EXPECT_NEAR(form->getNoiseUpper(), 90, 1);
  EXPECT_EQ(form->SetNoiseLevelTrackBar->maximum(), form->getNoiseUpper());
  EXPECT_EQ(form->getNoiseLevel(), form->getNoiseUpper() / 2);
  EXPECT_EQ(form->NoiseLevelLabel->text().toInt(), form->getNoiseLevel());
  form->SetNoiseLevelTrackBar->setValue(30);
  EXPECT_EQ(w->noiseLevel, 30);
}

TEST_F(FormsTest, TheWindowShowsTheDetectedNoiseLevel) {
  // A disc on a faint background: the detected level is neither the stored
  // one nor the window's own.
  for (const bool t1Window : {true, false}) {
    SCOPED_TRACE(t1Window ? "T1" : "T2");
    auto w = Window({100, 200, 300}, t1Window ? SetTI : SetTE);
    // A bright disc of radius 7, falling from 3000 to 2000 over the three dynamics, on a
    // background of 60 to 66. The gap between the two gives the detection a clear level to find.
    w->fillPixels([](int, int d, int, int q) {
      const int x = q % kSide - kSide / 2, y = q / kSide - kSide / 2;
      return x * x + y * y <= 49 ? 3000.0 - 500 * d : 60.0 + q % 7;
    });
    // A value no detection would give, so the later match proves that the form wrote the level to
    // the window.
    w->noiseLevel = -1;
    std::unique_ptr<TRelaxationFormBase> form;
    if (t1Window)
      form = Form<TT1RelaxationSettingsForm>(*w);
    else
      form = Form<TT2RelaxationSettingsForm>(*w);
    TImageVolume volume(w.get(), nullptr, true);
    int lower = 0, upper = 0;
    // The expected level is worked out here from the same images. It must differ from 0 and from
    // the stored 40, or the checks could not tell a detected level from a default one.
    volume.FindNoiseRange(lower, upper, t1Window ? 2 : 0, false);
    ASSERT_GT(lower, 0);
    ASSERT_NE(lower, 40);
    EXPECT_EQ(form->getNoiseLevel(), lower);
    EXPECT_EQ(w->noiseLevel, lower);
    ASSERT_FALSE(w->log.empty());
    EXPECT_EQ(w->log.back(), "noise shown");
    // Auto-detection switched off: the stored level, on the window too.
    w->log.clear();
    form->AutoDetectNoiseLevelCheckBox->click();
    EXPECT_EQ(w->noiseLevel, 40);
    EXPECT_EQ(w->log.back(), "noise shown");
  }
}

TEST_F(FormsTest, T1ScrollItemsOfAFourDimensionalWindow) {
  auto w = std::make_unique<PluginDomain>(2, 4);
  w->selectedText = "Dyn. scan";
  w->forEachImage([](int, int d, int, ImagePar &p) { p.triggerTime = 100.0f * (d + 1); });
  auto form = Form<TT1RelaxationSettingsForm>(*w);
  const std::vector<std::string> expected{"combo 0", "view 7", "combo 1", "combo 2", "view 4"};
  // The order of the first five entries is the point, as the log records the calls in sequence;
  // whatever the form does later is not looked at.
  EXPECT_EQ(std::vector<std::string>(w->log.begin(), w->log.begin() + 5), expected);
}

TEST_F(FormsTest, ClosingAFormClearsItsCookie) {
  InstallDecayfitWindows();
  auto w = Window({10, 20, 30}, SetTE);
  host.active = w.get();
  for (unsigned action : {0u, 1u}) {
    const char *cookie = action == 0 ? "T1RelaxSettingsWin" : "T2RelaxSettingsWin";
    EXPECT_TRUE(plugin().performAction(action));
    auto *form =
        dynamic_cast<TRelaxationFormBase *>(static_cast<RelaxationSettingsWindow *>(w->getCookie(cookie)));
    ASSERT_NE(form, nullptr);
    EXPECT_TRUE(form->isVisible());
    // A second run with the form still open must find it through the cookie and not build another.
    EXPECT_TRUE(plugin().performAction(action));
    EXPECT_EQ(w->getCookie(cookie), static_cast<RelaxationSettingsWindow *>(form));
    // Here the form keeps its delete-on-close, so the pointer is dead after this line and the
    // checks go through the window.
    form->close(); // frees itself
    EXPECT_EQ(w->getCookie(cookie), nullptr);
    EXPECT_EQ(w->log.back(), "scroll on");
  }
  RemoveDecayfitWindows();
}

// ---- The T2 window

TEST_F(FormsTest, T2EchoTimesFromTheImages) {
  struct Case {
    Values tes;
    double first, step;
    const char *caption;
    Texts messages;
  };
  // An uneven list shows its first step and disables the box. One zero among the echoes rejects
  // the whole list, which gives 1 and 3 with a message. A single echo keeps its own time and has
  // no step to measure, so it shows 3 without a message.
  const Case cases[] = {
      {{10, 20, 30, 40}, 10, 10, "Delta TE (ms)", {}},
      {{10, 20, 40}, 10, 10, "Variable delta TE", {}},
      {{10, 0, 30},
       1,
       3,
       "Delta TE (ms)",
       {"Unable to extract valid echo times from Dicom headers.\nDefault values used."}},
      {{25}, 25, 3, "Delta TE (ms)", {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.tes.size());
    sink.texts.clear();
    auto w = Window(c.tes, SetTE);
    auto form = Form<TT2RelaxationSettingsForm>(*w);
    EXPECT_EQ(form->minTEEdit->value(), c.first);
    EXPECT_EQ(form->delTEEdit->value(), c.step);
    EXPECT_EQ(form->delTEText->text().toStdString(), c.caption);
    EXPECT_EQ(form->delTEEdit->isEnabled(), std::string(c.caption) == "Delta TE (ms)");
    EXPECT_EQ(sink.texts, c.messages);
  }
}

TEST_F(FormsTest, T2FiveDimensionalEchoTimes) {
  for (int count : {12, 10}) {
    SCOPED_TRACE(count);
    sink.texts.clear();
    auto w = std::make_unique<PluginDomain>(1, count);
    // The three echo times repeat over the dynamics. Twelve dynamics make four full rounds, so the
    // list shrinks to 10, 20, 30; ten leave a remainder, which unticks the box, gives a message
    // and keeps the list from before the reset.
    w->forEachImage([](int, int d, int, ImagePar &p) { p.echoTime = 10.0f * (d % 3 + 1); });
    auto form = Form<TT2RelaxationSettingsForm>(*w);
    ASSERT_TRUE(form->is5DDataCheckBox->isEnabled());
    form->is5DDataCheckBox->setChecked(true);
    const Values before = t2().fTEList;
    form->ResetTEBitBtn->click();
    if (count == 12) {
      EXPECT_EQ(t2().fTEList, (Values{10, 20, 30}));
      EXPECT_EQ(form->minTEEdit->value(), 10);
      EXPECT_EQ(form->delTEEdit->value(), 20);
      EXPECT_EQ(form->delTEText->text(), "Variable delta TE");
      EXPECT_TRUE(form->is5DDataCheckBox->isChecked());
    } else {
      EXPECT_EQ(sink.texts, Texts{"Inconsistency between number of dynamic scans and number of echoes"});
      EXPECT_FALSE(form->is5DDataCheckBox->isChecked());
      EXPECT_EQ(t2().fTEList, before);
    }
  }
}

TEST_F(FormsTest, T2StatesFollowTheEchoCount) {
  // Two echoes are too few for these options and three are enough. The edited list may hold three
  // entries although the window has two dynamics, unlike the T1 list, which is held to the number
  // of images.
  auto w = Window({10, 20}, SetTE);
  auto form = Form<TT2RelaxationSettingsForm>(*w);
  for (QWidget *c : std::initializer_list<QWidget *>{form->doLogLinFitCheckBox, form->T2LSQWgtComboBox,
                                                     form->R2BaselineCorrCheck, form->ChiSqCheckBox})
    EXPECT_FALSE(c->isEnabled());
  AnswerValues("10\n20\n30");
  form->EdiTEBitBtn->click();
  EXPECT_EQ(t2().fTEList, (Values{10, 20, 30}));
  EXPECT_TRUE(form->doLogLinFitCheckBox->isEnabled());
  EXPECT_TRUE(form->ChiSqCheckBox->isEnabled());
  EXPECT_FALSE(form->TSmoothCheckBox->isEnabled());
  // With the log-linear fit chosen, the weighting and the baseline correction no longer apply and
  // are disabled.
  form->doLogLinFitCheckBox->click();
  EXPECT_FALSE(form->T2LSQWgtComboBox->isEnabled());
  EXPECT_FALSE(form->R2BaselineCorrCheck->isEnabled());

  RecordingManual manual;
  ManualLauncher *previous = setManualLauncher(&manual);
  form->HelpButton2->click();
  setManualLauncher(previous);
  ASSERT_EQ(manual.opened.size(), 1u);
  EXPECT_NE(manual.opened[0].find("::/ch13s01.html"), std::string::npos) << manual.opened[0];
}

TEST_F(FormsTest, T2OnANonDicomWindow) {
  auto w = Window({10, 20, 30}, SetTE);
  w->forEachImage([](int, int, int, ImagePar &p) { p.fileType = FT_NIFTI; });
  // Without DICOM headers the echo times come from the stored first time and step: 4, 4 + 2 and 4
  // + 4. The echo times in the images, 10 to 30, must not be used, and "Process" then stores that
  // DICOM times are off.
  t2().fMinTE = 4;
  t2().fDelTE = 2;
  auto form = Form<TT2RelaxationSettingsForm>(*w);
  EXPECT_FALSE(form->ignoreDicomTECheckBox->isEnabled());
  EXPECT_FALSE(form->is5DDataCheckBox->isEnabled());
  EXPECT_EQ(t2().fTEList, (Values{4, 6, 8}));
  form->OKBtn->click();
  EXPECT_FALSE(t2().bUseDicomTE);
}

} // namespace
