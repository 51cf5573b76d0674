// The contrast toggles, the response-function window and the design editor's
// widgets, offscreen.

#include "plugins/actmap/ui/BOLDToggleGraphics.h"
#include "plugins/actmap/ui/TBoldHrfForm.h"
#include "plugins/actmap/ui/TEditDesignForm.h"

#include "matrixkit/TVectorD.h"
#include "plugins/actmap/BOLDPluginInstance.h"
#include "plugins/actmap/tests/DesignEditorTestSupport.h"
#include "regionkit/ui/RoiChart.h"
#include "utilities/Observable.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

using Toggle = BOLDToggleGraphics;

// The point (10, 10) is the middle of a toggle's 20 x 20 square, and for a button it lies near the
// upper left corner.
void Click(QWidget *w) { QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10)); }

// What the BOLD window does for the response-function window: recompute
// the samples after each parameter change.
class Recompute : public Observer {
public:
  // Attaches for its whole lifetime and detaches in the destructor, so the response function must
  // outlive this object; the fixture's TearDown keeps that order.
  explicit Recompute(BoldResponseFunction *hrf) : hrf(hrf) { hrf->attach(this); }
  ~Recompute() { hrf->detach(this); }
  // Recomputes on aspect 0 alone; a notification that carries only other aspects leaves the
  // samples as they are.
  void obsUpdate(Observable *, unsigned long long aspects) override {
    if (aspects & Domain::makeAspectSet(0))
      hrf->ComputeResponseFunction(0);
  }
  BoldResponseFunction *hrf;
};

// QLineEdit::setText clears the modified flag, so the flag is set after the text. In the other
// order the field would look untouched by the user.
void Type(QLineEdit *edit, const QString &text) {
  edit->setText(text);
  edit->setModified(true);
}

// A host that knows the module's own plug-in instance.
class ActmapHost : public FakeHost {
public:
  ActmapHost() { plugin.init(this); }
  using FakeHost::getPlugin;
  // The override would hide the base class's other getPlugin overloads, hence the using
  // declaration above it. Names other than "Actmap" still go to the fake host.
  VLMPluginInstanceInterface *getPlugin(const std::string &name) override {
    return name == "Actmap" ? &plugin : FakeHost::getPlugin(name);
  }
  BOLDPluginInstance plugin;
};

} // namespace

TEST(BOLDToggleGraphicsTest, ShowsWeightsAndCyclesOnClicks) {
  QWidget parent;
  Toggle toggle(nullptr, 0, 5, 10, &parent);
  struct Case {
    double w;
    unsigned upper, lower;
    double read;
  };
  // The sign picks the square and the size picks the colour: 1 paints the upper square kSet, 0.5
  // only kShown. A kShown square reads back as 0, so a fractional weight does not survive the trip
  // through updateGraphics and updateContrast.
  const Case cases[] = {{0.5, Toggle::kShown, Toggle::kWindow, 0},
                        {-1, Toggle::kWindow, Toggle::kSet, -1},
                        {1, Toggle::kSet, Toggle::kWindow, 1},
                        {-0.25, Toggle::kWindow, Toggle::kShown, 0},
                        {0, Toggle::kWindow, Toggle::kWindow, 0}};
  for (const Case &c : cases) {
    toggle.updateGraphics(c.w);
    EXPECT_EQ(toggle.UpperColour(), c.upper) << c.w;
    EXPECT_EQ(toggle.LowerColour(), c.lower) << c.w;
    // No case expects 99, so an updateContrast that left its argument alone would fail here.
    double read = 99;
    toggle.updateContrast(read);
    EXPECT_EQ(read, c.read) << c.w;
  }

  int changes = 0;
  toggle.OnChange = [&](BOLDToggleGraphics *sender) {
    EXPECT_EQ(sender, &toggle);
    ++changes;
  };
  // From -1 a click on the upper square goes straight to 1: it sets that square and clears the
  // lower one in a single change, without stopping at 0.
  toggle.updateGraphics(-1);
  Click(toggle.UpperSquare());
  EXPECT_EQ(toggle.UpperColour(), Toggle::kSet);
  EXPECT_EQ(toggle.LowerColour(), Toggle::kWindow);
  EXPECT_EQ(changes, 1);

  toggle.updateGraphics(0);
  std::vector<double> seen;
  for (int i = 0; i < 3; ++i) {
    Click(toggle.UpperSquare());
    double w = 0;
    toggle.updateContrast(w);
    seen.push_back(w);
  }
  EXPECT_EQ(seen, (std::vector<double>{1, 0, 1}));
  // One click before and three here make 4. The two updateGraphics calls in between add nothing,
  // so painting a weight from code does not report a change.
  EXPECT_EQ(changes, 4);
}

// Toggles stand 25 pixels apart: index 3 with left edge 10 gives 10 + 3 * 25 = 85. The lower
// square starts 30 below the upper, 40 + 30 = 70.
TEST(BOLDToggleGraphicsTest, TogglesStandInARow) {
  QWidget parent;
  Toggle first(nullptr, 0, 40, 10, &parent), fourth(nullptr, 3, 40, 10, &parent);
  EXPECT_EQ(first.UpperSquare()->geometry(), QRect(10, 40, 20, 20));
  EXPECT_EQ(first.LowerSquare()->geometry(), QRect(10, 70, 20, 20));
  EXPECT_EQ(fourth.UpperSquare()->x(), 85);
  EXPECT_EQ(fourth.LowerSquare()->pos(), QPoint(85, 70));
  // Without a parent widget no squares are made, and the accessor returns null.
  Toggle bare(nullptr);
  EXPECT_EQ(bare.UpperSquare(), nullptr);
}

class HrfFormTest : public DesignEditorTest {
protected:
  void SetUp() override {
    DesignEditorTest::SetUp();
    // Comes first because the observer and the form both take plain pointers to the objects made
    // here.
    ASSERT_TRUE(setup.Make(root, 2, 2, 1, 100, DesignFile{}));
    recompute = std::make_unique<Recompute>(setup.hrf.get());
    form = new TBoldHrfForm(nullptr, setup.hrf.get(), setup.design.get(), setup.series.get());
    form->SetDesignStat(true);
    answers.Clear();
  }
  // The form goes first because its destructor writes uncommitted parameters back to the response
  // function, and the observer next because it detaches from it. Only then may the function itself
  // go. A test that deleted the form sets it to null, which delete accepts.
  void TearDown() override {
    delete form;
    recompute.reset();
    setup.design.reset();
    setup.hrf.reset();
    setup.series.reset();
    DesignEditorTest::TearDown();
  }
  BOLDAttrib &S() { return *BOLDAttrib::GetInstance(setup.series.get()); }
  BoldSetup setup;
  std::unique_ptr<Recompute> recompute;
  TBoldHrfForm *form = nullptr;
};

TEST_F(HrfFormTest, EditsAreCheckedAndActAtOnce) {
  EXPECT_EQ(form->size(), QSize(360, 400));
  EXPECT_EQ(form->windowTitle(), "Hemodynamic Response Function");
  EXPECT_EQ(form->Peak1Edit->text(), "5.4");
  struct Case {
    QLineEdit *edit;
    std::function<void()> exit;
    const char *text;
    const char *message; // null: accepted
  };
  // The dip may be negative and need only be a number, while the peak, width and duration must be
  // above zero. Refused text stays in its field, so Peak 1 still reads "0" when the later edits
  // are accepted: an exit handler judges its own field only.
  const Case cases[] = {
      {form->Peak1Edit, [this] { form->Peak1EditExit(); }, "0",
       "Please ensure that \u2019Peak 1\u2019 is given by a number greater than zero."},
      {form->Fwhm2Edit, [this] { form->Fwhm2EditExit(); }, "",
       "Please ensure that \u2019FWHM 2\u2019 is given by a number greater than zero."},
      {form->LengthEdit, [this] { form->LengthEditExit(); }, "-4",
       "Please ensure that the duration of the function is given by a number greater than zero."},
      {form->DipEdit, [this] { form->DipEditExit(); }, "",
       "Please ensure that \u2019Dip\u2019 is given by a number."},
      {form->DipEdit, [this] { form->DipEditExit(); }, "-0.5", nullptr},
      {form->Peak2Edit, [this] { form->Peak2EditExit(); }, "11.25", nullptr},
  };
  for (const Case &c : cases) {
    answers.Clear();
    // One value for each field that a case refuses, taken before the edit to show that a refused
    // text does not reach the response function.
    const std::array<double, 4> before = {setup.hrf->GetHrfPeak1(), setup.hrf->GetHrfFwhm2(),
                                          setup.hrf->GetHrfLenSec(), setup.hrf->GetHrfDip()};
    Type(c.edit, c.text);
    c.exit();
    EXPECT_EQ(c.edit->text(), c.text);
    if (c.message) {
      EXPECT_EQ(answers.texts, std::vector<std::string>{c.message}) << c.text;
      const std::array<double, 4> after = {setup.hrf->GetHrfPeak1(), setup.hrf->GetHrfFwhm2(),
                                           setup.hrf->GetHrfLenSec(), setup.hrf->GetHrfDip()};
      EXPECT_EQ(after, before) << c.text;
    } else {
      EXPECT_TRUE(answers.texts.empty()) << c.text;
      // An accepted edit changes the response function at once but counts as uncommitted until the
      // model is updated or reset.
      EXPECT_FALSE(form->Committed());
    }
  }
  EXPECT_EQ(setup.hrf->GetHrfDip(), -0.5);
  EXPECT_EQ(setup.hrf->GetHrfPeak2(), 11.25);
}

// Three forms in turn work on one response function: the first closes without an update and its
// duration goes back from 20 to 32, the second commits 20, and the third also saves to the series'
// attributes.
TEST_F(HrfFormTest, UncommittedEditsAreUndoneOnClose) {
  Type(form->LengthEdit, "20");
  form->LengthEditExit();
  EXPECT_EQ(setup.hrf->GetHrfLenSec(), 20);
  delete form;
  form = nullptr;
  EXPECT_EQ(setup.hrf->GetHrfLenSec(), 32);

  form = new TBoldHrfForm(nullptr, setup.hrf.get(), setup.design.get(), setup.series.get());
  form->SetDesignStat(true);
  Type(form->LengthEdit, "20");
  form->LengthEditExit();
  form->BtnUpdateModel->click();
  EXPECT_TRUE(form->Committed());
  EXPECT_TRUE(setup.design->GetDesignMatrix());
  delete form;
  form = nullptr;
  EXPECT_EQ(setup.hrf->GetHrfLenSec(), 20);
  EXPECT_EQ(S().HrfLenSec, 32) << "Save Parameters was not ticked";

  form = new TBoldHrfForm(nullptr, setup.hrf.get(), setup.design.get(), setup.series.get());
  form->CheckSaveParams->setChecked(true);
  Type(form->Peak2Edit, "11");
  form->Peak2EditExit();
  form->BtnUpdateModelClick();
  EXPECT_EQ(S().HrfPeak2, 11);
  // This form edited only Peak 2. The duration of 20 was committed by the form before it, so
  // saving writes the response function's other parameters too, not just the edited one.
  EXPECT_EQ(S().HrfLenSec, 20);
}

TEST_F(HrfFormTest, UpdateAndResetRefuseOrAsk) {
  // Two blanks count as empty. The text is set without running the exit handler, so the update has
  // to check the fields itself.
  form->LengthEdit->setText("  ");
  form->BtnUpdateModelClick();
  EXPECT_EQ(answers.texts, std::vector<std::string>{"Could not update model as one or more parameters in the "
                                                    "Hemodynamic Response Function (HRF) is empty."});
  EXPECT_FALSE(form->Committed());
  form->LengthEdit->setText("32");
  form->Fwhm1Edit->setText("0");
  form->BtnUpdateModelClick();
  EXPECT_EQ(answers.texts.back(), "Could not update model as not all parameters in the Hemodynamic Response "
                                  "Function (HRF) is greater than zero.");
  form->Fwhm1Edit->setText("5.2");

  const std::string question =
      "Previously estimated values for statistical analysis will be deleted. To abort, please choose cancel.";
  // With an estimated model in place, both reset and update ask before they go on. The queued
  // answer 2 stands for Cancel and 1 for OK.
  form->SetGLMstat(true);
  Type(form->Peak1Edit, "6");
  form->Peak1EditExit();
  answers.answers = {2};
  form->BtnResetClick();
  EXPECT_EQ(answers.Count(question), 1);
  EXPECT_EQ(setup.hrf->GetHrfPeak1(), 6) << "Cancel keeps the edit";
  answers.answers = {1};
  form->BtnResetClick();
  EXPECT_EQ(setup.hrf->GetHrfPeak1(), S().DefaultHrfPeak1);
  EXPECT_EQ(form->Peak1Edit->text(), "5.4");
  // A confirmed reset restores the defaults and counts as committed, so closing the form
  // afterwards does not bring the old values back.
  EXPECT_TRUE(form->Committed());
  answers.answers = {2};
  form->BtnUpdateModelClick();
  // The count runs on from the two resets: one cancelled, one confirmed, and now the update.
  EXPECT_EQ(answers.Count(question), 3);
}

TEST_F(HrfFormTest, CurveSpansTheDuration) {
  delete form;
  // 33 samples over 32 s.
  S().Accuracy = 33.0 / 32.0;
  // The new accuracy must be in the samples before the form is made, because its curve is compared
  // right after construction.
  setup.hrf->ComputeResponseFunction(0);
  form = new TBoldHrfForm(nullptr, setup.hrf.get(), setup.design.get(), setup.series.get());
  const TVectorD &v = *setup.hrf->GetResponseFunction();
  ASSERT_EQ(v.GetNrows(), 33);
  ASSERT_TRUE(form->Series1);
  ASSERT_EQ(form->Series1->points.size(), 33u);
  double lo = v[0], hi = v[0];
  for (int i = 0; i < 33; ++i) {
    // The 33 samples have 32 intervals over 32 s, so sample i stands at i seconds.
    EXPECT_DOUBLE_EQ(form->Series1->points[i].x(), i);
    EXPECT_EQ(form->Series1->points[i].y(), v[i]);
    lo = std::min(lo, v[i]);
    hi = std::max(hi, v[i]);
  }
  EXPECT_FALSE(form->hrfChart->LeftAutomatic());
  // The left axis is fixed at 0.0001 beyond the lowest and highest sample instead of scaling
  // itself.
  EXPECT_DOUBLE_EQ(form->hrfChart->LeftMin(), lo - 0.0001);
  EXPECT_DOUBLE_EQ(form->hrfChart->LeftMax(), hi + 0.0001);
  EXPECT_EQ(form->Series1->colour, 0x0000FF);
  EXPECT_EQ(form->Series1->title, "HRF");

  // A single sample stands at time 0.
  Type(form->LengthEdit, "0.6");
  form->LengthEditExit();
  setup.hrf->ComputeResponseFunction(0);
  // 0.6 s at 33/32 samples per second is about 0.62, which comes out as one sample.
  ASSERT_EQ(setup.hrf->GetResponseFunction()->GetNrows(), 1);
  form->VisualizeHRF();
  ASSERT_EQ(form->Series1->points.size(), 1u);
  // One sample has no interval to divide the duration by, so this also guards against a position
  // that is not a number.
  EXPECT_EQ(form->Series1->points[0].x(), 0);
}

class EditorFormTest : public DesignEditorTest {
protected:
  void SetUp() override {
    DesignEditorTest::SetUp();
    list.addItems({"Motor", "Rest"});
    form = std::make_unique<TEditDesignForm>(nullptr, series.get(), nullptr, &list, nullptr);
    form->fTrEdit->setText("2");
    form->fTrEditExit();
  }
  // The form keeps plain pointers to the series and the list, so it is destroyed before the base
  // fixture cleans up.
  void TearDown() override {
    form.reset();
    DesignEditorTest::TearDown();
  }
  // Setting text from code emits no editingFinished signal, so the exit handlers are called by
  // hand. The update button comes last, once both fields have been taken over.
  void AddCondition(const char *onsets, const char *durations) {
    form->BtnAddCondition->click();
    Type(form->EditConditionOnset, onsets);
    form->EditConditionOnsetExit();
    Type(form->EditConditionDuration, durations);
    form->EditConditionDurationExit();
    form->BtnUpdateCondition->click();
  }
  QListWidget list;
  std::unique_ptr<TEditDesignForm> form;
};

TEST_F(EditorFormTest, PagesConditionsContrastsAndGraph) {
  EXPECT_EQ(form->size(), QSize(441, TEditDesignForm::kPageHeight));
  EXPECT_EQ(form->EditDesignFileName->text(), "Design File");
  EXPECT_FALSE(form->BtnDelCondition->isEnabled());
  EXPECT_TRUE(form->BtnSave[0]->isHidden());
  EXPECT_FALSE(form->BtnSave[3]->isHidden());
  form->BtnNext[0]->click();
  EXPECT_EQ(form->PageControl->currentIndex(), 1);

  AddCondition("0 40", "20");
  // The onsets are given as start:step:end. From 20 in steps of 40 up to 60 gives 20 and 60, which
  // is how the field shows them afterwards.
  AddCondition("20:40:60", "10");
  EXPECT_EQ(form->ComboConditions->count(), 2);
  EXPECT_EQ(form->ComboConditions->currentText(), "Condition # 2");
  EXPECT_EQ(form->EditConditionOnset->text(), "20 60 ");
  form->ComboConditions->setCurrentIndex(0);
  form->ComboConditionsChange();
  EXPECT_EQ(form->EditConditionOnset->text(), "0 40 ");
  EXPECT_EQ(form->EditConditionDuration->text(), "20");

  form->BtnViewParadigm->click();
  EXPECT_EQ(form->height(), TEditDesignForm::kPageHeight + TEditDesignForm::kPanelHeight);
  ASSERT_EQ(form->ChartDesign->SeriesCount(), 2);
  const actmap::DesignGraph g = form->Rules().Graph();
  for (int s = 0; s < 2; ++s) {
    const RoiChartSeries *series = form->ChartDesign->Series(s);
    EXPECT_EQ(series->colour, g.lines[s].colour);
    EXPECT_EQ(series->penStyle, 1);
    ASSERT_EQ(series->points.size(), g.lines[s].points.size());
    // The last block starts at 60 and lasts 10, so the graph ends at 70. The first condition's
    // last block ends at 40 + 20 = 60, yet its line is drawn on to 70 as well.
    EXPECT_EQ(series->points.back(), QPointF(70, 0));
  }
  EXPECT_DOUBLE_EQ(form->ChartDesign->BottomMax(), 70.05);

  form->BtnNext[1]->click();
  EXPECT_EQ(form->PageControl->currentIndex(), 2);
  EXPECT_EQ(form->height(), TEditDesignForm::kPageHeight) << "the graph closes with the page change";

  form->BtnAddContrast->click();
  // A new contrast gets one toggle for each of the two conditions.
  ASSERT_EQ(form->ToggleGraphics().size(), 2u);
  EXPECT_EQ(form->ToggleGraphics()[1]->UpperSquare()->x() - form->ToggleGraphics()[0]->UpperSquare()->x(),
            25);
  // The upper square gives its condition the weight 1 and the lower one -1, and the list entry
  // follows each click.
  Click(form->ToggleGraphics()[0]->UpperSquare());
  Click(form->ToggleGraphics()[1]->LowerSquare());
  EXPECT_EQ(form->listContrast->item(0)->text(), "[  1  -1 ]     ");
  QTest::keyClicks(form->EditContrastName, "A");
  EXPECT_EQ(form->listContrast->item(0)->text(), "[  1  -1 ]     A");
  form->BtnDeleteContrast->click();
  EXPECT_EQ(form->listContrast->count(), 0);
  EXPECT_TRUE(form->ToggleGraphics().empty());
  EXPECT_EQ(form->EditContrastName->text(), " ");

  form->BtnNext[2]->click();
  EXPECT_EQ(form->PageControl->currentIndex(), 3);
  form->RadioInterSeq->Second->click();
  EXPECT_FALSE(form->RadioOddEven->isEnabled());
  form->RadioInterSeq->First->click();
  EXPECT_TRUE(form->RadioOddEven->isEnabled());
  form->BtnEditHighpassFilter->click();
  // The form is not shown in this test, so isVisible would be false whatever the panel's state;
  // isVisibleTo asks whether it would show along with the form.
  EXPECT_TRUE(form->PageControlPreProc->isVisibleTo(form.get()));
  EXPECT_EQ(form->PageControlPreProc->currentIndex(), 2);
  // Another page's button switches the open panel to its page, and a second click on the same
  // button closes it.
  form->BtnEditSliceTime->click();
  EXPECT_EQ(form->PageControlPreProc->currentIndex(), 0);
  form->BtnEditSliceTime->click();
  EXPECT_FALSE(form->PageControlPreProc->isVisibleTo(form.get()));
  form->DisplayPreprocTab(true);
  EXPECT_EQ(form->PageControlPreProc->currentIndex(), 1);
  EXPECT_FALSE(form->PageControlPreProc->isHidden());
}

TEST_F(EditorFormTest, SaveAddsToTheListOrAsksAboutListedNames) {
  AddCondition("0 40", "20");
  // The list holds "Motor", so listed names are matched without regard to case. Answer 2 declines:
  // the editor returns to the first page, stays open with result 0 and writes no file.
  form->EditDesignFileName->setText("motor");
  form->Clock = [] { return std::time_t(86400 * 365); };
  answers.answers = {2};
  form->BtnSave[3]->click();
  EXPECT_EQ(form->PageControl->currentIndex(), 0);
  EXPECT_EQ(form->result(), 0);
  const std::string folder = BOLDAttrib::GetDesignPath();
  EXPECT_FALSE(std::filesystem::exists(folder + "motor.des"));

  form->EditDesignFileName->setText("Walk");
  // The version in the saved file is compared with this host's plug-in, so the host has to exist
  // before the save.
  ActmapHost host;
  form->BtnSave[3]->click();
  EXPECT_EQ(form->result(), TEditDesignForm::mrOk);
  ASSERT_EQ(list.count(), 3);
  EXPECT_EQ(list.currentItem()->text(), "Walk");
  EXPECT_EQ(answers.texts.back(), "Design has been saved as 'Walk'!");
  std::ifstream in(folder + "Walk.des", std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The same moment as the editor's clock, turned into local time: midnight UTC on 1 January 1971
  // is still 31 December 1970 west of Greenwich, so a fixed date text would fail there.
  std::time_t when = 86400 * 365;
  std::tm local{};
  localtime_r(&when, &local);
  char date[64];
  std::strftime(date, sizeof date, "<Date>  %Y%m%d </Date>", &local);
  EXPECT_NE(text.find(date), std::string::npos);
  // With an empty version the search below would prove nothing about where the text comes from.
  ASSERT_FALSE(host.plugin.getVersion().empty());
  EXPECT_NE(text.find("<Version> BOLD Module version: " + host.plugin.getVersion() + " </Version>"),
            std::string::npos);

  form->BtnCancel[1]->click();
  EXPECT_EQ(form->result(), TEditDesignForm::mrCancel);
}
