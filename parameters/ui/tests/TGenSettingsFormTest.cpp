/*
 * Drives the settings dialog through its widgets with clicks and key strokes, then checks the
 * widgets, the settings singletons and the ini file. The fixture gives each test default settings
 * and a newly opened dialog, and a recorder catches the messages and answers the questions. The
 * tests separate controls that write to the singletons at once, and so survive Cancel, from those
 * that wait for OK. They also cover who frees the dialog: it deletes itself after a modeless close
 * but is left to the caller after exec().
 */
#include "parameters/ui/TGenSettingsForm.h"

#include "parameters/GeneralAttrib.h"
#include "parameters/GeneralSettings.h"
#include "parameters/ImageFormat.h"
#include "utilities/HelpSeriesdesk.h"
#include "utilities/IniSeriesdesk.h"
#include "utilities/ui/tests/UiTestEnv.h"
#include "utilities/ui/tests/UiTestMessages.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

// The references to the singletons stay valid for the whole test because SetUp assigns new
// contents to the same objects instead of replacing them.
class GenSettingsFormTest : public ::testing::Test {
protected:
  void SetUp() override {
    IniSeriesdesk::getInstance()->init("test");
    *GeneralSettings::GetInstance() = GeneralSettings();
    *ImageFormat::GetInstance() = ImageFormat();
    *GeneralAttrib::GetInstance() = GeneralAttrib();
    // Created after the resets, since the dialog fills its widgets from the singletons; in the
    // other order it would show values left by the previous test.
    fForm = new TGenSettingsForm(nullptr);
    fForm->show();
  }
  void TearDown() override {
    // The QPointer is null when a test has already let the dialog free itself, and deleting null
    // does nothing.
    delete fForm.data();
    // The chooser is static and may hold a lambda that refers to locals of the finished test, so
    // it must not be kept.
    TGenSettingsForm::FolderChooser() = nullptr;
  }
  static QString IniText() {
    QFile f(QString::fromStdString(IniSeriesdesk::getFileName()));
    f.open(QIODevice::ReadOnly);
    return QString::fromUtf8(f.readAll());
  }
  // Selecting everything makes the first key replace the old text. The keys arrive one by one, so
  // the dialog's handlers also see the texts in between: "0.9" passes through "0" and "0.".
  void Type(QLineEdit *edit, const QString &text) {
    edit->selectAll();
    QTest::keyClicks(edit, text);
  }

  GeneralSettings &gs = *GeneralSettings::GetInstance();
  ImageFormat &format = *ImageFormat::GetInstance();
  // Declared as a member, the recorder is in place before SetUp builds the dialog.
  uitest::MessageRecorder fMessages;
  QPointer<TGenSettingsForm> fForm;
};

TEST_F(GenSettingsFormTest, OpensOnVariousFilledFromTheSettings) {
  TGenSettingsForm &d = *fForm;
  EXPECT_EQ(d.windowTitle(), "Settings");
  EXPECT_EQ(d.CurrentPage(), "Various");
  EXPECT_EQ(d.PageControl->count(), 7);
  EXPECT_EQ(d.PixelFormatComboBox->currentIndex(), 2); // 16: float
  EXPECT_EQ(d.WinLWComboBox->currentText(), "Preset #1 (Ctrl+F1)");
  EXPECT_EQ(d.LevelEdit->text(), "500");
  EXPECT_EQ(d.WidthEdit->text(), "1000");
  EXPECT_EQ(d.PresetDescrEdit->text(), "Preset #1");
  EXPECT_EQ(d.PresetDescrEdit->maxLength(), 15);
  EXPECT_EQ(d.OvCutoffEdit->text(), "150");
  EXPECT_EQ(d.fSclMaxEdit->text(), "5000");
  EXPECT_EQ(d.fSclDnPxlMaxEdit->text(), "10");
  EXPECT_EQ(d.XdimEdit->text(), "1");
  EXPECT_TRUE(d.Button16BPP_signed->isChecked());
  EXPECT_TRUE(d.TIfromTTButton->isChecked());
  EXPECT_TRUE(d.fMPRVolCoordBtn->isChecked());
  EXPECT_FALSE(d.EditMin->isEnabled()); // automatic scaling
  // 2 bytes per 16-bit pixel * 65536 pixels * 1 slice * 1 scan = 131072.
  EXPECT_EQ(d.FileSizeLabel->text(), "Est. file size (bytes): 131072");
  EXPECT_TRUE(d.ConfigFilePathEdit->text().endsWith("Velmorane.ini"));
  EXPECT_TRUE(d.ConfigFilePathEdit->isReadOnly());
  EXPECT_TRUE(d.BOLDConfigEdit->text().endsWith("BOLD_Designs/"));
  EXPECT_FALSE(d.UserChangedVoxel());
}

// Follows the dependencies in order: automatic format locks all raw controls, switching it off
// frees all but slices and scans, and the Bruker box frees those two while locking the automatic
// box in turn.
TEST_F(GenSettingsFormTest, RawFormatControlsFollowTheAutomaticFormat) {
  TGenSettingsForm &d = *fForm;
  ASSERT_TRUE(d.CheckBoxAutoFormat->isChecked());
  for (QWidget *w :
       std::initializer_list<QWidget *>{d.EditOffset, d.EditWidth, d.EditHeight, d.SliceCountSpinEdit,
                                        d.DynScansSpinEdit, d.isBrukerRawCheckBox})
    EXPECT_FALSE(w->isEnabled());
  d.CheckBoxAutoFormat->click();
  EXPECT_TRUE(d.EditWidth->isEnabled());
  EXPECT_TRUE(d.isBrukerRawCheckBox->isEnabled());
  EXPECT_FALSE(d.SliceCountSpinEdit->isEnabled());
  d.isBrukerRawCheckBox->click();
  EXPECT_TRUE(d.SliceCountSpinEdit->isEnabled());
  EXPECT_FALSE(d.CheckBoxAutoFormat->isEnabled());
  EXPECT_FALSE(d.CheckBoxAutoFormat->isChecked());
  d.SliceCountSpinEdit->setValue(4);
  d.DynScansSpinEdit->setValue(2);
  // The opening estimate times 4 slices and 2 scans: 131072 * 8 = 1048576.
  EXPECT_EQ(d.FileSizeLabel->text(), "Est. file size (bytes): 1048576");
  d.Button8BPP->click();
  // One-byte pixels have no byte order to swap, and they halve the estimate to 524288.
  EXPECT_FALSE(d.CheckBoxSwapHLbyte->isEnabled());
  EXPECT_EQ(d.FileSizeLabel->text(), "Est. file size (bytes): 524288");
  d.Button16BPP_unsigned->click();
  EXPECT_TRUE(d.CheckBoxSwapHLbyte->isEnabled());

  d.UsePhilipsScaleCheckBox->click();
  EXPECT_FALSE(d.ApplyPhilipsAttnFctCheckBox->isEnabled());
  d.CheckBoxAutoScale->click(); // written at once
  EXPECT_FALSE(format.AutoDetectScaling);
  EXPECT_TRUE(d.EditMin->isEnabled());
}

TEST_F(GenSettingsFormTest, VoxelEditsTurnZeroIntoOne) {
  TGenSettingsForm &d = *fForm;
  d.ShowPage("Image Formats");
  Type(d.XdimEdit, "0");
  // The zero is corrected when editing ends, not on each key. Were "0" replaced by "1" while
  // typing, the "0.9" entered below would turn into "1.9".
  QTest::keyClick(d.XdimEdit, Qt::Key_Return);
  EXPECT_EQ(d.XdimEdit->text(), "1");
  EXPECT_FALSE(d.UserChangedVoxel()); // the stored size is 1.0 as well
  EXPECT_TRUE(fMessages.texts.isEmpty());
  // A size below one millimetre can be typed digit by digit.
  Type(d.YdimEdit, "0.9");
  EXPECT_EQ(d.YdimEdit->text(), "0.9");
  EXPECT_TRUE(d.UserChangedVoxel());
  // A text that is no number is reported but leaves the stored dimension alone, so defZdim is
  // still 1.0 after OK.
  Type(d.ZdimEdit, "x");
  EXPECT_EQ(fMessages.texts, QStringList{"Invalid float format"});
  // Emptied so that the comparison after OK sees only the voxel warning, which the changed Y size
  // brings up.
  fMessages.texts.clear();
  d.OKbtnClick();
  EXPECT_FLOAT_EQ(format.defYdim, 0.9f);
  EXPECT_FLOAT_EQ(format.defZdim, 1.0f);
  EXPECT_EQ(
      fMessages.texts,
      QStringList{
          "Voxel dimension has been altered. Subsequent measurements will be affected by this change!"});
}

TEST_F(GenSettingsFormTest, AtOnceControlsKeepTheirEffectAfterCancel) {
  TGenSettingsForm &d = *fForm;
  d.ShowPage("Image Formats");
  // Set behind the dialog's back while the edit still shows 5000. The spin buttons step from the
  // stored value, so two clicks up give 32766 and then stay there.
  gs.SclMax = 32765;
  d.fSclMaxSpinUp->click();
  d.fSclMaxSpinUp->click();
  EXPECT_EQ(gs.SclMax, 32766);
  d.fSclMaxSpinDown->click();
  EXPECT_EQ(gs.SclMax, 32765);
  d.fSclMaxBtn->click();
  EXPECT_EQ(gs.SclMax, 32766);
  // The stored value is limited while typing, but the edit shows the limited number only once
  // Return ends the editing.
  Type(d.fSclMaxEdit, "40000");
  EXPECT_EQ(gs.SclMax, 32767);
  QTest::keyClick(d.fSclMaxEdit, Qt::Key_Return); // editing ends
  EXPECT_EQ(d.fSclMaxEdit->text(), "32767");
  d.fSclDnPxlMaxSpinDown->click();
  EXPECT_FLOAT_EQ(gs.SclDnPxlMax, 9.0f);
  Type(d.fSclDnPxlMaxEdit, "2.5");
  EXPECT_FLOAT_EQ(gs.SclDnPxlMax, 2.5f);
  d.fSclFltCheckBox->click();
  EXPECT_FALSE(gs.SclFlt);
  d.fMPRTriCbcIntrplBtn->click();
  d.fMPRSnapSpinEdit->setValue(12);
  d.fMPRCrgLblsCheckBox->click();
  d.fMPRCrossHairsCheckBox->click();
  d.LinkWLCheckBox->click(); // an OK control

  // The answer has to be set before the click, because the question is asked and answered within
  // it.
  fMessages.SetAnswer(true);
  d.LockPatientCheckBox->click();
  // A single recorded message also shows that none of the controls used before raised one.
  ASSERT_EQ(fMessages.kinds.size(), 1u);
  EXPECT_EQ(fMessages.kinds[0], TMessageBoxes::mbQuestion);
  EXPECT_TRUE(fMessages.texts[0].endsWith("\n\nAre you sure you want to enable this feature?"));

  // Cancel undoes nothing written at once, so all the values checked below keep their new state;
  // only linkWL, which waits for OK, is still false.
  QTest::mouseClick(d.BitBtn1, Qt::LeftButton);
  EXPECT_EQ(gs.SclMax, 32767);
  EXPECT_FALSE(gs.SclFlt);
  EXPECT_EQ(gs.MPRIntrplState, 2);
  EXPECT_EQ(gs.MPRSnapDist, 12);
  EXPECT_EQ(gs.MPRCrgLblsVsblty, 1);
  EXPECT_FALSE(gs.MPRCrossHairs);
  EXPECT_TRUE(gs.MultiplePatientsInSession);
  EXPECT_TRUE(gs.ShowMultiplePatientsWarning);
  EXPECT_FALSE(gs.linkWL);
  // A deferred deletion normally waits for the event loop, which does not run here, so the pending
  // event is delivered by hand before the pointer is checked.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(fForm.isNull()); // closing frees the dialog
}

// Run through exec(), the dialog must still exist after closing, because callers then ask it for
// UserChangedVoxel. Freeing it on close would be fatal for one that lives on the stack.
TEST_F(GenSettingsFormTest, ModalRunsLeaveTheDialogToItsCaller) {
  // The main window and the save dialog run it on the stack and read it after.
  const struct {
    QPushButton *TGenSettingsForm::*button;
    int result;
  } cases[] = {{&TGenSettingsForm::OKbtn, QDialog::Accepted},
               {&TGenSettingsForm::BitBtn1, QDialog::Rejected}};
  for (const auto &c : cases) {
    auto *modal = new TGenSettingsForm(nullptr);
    QPointer<TGenSettingsForm> alive(modal);
    // exec() blocks, so the click is queued beforehand and fires inside its event loop. Capturing
    // c by reference is fine since the loop variable outlives exec().
    QTimer::singleShot(0, modal, [modal, &c] { QTest::mouseClick(modal->*c.button, Qt::LeftButton); });
    EXPECT_EQ(modal->exec(), c.result);
    // Delivers any deferred deletion now; had closing requested one, the guarded pointer would be
    // null in the next check.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_FALSE(alive.isNull()) << c.result;
    EXPECT_FALSE(modal->UserChangedVoxel());
    delete modal;
  }
}

TEST_F(GenSettingsFormTest, PatientLockAnsweredNoStaysOff) {
  fMessages.SetAnswer(false);
  fForm->LockPatientCheckBox->click();
  EXPECT_FALSE(fForm->LockPatientCheckBox->isChecked());
  EXPECT_FALSE(gs.MultiplePatientsInSession);
  EXPECT_FALSE(gs.ShowMultiplePatientsWarning);
  // setChecked does not emit clicked, so the box can be ticked without the question. The click
  // then unticks it, and the message count stays at the 1 from the first click.
  fForm->LockPatientCheckBox->setChecked(true);
  fForm->LockPatientCheckBox->click(); // unticking asks nothing
  EXPECT_EQ(fMessages.texts.size(), 1);
}

// A bad number in the preset page must not stop OK from writing and saving everything else.
TEST_F(GenSettingsFormTest, OKWritesAndSavesEvenWithAnInvalidPreset) {
  TGenSettingsForm &d = *fForm;
  d.ShowPage("Win L/W Presets");
  d.WinLWComboBox->setCurrentIndex(2);
  EXPECT_EQ(d.LevelEdit->text(), "1000");
  // Level and width are written as a pair: the invalid width also holds back the valid level 77,
  // so the preset keeps 1000 and 500, while its description is still taken over.
  d.WidthEdit->setText("wide");
  d.PresetDescrEdit->setText("Bone window");
  d.LevelEdit->setText("77");
  // The cutoff is read more leniently than the preset: its leading digits count, so "80abc"
  // becomes 80 without a message.
  d.OvCutoffEdit->setText("80abc");
  d.LinkWLCheckBox->setChecked(true);
  // Item 1 of the list stands for the stored code 2, which is what the settings must hold.
  d.PixelFormatComboBox->setCurrentIndex(1);
  d.PlayBackRawButton->setChecked(true);
  d.ImTimeDiffSpinEdit->setValue(2500);
  d.EditMax->setText("4095");
  d.OKbtnClick();
  EXPECT_EQ(fMessages.texts, QStringList{"Invalid integer in Win LW edit"});
  EXPECT_EQ(gs.winLW[2].Level, 1000);
  EXPECT_EQ(gs.winLW[2].Width, 500);
  EXPECT_STREQ(gs.winLW[2].Descr, "Bone window");
  EXPECT_EQ(gs.OvCutoff, 80);
  EXPECT_TRUE(gs.linkWL);
  EXPECT_EQ(gs.SPMSavedPixelFormat, 2);
  EXPECT_TRUE(gs.isPlayBackRaw);
  EXPECT_EQ(gs.MaxTimeDiff, 2500u);
  EXPECT_EQ(format.pixelMax, 4095);
  // Read only after OK, so these lines prove the values reached the disk and not just the
  // singletons.
  const QString ini = IniText();
  EXPECT_TRUE(ini.contains("linkWL=1")) << ini.toStdString();
  EXPECT_TRUE(ini.contains("winLW[2].Descr=Bone window"));
  EXPECT_TRUE(ini.contains("[ImageSettings]"));
  EXPECT_TRUE(ini.contains("pixelMax=4095"));
}

TEST_F(GenSettingsFormTest, PresetEditsWriteWhenLeft) {
  TGenSettingsForm &d = *fForm;
  d.ShowPage("Win L/W Presets");
  d.LevelEdit->setFocus();
  Type(d.LevelEdit, "321");
  // Return ends the editing, which is the moment a preset edit writes its value, without waiting
  // for OK.
  QTest::keyClick(d.LevelEdit, Qt::Key_Return);
  EXPECT_EQ(gs.winLW[0].Level, 321);
  // A valid float but no integer. As 1e3 equals the old width of 1000, it is the message that
  // shows the refusal.
  Type(d.WidthEdit, "1e3");
  QTest::keyClick(d.WidthEdit, Qt::Key_Return);
  EXPECT_EQ(gs.winLW[0].Width, 1000 - 0); // unchanged: not an integer
  EXPECT_EQ(fMessages.texts.value(0), "Invalid integer in Width edit");
}

TEST_F(GenSettingsFormTest, ImageFolderChoiceChangesOnlyTheEdit) {
  const QString folder = uitest::ScratchDir();
  // Choosing a folder changes the current directory of the whole process, so it is saved here and
  // restored at the end for the tests that follow.
  const QString before = QDir::currentPath();
  TGenSettingsForm::FolderChooser() = [&](QWidget *) { return folder; };
  fForm->SetImageDirButton->click();
  EXPECT_EQ(fForm->DefImagePathEdit->text(), folder);
  EXPECT_EQ(QDir::currentPath(), folder);
  // The stored default folder is untouched by the choice; only the edit and the current directory
  // have changed.
  EXPECT_EQ(gs.DefImageDir, DefaultUserFolder());
  TGenSettingsForm::FolderChooser() = [](QWidget *) { return QString("/no/such/folder"); };
  // A folder that cannot be entered is reported, yet its path still appears in the edit.
  fForm->SetImageDirButton->click();
  EXPECT_EQ(fMessages.texts, QStringList{"Unable to set default image directory"});
  EXPECT_EQ(fForm->DefImagePathEdit->text(), "/no/such/folder");
  QDir::setCurrent(before);
}

// Takes the place of the manual viewer and keeps the requested topics in order, so no window
// opens.
class RecordingLauncher : public ManualLauncher {
public:
  void open(const std::string &topic) override { opened.push_back(topic); }
  std::vector<std::string> opened;
};

TEST_F(GenSettingsFormTest, HelpOpensThePagesTopic) {
  RecordingLauncher launcher;
  ManualLauncher *previous = setManualLauncher(&launcher);
  fForm->ShowPage("Image Linking");
  fForm->HelpButton->click();
  fForm->ShowPage("File locations");
  // This page has no manual section, so the request opens nothing and the count below stays at 1.
  fForm->HelpActionExecute();
  // Restored before the assertions, because a failing ASSERT leaves the function at once and would
  // keep a pointer to the destroyed local launcher installed.
  setManualLauncher(previous);
  ASSERT_EQ(launcher.opened.size(), 1u);
  EXPECT_NE(launcher.opened[0].find("::/ch20s72.html"), std::string::npos);
}

} // namespace
