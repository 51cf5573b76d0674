// The ASL window offscreen, opened by the plug-in's action through the
// installed maker on the quantification phantom: the preview's mean and
// unit, labels and wheel, the noise track bar, the motion refusals, closing
// with the settings written back; and the motion graphs of a correction
// run for real with a fake Aligner.

#include "parameters/ASLAttrib.h"
#include "pixstore/tests/PatientAnswers.h"
#include "plugins/spinlabel/ASLPluginInstance.h"
#include "plugins/spinlabel/ASLProcess.h"
#include "plugins/spinlabel/tests/ASLTestSupport.h"
#include "plugins/spinlabel/tests/MoCoTestSupport.h"
#include "plugins/spinlabel/ui/SpinlabelWindows.h"
#include "plugins/spinlabel/ui/TASLForm.h"
#include "plugins/spinlabel/ui/TMoCoForm.h"
#include "stagechain/PipeLineController.h"
#include "testsupport/ui/WidgetTreeDump.h"
#include "utilities/NApplicationGlobals.h"
#include "utilities/ui/TUiGlobals.h"
#include "utilities/ui/tests/UiTestEnv.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDialog>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLabel>
#include <QMimeData>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSlider>
#include <QSpinBox>
#include <QWindow>
#include <QtCharts/QChart>
#include <QtCharts/QLineSeries>
#include <QtCharts/QValueAxis>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>

namespace {

using velm_test::FakeHost;

// The phantom in a window without a widget of its own.
class FormDomain : public ASLDomain {
public:
  using ASLDomain::ASLDomain;
  // With no widget here, the form under test must cope with a picture window that has nothing on
  // screen.
  QWidget *getComponent() override { return nullptr; }
};

class ASLFormTest : public ASLTest {
protected:
  // The base set-up runs first and the window makers are installed after it; without them action 0
  // would have no form to open. TearDown undoes this in reverse order and also drops the pipeline
  // controller singleton, so that no test inherits state from the one before.
  void SetUp() override {
    ASLTest::SetUp();
    InstallSpinlabelWindows();
  }
  void TearDown() override {
    RemoveSpinlabelWindows();
    PipeLineController::deleteInstance();
    ASLTest::TearDown();
  }
  // The window of the phantom (label first), opened by action 0.
  TASLForm *Open(ASLDomain &w) {
    // The action works on the host's active window, so this must be set before performAction.
    host.active = &w;
    plugin = std::make_unique<ASLPluginInstance>(&host);
    EXPECT_TRUE(plugin->performAction(0));
    // The cookie holds the window as an ASLWindowInterface, so it is cast back to that type first
    // and only then down to the form. If the action opened nothing, the cookie is null and so is
    // the result, which is why callers assert on it before using the form.
    auto *form = dynamic_cast<TASLForm *>(static_cast<ASLWindowInterface *>(w.getCookie("ASLForm")));
    return form;
  }
  FakeHost host;
  // Kept in the fixture so that the plug-in outlives Open and is still there while the form is
  // used. It is declared after host and therefore destroyed before the host it points to.
  std::unique_ptr<ASLPluginInstance> plugin;
};

TEST_F(ASLFormTest, PreviewOfTheStartSliceAndItsUnits) {
  asl().fSTD = 40;
  FormDomain w(kSide, 3, 20);
  FillPhantom(w);
  TASLForm *form = Open(w);
  ASSERT_NE(form, nullptr);
  EXPECT_EQ(form->windowTitle(), "ASL Analysis");
  EXPECT_EQ(form->objectName(), "ASLForm");
  EXPECT_TRUE(form->isVisible());
  // The scroll bar counts from 0 and the label from 1: the start slice of three has index 1 and
  // reads "Slice 2".
  EXPECT_EQ(form->SliceLabel->text(), "Slice 2");
  EXPECT_EQ(form->Label1->text(), "of 3");
  // 20 images per slice, taken as label and control pairs, make 10 averages.
  EXPECT_EQ(form->NSACountLabel->text(), "10");
  form->L_C_RadioButton->click();
  form->MoEstComboBox->setCurrentIndex(0);
  // QComboBox sends activated only when a user picks an entry, not from setCurrentIndex, so the
  // test emits it to run the form's handler.
  emit form->MoEstComboBox->activated(0);
  EXPECT_EQ(form->MeanPerfLabel->text(), "42.97");
  EXPECT_EQ(form->UnitsLabel->text(), "[mL/100g/min]");
  EXPECT_FALSE(form->ASLImage->pixmap(Qt::ReturnByValue).isNull());
  // The square slice stays square in a tall or a wide box, as large as fits.
  for (const QSize box : {QSize(300, 540), QSize(560, 320)}) {
    // The picture is checked right after the resize with no event loop in between, so the form has
    // to rescale it within the resize itself. The boxes give sides of 300 and 320.
    form->ASLImage->resize(box);
    const int side = std::min(box.width(), box.height());
    EXPECT_EQ(form->ASLImage->pixmap(Qt::ReturnByValue).size(), QSize(side, side)) << box.width();
  }
  form->PercentNormalizeRadioButton->click();
  EXPECT_EQ(form->UnitsLabel->text(), "[% cntl-label diff]");
  form->NoNormButton->click();
  // The unit becomes arbitrary once percent normalization is off and M0 is ignored as well, since
  // nothing is then left to scale the difference by.
  form->IgnoreMoCheckBox->click();
  EXPECT_EQ(form->UnitsLabel->text(), "[arb. units]");
  form->PASLRadioButton->click();
  EXPECT_EQ(form->LDStaticText->text(), "Inversion Time (TI1)(ms):");

  // The wheel stops at the ends.
  form->wheelStep(1);
  // From index 1 this second step up would reach 3, but the last slice has index 2. The three
  // steps down that follow would end at -1 and must stay at 0.
  form->wheelStep(1);
  EXPECT_EQ(form->ScrollBar->value(), 2);
  EXPECT_EQ(form->SliceLabel->text(), "Slice 3");
  form->wheelStep(-1);
  form->wheelStep(-1);
  form->wheelStep(-1);
  EXPECT_EQ(form->ScrollBar->value(), 0);

  // The noise track bar recomputes only when released.
  form->MeanPerfLabel->setText("-");
  // The "-" put in the mean label is a marker: with false the call may change only the noise
  // label, so the marker stays. With true the mean is computed again and overwrites it, and the
  // threshold reaches the rules.
  form->noiseTrack(5, false);
  EXPECT_EQ(form->MeanPerfLabel->text(), "-");
  EXPECT_EQ(form->NoiseLabel->text(), "5");
  form->noiseTrack(5, true);
  EXPECT_NE(form->MeanPerfLabel->text(), "-");
  EXPECT_EQ(form->rules().getNoiseThreshold(), 5);
  // The form works on w, a local of this test, so it is closed before w goes out of scope.
  form->close();
}

TEST_F(ASLFormTest, MotionRefusalsAndClosingWritesTheSettingsBack) {
  FormDomain w(kSide, 3, 4);
  FillPhantom(w);
  TASLForm *form = Open(w);
  ASSERT_NE(form, nullptr);
  form->MotionCorrectBtnClick();
  // The whole list of messages is compared, so a second message would fail the test as well as a
  // wrong text.
  EXPECT_EQ(sink.texts,
            std::vector<std::string>{"Motion correction can only be performed for image time-series "
                                     "which have an axial orientation."});
  // The refusal comes before a process is created, so nothing is left running that would block the
  // rest of the form.
  EXPECT_EQ(form->motionProcess(), nullptr);
  form->T1BRefSelBox->setCurrentIndex(2);
  emit form->T1BRefSelBox->activated(2);
  EXPECT_EQ(form->T1BloodSpinEdit->value(), 1350);
  // These values are set in the edits only. The checks after close show that closing carries them
  // to the shared settings, together with the T1 value filled in by the combo box.
  form->pldMaskEdit->setValue(2100);
  form->HighCutofftSpinEdit->setValue(95);
  form->close();
  EXPECT_FLOAT_EQ(asl().fPLD, 2100);
  EXPECT_FLOAT_EQ(asl().fT1Blood, 1350);
  EXPECT_EQ(asl().fOutlierHigh, 95);
  // Closing must also clear the cookie, or the image window would go on pointing at a closed form.
  EXPECT_EQ(w.getCookie("ASLForm"), nullptr);
  EXPECT_EQ(w.log.back(), "scroll on");
}

TEST_F(ASLFormTest, M0DropOfAnImageWindowPicture) {
  // The local name hides the fixture's asl() accessor inside this test.
  FormDomain asl(kSide, 3, 20);
  FillPhantom(asl);
  TASLForm *form = Open(asl);
  ASSERT_NE(form, nullptr);
  // One image per slice and no time series, with 1000 in tissue and 0 elsewhere: the shape of a
  // plain M0 picture for the three slices of the series.
  ASLDomain mo(kSide, 3, 1);
  mo.multiDim = false;
  mo.fill([](int, int, int p) { return InTissue(p) ? 1000.0 : 0.0; });
  host.active = &mo;
  auto send = [&](const QString &format) {
    QMimeData data;
    // The drag data is just "1" and does not identify a window; the test names the dropped window
    // through host.active, set above.
    data.setData(format, "1");
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(form->MoImagePanel, &enter);
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    // Both events are sent for each format, so a refused format must leave the cookie unset after
    // the drop too, not just after the enter.
    QApplication::sendEvent(form->MoImagePanel, &drop);
    return enter.isAccepted();
  };
  // Only the picture of an image window is taken.
  EXPECT_FALSE(send("text/plain"));
  EXPECT_EQ(asl.getCookie("MoImageDomain"), nullptr);
  EXPECT_TRUE(send("application/x-velmorane-image-window"));
  EXPECT_EQ(asl.getCookie("MoImageDomain"), &mo);
  EXPECT_EQ(form->MoImagePanel->text(), "Loaded");
  EXPECT_EQ(form->MoEstComboBox->currentText(), "Pixel-wise analysis");
  EXPECT_TRUE(form->isMoFromlImgButton->isChecked());
  EXPECT_TRUE(form->isMoFromlImgButton->isEnabled());
  // The picture peaks at 1000. The bar is expected to run from a fifth of that, 200, up to the
  // peak, and to start at four fifths, 800.
  EXPECT_EQ(form->MoTrackBar->minimum(), 200);
  EXPECT_EQ(form->MoTrackBar->maximum(), 1000);
  EXPECT_EQ(form->MoTrackBar->value(), 800);
  EXPECT_TRUE(form->MoCoregBitBtn->isEnabled());
  EXPECT_FALSE(form->MoImage->pixmap(Qt::ReturnByValue).isNull());
  // Each pair divided by the M0 value: 100 / 1000 quantified.
  EXPECT_EQ(form->UnitsLabel->text(), "[mL/100g/min]");
  form->close();
}

TEST_F(ASLFormTest, AnotherPatientsM0ImageJoinsOnlyWithYes) {
  FormDomain asl(kSide, 3, 20);
  FillPhantom(asl);
  for (int s = 0; s < 3; ++s)
    for (int d = 0; d < 20; ++d)
      velm_test::NamePatient(asl.at(s, d), "42", "Doe^Jane");
  TASLForm *form = Open(asl);
  ASSERT_NE(form, nullptr);
  ASLDomain mo(kSide, 3, 1);
  mo.multiDim = false;
  mo.fill([](int, int, int p) { return InTissue(p) ? 1000.0 : 0.0; });
  // The M0 window has a single image per slice, hence index 0. Both its patient ID and its name
  // differ from those of the series, so the drop has to ask.
  for (int s = 0; s < 3; ++s)
    velm_test::NamePatient(mo.at(s, 0), "43", "Roe^Rick");
  // No comes first: after a yes the cookie would already be set and the null check could not hold.
  // The second pass also shows that a refusal is not remembered, as the question is asked again.
  for (bool yes : {false, true}) {
    velm_test::PatientAnswers answers(yes);
    // The handler is called directly, without drag events, so only the patient check is tested
    // here.
    form->MoImageDrop(&mo);
    EXPECT_EQ(answers.questions.size(), 1u) << yes;
    EXPECT_EQ(asl.getCookie("MoImageDomain"), yes ? &mo : nullptr) << yes;
    EXPECT_EQ(form->MoImagePanel->text(), yes ? "Loaded" : "Drag M0-image here") << yes;
  }
  form->close();
}

TEST_F(ASLFormTest, TheWindowStaysAboveTheMainWindow) {
  // A press on an image window, in the main window, to drag a series onto
  // the M0 field must not hide it.
  QWidget main;
  main.setGeometry(TUiGlobals::WorkArea());
  main.show();
  // The form finds its parent through this global, so the main window must be registered, and
  // shown, before the form opens.
  NApplicationGlobals::GetInstance()->mainForm = &main;
  FormDomain asl(kSide, 3, 20);
  FillPhantom(asl);
  TASLForm *form = Open(asl);
  // Cleared before the assertion below, which may leave the test early: main is a local, and the
  // global must not keep its address after the test.
  NApplicationGlobals::GetInstance()->mainForm = nullptr;
  ASSERT_NE(form, nullptr);
  ASSERT_TRUE(form->windowHandle());
  // The transient parent is what keeps a window that is not modal above the main window when the
  // main window is clicked.
  EXPECT_EQ(form->windowHandle()->transientParent(), main.windowHandle());
  EXPECT_TRUE(form->isVisible());
  EXPECT_FALSE(form->isModal());
  // Where a dialog opens, not at the screen's corner.
  QDialog twin(form->parentWidget());
  // A plain dialog with the same parent and size gets its place from Qt, so the positions can be
  // compared without a number that depends on the screen.
  twin.resize(form->size());
  twin.show();
  EXPECT_EQ(form->pos(), twin.pos());
  form->close();
}

TEST_F(ASLFormTest, RefusedMotionCorrectionLeavesTheWindowUsable) {
  MoCoDomain w(2, 4);
  FakeAligner aligner(host, w);
  // The fake refuses to start the coregistration, which makes the run fail after it has begun.
  aligner.plugin.answer = false;
  int graphs = 0;
  ASLProcess::setGraphsWindow([&](ASLProcess *) { ++graphs; });
  TASLForm form(nullptr, &w, nullptr, &host);
  form.showWindow();
  form.MotionCorrectBtnClick();
  // The click returns with the process still present; the failure is reported only later, while
  // the loop below pumps the main thread's queue.
  ASSERT_NE(form.motionProcess(), nullptr);
  // The output buttons refuse and the noise bar is ignored while it runs.
  form.CreateTimeSeriesBitBtnClick();
  const int threshold = form.rules().getNoiseThreshold();
  // Passing true would normally store the value and recompute, as on a release. During a run the
  // threshold must keep its old value.
  form.noiseTrack(threshold + 7, true);
  EXPECT_EQ(form.rules().getNoiseThreshold(), threshold);
  // The loop ends when the form drops its process or after five seconds, so a run that hangs fails
  // the next check and does not block the test program.
  const auto stop = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (form.motionProcess() && std::chrono::steady_clock::now() < stop)
    plat::CheckSynchronize(10);
  EXPECT_EQ(form.motionProcess(), nullptr);
  EXPECT_EQ(sink.texts,
            (std::vector<std::string>{
                "Motion correction in progrss.\nWait for completion before creating output images",
                "A computational exception (Automatic coregistration could not be started.) occured "
                "while performing the ASL analysis, and the processing was aborted."}));
  EXPECT_FALSE(w.realigned);
  // The aborted run gave the window its whole series back.
  EXPECT_EQ(w.order(), (std::vector<int>{0, 0, 1, 1, 2, 2, 3, 3}));
  // Usable again: a second run starts.
  aligner.plugin.answer = true;
  form.MotionCorrectBtnClick();
  // The same form starts again, so the failed run must have released its process and left no state
  // that refuses a new one.
  ASSERT_NE(form.motionProcess(), nullptr);
  const auto stop2 = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (form.motionProcess() && std::chrono::steady_clock::now() < stop2)
    plat::CheckSynchronize(10);
  EXPECT_EQ(form.motionProcess(), nullptr);
  EXPECT_TRUE(w.realigned);
  // Only the completed run shows graphs; the aborted one must not have called the hook.
  EXPECT_EQ(graphs, 1);
  EXPECT_EQ(w.order(), (std::vector<int>{0, 0, 1, 1, 2, 2, 3, 3}));
  // The third click is refused because the series now counts as realigned, unlike after the
  // aborted run.
  form.MotionCorrectBtnClick();
  EXPECT_EQ(sink.texts.back(), "Image series is already motion corrected. ");
  form.close();
}

TEST_F(ASLFormTest, MotionGraphsOfACorrection) {
  MoCoDomain w(2, 6);
  FakeAligner aligner(host, w);
  // Rotations within +-1 with mean absolute 0.5; translations up to 4 mm.
  aligner.value = [](int v, int k) {
    // For three volumes, k from 0 to 2, each rotation is -0.5, 0.5, -0.5, with mean absolute 0.5.
    // Parameter 6 gives 0, 2, 4 with mean 2 and the other two translations stay 0, so the mean
    // over all three is 2 / 3 = 0.667.
    if (v < 3)
      return k % 2 ? 0.5 : -0.5;
    return v == 6 ? 4.0 * k / 2 : 0.0;
  };
  // The checks on the graphs sit inside the hook and would silently not run if it were never
  // called; the count checked at the end rules that out.
  int shown = 0;
  ASLProcess::setGraphsWindow([&](ASLProcess *process) {
    ++shown;
    TMoCoForm form(nullptr, process);
    form.show();
    EXPECT_EQ(form.windowTitle(), "Motion Correction Analysis");
    EXPECT_EQ(form.Chart1->title(), "Motion Correction");
    EXPECT_EQ(form.ComboDisplay->itemText(0), "Rotation Graphs");
    EXPECT_EQ(form.ComboDisplay->itemText(1), "Translation Graphs");
    // Reads the chart afresh on each call, because the choice in the combo box changes which
    // series are plotted.
    auto names = [&] {
      std::vector<std::string> out;
      for (QtCharts::QAbstractSeries *s : form.Chart1->series())
        out.push_back(s->name().toStdString());
      return out;
    };
    EXPECT_EQ(names(), (std::vector<std::string>{"r1", "r2", "r3"}));
    auto *first = static_cast<QtCharts::QLineSeries *>(form.Chart1->series().front());
    EXPECT_EQ(first->pen().color(), QColor(Qt::red));
    EXPECT_EQ(static_cast<QtCharts::QLineSeries *>(form.Chart1->series()[2])->pen().color(),
              QColor(128, 128, 0));
    EXPECT_EQ(first->count(), 3);
    // Rotations of at most 0.5 still get an axis of 3 plus a margin of 0.005. The translations
    // reach 4, so the axis grows to 4.005.
    EXPECT_DOUBLE_EQ(form.leftAxis->min(), -3.005);
    EXPECT_DOUBLE_EQ(form.leftAxis->max(), 3.005);
    EXPECT_EQ(form.leftAxis->titleText(), "Degrees");
    EXPECT_EQ(form.bottomAxis->titleText(), "Volume number");
    EXPECT_EQ(form.MeanLabel->text(), "Mean absolute rotation: 0.500 deg");
    // Setting the index is enough here, while the boxes of the ASL form need activated emitted as
    // well.
    form.ComboDisplay->setCurrentIndex(1);
    EXPECT_EQ(names(), (std::vector<std::string>{"t1", "t2", "t3"}));
    EXPECT_EQ(form.leftAxis->titleText(), "mm");
    EXPECT_DOUBLE_EQ(form.leftAxis->max(), 4.005);
    EXPECT_EQ(form.MeanLabel->text(), "Mean absolute displacement: 0.667 mm");
    // Emptied first, so that a picture found afterwards can only come from the button.
    QApplication::clipboard()->clear();
    form.Button1->click();
    EXPECT_FALSE(QApplication::clipboard()->pixmap().isNull());
  });
  auto *process = new ASLProcess(&w, &host);
  struct Watch : Observer {
    // Adds 1 for each update that carries aspect 0, the one the test takes as the end of the run;
    // other updates add 0.
    void obsUpdate(Observable *, unsigned long long a) override { ended += Domain::containsAspect(a, 0); }
    int ended = 0;
  } watch;
  // Attached before Run, so that the end of the run cannot be missed.
  process->getObservable()->attach(&watch);
  process->Run();
  const auto stop = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!watch.ended && std::chrono::steady_clock::now() < stop)
    plat::CheckSynchronize(10);
  EXPECT_EQ(watch.ended, 1);
  EXPECT_EQ(shown, 1);
}

} // namespace

// The window as opened, written for a diff between two builds when
// VELM_WIDGET_TREE_DIR names a folder.
TEST_F(ASLFormTest, WidgetTreeForADiffBetweenBuilds) {
  FormDomain w(kSide, 3, 20);
  FillPhantom(w);
  TASLForm *form = Open(w);
  ASSERT_NE(form, nullptr);
  // The result is kept until the form is closed, because GTEST_SKIP leaves the test at once.
  const bool written = velm_test::WriteWidgetTree(form, "TASLForm");
  form->close();
  if (!written)
    GTEST_SKIP() << "VELM_WIDGET_TREE_DIR names no writable folder";
}
