// The co-registration page on the offscreen platform: the settings checks
// with their boxes, the manual parameter and step edits against the manual
// state, and Verify and Cancel on a task between two stand-in series.

#include "plugins/aligner/ui/TCoregFrame.h"
#include "matrixkit/TMatrixD.h"
#include "pixstore/tests/PatientAnswers.h"
#include "platform/thread/Thread.h"
#include "plugins/aligner/TManCoregDomain.h"
#include "stagechain/PipeLineController.h"
#include "stagechain/Task.h"
#include "stagechain/tests/PipelineFakes.h"
#include "utilities/MessageSink.h"
#include "utilities/geometry/TGeomTransformation.h"
#include "utilities/ui/tests/UiTestEnv.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

using aligner::detail::CoregColumn;

namespace {

// Records the messages and answers every question with `answer`.
class Answers : public MessageSink {
public:
  // Installs itself and remembers the sink it displaced. Nested sinks must go in reverse order, or
  // a stale one is put back.
  Answers() : previous(setMessageSink(this)) {}
  ~Answers() override { setMessageSink(previous); }
  int showMessage(EIconType, EDialogType, const std::string &headline, const std::string &) override {
    // Only the headline is kept, so the tests compare headlines and ignore the second text.
    texts.push_back(headline);
    return answer;
  }
  std::vector<std::string> texts;
  // In these tests 6 stands for Yes and 7 for No.
  int answer = 6;

private:
  MessageSink *previous;
};

// A series that records what the page writes into it.
class Series : public FakeDomain {
public:
  void setCoregTrfMatrix(const float *m) override {
    calls.push_back("matrix");
    // Copies the 16 values, so they can be checked after the caller's array is gone.
    matrix.assign(m, m + 16);
  }
  void setRefWinDomainIF(WinDomainInterface *d) override {
    calls.push_back("ref");
    ref = d;
  }
  void setRefSeriesInsUID(std::string uid) override { calls.push_back("uid " + uid); }
  // A fixed value that Verify is expected to pass on to the source, where it is logged as "uid
  // 1.2.3".
  std::string getRefSeriesInsUID() override { return "1.2.3"; }
  void applyCoregTransformation() override { calls.push_back("apply"); }
  void notifyCoregFinished() override { calls.push_back("finished"); }
  void notifyCoregCancelled() override { calls.push_back("cancelled"); }
  bool canSaveDicom() override { return dicom; }
  // Null unless a test fills image, so most tests run with series that name no patient.
  nImage *getCurrentImage() override { return image.get(); }
  std::unique_ptr<nImage> image; // the patient's attributes, when it names one
  std::vector<std::string> calls;
  std::vector<float> matrix;
  WinDomainInterface *ref = nullptr;
  bool dicom = true;
};

// Gives each test a fresh page under a plain parent widget. The manual state and the pipeline
// controller are shared by the whole process, so what a test changes there must be put back.
class CoregPage : public ::testing::Test {
protected:
  void SetUp() override {
    // With a pixel size of 1.0, millimetres and pixels are the same number, so entered values can
    // be compared directly with the state.
    TManCoregDomain::GetInstance()->SetCoregPxD(1.0);
    page = TCoregFrame::getInstance();
    page->setParent(&parent);
    // The steps are static and outlive the page. Without this reset StepEdits would leave its
    // values to the tests after it.
    TCoregFrame::fgDeltaTrans = TCoregFrame::fgDeltaRot = TCoregFrame::fgDeltaVtx = 1.0;
    TCoregFrame::fgDeltaScale = 0.1;
  }
  void TearDown() override {
    // Runs while parent still exists. Left for later, the page would meet the destructor of
    // parent, which deletes its child widgets.
    TCoregFrame::DeleteInstance();
    PipeLineController::getInstance()->ClearModes();
  }
  // setText does not emit returnPressed, so the Enter handler is called by hand.
  void Type(CoregColumn c, int axis, const char *text) {
    page->Edit(c, axis)->setText(text);
    page->ParamEnter(c, axis);
  }
  QString Shown(CoregColumn c, int axis) const { return page->Edit(c, axis)->text(); }
  QWidget parent;
  TCoregFrame *page = nullptr;
  FakeHost host;
};

TEST_F(CoregPage, SettingsChecksShowTheirBoxesInTableOrder) {
  Answers a;
  page->fVoxelSizeBox->setText("10");
  page->fNSamples->setText("3");
  EXPECT_TRUE(page->SettingsOK());
  // One sub-sample more turns the accepted pair of 10 and 3 into a refused one. The refusal resets
  // both boxes, so the voxel size reads 3 afterwards although 10 had just passed.
  page->fNSamples->setText("4");
  EXPECT_FALSE(page->SettingsOK());
  ASSERT_EQ(a.texts.size(), 1u);
  EXPECT_EQ(a.texts[0], "Possible resolution problem. Consider fewer sub-samples or smaller voxel size.");
  EXPECT_EQ(page->fNSamples->text(), "3") << "the setting is written back";
  EXPECT_EQ(page->fVoxelSizeBox->text(), "3");
  a.texts.clear();
  // Three bad boxes at once: the check does not stop at the first failure but reports each, in a
  // fixed order. 0 and 1.0 lie exactly on their limits and are refused.
  page->fVoxelSizeBox->setText("0");
  page->fExpandFactor->setText("1.0");
  page->fNHistogramBins->setText("513");
  EXPECT_FALSE(page->SettingsOK());
  EXPECT_EQ(a.texts, (std::vector<std::string>{"Voxel size must be larger than zero.",
                                               "Expand factor must be larger than 1.0.",
                                               "Number of bins is too large."}));
  EXPECT_EQ(page->fExpandFactor->text(), "1.2");
  EXPECT_EQ(page->fNHistogramBins->text(), "32");
}

TEST_F(CoregPage, ParameterEditsWriteTheManualState) {
  TManCoregDomain *m = TManCoregDomain::GetInstance();
  // Angles are folded into the range above -180 up to and including 180: 190 - 360 = -170, while
  // -180 becomes 180.
  Type(CoregColumn::Rotation, 0, "190");
  EXPECT_NEAR(m->GetRotationRL(), -170, 1e-9);
  EXPECT_EQ(Shown(CoregColumn::Rotation, 0), "-170.0");
  Type(CoregColumn::Rotation, 1, "-180");
  EXPECT_NEAR(m->GetRotationAP(), 180, 1e-9);
  // The text is set without Enter, so the spin has to start from the edit and not from the stored
  // value: 179.5 + 1 = 180.5, which folds to -179.5.
  page->Edit(CoregColumn::Rotation, 2)->setText("179.5");
  page->ParamSpin(CoregColumn::Rotation, 2, true);
  EXPECT_NEAR(m->GetRotationIS(), -179.5, 1e-9);
  EXPECT_EQ(Shown(CoregColumn::Rotation, 2), "-179.5");
  // 1.00005 - 1 leaves 0.00005, below the zero tolerance of 0.0001, so the state gets an exact 0.
  // That is why the comparison has no tolerance.
  page->Edit(CoregColumn::Translation, 0)->setText("1.00005");
  page->ParamSpin(CoregColumn::Translation, 0, false);
  EXPECT_EQ(m->GetTranslationRL(), 0);
  EXPECT_EQ(Shown(CoregColumn::Translation, 0), "0.0");
  // A scale of zero is replaced by a small positive one, and the replacement depends on the axis:
  // 0.01 on axis 1, 0.001 on axis 0. With two digits the latter is shown as 0.00.
  Type(CoregColumn::Scale, 1, "0");
  EXPECT_NEAR(m->GetScaleAP(), 0.01, 1e-12);
  EXPECT_EQ(Shown(CoregColumn::Scale, 1), "0.01");
  Type(CoregColumn::Scale, 0, "0");
  EXPECT_NEAR(m->GetScaleRL(), 0.001, 1e-12);
  EXPECT_EQ(Shown(CoregColumn::Scale, 0), "0.00");
  // Millimetres on the page, pixels in the state.
  m->SetCoregPxD(2.0);
  // 5 mm at 2.0 mm per pixel is stored as 2.5 and multiplied back to 5.0 for the edit.
  Type(CoregColumn::Vertex, 2, "5");
  EXPECT_NEAR(m->GetVertexIS(), 2.5, 1e-12);
  EXPECT_EQ(Shown(CoregColumn::Vertex, 2), "5.0");
  // Letters: a spin fails and changes nothing, Enter restores the value.
  Answers a;
  page->Edit(CoregColumn::Vertex, 2)->setText("abc");
  page->ParamSpin(CoregColumn::Vertex, 2, true);
  ASSERT_EQ(a.texts.size(), 1u);
  EXPECT_EQ(a.texts[0], "Input must be double.");
  EXPECT_NEAR(m->GetVertexIS(), 2.5, 1e-12);
  page->ParamEnter(CoregColumn::Vertex, 2);
  EXPECT_EQ(Shown(CoregColumn::Vertex, 2), "5.0");
  m->SetCoregPxD(1.0);
}

TEST_F(CoregPage, StepEdits) {
  auto step = [this](CoregColumn c, const char *text) {
    page->StepEdit(c)->setText(text);
    page->StepEnter(c);
    return page->StepEdit(c)->text();
  };
  // A typed step loses its sign and is held to a maximum: -5 becomes 5, and 1000 becomes 100 for
  // translations. A rotation step of 720, two full turns, becomes 0.
  EXPECT_EQ(step(CoregColumn::Translation, "-5"), "5");
  EXPECT_EQ(step(CoregColumn::Translation, "1000"), "100");
  EXPECT_EQ(TCoregFrame::fgDeltaTrans, 100);
  EXPECT_EQ(step(CoregColumn::Rotation, "720"), "0");
  page->StepEdit(CoregColumn::Scale)->setText("5");
  page->StepSpin(CoregColumn::Scale, true);
  EXPECT_EQ(page->StepEdit(CoregColumn::Scale)->text(), "10");
  page->StepEdit(CoregColumn::Translation)->setText("20");
  // setText runs no handler, so the static step is set along with the text. A spin up would make
  // 200, above the limit of 100. Unlike a typed value it is dropped, not cut to 100.
  TCoregFrame::fgDeltaTrans = 20;
  page->StepSpin(CoregColumn::Translation, true);
  EXPECT_EQ(TCoregFrame::fgDeltaTrans, 20) << "200 is not taken";
  EXPECT_EQ(step(CoregColumn::Vertex, "x"), "1") << "letters show the current step";
}

TEST_F(CoregPage, CollapsingTheAutomaticBox) {
  // The button goes by the current height and not by a stored flag: at 250 the box counts as open
  // and shrinks to 50, at 249 it counts as closed and grows to 277.
  page->fAutoPanel->resize(262, 250);
  page->fAutoBtnClick();
  EXPECT_EQ(page->fAutoPanel->height(), 50);
  page->fAutoPanel->resize(262, 249);
  page->fAutoBtnClick();
  EXPECT_EQ(page->fAutoPanel->height(), 277);
  // QRect::bottom() is the last row inside the box, so the added 1 gives the first row below it.
  // The button then keeps a gap of 6.
  EXPECT_EQ(page->fVerifyBtn->y(), page->fVisualBox->geometry().bottom() + 1 + 6);
}

TEST_F(CoregPage, VerifyWritesTheMatrixAndCancelRestores) {
  FakePlugin &aligner = host.Add("Aligner");
  FakePlugin &db = host.Add("Studybase");
  PipeLineController *p = PipeLineController::getInstance();
  Series ref, src;
  // The first pass declines the save question and the second accepts it. db.performed is not
  // cleared in between, so it goes from no entry to one.
  for (int answer : {7, 6}) {
    auto *task = new InterCoregTask(8, &ref, &src);
    p->AddTask(task);
    // init takes the pipeline's current task, so the task must be made current first.
    p->SetCurrentTask(task);
    page->init();
    ASSERT_EQ(page->CurrentTask(), task);
    EXPECT_TRUE(page->fBgPanel->isEnabled());
    TGeomTransformation t(nullptr, nullptr, nullptr, nullptr, false, 0.001);
    TMatrixD tr(t.GetTranslation());
    // Column 3 holds the translation. Stored row by row, element (0, 3) lands at index 3, (1, 3)
    // at 1 * 4 + 3 = 7 and (3, 3) at 15.
    tr(0, 3) = 7;
    tr(1, 3) = -2;
    t.SetTranslation(tr);
    TManCoregDomain::GetInstance()->SetMgnTransformation(&t);
    Answers a;
    a.answer = 6;
    // The save question takes `answer`: No keeps the files as they are.
    int asked = 0;
    // Passes each question on to Answers for recording but answers by position: Yes to the first,
    // so that Verify proceeds, and second to those after it. A local class cannot use the
    // function's variables, hence the pointers.
    struct Once : MessageSink {
      Answers *inner;
      int *asked;
      int second;
      int showMessage(EIconType i, EDialogType d, const std::string &h, const std::string &x) override {
        inner->showMessage(i, d, h, x);
        return (*asked)++ == 0 ? 6 : second;
      }
    } once;
    once.inner = &a;
    once.asked = &asked;
    once.second = answer;
    MessageSink *prev = setMessageSink(&once);
    page->fVerifyBtnClick();
    // Puts a back before it is destroyed, so that its destructor can restore the sink that was
    // there before.
    setMessageSink(prev);
    ASSERT_EQ(a.texts.size(), 2u);
    EXPECT_EQ(a.texts[0], "The geometry of the overlay data will now be updated. Would you like to proceed?");
    // The order matters here: matrix, reference and its UID are in place before the transformation
    // is applied, and the end is announced last.
    EXPECT_EQ(src.calls, (std::vector<std::string>{"matrix", "ref", "uid 1.2.3", "apply", "finished"}));
    ASSERT_EQ(src.matrix.size(), 16u);
    EXPECT_FLOAT_EQ(src.matrix[3], 7) << "row by row";
    EXPECT_FLOAT_EQ(src.matrix[7], -2);
    EXPECT_FLOAT_EQ(src.matrix[15], 1);
    EXPECT_EQ(src.ref, &ref);
    EXPECT_EQ(db.performed.size(), answer == 6 ? 1u : 0u);
    EXPECT_EQ(page->CurrentTask(), nullptr);
    src.calls.clear();
    // The manual state holds a pointer to t, which is about to go out of scope.
    TManCoregDomain::GetInstance()->SetMgnTransformation(nullptr);
  }
  EXPECT_EQ(db.performed, (std::vector<unsigned>{6}));
  // Cancel: No changes nothing, Yes restores through the plug-in.
  auto *task = new InterCoregTask(8, &ref, &src);
  p->AddTask(task);
  p->SetCurrentTask(task);
  page->init();
  Answers a;
  a.answer = 7;
  page->fCancelBtnClick();
  EXPECT_EQ(page->CurrentTask(), task);
  a.answer = 6;
  page->fCancelBtnClick();
  // The matrix setter and apply are absent from the log, so cancelling writes no result into the
  // source.
  EXPECT_EQ(src.calls, (std::vector<std::string>{"cancelled"}));
  EXPECT_EQ(aligner.performed, (std::vector<unsigned>{13}));
  EXPECT_EQ(page->CurrentTask(), nullptr);
}

TEST_F(CoregPage, AnotherPatientsSeriesIsRegisteredOnlyWithYes) {
  FakePlugin &aligner = host.Add("Aligner");
  PipeLineController *p = PipeLineController::getInstance();
  Series ref, src;
  ref.image = std::make_unique<nImage>(nullptr, "/data/ref");
  src.image = std::make_unique<nImage>(nullptr, "/data/src");
  // The names are equal and only the IDs differ, which must be enough to raise the question.
  velm_test::NamePatient(ref.image.get(), "42", "Doe^Jane");
  velm_test::NamePatient(src.image.get(), "43", "Doe^Jane");
  for (bool yes : {false, true}) {
    SCOPED_TRACE(yes ? "Yes" : "No");
    src.calls.clear();
    auto *task = new InterCoregTask(8, &ref, &src);
    p->AddTask(task);
    p->SetCurrentTask(task);
    // Must be installed before init, because the question is asked while the page takes up the
    // task.
    velm_test::PatientAnswers answers(yes);
    page->init();
    EXPECT_EQ(answers.questions.size(), 1u);
    // No ends the task as Cancel does: the matrix restored, the page free.
    EXPECT_EQ(page->CurrentTask(), yes ? task : nullptr);
    EXPECT_EQ(TManCoregDomain::GetInstance()->GetTask(), yes ? task : nullptr);
    EXPECT_EQ(src.calls, (yes ? std::vector<std::string>{} : std::vector<std::string>{"cancelled"}));
    // One entry in both passes: No adds 13, and the later Yes adds nothing to the list.
    EXPECT_EQ(aligner.performed, std::vector<unsigned>{13});
    EXPECT_EQ(page->fBgPanel->isEnabled(), yes);
  }
  // The Yes pass leaves its task on the page. It has to end here, before ref and src are
  // destroyed.
  Answers discard;
  page->fCancelBtnClick();
  EXPECT_EQ(page->CurrentTask(), nullptr);
}

TEST_F(CoregPage, AClosingSeriesFinishesTheTaskAfterItsNotification) {
  PipeLineController *p = PipeLineController::getInstance();
  // Held by pointer so that the reference can be destroyed in the middle of the task.
  auto ref = std::make_unique<Series>();
  Series src;
  auto *task = new InterCoregTask(8, ref.get(), &src);
  p->AddTask(task);
  p->SetCurrentTask(task);
  page->init();
  ref.reset();
  // The series is gone, but the task is still set: its end is queued and runs with the next event
  // processing, not inside the series' destructor.
  EXPECT_EQ(page->CurrentTask(), task);
  QApplication::processEvents();
  EXPECT_EQ(page->CurrentTask(), nullptr);
  EXPECT_EQ(p->GetCurrentTask(), nullptr);
}

// A run that fails hands no result over: its end alone must give the page
// back, with the user's transformation as it was.
TEST_F(CoregPage, AFailedRunGivesThePageBack) {
  PipeLineController *p = PipeLineController::getInstance();
  // The fixture does not go through OpenOn, so the page is attached here. Otherwise it would not
  // hear of the end of the run.
  p->attach(page);
  struct Case {
    bool withTransformation; // none: the run finds nothing to start from
    bool multiDimSource;     // flipped: the run inverts the transformation first
  };
  for (Case c : {Case{false, false}, Case{true, true}}) {
    SCOPED_TRACE(c.multiDimSource ? "flipped" : "no transformation");
    Series ref, src;
    src.multiDim = c.multiDimSource;
    auto *task = new InterCoregTask(8, &ref, &src);
    p->AddTask(task);
    p->SetCurrentTask(task);
    page->init();
    TGeomTransformation t(nullptr, nullptr, nullptr, nullptr, false, 0.001);
    TMatrixD tr(t.GetTranslation());
    // A recognisable shift: inverting a pure translation of 7 would leave -7, which the check
    // after the run would catch.
    tr(0, 3) = 7;
    t.SetTranslation(tr);
    TManCoregDomain::GetInstance()->SetMgnTransformation(c.withTransformation ? &t : nullptr);
    Answers a;
    page->fStartAutoBtnClick();
    EXPECT_FALSE(page->fBgPanel->isEnabled());
    // The deadline turns a run that does not end into a failed check instead of a hanging test.
    // The loop serves both the worker's calls to the main thread and Qt's own events.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!page->fBgPanel->isEnabled() && std::chrono::steady_clock::now() < until) {
      plat::CheckSynchronize(10);
      QApplication::processEvents();
    }
    EXPECT_TRUE(page->fBgPanel->isEnabled());
    // The ended worker is freed at the next serve.
    for (int i = 0; i < 5; ++i)
      plat::CheckSynchronize(10);
    ASSERT_EQ(a.texts.size(), 1u);
    EXPECT_EQ(a.texts[0], "Coreg error");
    // A failed run does not end the task, so the user can start again or go on by hand.
    EXPECT_EQ(page->CurrentTask(), task);
    EXPECT_DOUBLE_EQ(t.GetTranslation()(0, 3), 7) << "not left inverted";
    TManCoregDomain::GetInstance()->SetMgnTransformation(nullptr);
    // Ends the task while its series still exist, without starting another one.
    page->FinishTask(false);
  }
}

TEST(CoregPageParent, RefusesWrongOrMissingParents) {
  // Built directly and not through getInstance, so the page has no parent and the shared instance
  // is not touched.
  TCoregFrame page(nullptr);
  EXPECT_THROW(page.resizeToParent(), std::exception);
  EXPECT_THROW(page.Show(), std::exception);
  QObject notAWidget;
  // Caught by hand because EXPECT_THROW cannot compare the message.
  try {
    page.setParent(&notAWidget);
    FAIL();
  } catch (const std::exception &e) {
    EXPECT_STREQ(e.what(), "TCoregFrame::setParent(): Improper parent.");
  }
  // The angle is passed by reference and so needs a variable: -190 + 360 = 170.
  double a = -190;
  EXPECT_DOUBLE_EQ(TCoregFrame::GetAngleInRange(a), 170);
}

} // namespace
