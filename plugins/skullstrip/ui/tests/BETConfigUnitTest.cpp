// The configuration window as action 0 opens it on an image window: its
// controls, what each change stores, the starting sphere on the window's
// active region, and the Process button's centre and radius.

#include "plugins/skullstrip/tests/ModuleTestSupport.h"
#include "plugins/skullstrip/ui/TBETConfigUnit.h"

#include "utilities/HelpSeriesdesk.h"
#include "utilities/ui/TIconManager.h"
#include "utilities/ui/TIconPainter.h"
#include "utilities/ui/TImageList.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QToolButton>

using namespace bet_module_test;

namespace {

// Each test gets its dialog through Open, which creates the image window first, since action 0
// needs one to work on. Open returns null when the plug-in or its window is not of the expected
// type, so the tests assert on it before touching a control.
class BETConfigUnitTest : public SkullstripModuleTest {
protected:
  // Action 0 on a window of 21 constant images, 256 pixels wide.
  TBETConfigUnit *Open() {
    // The odd count gives a clear middle image, index 10, and 256 pixels leave room for the
    // regions the tests place.
    domain = Window(
        "Cfg", [](int, int, int) { return short(50); }, 256, 256, 21);
    window = static_cast<RectWindow *>(domain->getBaseWinIF());
    EXPECT_TRUE(plugin->performAction(0));
    instance = dynamic_cast<SegmentationPluginInstance *>(plugin);
    // The plug-in hands out only the BETConfigWindow interface; the cast goes across to the dialog
    // that implements it.
    return instance ? dynamic_cast<TBETConfigUnit *>(instance->GetConfigUnit()) : nullptr;
  }
  WinDomain *domain = nullptr;
  RectWindow *window = nullptr;
  SegmentationPluginInstance *instance = nullptr;
};

// Records the topics instead of opening a manual, so help calls can be compared without starting
// anything.
struct Topics : ManualLauncher {
  void open(const std::string &topic) override { opened.push_back(topic); }
  std::vector<std::string> opened;
};

// Follows the dialog through its whole life: opened, opened again, closed and deleted.
TEST_F(BETConfigUnitTest, OpensOnceWithItsControls) {
  TBETConfigUnit *form = Open();
  ASSERT_NE(form, nullptr);
  EXPECT_TRUE(form->isVisible());
  EXPECT_FALSE(form->isModal());
  EXPECT_EQ(form->windowTitle(), "Brain Extraction Configuration");
  EXPECT_EQ(form->size(), QSize(337, 484));
  EXPECT_EQ(instance->GetConfigDomain(), domain);
  // A second action 0 shows the same window.
  ASSERT_TRUE(plugin->performAction(0));
  EXPECT_EQ(instance->GetConfigUnit(), static_cast<BETConfigWindow *>(form));
  // Counts the dialogs among all top level windows, because an equal pointer alone would not
  // reveal a second dialog left open beside the first.
  int forms = 0;
  for (QWidget *w : QApplication::topLevelWidgets())
    forms += qobject_cast<TBETConfigUnit *>(w) != nullptr;
  EXPECT_EQ(forms, 1);
  EXPECT_EQ(form->GroupBox1->title(), "Matter parameters");
  EXPECT_EQ(form->GroupBox2->title(), "Iterative parameters");
  EXPECT_TRUE(form->GroupBox3->isHidden());
  EXPECT_TRUE(form->SetStartRCheckBox->isHidden());
  EXPECT_TRUE(form->RadiusSpinEdit->isHidden());
  // Without the 3D module the box stays hidden.
  EXPECT_TRUE(form->Show3DMeshBox->isHidden());
  EXPECT_FALSE(form->FileNameButton->isEnabled());
  EXPECT_TRUE(form->fProcessBtn->isDefault());
  EXPECT_TRUE(form->fProcessBtn->font().bold());
  EXPECT_EQ(form->fHelpBtn->text(), "&Help");
  // The hint was given as one text with a bar; the two halves arrive as tool tip and status tip.
  EXPECT_EQ(form->FractionalThrEdit->toolTip(), "Fractional intensity threshold");
  EXPECT_EQ(form->FractionalThrEdit->statusTip(), "The smaller the value the larger brain outlines.");
  EXPECT_STREQ(TBETConfigUnit::kSaveFilter, "OFF file (*.off)|*.off");

  // Closed, the window stays the plug-in's; deleted, the plug-in forgets it.
  form->fCloseBtn->click();
  EXPECT_FALSE(form->isVisible());
  EXPECT_EQ(instance->GetConfigUnit(), static_cast<BETConfigWindow *>(form));
  // Goes through the destructor, which tells the plug-in; the form pointer must not be used after
  // this.
  delete form;
  EXPECT_EQ(instance->GetConfigUnit(), nullptr);
}

// The module is registered before Open, so that it is already there when the dialog is set up.
TEST_F(BETConfigUnitTest, ShowMeshBoxWithTheThreeDimensionalModule) {
  Register("Volumetrix");
  TBETConfigUnit *form = Open();
  ASSERT_NE(form, nullptr);
  // Asks isHidden and not isVisible: the surrounding group is hidden, so isVisible would be false
  // whatever the box's own state.
  EXPECT_FALSE(form->Show3DMeshBox->isHidden());
  // A click by code works on a box that is not on the screen, and it sends the clicked signal the
  // handler listens to, which setChecked would not.
  form->Show3DMeshBox->click();
  EXPECT_TRUE(A::fgShow3DMesh);
  EXPECT_TRUE(form->IsCheckedShow3DMeshBox());
}

// First moves settings away from their defaults through the controls, then checks that Reset
// brings both the settings and the shown texts back.
TEST_F(BETConfigUnitTest, ResetShowsTheDefaultsAndEditsStoreAtOnce) {
  TBETConfigUnit *form = Open();
  ASSERT_NE(form, nullptr);
  form->RMinEdit->setText("4.5");
  EXPECT_DOUBLE_EQ(A::fgRMin, 4.5);
  // Percent edits store a fraction: 25 becomes 0.25. The millimetre and gradient edits store the
  // number as typed.
  form->BrainMatterThrEdit->setText("25");
  EXPECT_DOUBLE_EQ(A::fgBrainMatterThreshold, 0.25);
  form->NIterSpinEdit->setValue(20);
  EXPECT_EQ(A::fgNIterations, 20);
  form->NIntersMaxSpinEdit->setValue(30);
  EXPECT_DOUBLE_EQ(A::fgNIntersectionsMax, 30);
  form->GradientThrEdit->setText("-0.25");
  EXPECT_DOUBLE_EQ(A::fgGradientThreshold, -0.25);
  // Raised directly, without the check boxes, so that only Reset can be what clears them below.
  A::fgUserDefinedCOG = true;
  A::fgUserDefinedRad = true;

  form->fResetBtn->click();
  const std::pair<QLineEdit *, const char *> edits[] = {{form->BrainMatterThrEdit, "10.00"},
                                                        {form->RMinEdit, "3.33"},
                                                        {form->RMaxEdit, "10.00"},
                                                        {form->FractionalThrEdit, "50.00"},
                                                        {form->GradientThrEdit, "0.00"}};
  for (const auto &[edit, text] : edits)
    EXPECT_EQ(edit->text(), text);
  EXPECT_EQ(form->LowCumulativeFracSpinEdit->value(), 2);
  EXPECT_EQ(form->UpCumulativeFracSpinEdit->value(), 98);
  EXPECT_EQ(form->NIterSpinEdit->value(), 1000);
  EXPECT_EQ(form->NIntersMaxSpinEdit->value(), 4000);
  EXPECT_FALSE(A::fgUserDefinedCOG);
  EXPECT_FALSE(A::fgUserDefinedRad);
  // Reset shows 3.33 and the edit stores it again; the value has to survive that round trip.
  EXPECT_DOUBLE_EQ(A::fgRMin, 3.33);
  // The mesh file without a folder is shown in the documents folder.
  EXPECT_TRUE(form->FileNameEdit->text().endsWith("/untitled.off"));
}

// Covers the refusal of crossing cuts and then one click on the step buttons of every edit that
// has them.
TEST_F(BETConfigUnitTest, CutsAndStepButtons) {
  TBETConfigUnit *form = Open();
  ASSERT_NE(form, nullptr);
  // A low cut at the high one goes back to the stored value.
  form->LowCumulativeFracSpinEdit->setValue(98);
  EXPECT_EQ(form->LowCumulativeFracSpinEdit->value(), 2);
  EXPECT_FLOAT_EQ(A::fgLowCumulativeFrac, 0.02f);
  // An accepted change, which also sets up the next refusal: 5 lies below this new low cut of 10.
  form->LowCumulativeFracSpinEdit->setValue(10);
  EXPECT_FLOAT_EQ(A::fgLowCumulativeFrac, 0.10f);
  form->UpCumulativeFracSpinEdit->setValue(5);
  EXPECT_EQ(form->UpCumulativeFracSpinEdit->value(), 98);
  EXPECT_FLOAT_EQ(A::fgUpCumulativeFrac, 0.98f);

  // The rows run in order on one dialog, so the second row expects 50.00 only because the first
  // has stepped up to 51.00. One click moves the stored value by 0.01, which is a whole point in
  // the percent edits.
  struct Case {
    TBETSpinButton *buttons;
    QLineEdit *edit;
    bool up;
    const char *shown;
    std::atomic<double> *value;
    double stored;
  } cases[] = {
      {form->FractionalThrSpin, form->FractionalThrEdit, true, "51.00", &A::fgFractionalThreshold, 0.51},
      {form->FractionalThrSpin, form->FractionalThrEdit, false, "50.00", &A::fgFractionalThreshold, 0.50},
      {form->BrainMatterThrSpin, form->BrainMatterThrEdit, false, "9.00", &A::fgBrainMatterThreshold, 0.09},
      {form->RMinSpinButton, form->RMinEdit, true, "3.34", &A::fgRMin, 3.34},
      {form->RMaxSpinButton, form->RMaxEdit, false, "9.99", &A::fgRMax, 9.99},
      {form->GradientThrSpin, form->GradientThrEdit, true, "0.01", &A::fgGradientThreshold, 0.01},
  };
  for (const Case &c : cases) {
    (c.up ? c.buttons->UpButton : c.buttons->DownButton)->click();
    EXPECT_EQ(c.edit->text(), c.shown);
    // Repeated steps of 0.01 are not exact in binary, hence a small tolerance instead of equality.
    EXPECT_NEAR(*c.value, c.stored, 1e-12) << c.shown;
  }
}

TEST_F(BETConfigUnitTest, StartingSphereOnTheActiveRegion) {
  TBETConfigUnit *form = Open();
  ASSERT_NE(form, nullptr);
  // A centre is stored beforehand so that the check after unchecking can see it removed.
  A::SetCOG(TVector3D<double>(1, 2, 3));
  form->SetStartVolCheckBox->setChecked(true);
  // Half of 21 images, rounded down.
  EXPECT_EQ(domain->getCurrentIndex(), 10);
  EXPECT_EQ(window->shape, stEllipse);
  EXPECT_TRUE(window->shown);
  EXPECT_TRUE(A::fgUserDefinedCOG);
  EXPECT_FALSE(form->SetStartRCheckBox->isHidden());
  EXPECT_FALSE(form->RadiusSpinEdit->isHidden());
  // Still the limit from building the dialog; it narrows only when the radius box is checked.
  EXPECT_EQ(form->RadiusSpinEdit->maximum(), 1000);

  // Width 60 and height 70 differ on purpose, so the value 60 expected below shows that the width
  // is taken.
  window->rect = TRect{100, 80, 160, 150};
  form->SetStartRCheckBox->setChecked(true);
  EXPECT_TRUE(A::fgUserDefinedRad);
  EXPECT_EQ(form->RadiusSpinEdit->minimum(), 10);
  EXPECT_EQ(form->RadiusSpinEdit->maximum(), 512);
  EXPECT_EQ(form->RadiusSpinEdit->value(), 60);
  // The region becomes a square of the radius at the same corner.
  form->RadiusSpinEdit->setValue(40);
  // The corner stays at 100, 80, and adding 40 to both gives 140 and 120.
  EXPECT_EQ(window->rect.left, 100);
  EXPECT_EQ(window->rect.top, 80);
  EXPECT_EQ(window->rect.right, 140);
  EXPECT_EQ(window->rect.bottom, 120);

  // Unchecking the centre has to undo the radius as well, although the radius box itself is not
  // touched.
  form->SetStartVolCheckBox->setChecked(false);
  EXPECT_FALSE(window->shown);
  EXPECT_FALSE(A::fgUserDefinedCOG);
  EXPECT_FALSE(A::fgUserDefinedRad);
  EXPECT_FALSE(A::GetCOG().has_value());
  EXPECT_TRUE(form->SetStartRCheckBox->isHidden());
  EXPECT_TRUE(form->RadiusSpinEdit->isHidden());

  // Closing the window hides the region.
  window->shown = true;
  // The region was already hidden by the unchecking above; the flag is raised by hand so that the
  // hiding seen here can only come from the close.
  form->close();
  EXPECT_FALSE(window->shown);
}

// Checks the numbers taken from the region when Process is clicked, without letting an extraction
// run.
TEST_F(BETConfigUnitTest, ProcessTakesTheCentreAndRadiusFromTheRegion) {
  TBETConfigUnit *form = Open();
  ASSERT_NE(form, nullptr);
  // With a spacing of 1 a pixel equals a millimetre, so the expected centre can be read off the
  // rectangle.
  for (int i = 0; i < domain->getActiveImageArray()->Count(); ++i) {
    ImagePar *p = domain->getActiveImageArray()->getItem(i)->GetImageParameters();
    p->pixelSpacingRow = p->pixelSpacingColumn = 1;
  }
  form->SetStartVolCheckBox->setChecked(true);
  // Image 11 of slices 2 mm apart: the centre lies 20 mm up; the region is
  // 60 pixels wide.
  window->rect = TRect{100, 80, 160, 141};
  // The active window is four-dimensional: action 1 refuses it, so only the
  // centre and radius are taken.
  WinDomain *other = Window(
      "Dyn", [](int, int, int) { return short(5); }, 4, 4, 2);
  other->setMultiDim("Slices", "Dynamics");
  // Collects the messages of both runs below.
  MessageCatcher messages;

  // With true the call takes no centre and reports nothing; the Process button passes false.
  instance->runBetFromConfig(true);
  EXPECT_FALSE(A::GetCOG().has_value());
  EXPECT_TRUE(messages.texts.empty());

  form->fProcessBtn->click();
  ASSERT_TRUE(A::GetCOG().has_value());
  // The middle of 100 and 160 is 130. Rows 80 to 141 have their middle at 110.5, and 110 is
  // expected, so the half is dropped. Index 10 at 2 mm per slice gives 20.
  EXPECT_DOUBLE_EQ(A::GetCOG()->x, 130);
  EXPECT_DOUBLE_EQ(A::GetCOG()->y, 110);
  EXPECT_DOUBLE_EQ(A::GetCOG()->z, 20);
  // The region's 60 would reach past the first slice, which is 20 mm from the centre; the expected
  // radius stays 1 below that distance.
  EXPECT_DOUBLE_EQ(A::fgR, 19);
  EXPECT_FALSE(window->shown);
  ASSERT_EQ(messages.texts.size(), 1u);
  EXPECT_EQ(messages.texts[0], "Brain extraction is not implemented for four-dimensional series.");
  EXPECT_EQ(TBETThread::Instances(), 0);

  // Far enough from the first slice, the radius is the region's.
  domain->scrollAndUpdate(20, true);
  // The first run hid the region, so it is marked as shown again for the last check.
  window->shown = true;
  window->rect = TRect{100, 80, 120, 100};
  form->fProcessBtn->click();
  // Index 20 at 2 mm gives 40, and the region's width of 20 now fits, so it is taken unchanged.
  EXPECT_DOUBLE_EQ(A::GetCOG()->z, 40);
  EXPECT_DOUBLE_EQ(A::fgR, 20);
  EXPECT_FALSE(window->shown);
}

// A number typed outside the range its label gives is refused with a message
// when Process is clicked, and nothing runs; at its bounds it runs.
TEST_F(BETConfigUnitTest, ProcessRefusesNumbersOutsideTheirLabelsRanges) {
  TBETConfigUnit *form = Open();
  ASSERT_NE(form, nullptr);
  // The active window is four-dimensional: a run that starts is refused there,
  // with its own message.
  WinDomain *other = Window(
      "Dyn", [](int, int, int) { return short(5); }, 4, 4, 2);
  other->setMultiDim("Slices", "Dynamics");
  // This message serves as proof that the range check let the settings through, since it comes
  // only from the run itself.
  const std::string ran = "Brain extraction is not implemented for four-dimensional series.";
  struct Case {
    QLineEdit *edit;
    const char *text;
    std::string message;
  };
  // The values just outside a range alternate with values on its bound. The 12 for r_min is
  // refused because Reset leaves r_max at 10.
  const Case cases[] = {
      {form->BrainMatterThrEdit, "100.5",
       "The brain/non-brain matter separation must lie between 0 and 100 %."},
      {form->BrainMatterThrEdit, "100", ran},
      {form->FractionalThrEdit, "-1", "The fractional intensity threshold must lie between 0 and 100 %."},
      {form->FractionalThrEdit, "0", ran},
      {form->RMinEdit, "12", "r_min must lie between 0 and r_max."},
      {form->RMinEdit, "-0.5", "r_min must lie between 0 and r_max."},
      {form->RMaxEdit, "25", "r_max must lie between r_min and 20 mm."},
      {form->RMaxEdit, "20", ran},
      {form->GradientThrEdit, "1.5", "The threshold gradient must lie between -1 and 1."},
      {form->GradientThrEdit, "-1", ran},
  };
  for (const Case &c : cases) {
    // Starts each row from the defaults, so that a value typed in an earlier row cannot cause the
    // refusal.
    form->fResetBtn->click();
    c.edit->setText(c.text);
    // A new catcher for each row; the comparison below demands exactly one message.
    MessageCatcher messages;
    form->fProcessBtn->click();
    EXPECT_EQ(messages.texts, std::vector<std::string>{c.message}) << c.text;
  }
  EXPECT_EQ(TBETThread::Instances(), 0);
}

// Drives the mesh options through a substitute save dialog, then the help button and the help
// action.
TEST_F(BETConfigUnitTest, SaveMeshAndHelp) {
  TBETConfigUnit *form = Open();
  ASSERT_NE(form, nullptr);
  // The dialog hides this group when it is built, so the test shows it itself.
  form->GroupBox3->show();
  form->SaveMeshBox->click();
  EXPECT_TRUE(A::fgSaveMesh);
  EXPECT_TRUE(form->FileNameEdit->isEnabled());
  EXPECT_TRUE(form->FileNameButton->isEnabled());
  QString title, start, filter;
  // The function writes to local variables by reference, so it has to be taken out again before
  // the test ends.
  auto previous =
      TBETConfigUnit::setSaveDialog([&](QWidget *, const QString &t, const QString &s, const QString &f) {
        title = t, start = s, filter = f;
        return QString("/tmp/elsewhere/brain.off");
      });
  const QString before = form->FileNameEdit->text();
  form->FileNameButton->click();
  TBETConfigUnit::setSaveDialog(previous);
  EXPECT_EQ(title, "Mesh save as");
  EXPECT_EQ(start, before);
  EXPECT_EQ(filter, "OFF file (*.off)");
  EXPECT_EQ(A::GetMeshFileName(), "/tmp/elsewhere/brain.off");
  EXPECT_EQ(form->FileNameEdit->text(), "/tmp/elsewhere/brain.off");
  // Typing a name stores it just as choosing one does.
  form->FileNameEdit->setText("/tmp/typed.off");
  EXPECT_EQ(A::GetMeshFileName(), "/tmp/typed.off");
  form->SaveMeshBox->click();
  EXPECT_FALSE(A::fgSaveMesh);
  EXPECT_FALSE(form->FileNameButton->isEnabled());

  Topics topics;
  // The recorder lives on the stack; the earlier launcher is kept here and put back before the
  // recorder goes away.
  ManualLauncher *launcher = setManualLauncher(&topics);
  form->fHelpBtn->click();
  form->fHelpAction->trigger();
  // Opens the expected section directly as a reference, so the test need not know the topic's
  // name.
  HelpSeriesdesk::getInstance()->displaySection(20, 9);
  setManualLauncher(launcher);
  ASSERT_EQ(topics.opened.size(), 3u);
  EXPECT_EQ(topics.opened[0], topics.opened[2]);
  EXPECT_EQ(topics.opened[1], topics.opened[2]);
}

// The icons are painted and loaded before Open, because the buttons get their glyphs while the
// dialog is being built.
TEST_F(BETConfigUnitTest, ButtonGlyphs) {
  const QString icons = uitest::ScratchDir() + "/Icons";
  ASSERT_TRUE(TIconPainter::WriteAll(icons));
  TIconManager::GetInstance()->SetImageDirectory(icons + "/");
  TIconManager::GetInstance()->UpdateImageList();
  TBETConfigUnit *form = Open();
  ASSERT_NE(form, nullptr);
  // The same pairs as in TBETConfigUnit::Build; a changed glyph has to be changed in both places.
  const std::pair<QPushButton *, int> glyphs[] = {
      {form->fHelpBtn, 32}, {form->fResetBtn, 61}, {form->fCloseBtn, 8}, {form->fProcessBtn, 47}};
  for (const auto &[button, index] : glyphs) {
    QImage picture;
    TIconManager::GetInstance()->GetBitmap(TIconManager::elPlain, index, picture);
    // Both pictures are brought to one format, and the icon is asked for at the expected size, so
    // that the comparison is pixel by pixel.
    const QImage expected = TImageList::MaskedCopy(picture).convertToFormat(QImage::Format_ARGB32);
    ASSERT_FALSE(button->icon().isNull()) << index;
    const QImage shown =
        button->icon().pixmap(expected.size()).toImage().convertToFormat(QImage::Format_ARGB32);
    EXPECT_EQ(shown, expected) << index;
  }
  // The manager was pointed at this test's scratch folder, so it is removed rather than left to
  // later tests.
  delete TIconManager::GetInstance();
}

} // namespace
