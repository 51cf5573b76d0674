// The diffusion windows offscreen: the settings dialog, the gradient table
// editor with its description prompt, and the DTI interaction frame.

#include "plugins/anisoplug/ui/AnisoplugUi.h"
#include "plugins/anisoplug/ui/TConfigDescriptionForm.h"
#include "plugins/anisoplug/ui/TDTIGradConfigForm.h"
#include "plugins/anisoplug/ui/TDiffusionFrame.h"
#include "plugins/anisoplug/ui/TDiffusionSettingsForm.h"

#include "parameters/DWIAttrib.h"
#include "plugins/anisoplug/DTIAttrib.h"
#include "plugins/anisoplug/DTIGradientsHandler.h"
#include "plugins/anisoplug/tests/PluginTestSupport.h"
#include "stagechain/PipeLineController.h"
#include "stagechain/Task.h"
#include "stagechain/ui/TInteractionFrames.h"
#include "utilities/ui/tests/UiTestEnv.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QTableWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <sys/fsuid.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace {

// Answers every question with `answer` (6 Yes, 7 No) and records the texts.
class AnsweringSink : public MessageSink {
public:
  // The text is stored before the answer is chosen, so a question is recorded too. Dialogs without
  // Yes and No get 1.
  int showMessage(EIconType, EDialogType buttons, const std::string &, const std::string &text) override {
    texts.push_back(text);
    return buttons == dtYesNo ? answer : 1;
  }
  // Grows over the whole test. Tests clear it before comparing the full list, or look at back()
  // when earlier messages may remain.
  std::vector<std::string> texts;
  int answer = 6;
};

// Base fixture for the window tests. It routes messages to a member sink, so no message box blocks
// the run, and removes the singletons a test may have created.
class UiTest : public DiffusionTest {
protected:
  // The base class prepares the environment first. The noise flag sits in a singleton, so it is
  // set here instead of being left at whatever an earlier test stored.
  void SetUp() override {
    DiffusionTest::SetUp();
    previous = setMessageSink(&answers);
    DTIAttrib::GetInstance()->AutoDetectNoiseLevel = false;
  }
  // Undoes SetUp in reverse. The singletons go while the sink is still installed, and the sink is
  // put back before the fixture ends, because the global pointer would otherwise refer to a
  // destroyed member.
  void TearDown() override {
    TDiffusionFrame::DeleteInstance();
    PipeLineController::deleteInstance();
    setMessageSink(previous);
    DiffusionTest::TearDown();
  }
  // Types `text` into the next description prompt and presses Enter.
  static void AnswerPrompt(const QString &text) {
    // The prompt is modal and blocks its caller, so the answer must be scheduled before the click
    // that opens it. The text is captured by value because this function has returned by the time
    // the lambda runs. A failed ASSERT leaves just the lambda.
    uitest::WhenIdle([text] {
      auto *prompt = qobject_cast<TConfigDescriptionForm *>(QApplication::activeModalWidget());
      ASSERT_NE(prompt, nullptr);
      prompt->Edit1->setText(text);
      QTest::keyClick(prompt->Edit1, Qt::Key_Return);
    });
  }
  AnsweringSink answers;
  MessageSink *previous = nullptr;
};

// Cuts the floats to whole numbers, which is enough for the b-values used here and lets the lists
// be compared exactly.
std::vector<int> Values(const std::vector<float> &v) { return std::vector<int>(v.begin(), v.end()); }

// ---- Settings dialog

TEST_F(UiTest, SettingsDialogReadsTheBValues) {
  // The rows cover four layouts. A zero at the end sets `last`, yet the list still starts with 0.
  // Steps of 100, 400 and 500 are uneven, so the first one is shown and the increment is locked.
  // The repeated 500 is rejected, and four defaults are built as 0 + i * 500, giving 0 to 1500.
  struct Case {
    std::vector<int> b;
    int low, increment;
    bool last, variable;
    std::vector<int> values;
    std::vector<std::string> messages;
  } cases[] = {
      {{0, 500, 1000, 1500, 2000, 2500, 3000},
       0,
       500,
       false,
       false,
       {0, 500, 1000, 1500, 2000, 2500, 3000},
       {}},
      {{500, 1000, 1500, 2000, 2500, 3000, 0},
       0,
       500,
       true,
       false,
       {0, 500, 1000, 1500, 2000, 2500, 3000},
       {}},
      {{0, 100, 500, 1000}, 0, 100, false, true, {0, 100, 500, 1000}, {}},
      {{0, 500, 500, 1000},
       0,
       500,
       false,
       false,
       {0, 500, 1000, 1500},
       {"Unable to extract valid b-values from Dicom headers.\nDefault values used."}},
  };
  for (const Case &c : cases) {
    // The sink is shared by all rows, so it is emptied to keep one row's warning out of the next
    // comparison.
    answers.texts.clear();
    SeriesDomain series(1, c.b);
    TDiffusionSettingsForm form(nullptr, &series, nullptr, nullptr, nullptr);
    // Mode 0 is the DWI page and mode 1 the DTI page. The b-values must have been read from the
    // series by the time this returns.
    form.SetMode(0);
    EXPECT_EQ(form.minBEdit->value(), c.low);
    EXPECT_EQ(form.delBEdit->value(), c.increment);
    EXPECT_EQ(form.boIsLastCheckBox->isChecked(), c.last);
    EXPECT_EQ(form.delBEdit->isEnabled(), !c.variable);
    EXPECT_EQ(form.delBLabel->text(),
              c.variable ? "Variable b-value increment:" : "Constant b-value increment:");
    EXPECT_EQ(Values(form.BValues()), c.values);
    EXPECT_EQ(answers.texts, c.messages);
  }
}

TEST_F(UiTest, SettingsDialogChecksTheDWIRequest) {
  // Three b-values, one of them 0, are requested each time. Seven images fit, as one b=0 image
  // plus three for each of the two other values (1 + 2 * 3); six do not.
  for (int images : {7, 6}) {
    answers.texts.clear();
    SeriesDomain series(1, std::vector<int>(static_cast<size_t>(images), 0));
    series.all.First()->GetImageParameters()->fileType = FT_NIFTI;
    TDiffusionSettingsForm form(nullptr, &series, nullptr, nullptr, nullptr);
    form.NoOfDWICombo->setCurrentIndex(1);
    // BValues() returns a reference, so this replaces the dialog's own list. It comes after the
    // combo box change so that nothing triggered by that change can overwrite it.
    form.BValues() = {0, 500, 1000};
    EXPECT_EQ(form.SetDWIAttributes(), images == 7);
    EXPECT_EQ(answers.texts,
              images == 7 ? std::vector<std::string>{}
                          : std::vector<std::string>{
                                "Number of images does not match number of b-values / diffusion directions"});
  }
  // A bi-exponential fit needs four b-values: the log-linear fit stands in.
  answers.texts.clear();
  SeriesDomain series(1, {0, 500, 1000});
  TDiffusionSettingsForm form(nullptr, &series, nullptr, nullptr, nullptr);
  form.SetMode(0);
  form.BiExpRadioButton->setChecked(true);
  // Refreshes the enabled states by hand instead of waiting for the event loop. With three
  // b-values the bi-exponential button stays available and the mixed model does not.
  form.DiffusionSettingsUpdateActionUpdate();
  EXPECT_TRUE(form.BiExpRadioButton->isEnabled());
  EXPECT_FALSE(form.MixedModelButton->isEnabled());
  // The fallback counts as success: the user is told, but the request goes on.
  EXPECT_TRUE(form.SetDWIAttributes());
  EXPECT_EQ(answers.texts, std::vector<std::string>{
                               "Need >3 b-values to do bi-exponential non-linear fit.\nLog-linear fit used"});
  EXPECT_TRUE(form.doLogLinFit->isChecked());
  // The chosen model is still stored as bi-exponential; it is fDoExpFit being false that turns the
  // non-linear fit off.
  EXPECT_EQ(DWIAttrib::GetInstance()->ExpModel, 1);
  EXPECT_FALSE(DWIAttrib::GetInstance()->fDoExpFit);
  // No b-values at all.
  form.BValues().clear();
  // Reuses the form that has just succeeded, so the result must depend on the current list and not
  // on the earlier check. The fallback message is still in the sink, hence back().
  EXPECT_FALSE(form.SetDWIAttributes());
  EXPECT_EQ(answers.texts.back(), "No diffusion b-values specified!");
}

TEST_F(UiTest, SettingsDialogChecksTheDTINumbers) {
  // Seven images without any diffusion weighting or directions, so no gradient table can be
  // derived and the label reads "Not specified".
  SeriesDomain series(1, {0, 0, 0, 0, 0, 0, 0});
  TDiffusionSettingsForm form(nullptr, &series, nullptr, nullptr, nullptr);
  form.SetMode(1);
  EXPECT_EQ(form.DTIndirLabel->text(), "Not specified");
  // Set up front because the rows below restore this value and the final check expects its cosine.
  form.AngleThresholdEdit->setText("60");
  // The valid scale comes last on purpose: it stays in the field, so the tracking rows below are
  // not refused because of the scale. 1 itself is accepted, which shows that the upper bound
  // belongs to the range.
  const std::pair<const char *, const char *> scales[] = {
      {"1.5", "FA scaling value must be between 0 and 1!"},
      {"x", "Wrong value format of FA scale!"},
      {"1", ""}};
  for (auto [text, message] : scales) {
    answers.texts.clear();
    form.MaxFAIntensityScaleEdit->setText(text);
    EXPECT_EQ(form.SetDTIAttributes(), std::string(message).empty()) << text;
    EXPECT_EQ(answers.texts,
              std::string(message).empty() ? std::vector<std::string>{} : std::vector<std::string>{message});
  }
  // The fibre-tracking numbers within what can give fibres, bounds included.
  struct Tracking {
    QLineEdit *edit;
    const char *text, *kept, *message;
  };
  // `text` is tried and `kept` is put back afterwards. An empty message marks a value that must be
  // accepted, such as the bounds 0 and 180.
  const Tracking tracking[] = {
      {form.FAThresholdEdit, "1.2", "0.15", "FA threshold must be between 0 and 1!"},
      {form.FAThresholdEdit, "-0.1", "0.15", "FA threshold must be between 0 and 1!"},
      {form.FAThresholdEdit, "0", "0.15", ""},
      {form.AngleThresholdEdit, "200", "60", "Tract turning angle must be between 0 and 180 degrees!"},
      {form.AngleThresholdEdit, "180", "60", ""},
      {form.MinFiberLengthEdit, "-5", "10", "Minimum fiber length cannot be negative!"},
      {form.MinFiberLengthEdit, "0", "10", ""},
  };
  for (const Tracking &t : tracking) {
    answers.texts.clear();
    t.edit->setText(t.text);
    const bool accepted = std::string(t.message).empty();
    EXPECT_EQ(form.SetDTIAttributes(), accepted) << t.text;
    EXPECT_EQ(answers.texts, accepted ? std::vector<std::string>{} : std::vector<std::string>{t.message});
    // Each row spoils one field; without restoring it, the following rows would fail for the wrong
    // reason.
    t.edit->setText(t.kept);
  }
  EXPECT_TRUE(form.SetDTIAttributes());
  // The angle is kept as a cosine: 60 degrees gives cos(60) = 0.5.
  EXPECT_NEAR(DTIAttrib::GetInstance()->FiberTrackingAngleThreshold, 0.5f, 1e-6);
  EXPECT_EQ(DTIAttrib::GetInstance()->MaxFAIntensityScale, 1.0f);
  // No gradient table for the series: the two-line hint, no run.
  answers.texts.clear();
  // The numbers are valid by now, so the click gets past them and is stopped by the missing
  // gradient table.
  form.OKBtnClick();
  EXPECT_EQ(answers.texts, std::vector<std::string>{
                               "No gradient and/or b-value configuration has been defined for the current "
                               "dataset.\nClick the 'Edit configuration...' - button for manual "
                               "configuration."});
  // The hint alone would not prove that the run was held back, so the task list is checked as
  // well.
  EXPECT_TRUE(PipeLineController::getInstance()->GetTasks().empty());
}

TEST_F(UiTest, SettingsDialogLabelsAndTheModalPage) {
  // One b=0 image and six at b=1000 with six directions; the labels below are these counts and the
  // b-value.
  SeriesDomain series(1, {0, 1000, 1000, 1000, 1000, 1000, 1000}, SixDirections());
  PluginHost host;
  DiffusionPluginInstance plugin(&host);
  // Created with new because closing the dialog schedules its deletion. A stack object would be
  // destroyed a second time.
  auto *form = new TDiffusionSettingsForm(nullptr, &series, &plugin, nullptr, nullptr);
  form->SetMode(1);
  EXPECT_EQ(form->DTIndirLabel->text(), "6");
  EXPECT_EQ(form->Nob0Label->text(), "1");
  EXPECT_EQ(form->bZeroLabel->text(), "1000");
  EXPECT_EQ(form->CurrentConfigLabel->text(), "Extracted from header");
  // The cookie has to hold the DiffusionSettingsWindow part. With several base classes its address
  // differs from that of the dialog itself, so the cast matters.
  series.cookies["DiffSettingsWin"] = static_cast<DiffusionSettingsWindow *>(form);
  // The modal page: OK closes it and clears the cookie; nothing is queued.
  uitest::WhenIdle([form] { form->ProcessButton2->click(); });
  // Blocks until the click scheduled above closes the dialog. The form can still be read
  // afterwards, as its deletion is merely posted.
  EXPECT_EQ(form->ShowAsSettings(), QDialog::Accepted);
  EXPECT_EQ(form->ProcessButton2->text(), "OK");
  EXPECT_EQ(series.cookies["DiffSettingsWin"], nullptr);
  EXPECT_TRUE(PipeLineController::getInstance()->GetTasks().empty());
  // Runs the posted deletion now, while the series, plug-in and host the form points to still
  // exist.
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// ---- Gradient table editor

class EditorTest : public UiTest {
protected:
  // File names are appended directly to this path, so it has to end with a separator.
  std::string User() { return DTIAttrib::GetInstance()->GetConfigurationPath(true); }
  void SetUp() override {
    UiTest::SetUp();
    // Replaces the file dialog. `chosen` is read at the time of the call, so a test can change it
    // between clicks.
    TDTIGradConfigForm::FileChooser() = [this](QWidget *, bool) { return chosen; };
  }
  // The chooser is static and its lambda holds this fixture, so it must be dropped before the
  // fixture is destroyed.
  void TearDown() override {
    TDTIGradConfigForm::FileChooser() = nullptr;
    UiTest::TearDown();
  }
  QString chosen;
};

TEST_F(EditorTest, HeaderTableUntouchedOrClearedIsKept) {
  SeriesDomain series(1, {0, 1000, 1000, 1000, 1000, 1000, 1000}, SixDirections());
  DTIGradientsHandler &t = *DTIGradientsHandler::GetInstance();
  // Reads the gradient table from the series first; the editor opened below then shows it on the
  // header page, index 3.
  t.Init(&series);
  for (bool clear : {false, true}) {
    // Seven rows against nine images per slice would be a mismatch in a manual table. For an
    // untouched header table it must raise no message.
    TDTIGradConfigForm editor(nullptr, &series, 9); // rows differ from the images per slice
    EXPECT_EQ(editor.PageControl1->currentIndex(), 3);
    EXPECT_EQ(editor.ValueListEditor->rowCount(), 7);
    EXPECT_EQ(editor.bValueEdit->text(), "1000");
    if (clear)
      editor.ClearTable();
    editor.OkButtonClick();
    EXPECT_TRUE(editor.Accepted());
    EXPECT_EQ(editor.result(), QDialog::Accepted);
    // In both rounds the handler keeps its seven entries: OK after clearing the list means keeping
    // the header table, not storing an empty one.
    EXPECT_EQ(t.GetNumberOfEntries(), 7);
    EXPECT_EQ(t.GetCurrentConfiguration(), "Extracted from header");
  }
  EXPECT_TRUE(answers.texts.empty());
}

TEST_F(EditorTest, OKChecksTheListAndTheBValue) {
  SeriesDomain series(1, {0, 0, 0, 0, 0, 0});
  const std::string file = User() + "../five.txt";
  // Six rows, but the first is the b=0 image, so just five directions remain, one short of the
  // minimum.
  GradConfigFiles::WriteLines(file, {"0, 0, 0", "1, 0, 0", "0, 1, 0", "0, 0, 1", "1, 1, 0", "1, 0, 1"});
  chosen = QString::fromStdString(file);
  TDTIGradConfigForm editor(nullptr, &series, 6);
  editor.LoadButtonClick();
  ASSERT_EQ(editor.ValueListEditor->rowCount(), 6);
  editor.OkButtonClick();
  EXPECT_EQ(answers.texts.back(),
            "You have only specified 5 directions, while you need at least 6 for the DTI analysis.");
  EXPECT_FALSE(editor.Accepted());

  // Same file name, so `chosen` still fits. The added row gives six directions, which passes the
  // first check, but seven rows against six images fail the next.
  GradConfigFiles::WriteLines(file,
                              {"0, 0, 0", "1, 0, 0", "0, 1, 0", "0, 0, 1", "1, 1, 0", "1, 0, 1", "0, 1, 1"});
  editor.LoadButtonClick();
  editor.OkButtonClick();
  // rfind() with position 0 is a test for the beginning of the text; the rest of the message is
  // left open.
  EXPECT_EQ(
      answers.texts.back().rfind("You have specified 7 entries in your gradient configuration list, while "
                                 "the current dataset holds 6 images per slice. Check",
                                 0),
      0u);
  // Removing the b=0 row leaves six directions for six images. Both count checks now pass, so OK
  // gets as far as the b-value.
  editor.SelectRow(0);
  editor.DeleteEntry();
  // The accepted row has to be last, since it stores the table. The empty text leads to a
  // question, which the sink answers with 6 (Yes), so the default of 1000 is taken.
  struct Case {
    const char *b;
    const char *message;
    bool accepted;
  } cases[] = {{"12a", "Error-prone b-value specified!", false},
               {"0", "b-value must be positive!", false},
               {"", "No b-value specified, do you want to continue using a default value of b=1000?", true}};
  for (const Case &c : cases) {
    editor.bValueEdit->setText(c.b);
    editor.OkButtonClick();
    EXPECT_EQ(answers.texts.back(), c.message);
    EXPECT_EQ(editor.Accepted(), c.accepted);
  }
  DTIGradientsHandler &t = *DTIGradientsHandler::GetInstance();
  EXPECT_EQ(t.GetBvalue(), 1000);
  EXPECT_EQ(t.GetNumberOfDirections(), 6);
  // The b=0 row was deleted above, so none is left in the stored table.
  EXPECT_EQ(t.GetNumberOfbZeroImages(), 0);
  EXPECT_EQ(t.GetCurrentConfiguration(), "Manually defined");
}

TEST_F(EditorTest, RememberChooseAndDelete) {
  SeriesDomain series(1, {0, 0, 0, 0, 0, 0, 0});
  // "breakfast" ends in "fast", so a deletion that matches file names by their ending would take
  // this file too.
  GradConfigFiles::WriteLines(User() + "7_breakfast.txt", {"0=0, 0, 0", "1=0, 0, 1", "bvalue=500"});
  TDTIGradConfigForm editor(nullptr, &series, 7);
  editor.GEScheme->button(0)->click(); // the standard six after one b=0 row
  ASSERT_EQ(editor.ValueListEditor->rowCount(), 7);
  editor.bValueEdit->setText("800");
  // Scheduled before the button is pressed, because RememberButtonClick() waits inside the modal
  // prompt.
  AnswerPrompt("fast");
  editor.RememberButtonClick();
  AnswerPrompt("a.b");
  editor.RememberButtonClick();
  ASSERT_TRUE(std::filesystem::exists(User() + "7_fast.txt"));
  ASSERT_TRUE(std::filesystem::exists(User() + "7_a.b.txt"));
  // The file keeps the full name "7_a.b.txt", while the list shows the description up to the first
  // dot.
  EXPECT_EQ(editor.UserConfigComboBox->currentText(), "a");
  EXPECT_TRUE(answers.texts.empty());
  // A file that cannot be written is reported and adds no description.
  AnswerPrompt("no/such");
  editor.RememberButtonClick();
  EXPECT_EQ(answers.texts.size(), 1u);
  // The three are "breakfast" from the folder plus "fast" and "a". The slash in "no/such" points
  // into a folder that does not exist, so the write fails and the selection stays as it was.
  EXPECT_EQ(editor.UserConfigComboBox->count(), 3);
  EXPECT_EQ(editor.UserConfigComboBox->currentText(), "a");
  answers.texts.clear();

  // A second editor reads the folder afresh, which shows that the descriptions survive as files
  // and not just in the first editor's list.
  TDTIGradConfigForm again(nullptr, &series, 7);
  ASSERT_EQ(again.UserConfigComboBox->count(), 3);
  const int fast = again.UserConfigComboBox->findText("fast");
  again.UserConfigComboBox->setCurrentIndex(fast);
  // Qt sends activated() for a user's choice, not for setCurrentIndex(), so the handler is called
  // directly.
  again.UserConfigChosen(fast);
  EXPECT_EQ(again.ValueListEditor->rowCount(), 7);
  // 800 was saved with the table; 500 would mean that the "breakfast" file had been read.
  EXPECT_EQ(again.bValueEdit->text(), "800");
  again.DeleteUserConfigButtonClick();
  EXPECT_FALSE(std::filesystem::exists(User() + "7_fast.txt"));
  EXPECT_TRUE(std::filesystem::exists(User() + "7_breakfast.txt"));
  EXPECT_EQ(again.UserConfigComboBox->findText("fast"), -1);
  // Deleting the configuration on display also empties the table.
  EXPECT_EQ(again.ValueListEditor->rowCount(), 0);
  // A description whose file is gone is reported, nothing else changes.
  std::filesystem::remove(User() + "7_breakfast.txt");
  answers.texts.clear();
  // The description is still in the list although its file has been removed behind the editor's
  // back.
  again.UserConfigChosen(again.UserConfigComboBox->findText("breakfast"));
  EXPECT_EQ(answers.texts, std::vector<std::string>{"User configuration file not found."});
}

TEST_F(EditorTest, DeleteAllStopsAtAFileThatStays) {
  SeriesDomain series(1, {0, 0, 0, 0, 0, 0, 0});
  for (const char *name : {"7_a.txt", "7_b.txt", "7_c.txt"})
    GradConfigFiles::WriteLines(User() + name, {"0, 0, 0"});
  TDTIGradConfigForm editor(nullptr, &series, 7);
  ASSERT_EQ(editor.UserConfigComboBox->count(), 3);
  // The folder refuses deletions: the last description stays, and so do the others.
  const std::string folder = User();
  ::chmod(folder.c_str(), 0555);
  // Root is not bound by permission bits, so the read-only folder would not stop it. setfsuid()
  // lowers the identity for file access alone and can be set back to 0 afterwards. Deleting a file
  // needs write permission on its folder, not on the file.
  const bool root = ::geteuid() == 0;
  if (root)
    ::setfsuid(65534);
  editor.DeleteAllUserConfigButtonClick();
  if (root)
    ::setfsuid(0);
  ::chmod(folder.c_str(), 0755);
  // All three descriptions remain because the loop stops at the first failure. The selection is
  // cleared nevertheless.
  EXPECT_EQ(editor.UserConfigComboBox->count(), 3);
  EXPECT_EQ(editor.UserConfigComboBox->currentIndex(), -1);
  // With the permissions restored the same call empties both list and folder, so the earlier
  // failure left nothing behind that blocks a retry.
  editor.DeleteAllUserConfigButtonClick();
  EXPECT_EQ(editor.UserConfigComboBox->count(), 0);
  EXPECT_TRUE(GradConfigFiles::UserFiles(folder).empty());
}

TEST_F(EditorTest, FoldOverOnAnAxialSeries) {
  SeriesDomain series(1, {0, 0, 0, 0, 0, 0, 0});
  // Orientation 1 is axial, which allows the fold-over directions AP and LR and is what rejects FH
  // further down.
  series.orientation = 1;
  DTIGradientsHandler::GetInstance()->Init(&series);
  TDTIGradConfigForm editor(nullptr, &series, 7);
  EXPECT_EQ(editor.PhilipsFoldoverComboBox->currentText(), "AP");
  EXPECT_FALSE(editor.PhilipsFoldoverComboBox->isEnabled()); // overplus "Yes"
  editor.PhilipsOverplusComboBox->setCurrentText("No");
  // The handlers are called by hand after each combo box change, here to unlock the fold-over box
  // once overplus is "No".
  editor.OverplusChange();
  EXPECT_TRUE(editor.PhilipsFoldoverComboBox->isEnabled());
  editor.PhilipsRelease->button(1)->click();
  editor.PhilipsScheme->button(0)->click();
  EXPECT_EQ(editor.ValueListEditor->rowCount(), 7); // "dti_philips_low.txt"
  // FH is not valid for an axial series, so the handler reports it and sets the box back to AP.
  // The matrix below therefore belongs to AP.
  editor.PhilipsFoldoverComboBox->setCurrentText("FH");
  editor.FoldoverChange();
  EXPECT_EQ(answers.texts,
            std::vector<std::string>{
                "Invalid setting: For AXIAL slice orientation foldover direction may be AP or LR."});
  EXPECT_EQ(editor.PhilipsFoldoverComboBox->currentText(), "AP");
  // Axial with fold-over AP and fat-shift R: x and y swap.
  EXPECT_EQ(editor.Edits[0][1]->text(), "-1");
  EXPECT_EQ(editor.Edits[1][0]->text(), "-1");
  EXPECT_TRUE(editor.Modified());
}

TEST_F(EditorTest, ExportAndMatrixEdits) {
  SeriesDomain series(1, {0, 1000, 1000, 1000, 1000, 1000, 1000}, SixDirections());
  DTIGradientsHandler &t = *DTIGradientsHandler::GetInstance();
  t.Init(&series);
  TDTIGradConfigForm editor(nullptr, &series, 7);
  editor.DefineMatrixButtonClick();
  // The editor is never shown, so isVisible() would be false for its children in any case;
  // isHidden() tells whether the panel itself was switched on.
  ASSERT_FALSE(editor.MatrixPanel->isHidden());
  // A swap of x and y, typed in; a bad text stores 0.
  const std::pair<int, const char *> edits[] = {{0, "0"}, {1, "1"}, {3, "1"}, {4, "zero"}};
  for (auto [k, text] : edits) {
    editor.Edits[k / 3][k % 3]->setText(text);
    editor.MatrixEditChange(k / 3, k % 3);
  }
  EXPECT_EQ(answers.texts, std::vector<std::string>{"Invalid number"});
  EXPECT_EQ(editor.Edits[1][1]->text(), "0");
  EXPECT_EQ(editor.List().transformation[1][1], 0.0f);
  // Given without an extension; the export adds ".txt" itself.
  const std::string out = DTIAttrib::GetInstance()->GetConfigurationPath(false) + "export";
  chosen = QString::fromStdString(out);
  // Yes to the export's question, with which the rows are written after the matrix has been
  // applied.
  answers.answer = 6;
  editor.ExportButtonClick();
  plat::TStringList lines;
  lines.LoadFromFile(out + ".txt");
  ASSERT_EQ(lines.Count(), 7);
  EXPECT_EQ(lines.Lines()[0], "0, 0, 0");
  EXPECT_EQ(lines.Lines()[1], "0.0000, 0.7071, 0.7071"); // (r, 0, r) with x and y swapped
  // The handler still has 1 in the middle cell although the editor has 0: matrix edits belong to
  // the editor, and exporting does not pass them on.
  EXPECT_EQ(t.GetTransformationMatrix()[1][1], 1.0f);
  EXPECT_EQ(t.GetTransformationMatrix()[1][2], 0.0f);
  EXPECT_FALSE(t.GetRotateToSlice());
}

TEST_F(EditorTest, RowMenuCommands) {
  SeriesDomain series(1, {0, 0, 0, 0, 0, 0, 0});
  const std::string file = User() + "../bare.txt";
  GradConfigFiles::WriteLines(file, {"1, 0, 0", "0, 1, 0", "0, 0, 1"});
  chosen = QString::fromStdString(file);
  TDTIGradConfigForm editor(nullptr, &series, 7);
  editor.LoadButtonClick();
  ASSERT_EQ(editor.ValueListEditor->rowCount(), 3);
  // Rows are numbered from 0 in the first column, also when the file carries no numbers of its
  // own.
  for (int r = 0; r < 3; ++r)
    EXPECT_EQ(editor.ValueListEditor->item(r, 0)->text(), QString::number(r));
  editor.SelectRow(1);
  // True inserts at the selected row, so the b=0 entry becomes row 1 and pushes the old one down.
  // The excluded entry, inserted with false, ends up in the last row.
  editor.InsertBZero(true);
  editor.InsertExcluded(false);
  const QStringList expected = {"1.0000, 0.0000, 0.0000", "0, 0, 0", "0.0000, 1.0000, 0.0000",
                                "0.0000, 0.0000, 1.0000", "EXCLUDED"};
  ASSERT_EQ(editor.ValueListEditor->rowCount(), 5);
  for (int r = 0; r < 5; ++r)
    EXPECT_EQ(editor.ValueListEditor->item(r, 1)->text(), expected[r]);
  // The argument is the total number of copies, not the number added: 5 rows times 2 gives 10, and
  // the numbering runs on to 9.
  editor.DuplicateTable(2);
  EXPECT_EQ(editor.ValueListEditor->rowCount(), 10);
  EXPECT_EQ(editor.ValueListEditor->item(9, 0)->text(), "9");
  editor.CellSelected(4);
  // Selecting a table row also makes the series show the image of the same index.
  EXPECT_EQ(series.log.back(), "view 4");
}

// ---- Interaction frame

struct AspectRecorder : Observer {
  // One update can carry several aspects as bits of a mask, so each set bit is recorded as its own
  // entry.
  void obsUpdate(Observable *, unsigned long long aspects) override {
    for (int a = 0; a < 64; ++a)
      if (Domain::containsAspect(aspects, a))
        seen.push_back(a);
  }
  int count(int a) const { return static_cast<int>(std::count(seen.begin(), seen.end(), a)); }
  std::vector<int> seen;
};

// Adds a plug-in host and a plain widget that serves as the frame's parent.
class FrameTest : public UiTest {
protected:
  void SetUp() override {
    UiTest::SetUp();
    host = std::make_unique<PluginHost>();
    page = std::make_unique<QWidget>();
    page->resize(300, 800);
  }
  // The frame must go before the page: Qt deletes child widgets with their parent, which would
  // leave the singleton pointing at freed memory. The base class deletes the instance again, so
  // the call has to accept that there is none.
  void TearDown() override {
    TDiffusionFrame::DeleteInstance();
    page.reset();
    host.reset();
    UiTest::TearDown();
  }
  // Parent first, then the series, then Init(), which works on the series set just before. The
  // series must outlive the frame.
  TDiffusionFrame *Open(WinDomainInterface *series) {
    TDiffusionFrame *frame = TDiffusionFrame::GetInstance();
    frame->SetTheParent(page.get());
    frame->GetDiffusionDomain()->SetRefDomain(series);
    frame->GetDiffusionDomain()->Init();
    return frame;
  }
  std::unique_ptr<PluginHost> host;
  std::unique_ptr<QWidget> page;
};

TEST_F(FrameTest, ParentRules) {
  TDiffusionFrame *frame = TDiffusionFrame::GetInstance();
  // FailureOf() returns the text of the error raised, or an empty string if the call succeeds.
  EXPECT_EQ(FailureOf([&] { frame->Show(); }), "TDiffusionFrame::Show(): Missing parent.");
  QObject notAWidget;
  EXPECT_EQ(FailureOf([&] { frame->SetTheParent(&notAWidget); }),
            "TDiffusionFrame::setParent(): Improper parent.");
  // The parent is still reported as missing, so the refused object above was not stored.
  EXPECT_EQ(FailureOf([&] { frame->ResizeToParent(); }),
            "TDiffusionFrame::resizeToParent(): Missing parent.");
  frame->SetTheParent(page.get());
  EXPECT_EQ(FailureOf([&] { frame->Show(); }), "");
}

TEST_F(FrameTest, PlanesAreLabelledByOrientation) {
  // The third name is the orientation of the series itself and the first two are the planes across
  // it. Value 3 stands for no known plane and gives plain axis names.
  const std::pair<int, QStringList> cases[] = {{1, {"Sagittal", "Coronal", "Axial"}},
                                               {0, {"Coronal", "Axial", "Sagittal"}},
                                               {2, {"Sagittal", "Axial", "Coronal"}},
                                               {3, {"X", "Y", "Z"}}};
  for (const auto &[orientation, names] : cases) {
    SeriesDomain series(4, {0, 1000});
    series.orientation = orientation;
    TDiffusionFrame *frame = Open(&series);
    EXPECT_EQ(frame->XLabel->text(), names[0]);
    EXPECT_EQ(frame->YLabel->text(), names[1]);
    EXPECT_EQ(frame->ZLabel->text(), names[2]);
    for (int i = 0; i < 3; ++i)
      EXPECT_EQ(frame->VolumeCutterLabel[i]->text(), names[i]);
    // Removed inside the loop because the series of this round is destroyed at its end, and the
    // next round needs a frame with fresh labels.
    TDiffusionFrame::DeleteInstance();
  }
}

TEST_F(FrameTest, VolumesOfInterestAndGroups) {
  SeriesDomain series(4, {0, 1000});
  TDiffusionFrame *frame = Open(&series);
  TDiffusionDomain &view = *frame->GetDiffusionDomain();
  TDiffusionDomainInterface::VoxelList voxels{{1, 1, 1}};
  view.AddCurrentVoi(&voxels);
  view.AddCurrentVoi(&voxels);
  ASSERT_EQ(frame->MarkedFibersListBox->count(), 2);
  // A new volume starts as AND. Labels count from 1 while rows and volume indices count from 0.
  EXPECT_EQ(frame->MarkedFibersListBox->item(0)->text(), "Volume #1: AND");
  frame->MarkedFibersListBox->setCurrentRow(1);
  frame->SetVoiTypeOfLine(1, 1);
  EXPECT_EQ(frame->MarkedFibersListBox->item(1)->text(), "Volume #2: OR");
  EXPECT_EQ(view.GetVoiType(1), TDiffusionDomainInterface::OR);
  EXPECT_TRUE(frame->MarkStructureButton->isEnabled());

  // The empty name tests the fallback "Unnamed", and the fourth name makes the three start colours
  // wrap round.
  const QStringList names = {"CST", "", "arcuate", "fourth"};
  for (const QString &name : names) {
    view.AddCurrentVoi(&voxels);
    AnswerPrompt(name);
    // Marking turns every current volume into one group and empties the list. The first round
    // consumes three volumes, the later ones one each.
    frame->MarkStructureButtonClick();
    EXPECT_EQ(frame->MarkedFibersListBox->count(), 0);
    EXPECT_EQ(view.GetNumberOfVois(), 0);
  }
  ASSERT_EQ(view.GetNumberOfGroups(), 4);
  EXPECT_EQ(view.GetFiberGroup(1)->name, "Unnamed");
  ASSERT_EQ(frame->groupColours.size(), 4u);
  // The colour follows the index modulo 3, so group 3 is red again like group 0.
  const QColor starts[] = {Qt::red, Qt::green, Qt::blue, Qt::red};
  for (int g = 0; g < 4; ++g)
    EXPECT_EQ(frame->groupColours[static_cast<size_t>(g)]->property("colour").value<QColor>(), starts[g])
        << g;
  // QRect::bottom() is the last row inside the rectangle, so + 1 means that the lines touch
  // without a gap.
  EXPECT_EQ(frame->groupNames[3]->geometry().top(), frame->groupNames[2]->geometry().bottom() + 1);
  frame->ClearStructuresButtonClick();
  EXPECT_EQ(view.GetNumberOfGroups(), 0);
  EXPECT_TRUE(frame->groupNames.empty());
}

TEST_F(FrameTest, ExportGroupNeedsTheDatabasePlugin) {
  SeriesDomain series(4, {0, 1000});
  // The order matters: the host keeps the added plug-in, so the round without it has to come
  // first.
  for (bool database : {false, true}) {
    if (database)
      host->Add("Studybase");
    TDiffusionFrame *frame = Open(&series);
    EXPECT_EQ(frame->ExportGroup->isHidden(), !database);
    EXPECT_EQ(frame->AnimateSaveComboBox->count(), database ? 3 : 2);
    TDiffusionFrame::DeleteInstance();
  }
}

TEST_F(FrameTest, RotationsAndClipping) {
  SeriesDomain series(4, {0, 1000});
  TDiffusionFrame *frame = Open(&series);
  TDiffusionDomain &view = *frame->GetDiffusionDomain();
  AspectRecorder rec;
  view.attach(&rec);
  frame->AnimationInitButtonClick();
  frame->AzimuthSpinEdit->setValue(10);
  EXPECT_EQ(rec.count(41), 1);
  // Going back to 0 sends no second notification and leaves the angle at 10, so a zero in the box
  // is not taken as a rotation.
  frame->AzimuthSpinEdit->setValue(0);
  EXPECT_EQ(rec.count(41), 1);
  EXPECT_EQ(view.GetCameraAngle(0), 10.0f);

  // Clipping of axis 0 over 100 units on a panel of 200 pixels.
  view.SetVolumeClippingRange(0, 100);
  double pair[2] = {10, 90};
  view.SetVolumeClippingPlanesPos(0, pair);
  frame->VolumeViewCheckBox->setChecked(true);
  frame->VolumeViewClick();
  QWidget *slider = frame->VolumeCutterSlider[0];
  // 200 pixels for 100 units make 2 pixels per unit. The lower plane at 10 gives x = 20; the upper
  // at 90 gives 180, and 180 - 20 - 1 = 159 is the width.
  EXPECT_EQ(slider->x(), 20);
  EXPECT_EQ(slider->width(), 159);
  // The lower bound dragged far left stops short of the panel's edge.
  frame->VolumeCutterMouseDown(0, 1);
  EXPECT_EQ(view.GetActiveVolumeClippingPlane(), 0);
  frame->VolumeCutterMouseMove(0, -10);
  // Positions are relative to the slider. From the press at 1 to -10 is a move of -11, and 20 - 11
  // = 9.
  EXPECT_EQ(slider->x(), 9);
  // A further move of -21 would lead to 9 - 21 = -12, outside the panel, so the slider has to stop
  // before the edge.
  frame->VolumeCutterMouseMove(0, -20);
  EXPECT_GT(slider->x(), 0);
  frame->VolumeCutterMouseUp(0);
  EXPECT_EQ(view.GetActiveVolumeClippingPlane(), -1);
  // The upper bound dragged far left keeps the slider at least 3 pixels wide.
  frame->VolumeCutterMouseDown(0, slider->width() - 1);
  EXPECT_EQ(view.GetActiveVolumeClippingPlane(), 1);
  // Goes far beyond the lower plane in steps of 10 pixels, so the limit is met many times and must
  // hold each time.
  for (int x = slider->width() - 10; x > -400; x -= 10)
    frame->VolumeCutterMouseMove(0, x);
  EXPECT_GE(slider->width(), 3);
  view.GetVolumeClippingPlanesPos(0, pair);
  // One pixel is half a unit, so the distance between the planes must follow the slider's width,
  // with 1 unit allowed for rounding.
  EXPECT_NEAR(pair[1] - pair[0], slider->width() * 0.5, 1);
  // A step of 10 that would go below the minimum of 3 may be refused as a whole, which leaves a
  // width under 3 + 10.
  EXPECT_LT(slider->width(), 13);
  // The recorder is a local object and has to be detached before it goes out of scope, since the
  // domain lives on in the frame.
  view.detach(&rec);
}

TEST_F(FrameTest, TrackingGroupFollowsThePendingTask) {
  FakePlugin &anisoplug = host->Add("Anisoplug");
  SeriesDomain series(4, {0, 1000});
  PipeLineController &pipeline = *PipeLineController::getInstance();
  // The task is added before the frame opens, so the frame has to find it pending at start-up and
  // not just through a later notification.
  pipeline.AddTask(new DTITask(2, &series));
  TDiffusionFrame *frame = Open(&series);
  EXPECT_FALSE(frame->FiberTrackingGroup->isEnabled());
  // Attached after opening, so notifications sent during set-up do not count below.
  AspectRecorder rec;
  frame->GetDiffusionDomain()->attach(&rec);
  pipeline.StartIteration();
  EXPECT_EQ(anisoplug.performed, std::vector<unsigned>{2});
  // False or not, finishing the task ends the waiting: the group is enabled and the aspect is sent
  // once.
  pipeline.FinishTask(false);
  EXPECT_TRUE(frame->FiberTrackingGroup->isEnabled());
  EXPECT_EQ(rec.count(32), 1);
  frame->GetDiffusionDomain()->detach(&rec);
}

// The DTI page in the reformat window's narrow panel: the frame is as wide as
// its controls and the page scrolls sideways to them, its bars inside the tab.
TEST_F(FrameTest, TheDTIPageReachesEveryControlInTheNarrowPanel) {
  SeriesDomain series(4, {0, 1000});
  QWidget panel;
  panel.resize(262, 640);
  TInteractionFrames *frames = TInteractionFrames::GetInstance();
  frames->SetTheParent(&panel);
  frames->Init();
  frames->Show();
  // The geometry checks need a real layout, so the panel is shown and the pending events are
  // processed first.
  panel.show();
  QApplication::processEvents();
  frames->SetActiveWinDomain(&series);
  // Fills in the hooks behind Ui(), so it must come before startInteraction(), and the removal
  // must come after endInteraction().
  InstallAnisoplugUi();
  DiffusionPluginInstance plugin(host.get());
  DiffusionPluginInstance::Ui().startInteraction(&plugin);
  QApplication::processEvents();
  TDiffusionFrame *frame = TDiffusionFrame::GetInstance();
  auto *scroll = frames->findChild<QScrollArea *>("DTI_scroll");
  ASSERT_TRUE(scroll);
  ASSERT_EQ(scroll->widget(), frame);
  for (QWidget *w : frame->findChildren<QWidget *>()) {
    // Controls hidden within the frame have no useful position, and scroll bars belong to their
    // own views, so both are skipped.
    if (!w->isVisibleTo(frame) || qobject_cast<QScrollBar *>(w))
      continue;
    // Children sit at different depths, so their positions are converted to the frame's
    // coordinates before being compared with its width.
    const QRect at(w->mapTo(frame, QPoint(0, 0)), w->size());
    EXPECT_LE(at.right(), frame->width())
        << w->metaObject()->className() << " " << w->property("text").toString().toStdString();
  }
  EXPECT_GE(frame->minimumSizeHint().width(), frame->ProcessFibersButton->minimumSizeHint().width());
  EXPECT_GT(frame->width(), scroll->viewport()->width());
  EXPECT_EQ(scroll->geometry(), scroll->parentWidget()->rect());
  EXPECT_TRUE(scroll->horizontalScrollBar()->isVisible());
  // The scroll range is the part of the frame that does not fit, so at the maximum its right edge
  // is in view.
  EXPECT_EQ(scroll->horizontalScrollBar()->maximum(), frame->width() - scroll->viewport()->width());
  DiffusionPluginInstance::Ui().endInteraction(&plugin);
  RemoveAnisoplugUi();
  // Takes the singleton out of the local panel before it is deleted, so that panel and
  // DeleteInstance() do not both claim it.
  frames->setParent(nullptr);
  TInteractionFrames::DeleteInstance();
}

} // namespace
