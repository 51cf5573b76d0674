// The file-manager and processing dialogs in their places in the program:
// the main window's header edit and region commands, the image window's
// series descriptor, processing dialogs and picture.

#include "app/domain/ProcessDialogs.h"
#include "app/fileio/PictureFileIO.h"
#include "app/mpr/ui/TMPRForm.h"
#include "app/tests/AppTestSupport.h"
#include "app/ui/TBaseWin.h"
#include "app/ui/TMainForm.h"
#include "app/ui/TPixelRescaleForm.h"
#include "io/TBitmap.h"
#include "mapcalc/ui/TArithmSettingsForm.h"
#include "parameters/RoiAttrib.h"
#include "parameters/ui/TGenSettingsForm.h"
#include "pixstore/TPaletteManager.h"
#include "pixstore/TRGBBitmap.h"
#include "regionkit/TPolyRoi.h"
#include "regionkit/ui/TRoiDisplayForm.h"
#include "regionkit/ui/TRoiMaskForm.h"
#include "regionkit/ui/TValueBufferForm.h"
#include "seriesdesk/ui/TDicomEditForm.h"
#include "seriesdesk/ui/TDicomManagerForm.h"
#include "seriesdesk/ui/TMosaicFormatForm.h"
#include "utilities/ui/TProgressDialog.h"
#include "utilities/ui/tests/UiTestEnv.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QInputDialog>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QScreen>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

namespace fs = std::filesystem;

namespace {

// The tests drive a real TMainForm through its actions and through the dialog interfaces. Where a
// modal dialog would hold up the calling line, its answer is registered beforehand and runs while
// the dialog shows. The tests share process-wide state, namely the environment variable, the
// palette manager and RoiAttrib, so SetUp and TearDown put these into a known condition. Action
// states are refreshed by hand with UpdateActions, and closed windows are really deleted only once
// the posted events are flushed.
class ProgramDialogs : public ::testing::Test {
protected:
  // Runs before the test body builds its TMainForm, so the module directory and the 0 to 255
  // underlay palette are in place before any window exists.
  void SetUp() override {
    const std::string modules = uitest::ScratchDir().toStdString() + "/no-modules";
    fs::create_directories(modules);
    // The final 1 replaces a value inherited from the environment, so a developer's own setting
    // cannot reach the tests.
    setenv("VELM_PLUGIN_DIR", modules.c_str(), 1);
    TPaletteManager::GetInstance()->UpdateDefaultUnderlayPalette(0, 255);
  }
  // The body's forms are already destroyed here, being locals of the test. RoiAttrib is a
  // singleton and outlives them: a Rectangle left by one test would otherwise be the starting
  // shape of the next.
  void TearDown() override {
    unsetenv("VELM_PLUGIN_DIR");
    // The shape the last active window's editor gave every new region.
    RoiAttrib::GetInstance()->roiType = Ellipse;
  }

  // An image window of the main window over three 8 x 8 images, active.
  static TBaseWin *Window(TMainForm &form) {
    auto *win = new TMainWin(&form);
    FillSeries(*win->getDomain(), 3, [](int i) {
      nImage *im = NewImage(8, 8, [](nImage &, ImagePar &p) {
        p.patientName = "Doe^Jane";
        p.studyDescription = "Head";
      });
      // A ramp shifted by the image index: image 0 holds 0 to 63, image 2 holds 2 to 65. No two
      // images of the series are equal.
      for (int k = 0; k < im->pixelCount; ++k)
        im->pixels[k] = static_cast<int16_t>(k + i);
      // Level 32 with width 64 spans about 0 to 64, which covers nearly the whole ramp.
      im->windowLevel = 32;
      im->windowWidth = 64;
      return im;
    });
    win->getDomain()->imageRect = {0, 0, 8, 8};
    ShowImageWindow(win, form.MdiArea);
    // The list is in creation order by default, so last() is the window just added, even if the
    // form already had others.
    form.MdiArea->setActiveSubWindow(form.MdiArea->subWindowList().last());
    QApplication::processEvents();
    // Comes after the activation and its events, so the action states that the tests read belong
    // to this window.
    form.UpdateActions();
    return win;
  }
};

TEST_F(ProgramDialogs, HeaderEditCommandAppliesToEveryImageOfTheSeries) {
  TMainForm form;
  TBaseWin *win = Window(form);
  QAction *edit = form.Action("fModiyDcmEditAction");
  ASSERT_TRUE(edit->isEnabled());
  // Registered before trigger(), which returns only after the dialog has been answered; the checks
  // after it can then read the finished edit.
  uitest::Answer<TDicomEditForm>([](TDicomEditForm &d) {
    EXPECT_FALSE(d.edits[3]->isEnabled()); // the images have no address
    d.AnonymizeButtonClick();
    d.BitBtn1Click();
  });
  edit->trigger();
  ImageList *images = win->getDomain()->getActiveImageArray();
  for (int i = 0; i < images->Count(); ++i) {
    const ImagePar *p = images->getItem(i)->GetImageParameters();
    EXPECT_EQ(p->patientName, "Anonymous") << i;
    EXPECT_EQ(p->studyDescription, "Head") << i;
    // The images start without an address, and anonymizing must not create one: the field stays
    // absent instead of becoming an empty or replaced text.
    EXPECT_FALSE(p->patientAddress.has_value()) << i;
  }
  EXPECT_TRUE(win->getDomain()->anonymized);
}

TEST_F(ProgramDialogs, RegionStatisticsAndBufferCommandsOpenTheirWindows) {
  TMainForm form;
  TBaseWin *win = Window(form);
  WinDomain *d = win->getDomain();
  EXPECT_FALSE(form.Action("fMeasureRoiStatAction")->isEnabled()) << "no region editor yet";
  d->setRoi(true);
  ASSERT_TRUE(d->getPolyRoi());
  // setRoi alone is not enough for the check that follows: the action's state is read again only
  // after this refresh.
  form.UpdateActions();
  ASSERT_TRUE(form.Action("fMeasureRoiStatAction")->isEnabled());
  form.Action("fMeasureRoiStatAction")->trigger();
  auto *stats = win->findChild<TRoiDisplayForm *>();
  ASSERT_TRUE(stats);
  EXPECT_TRUE(stats->isVisible());
  form.UpdateActions();
  EXPECT_TRUE(form.Action("fMeasureRoiStatAction")->isChecked());

  // A list with no entries is enough to enable the command; what counts here is that the buffer
  // exists.
  d->roiBuffer = std::make_unique<RoiBufferPtrList>();
  form.UpdateActions();
  QAction *buffer = form.Action("fMeasureRoiBufferAction");
  ASSERT_TRUE(buffer->isEnabled());
  EXPECT_FALSE(buffer->isChecked());
  buffer->trigger();
  EXPECT_TRUE(win->ValueBufferWinShown());
  EXPECT_TRUE(win->findChild<TValueBufferForm *>());
  form.UpdateActions();
  EXPECT_TRUE(buffer->isChecked());
  buffer->trigger(); // the second click closes it
  // An object given to deleteLater lives on until its DeferredDelete event is delivered, and the
  // test body never returns to an event loop. Sending these events by hand completes the close
  // before the next check.
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_FALSE(win->ValueBufferWinShown());

  d->setRoi(false);
  EXPECT_FALSE(d->getPolyRoi());
}

TEST_F(ProgramDialogs, TheRegionToolComesWithItsFilledStatisticsWindow) {
  TMainForm form;
  // Low on the screen: the window goes above the image, and up as far as it must.
  form.setGeometry(0, 350, 800, 250);
  form.show();
  TBaseWin *win = Window(form);
  WinDomain *d = win->getDomain();
  d->setSeriesDescription("Brain T2");
  RoiAttrib::GetInstance()->roiType = Rectangle;
  // No setRoi call comes first: the command itself has to create the region editor and open the
  // statistics form.
  form.Action("fMeasureRoiMeasureAction")->trigger();
  ASSERT_TRUE(d->getPolyRoi());
  auto *stats = win->findChild<TRoiDisplayForm *>();
  ASSERT_TRUE(stats) << "shown with the tool, before the region moves";
  EXPECT_TRUE(stats->isVisible());
  EXPECT_EQ(stats->windowTitle(), "ROI statistics - Series desciptor: Brain T2");
  EXPECT_FALSE(stats->MeanEdit->text().isEmpty());
  EXPECT_FALSE(stats->RoiAreaEdit->text().isEmpty());
  const QRect screen = QApplication::primaryScreen()->availableGeometry();
  const QRect frame = stats->frameGeometry();
  EXPECT_GE(frame.top(), screen.top());
  // The second limit is for a frame taller than the screen, which can only be aligned at the top.
  // With rows 0 to 599, a frame of height 300 must end by 599, while one of height 700 may end at
  // 699.
  EXPECT_LE(frame.bottom(), std::max(screen.bottom(), screen.top() + frame.height() - 1)) << frame.top();
  d->setRoi(false);
}

TEST_F(ProgramDialogs, ArithmeticAndRoiMaskDialogsAreOneEachAndLeaveTheProgramFree) {
  TMainForm form;
  TBaseWin *win = Window(form);
  WinDomain *d = win->getDomain();
  // Starts on the last of the three images, so that the return to index 0 is a visible change.
  d->scrollAndUpdate(2, true);
  ASSERT_EQ(d->getCurrentIndex(), 2);
  form.Action("fProcessArthmAction")->trigger();
  EXPECT_EQ(d->getCurrentIndex(), 0) << "the dialog starts on the first image";
  QPointer<TArithmSettingsForm> arithm = win->getArithmSettingsWin();
  ASSERT_TRUE(arithm);
  EXPECT_TRUE(arithm->isVisible());
  // Index 1 is neither the dialog's starting image nor the earlier position, so a second command
  // that reset the image would show up.
  d->scrollAndUpdate(1, true);
  form.Action("fProcessArthmAction")->trigger();
  EXPECT_EQ(win->findChildren<TArithmSettingsForm *>().size(), 1);
  EXPECT_EQ(d->getCurrentIndex(), 1) << "an open dialog leaves the image";
  arithm->close();
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(win->getArithmSettingsWin(), nullptr);

  // The mask dialog shows without waiting: the command returns with it open.
  RoiAttrib::GetInstance()->roiType = Rectangle;
  d->setRoi(true);
  form.UpdateActions();
  form.Action("fMeasureRoiMskAction")->trigger();
  QPointer<TRoiMaskForm> mask = win->findChild<TRoiMaskForm *>();
  ASSERT_TRUE(mask);
  EXPECT_TRUE(mask->isVisible());
  EXPECT_FALSE(mask->isModal());
  // Complements the check on the form itself: no other modal widget blocks the program either.
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
  form.Action("fMeasureRoiMskAction")->trigger();
  EXPECT_EQ(win->findChildren<TRoiMaskForm *>().size(), 1);
  // Closing it forgets it and ends the region mode.
  mask->close();
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  // A QPointer turns null only when its object is destroyed, so this tells a deleted dialog from a
  // merely hidden one.
  EXPECT_TRUE(mask.isNull());
  EXPECT_FALSE(d->getRoiOn());
}

TEST_F(ProgramDialogs, SeriesDescriptorComesFromTheInputBox) {
  TMainForm form;
  TBaseWin *win = Window(form);
  win->getDomain()->setSeriesDescription("T1");
  QAction *item = nullptr;
  // The item is looked up by its exact caption, so a changed menu text ends the test at the
  // assertion below.
  for (QAction *a : win->MainPopMenu->actions())
    if (a->text() == "Series descriptor...")
      item = a;
  ASSERT_TRUE(item);
  std::string proposed;
  uitest::Answer<QInputDialog>([&proposed](QInputDialog &d) {
    proposed = d.textValue().toStdString();
    EXPECT_EQ(d.windowTitle(), "Series Descriptor");
    EXPECT_EQ(d.labelText(), "Enter Image Series Descriptor:");
    d.setTextValue("Perfusion");
    d.accept();
  });
  item->trigger();
  EXPECT_EQ(proposed, "T1");
  EXPECT_EQ(win->getDomain()->getSeriesDescription(), "Perfusion");
  // The second run gets its own answer, which rejects; the text set by the first run must survive
  // it.
  uitest::Answer<QInputDialog>([](QInputDialog &d) { d.reject(); });
  item->trigger();
  EXPECT_EQ(win->getDomain()->getSeriesDescription(), "Perfusion") << "a cancel keeps the descriptor";
}

TEST_F(ProgramDialogs, ImageWindowsAnswerTheProcessingDialogsAndPictures) {
  TMainForm form;
  form.show();
  TBaseWin *win = Window(form);
  TBitmap picture;
  ASSERT_TRUE(pictureSource().WindowPicture(nullptr, win->getDomain(), picture));
  EXPECT_EQ(picture.Width(), 256) << "the window's picture at its displayed size";
  // Rows are packed without padding at three bytes a pixel, so row 100 starts at byte 100 * 256 *
  // 3 = 76800.
  EXPECT_EQ(picture.ScanLine(100)[0], win->Picture().pixels[100 * 256 * 3]);
  // Counts unequal bytes over all 256 rows of 768 bytes. It captures by reference, so a later call
  // compares whatever WindowPicture last wrote into the same bitmap.
  auto differing = [&] {
    int n = 0;
    for (int r = 0; r < 256; ++r)
      for (int k = 0; k < 256 * 3; ++k)
        n += picture.ScanLine(r)[k] != win->Picture().pixels[static_cast<size_t>(r * 256 * 3 + k)];
    return n;
  };
  EXPECT_EQ(differing(), 0);
  // The region editor's outline is part of what the window shows.
  RoiAttrib::GetInstance()->roiType = Rectangle;
  win->getDomain()->setRoi(true);
  ASSERT_TRUE(win->getDomain()->getPolyRoi());
  win->getDomain()->getPolyRoi()->Show();
  ASSERT_TRUE(pictureSource().WindowPicture(nullptr, win->getDomain(), picture));
  // Picture() lacks the outline while WindowPicture includes it, so the two must now differ; the
  // count of 0 above shows that the outline is the cause.
  EXPECT_GT(differing(), 0);
  win->getDomain()->setRoi(false);

  PixelMaskSettings settings;
  uitest::Answer<TPixelRescaleForm>([](TPixelRescaleForm &d) {
    d.fMaxChk->setChecked(true);
    d.OKBitBtnClick();
  });
  EXPECT_TRUE(processDialogs().PixelRescale(win, settings));
  EXPECT_TRUE(settings.setGreater);

  // The window goes before the fallback checks, and the events let the main window take note of
  // it.
  delete win;
  QApplication::processEvents();
  // Without a window the unattended answers apply again.
  WinDomain alone;
  FillSeries(alone, 1, [](int) { return NewImage(8, 8); });
  ASSERT_TRUE(pictureSource().WindowPicture(nullptr, &alone, picture));
  // The image's own width, not the 256 of a displayed window.
  EXPECT_EQ(picture.Width(), 8);
  EXPECT_FALSE(processDialogs().PixelRescale(nullptr, settings));
}

TEST_F(ProgramDialogs, SeriesDialogsShowTheProgressWindowAndWriteLabels) {
  TMainForm form;
  auto *dialogs = dynamic_cast<QtSeriesDialogs *>(&seriesDialogs());
  ASSERT_TRUE(dialogs) << "the program installs its dialogs";
  dialogs->ProgressOpen(&form, 3, "Adding overlay...");
  TProgressDialog *progress = dialogs->Progress();
  ASSERT_TRUE(progress);
  EXPECT_TRUE(progress->isVisible());
  EXPECT_EQ(progress->getStatText(), "Adding overlay...");
  EXPECT_EQ(progress->getMax(), 3);
  // One step of the three moves the position from 0 to 1.
  dialogs->ProgressStep();
  EXPECT_EQ(progress->getPos(), 1);
  dialogs->ProgressClose();
  EXPECT_EQ(dialogs->Progress(), nullptr);
  dialogs->ProgressStep(); // closed: nothing happens

  // A label is white text inside its line, clipped to the picture.
  TRGBBitmap picture;
  picture.SetSize(80, 40);
  // The bounds leave rows free on both sides of the label: drawn at y = 5 with at most 30 rows, it
  // ends by row 34 of 40.
  const int line = seriesDialogs().LabelHeight(picture);
  EXPECT_GE(line, 8);
  EXPECT_LE(line, 30);
  seriesDialogs().DrawLabel(picture, 2, 5, "12.5 ");
  int lit = 0, outside = 0;
  for (int y = 0; y < picture.height; ++y)
    for (int x = 0; x < picture.width; ++x)
      if (picture.ScanLine(y)[3 * x + 1] > 128) {
        ++lit;
        // Adds 1 for a lit pixel above or below the label's line. With a line of 12, rows 5 to 16
        // are inside.
        outside += y < 5 || y >= 5 + line;
      }
  EXPECT_GT(lit, 10);
  EXPECT_EQ(outside, 0);
  // Only 10 columns and 5 rows remain from this corner, less than the minimum line height of 8, so
  // the drawing has to be cut off.
  seriesDialogs().DrawLabel(picture, 70, 35, "1234.5 "); // partly outside the picture
}

// The dialog `open` shows and the one `inner` opens from it, each as seen while it shows.
std::pair<uitest::ModalSeen, uitest::ModalSeen> SeeChain(const std::function<void()> &open,
                                                         const std::function<void(QWidget &)> &inner) {
  uitest::ModalSeen first, second;
  // Optional because the second watcher needs the first dialog's widget, which exists only once
  // that dialog shows. It is declared out here so that it outlives the handler and also catches a
  // dialog that opens after the first has closed.
  std::optional<uitest::NextModal> next;
  uitest::NextModal outer([&](QWidget &w) {
    first = uitest::See(w);
    // Must be in place before inner runs, since inner may itself block inside the second dialog.
    next.emplace([&second](QWidget &d) { second = uitest::See(d); }, &w);
    inner(w);
  });
  open();
  return {first, second};
}

// With a window open that stays on top (the T1 settings, a curve window),
// each dialog the user opens from the main window, an image window, the
// DICOM reader or the reformat window blocks the program above it, never
// under it: transient for no single window (the window manager keeps it
// above each window of the program), or for the dialog it opens from.
TEST_F(ProgramDialogs, DialogsOpenAboveTheWindowsThatStayOnTop) {
  TMainForm form;
  form.show();
  TBaseWin *win = Window(form);
  QWidget curves(nullptr, Qt::Window | Qt::WindowStaysOnTopHint);
  curves.show();
  MessageCatcher messages;
  // The outer call binds the action's name and the inner one triggers it later, once the watcher
  // is ready. The name is held as a bare pointer, which suits the string literals used here.
  auto trigger = [&form](const char *action) { return [&form, action] { form.Action(action)->trigger(); }; };
  const struct {
    const char *site;
    std::function<void()> open;
  } cases[] = {
      {"File > Save to file", trigger("fFileSaveAction")},
      {"File > Open", trigger("fFileOpenAction")},
      {"Options > General options", trigger("fOptionsGnrlAction")},
      {"the image window's save dialog",
       [win] { win->runSaveFileDialog("Save", "Text (.txt)|*.txt", "a", "txt"); }},
      {"the image window's open dialog",
       [win] { win->runOpenFileDialog("Open", "Text (.txt)|*.txt", "", {}); }},
  };
  for (const auto &c : cases) {
    const uitest::ModalSeen seen = uitest::SeeModalOf(c.open);
    EXPECT_TRUE(seen.shown && seen.onTop && seen.nativeOnTop) << c.site << ": " << seen.type;
    EXPECT_EQ(seen.transientParent, nullptr) << c.site;
  }
  // The Save box's file dialog, and the image folder's of the settings.
  const auto save =
      SeeChain(trigger("fFileSaveAction"), [](QWidget &box) { qobject_cast<QDialog *>(&box)->accept(); });
  const auto folder = SeeChain(trigger("fOptionsGnrlAction"), [](QWidget &settings) {
    qobject_cast<TGenSettingsForm *>(&settings)->SetImageDirButton->click();
  });
  EXPECT_EQ(save.second.title, "Save current image");
  EXPECT_EQ(folder.second.title, "Select Image Directory");
  // The file dialog opens once the Save box has closed; the folder dialog
  // from the settings, which stay open.
  for (const auto &[seen, from] : {std::pair{save.second, static_cast<const QWindow *>(nullptr)},
                                   std::pair{folder.second, folder.first.window}}) {
    EXPECT_TRUE(seen.shown && seen.onTop && seen.nativeOnTop) << seen.title;
    // The expected parent is null for the save dialog and the settings window for the folder
    // dialog; the pointers are only compared, never followed.
    EXPECT_EQ(seen.transientParent, from) << seen.title;
  }

  // The DICOM reader's and the reformat window's own.
  form.Action("fFileOpenDcmAction")->trigger();
  auto *reader = qobject_cast<TDicomManagerForm *>(form.DicomBrowser());
  ASSERT_TRUE(reader);
  form.launchMPR(win->getDomain());
  TMPRForm *reformat = form.getMPRWin(win->getDomain());
  ASSERT_TRUE(reformat);
  auto of = [](TMPRForm *f, const char *action) { return [f, action] { f->Action(action)->trigger(); }; };
  // Built only now because the entries capture the reader and reformat pointers by value.
  const struct {
    const char *site;
    std::function<void()> open;
  } windows[] = {
      {"the reader's folder", [reader] { reader->DirectoryButton->click(); }},
      {"the reader's advanced selection", [reader] { reader->AdvSelectionActionExecute(); }},
      {"Import transformation", of(reformat, "fImpTrfAction")},
      {"Export transformation", of(reformat, "fExpTrfAction")},
      {"Import pixel labels", of(reformat, "fImpPixLblsAction")},
      {"the reformat window's Save As", of(reformat, "fSaveAsAction")},
  };
  for (const auto &c : windows) {
    const uitest::ModalSeen seen = uitest::SeeModalOf(c.open);
    EXPECT_TRUE(seen.shown && seen.onTop && seen.nativeOnTop) << c.site << ": " << seen.type;
    EXPECT_EQ(seen.transientParent, nullptr) << c.site;
  }
  reformat->close();
  reader->close();
  // Finishes deleting both windows while the main form and the image window they were opened from
  // still exist.
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace
