// The main window's loading roads into image windows and windowless domains,
// its commands' update cycle, message map, drop target and tool bars, and the
// image window's header views, offscreen.

#include "app/domain/WinDomain.h"
#include "app/domain/WinDomainContainer.h"
#include "app/fileio/FileIOFactory.h"
#include "app/fileio/ImageFileIO.h"
#include "app/host/TPluginManagerModule.h"
#include "app/mpr/tests/MPRTestSupport.h"
#include "app/mpr/ui/TMPRForm.h"
#include "app/ui/TBaseWin.h"
#include "app/ui/TDicomDumpForm.h"
#include "app/ui/TImageInfoWin.h"
#include "app/ui/TMainForm.h"
#include "app/ui/TWinLWForm.h"
#include "io/ImageRead.h"
#include "mapcalc/ArithmAttrib.h"
#include "parameters/GeneralSettings.h"
#include "parameters/ImageFormat.h"
#include "parameters/RoiAttrib.h"
#include "platform/rtl/Classes.h"
#include "seriesdesk/ui/TDicomManagerForm.h"
#include "seriesdesk/ui/TMosaicFormatForm.h"
#include "seriesdesk/ui/TSPMSeriesdeskForm.h"
#include "tagkit/tests/TestEnv.h"
#include "testsupport/FakeHost.h"
#include "utilities/MessageSink.h"
#include "utilities/filesFolders.h"
#include "utilities/ui/TGeneralDialogForm.h"
#include "utilities/ui/TIconManager.h"
#include "utilities/ui/TMessageBoxes.h"
#include "utilities/ui/tests/UiTestEnv.h"

#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>
#include <dcmtk/dcmdata/dcitem.h>
#include <dcmtk/dcmdata/dcuid.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDrag>
#include <QDropEvent>
#include <QEventLoop>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QScrollBar>
#include <QSpinBox>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QWindow>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Takes over the hook that styled dialogs call when they run modally, so a message is recorded and
// answered with OK instead of waiting for a user. The hook holds a pointer to this object, so it
// must stay where it was built. There is one hook for all dialogs: a second log alive at the same
// time replaces the first, and whichever goes first clears it for both.
struct DialogLog {
  DialogLog() {
    TGeneralDialogForm::ModalHook() = [this](TGeneralDialogForm &d) {
      texts.push_back(d.information->text().toStdString());
      d.OKBtnClick();
    };
  }
  ~DialogLog() { TGeneralDialogForm::ModalHook() = nullptr; }
  std::vector<std::string> texts;
};

// An MR file of 8 x 8 pixels; frames > 1 makes an enhanced file whose frames
// lie at `positions` places (no times), which divides as slices x dynamics.
std::string WriteMR(const std::string &name, int frames = 1, int positions = 1, int z = 0) {
  DcmFileFormat file;
  DcmDataset *ds = file.getDataset();
  // DICOM limits a UID to 64 characters plus the terminator, so the buffer has room to spare. Each
  // call gets a fresh instance UID, while the series UID below is fixed, so all files written here
  // count as images of one series.
  char uid[100];
  ds->putAndInsertString(DCM_SOPClassUID, UID_MRImageStorage);
  ds->putAndInsertString(DCM_SOPInstanceUID, dcmGenerateUniqueIdentifier(uid, SITE_INSTANCE_UID_ROOT));
  ds->putAndInsertString(DCM_SeriesInstanceUID, "1.2.3.4");
  ds->putAndInsertString(DCM_Modality, "MR");
  ds->putAndInsertString(DCM_PatientName, "Main^Window");
  // Number and position both come from z: z = 0 gives instance 1 at 0\0\0, z = 2 gives instance 3
  // at 0\0\2. The doubled backslash is C++ spelling for the single one that separates DICOM
  // values.
  ds->putAndInsertString(DCM_InstanceNumber, std::to_string(z + 1).c_str());
  ds->putAndInsertString(DCM_ImagePositionPatient, ("0\\0\\" + std::to_string(z)).c_str());
  ds->putAndInsertUint16(DCM_Rows, 8);
  ds->putAndInsertUint16(DCM_Columns, 8);
  ds->putAndInsertUint16(DCM_BitsAllocated, 16);
  // These four attributes must agree with the Uint16 buffer written below: 16 bits stored with the
  // high bit at 15, unsigned.
  ds->putAndInsertUint16(DCM_BitsStored, 16);
  ds->putAndInsertUint16(DCM_HighBit, 15);
  ds->putAndInsertUint16(DCM_PixelRepresentation, 0);
  ds->putAndInsertUint16(DCM_SamplesPerPixel, 1);
  ds->putAndInsertString(DCM_PhotometricInterpretation, "MONOCHROME2");
  if (frames > 1) {
    ds->putAndInsertString(DCM_NumberOfFrames, std::to_string(frames).c_str());
    // With 4 frames and 2 positions, k % positions gives 0, 1, 0, 1, so each place occurs twice
    // and the file reads as 2 slices x 2 dynamics. The item number -2 tells DCMTK to append a new
    // item; any fixed number would reuse an existing one.
    for (int k = 0; k < frames; ++k) {
      DcmItem *perFrame = nullptr;
      ds->findOrCreateSequenceItem(DCM_PerFrameFunctionalGroupsSequence, perFrame, -2);
      DcmItem *plane = nullptr;
      perFrame->findOrCreateSequenceItem(DCM_PlanePositionSequence, plane, -2);
      plane->putAndInsertString(DCM_ImagePositionPatient, ("0\\0\\" + std::to_string(k % positions)).c_str());
    }
  }
  // 64 pixels for each 8 x 8 frame, frame after frame. The ramp wraps at 1000: pixel 27 holds 999
  // and pixel 28 holds 1036 % 1000 = 36, so neighbours differ and every value fits in 16 bits.
  std::vector<Uint16> pixels(static_cast<size_t>(64 * frames));
  for (size_t i = 0; i < pixels.size(); ++i)
    pixels[i] = static_cast<Uint16>(i * 37 % 1000);
  ds->putAndInsertUint16Array(DCM_PixelData, pixels.data(), static_cast<unsigned long>(pixels.size()));
  const std::string path = tagkit_test::NewPath(name);
  // EXPECT and not ASSERT, because a fatal gtest assertion needs a function that returns void.
  // After a failed save the path is still returned, and the test goes on to report what follows
  // from it.
  EXPECT_TRUE(file.saveFile(path.c_str(), EXS_LittleEndianExplicit).good());
  return path;
}

// A reader that runs out of memory.
class OutOfMemoryIO : public ImageFileIO {
public:
  void loadImageSeries(plat::TStringList *, WinDomain *, int, int, int, void (*)(int, int, void *),
                       void *) override {
    // Thrown before the file list or the domain is touched, so whatever the tests find afterwards
    // is the work of the caller's own error handling.
    throw std::bad_alloc();
  }
  void saveImage(std::string, TImage *, WinDomain *, std::string) override {}
  void saveAllImages(std::string, std::string, TImage *, WinDomain *) override {}
};

// A reader that fails with what `raise` throws.
class FailingIO : public ImageFileIO {
public:
  // The failure is handed in as a function so that one reader class can throw exceptions of
  // different types; a stored exception object of a base type would lose its real type when
  // thrown. The function must not be empty, or the call would throw std::bad_function_call
  // instead.
  explicit FailingIO(std::function<void()> r) : raise(std::move(r)) {}
  void loadImageSeries(plat::TStringList *, WinDomain *, int, int, int, void (*)(int, int, void *),
                       void *) override {
    raise();
  }
  void saveImage(std::string, TImage *, WinDomain *, std::string) override {}
  void saveAllImages(std::string, std::string, TImage *, WinDomain *) override {}
  std::function<void()> raise;
};

// The caller owns the list and lends it to a load with get(). The loads empty the list they are
// given, which several tests check through Count(), so every further load needs a list of its own.
std::unique_ptr<plat::TStringList> Files(const std::vector<std::string> &names) {
  auto list = std::make_unique<plat::TStringList>();
  for (const std::string &n : names)
    list->Add(n);
  return list;
}

class MainWindow : public ::testing::Test {
protected:
  // Runs before the test body and so before any TMainForm is built there, which puts both
  // environment variables in place for its constructor. The module folder is created empty on
  // purpose: no plugin from the machine running the test can add menu items or windows.
  void SetUp() override {
    const std::string modules = uitest::ScratchDir().toStdString() + "/no-modules";
    fs::create_directories(modules);
    setenv("VELM_PLUGIN_DIR", modules.c_str(), 1);
    const std::string temp = uitest::ScratchDir().toStdString() + "/tmp";
    fs::create_directories(temp);
    setenv("TMPDIR", temp.c_str(), 1);
    // Plain message boxes have a hook apart from the one for styled dialogs. Every box is answered
    // with true and its text kept in boxes, so none can block an offscreen run.
    TMessageBoxes::TestHook() = [this](TMessageBoxes::Kind, const QString &text) {
      boxes.push_back(text.toStdString());
      return true;
    };
  }
  // As a member it outlives the forms, which are locals of the test bodies: a message shown while
  // a form is being destroyed is still recorded and answered.
  DialogLog dialogs; // every styled message, answered at once
  std::vector<std::string> boxes;
  // The box hook points into this fixture object, which gtest destroys after each test and
  // replaces with a new one, so it has to be taken off here.
  void TearDown() override {
    unsetenv("VELM_PLUGIN_DIR");
    TMessageBoxes::TestHook() = nullptr;
    // The shape the last active window's editor gave every new region.
    RoiAttrib::GetInstance()->roiType = Ellipse;
  }

  // Counts in creation order, so activating or raising a window does not change its index, while
  // closing one moves the later ones down. The index must exist: value() returns null past the end
  // and the result is used at once, which is why tests check ImageWindowCount() first when a
  // window might be missing.
  static TBaseWin *Window(TMainForm &form, int i = 0) {
    return qobject_cast<TBaseWin *>(form.MdiArea->subWindowList(QMdiArea::CreationOrder).value(i)->widget());
  }
  // Deferred deletions are sent explicitly because processEvents() alone does not deliver them
  // outside a running event loop. Three rounds let a deletion or a posted call that posts further
  // work see that work done too.
  static void Settle() {
    for (int i = 0; i < 3; ++i) {
      QApplication::processEvents();
      QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
  }
};

// What the platform does with an image window's drag (offscreen it has no
// drag of its own): the drag enters `target` at its middle, moves and drops
// with `keys` held. Without a target the drag ends nowhere.
struct PlatformDrag {
  // The runner replaces the blocking drag loop: enter, move and drop are all delivered before it
  // returns to the window that started the drag. target and keys are read at that moment, so a
  // test can change them between two drags on the same object.
  PlatformDrag() {
    TBaseWin::DragRunner() = [this](QDrag *drag) {
      ++runs;
      // The run is already counted here, so a test can tell that a drag started even when it has
      // nowhere to go. accepted then keeps its value from the drag before.
      if (!target)
        return;
      const QPoint p = target->rect().center();
      QDragEnterEvent enter(p, Qt::CopyAction, drag->mimeData(), Qt::LeftButton, keys);
      QApplication::sendEvent(target, &enter);
      accepted = enter.isAccepted();
      // Qt sends no move or drop to a widget that refused the enter event, so the imitation stops
      // here as well.
      if (!accepted)
        return;
      QDragMoveEvent move(p, Qt::CopyAction, drag->mimeData(), Qt::LeftButton, keys);
      QApplication::sendEvent(target, &move);
      QDropEvent drop(p, Qt::CopyAction, drag->mimeData(), Qt::LeftButton, keys);
      QApplication::sendEvent(target, &drop);
    };
  }
  ~PlatformDrag() { TBaseWin::DragRunner() = nullptr; }
  QWidget *target = nullptr;
  Qt::KeyboardModifiers keys = Qt::NoModifier;
  int runs = 0;
  bool accepted = false;
};

// A left press at `from`, a move to `to` with the button held, the release.
void PressMoveRelease(QWidget *w, QPoint from, QPoint to) {
  // Qt tells the button that changed from the buttons held. The press names Left for both, the
  // move has no changed button but Left held, and the release names Left as changed with none held
  // any more. A move without the held button would not look like a drag.
  QMouseEvent press(QEvent::MouseButtonPress, from, w->mapToGlobal(from), Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
  QApplication::sendEvent(w, &press);
  QMouseEvent move(QEvent::MouseMove, to, w->mapToGlobal(to), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(w, &move);
  QMouseEvent release(QEvent::MouseButtonRelease, to, w->mapToGlobal(to), Qt::LeftButton, Qt::NoButton,
                      Qt::NoModifier);
  QApplication::sendEvent(w, &release);
}

} // namespace

// Runs the same four-frame file through loadImages with the last argument off and on. The counts
// given are 1, 1, 1 both times, so any other layout afterwards can only come from the file.
TEST_F(MainWindow, LoadImagesMakesWindowsAndTakesTheLayoutFromMultiFrameFilesOnlyWhenAsked) {
  TMainForm form;
  const std::string enhanced = WriteMR("enhanced.dcm", 4, 2);
  const std::string single = WriteMR("single.dcm");

  // isDicom false: the counts stay as given.
  auto files = Files({enhanced});
  form.loadImages(files.get(), 1, 1, 1, false, nullptr, nullptr, false);
  EXPECT_EQ(files->Count(), 0);
  // A product of 1 checks slices and dynamics together: had the file been divided, it would be 2 x
  // 2 = 4.
  EXPECT_EQ(form.SeriesSlices() * form.SeriesDynamics(), 1);
  // isDicom true: the file divides itself, 2 positions x 2 frames each.
  files = Files({enhanced});
  form.loadImages(files.get(), 1, 1, 1, false, nullptr, nullptr, true);
  EXPECT_EQ(form.SeriesEchoes(), 1);
  EXPECT_EQ(form.SeriesSlices(), 2);
  EXPECT_EQ(form.SeriesDynamics(), 2);

  // A single-frame file loads into a window of its own, which becomes current.
  const int before = form.ImageWindowCount();
  files = Files({single});
  form.loadImages(files.get(), 1, 1, 1, false, nullptr, nullptr, true);
  ASSERT_EQ(form.ImageWindowCount(), before + 1);
  WinDomain *d = Window(form, before)->getDomain();
  EXPECT_EQ(d->getImageCount(), 1);
  EXPECT_EQ(WinDomainContainer::getInstance()->GetCurrentDomain(), d);

  // A null list only stores the counts.
  form.loadImages(nullptr, 2, 3, 4, false, nullptr, nullptr, true);
  EXPECT_EQ(form.SeriesDynamics(), 4);
  EXPECT_EQ(form.ImageWindowCount(), before + 1);
}

// Three files at positions 0, 1 and 2 must leave the index, the current image and both scroll
// positions on the first image. The scroll bar counts from 0, so three images give a maximum of 2.
TEST_F(MainWindow, ASeriesOpensOnItsFirstImage) {
  TMainForm form;
  form.show();
  auto files = Files({WriteMR("s1.dcm", 1, 1, 0), WriteMR("s2.dcm", 1, 1, 1), WriteMR("s3.dcm", 1, 1, 2)});
  ASSERT_TRUE(form.CreateImageWin(files.get(), nullptr, nullptr, true));
  TBaseWin *win = Window(form);
  WinDomain *d = win->getDomain();
  ASSERT_EQ(d->getImageCount(), 3);
  EXPECT_EQ(d->getCurrentIndex(), 0);
  EXPECT_EQ(d->getCurrentImage(), d->getActiveImageArray()->First());
  EXPECT_EQ(d->getScrollBarPosition(), 0u);
  EXPECT_EQ(win->ScrollBar1->value(), 0);
  EXPECT_EQ(win->ScrollBar1->maximum(), 2);
}

TEST_F(MainWindow, WindowlessLoadAlwaysTakesTheLayoutFromTheFileAndGetsAWindowLater) {
  TMainForm form;
  auto files = Files({WriteMR("single.dcm")});
  // The layout given is 3, 4, 5 and the last argument is false, which for a load into a window
  // would keep these counts. Here the sum falls from 12 to 3, one for each count, so the
  // single-frame file has decided.
  form.loadImages(files.get(), 3, 4, 5, true, nullptr, nullptr, false);
  EXPECT_EQ(files->Count(), 0);
  EXPECT_EQ(form.SeriesEchoes() + form.SeriesSlices() + form.SeriesDynamics(), 3);
  EXPECT_EQ(form.ImageWindowCount(), 0);
  WinDomain *d = WinDomainContainer::getInstance()->GetCurrentDomain();
  ASSERT_NE(d, nullptr);
  EXPECT_FALSE(d->isVisual());
  EXPECT_EQ(d->getImageCount(), 1);
  // The window is built around the domain that already holds the image. The check that getDomain()
  // returns the same pointer guards against a copy, which would leave the registered domain
  // without a window.
  d->makeVisible();
  ASSERT_EQ(form.ImageWindowCount(), 1);
  EXPECT_EQ(Window(form)->getDomain(), d);
  EXPECT_FALSE(Window(form)->IamADerivedWin());
  d->makeVisible(); // it has one now
  EXPECT_EQ(form.ImageWindowCount(), 1);
}

// Two files are listed but one warning is expected: the exception ends the whole load and does not
// move on to the next file. The list must come back empty and no half-built window may remain.
TEST_F(MainWindow, OutOfMemoryGivesOneWarningAndNoWindow) {
  TMainForm form;
  FileIOFactory::getInstance()->registerHandler(new OutOfMemoryIO, ".oom");
  DialogLog &log = dialogs;
  auto files = Files({tagkit_test::NewPath("a.oom"), tagkit_test::NewPath("b.oom")});
  EXPECT_FALSE(form.CreateImageWin(files.get(), nullptr, nullptr, false));
  // The load gives back the button it took; read before the idle update,
  // which then sets it as its action is.
  EXPECT_TRUE(form.fRoiShapeBtn->isEnabled());
  Settle();
  EXPECT_EQ(log.texts, std::vector<std::string>{"Too many images loaded: Out of memory!"});
  EXPECT_EQ(form.ImageWindowCount(), 0);
  EXPECT_EQ(files->Count(), 0);
  // Without a window the same for the windowless road; nothing is registered.
  WinDomainContainer *registry = WinDomainContainer::getInstance();
  // Counted just before the load, because the registry is shared by the whole process. A domain
  // that failed to load must not stay registered, or it could later be taken for the current one.
  const int domains = registry->GetNumberOfDomains();
  files = Files({tagkit_test::NewPath("c.oom")});
  form.CreateImageDomain(files.get(), nullptr, nullptr, false);
  EXPECT_EQ(log.texts.size(), 2u);
  EXPECT_EQ(registry->GetNumberOfDomains(), domains);
}

// The type of the exception decides, not its text. EEncapsulatedDocument ends the load without a
// message, while a plat::Exception that merely says "PDF" is reported like any other reading
// error. In all three cases CreateImageWin returns false and no window stays.
TEST_F(MainWindow, AnEncapsulatedDocumentIsNoReadingErrorWhateverAnErrorSays) {
  TMainForm form;
  const std::vector<std::string> readingError{"An error occurred when reading file!"};
  const struct {
    const char *extension;
    std::function<void()> raise;
    std::vector<std::string> shown;
  } cases[] = {
      {".pdfdocument", [] { throw EEncapsulatedDocument("/tmp/~doc.pdf"); }, {}},
      {".pdftext", [] { throw plat::Exception("PDF"); }, readingError},
      {".unreadable", [] { throw plat::Exception("Cannot open"); }, readingError},
  };
  for (const auto &c : cases) {
    // Each case registers its reader under an extension of its own, so the readers of the earlier
    // cases cannot answer for it.
    FileIOFactory::getInstance()->registerHandler(new FailingIO(c.raise), c.extension);
    dialogs.texts.clear();
    auto files = Files({tagkit_test::NewPath(std::string("doc") + c.extension)});
    EXPECT_FALSE(form.CreateImageWin(files.get(), nullptr, nullptr, false)) << c.extension;
    Settle();
    EXPECT_EQ(dialogs.texts, c.shown) << c.extension;
    EXPECT_EQ(form.ImageWindowCount(), 0) << c.extension;
  }
}

// Separates two kinds of file that look alike from outside: a DICOM slice with missing pixel data,
// to be skipped with the reader's reason, and real raw pixels, to be loaded. The other three
// slices of the folder are sound and must load in every row.
TEST_F(MainWindow, ADamagedDicomFileIsRefusedWithTheReadersReasonNotReadAsRaw) {
  TMainForm form;
  const std::string reason = "Error when reading imagefile: \nThe DICOM data could not be decoded";
  // Four 8 x 8 slices in a folder of their own. The third file is `third`: a
  // slice whose pixel data is cut short, or raw pixels of that many bytes.
  const struct {
    const char *row;
    bool preamble;
    const char *third;
    size_t rawBytes;
  } rows[] = {
      {"cut, with the preamble", true, "im2.dcm", 0},
      {"cut, without it, named and sized like its series", false, "im2.dcm", 0},
      {"raw pixels named otherwise", false, "scan.dcm", 2 * 16 * 16},
      {"raw pixels named like the series but larger", false, "im2.dcm", 2 * 64 * 64},
  };
  int row = 0;
  for (const auto &r : rows) {
    SCOPED_TRACE(r.row);
    const std::string folder = tagkit_test::Scratch() + "damaged" + std::to_string(row++);
    fs::create_directories(folder);
    auto files = std::make_unique<plat::TStringList>();
    // Slices 0, 1 and 3 are named im0, im1 and im3; index 2 takes the name from the row. Standing
    // in the middle, it shows that the slices after a bad file are still read.
    for (int z = 0; z < 4; ++z) {
      const std::string written = WriteMR("slice.dcm", 1, 1, z);
      const std::string path =
          folder + "/" + (z == 2 ? std::string(r.third) : "im" + std::to_string(z) + ".dcm");
      // Raw files get a constant byte and no header at all. Slices are moved as written, or
      // rewritten through StripMeta for the row that tests files without the preamble.
      if (z == 2 && r.rawBytes)
        tagkit_test::WriteAll(path, std::string(r.rawBytes, '\x03'));
      else if (r.preamble)
        fs::rename(written, path);
      else
        tagkit_test::WriteAll(path, tagkit_test::StripMeta(tagkit_test::ReadAll(written)));
      if (z == 2 && !r.rawBytes)
        fs::resize_file(path, fs::file_size(path) - 60);
      files->Add(path);
    }
    const bool refused = !r.rawBytes;
    dialogs.texts.clear();
    ASSERT_TRUE(form.CreateImageWin(files.get(), nullptr, nullptr, true));
    WinDomain *d = Window(form, form.ImageWindowCount() - 1)->getDomain();
    if (refused) {
      EXPECT_EQ(d->getImageCount(), 3);
      ASSERT_FALSE(dialogs.texts.empty()); // the geometry warning follows
      // Only the first message is compared, as the gap left by the missing slice brings a warning
      // of its own after it. The skipped file is named without its folder, followed by the
      // reader's reason.
      EXPECT_EQ(dialogs.texts[0],
                "1 file could not be loaded and was skipped.\n" + std::string(r.third) + ": " + reason);
    } else {
      // Raw pixels are read as before.
      ASSERT_EQ(d->getImageCount(), 4);
      EXPECT_EQ(d->getActiveImageArray()->getItem(2)->GetImageParameters()->fileType, FT_RAW);
    }
  }
  // A damaged file opened alone makes no window, and the box names the reason.
  const std::string alone = tagkit_test::Scratch() + "damaged0/im2.dcm";
  dialogs.texts.clear();
  const int windows = form.ImageWindowCount();
  auto files = Files({alone});
  EXPECT_FALSE(form.CreateImageWin(files.get(), nullptr, nullptr, true));
  EXPECT_EQ(dialogs.texts, std::vector<std::string>{"An error occurred when reading file!\n" + reason});
  EXPECT_EQ(form.ImageWindowCount(), windows);
  Settle();
}

TEST_F(MainWindow, UpdateCycleFollowsTheWindows) {
  TMainForm form;
  // UpdateActions() is called by hand throughout, so the states are checked at known moments and
  // do not depend on when the idle update happens to run.
  form.UpdateActions();
  for (const char *name : {"fFileCloseAllAction", "fFileSaveAction", "fViewInfoAction",
                           "fModifyGreyPalAction", "fEditDeleteAction", "fModifyZoomAction"})
    EXPECT_FALSE(form.Action(name)->isEnabled()) << name;
  EXPECT_TRUE(form.Action("fFileOpenAction")->isEnabled());
  auto files = Files({WriteMR("single.dcm")});
  ASSERT_TRUE(form.CreateImageWin(files.get(), nullptr, nullptr, false));
  // The actions follow the active window. The form is not shown in this test, so the window is
  // made active explicitly.
  form.MdiArea->setActiveSubWindow(form.MdiArea->subWindowList().first());
  form.UpdateActions();
  for (const char *name : {"fFileCloseAllAction", "fFileSaveAction", "fViewInfoAction",
                           "fModifyGreyPalAction", "fEditDeleteAction", "fModifyZoomAction"})
    EXPECT_TRUE(form.Action(name)->isEnabled()) << name;
  EXPECT_EQ(form.Action("fModifyImgSizeAction")->text(), "Expand image");
  EXPECT_TRUE(form.Action("fModifyGreyPalAction")->isChecked());

  // A colour series snaps the palette box back to its first entry.
  WinDomain *d = Window(form)->getDomain();
  // The file loaded is grey; setting the flag by hand is enough to make the form treat the series
  // as colour. Choosing entry 2 must then fall back to 0, and the palette and segmentation
  // commands go off at the next update.
  d->imageSeries.RGBimages = true;
  form.PaletteComboBox->setCurrentIndex(2);
  form.PaletteComboBoxChange();
  EXPECT_EQ(form.PaletteComboBox->currentIndex(), 0);
  form.UpdateActions();
  EXPECT_FALSE(form.Action("fModifyHotPalAction")->isEnabled());
  EXPECT_FALSE(form.Action("fProcessSegmAction")->isEnabled());

  // The inversion message toggles the active window's palette inversion.
  const bool inverted = d->getPaletteInverted();
  TMessage m;
  m.Msg = 0x8640;
  form.Dispatch(m);
  EXPECT_NE(d->getPaletteInverted(), inverted);

  form.Action("fFileCloseAllAction")->trigger();
  Settle();
  EXPECT_EQ(form.ImageWindowCount(), 0);
  form.Dispatch(m); // no window: nothing happens
}

TEST_F(MainWindow, CommandsShowThePicturesKeysAndHintsTheirStatesGive) {
  TMainForm form;
  // QIcon has no comparison of its own, so both icons are drawn at 16 x 16 and the images
  // compared. A null icon is refused first; otherwise two missing pictures would count as equal.
  auto same = [](const QIcon &a, const QIcon &b) {
    return !a.isNull() && a.pixmap(16, 16).toImage() == b.pixmap(16, 16).toImage();
  };
  // The NIfTI reader's own menu item: its picture and the command's key.
  auto *nifti = form.findChild<QAction *>("fFileOpenSpmActionItem");
  ASSERT_TRUE(nifti);
  EXPECT_EQ(nifti->text(), "NiFTI Reader...");
  EXPECT_EQ(nifti->shortcut(), QKeySequence("Ctrl+N"));
  EXPECT_TRUE(same(nifti->icon(), TIconManager::Icon(51)));
  // The two region views' commands and their menu items.
  EXPECT_EQ(form.Action("fMeasureRoiBufferAction")->statusTip(), "Show ROI Buffer");
  EXPECT_EQ(form.findChild<QAction *>("fMeasureRoiBufferActionItem")->statusTip(), "Display ROI Buffer");
  EXPECT_EQ(form.Action("fMeasureRoiCurveAction")->statusTip(), "Show ROI intensity curve(s)");
  EXPECT_EQ(form.findChild<QAction *>("fMeasureRoiCurveActionItem")->statusTip(),
            "Display ROI intensity curve(s)");

  auto files = Files({WriteMR("pictures.dcm")});
  ASSERT_TRUE(form.CreateImageWin(files.get(), nullptr, nullptr, true));
  TBaseWin *win = Window(form);
  const struct {
    DisplaySize size;
    int picture;
  } sizes[] = {{Size256, 26}, {Size512, 26}, {Size768, 64}};
  for (const auto &c : sizes) {
    win->ChangeImSize(c.size);
    form.UpdateActions();
    EXPECT_TRUE(same(form.Action("fModifyImgSizeAction")->icon(), TIconManager::Icon(c.picture))) << c.size;
  }
  // The index is the numeric value of the RoiType, the entry is the number of the picture the
  // button must show. A new or reordered shape in the enumeration needs this table changed with
  // it.
  const int shapes[5] = {25, 60, 29, 57, 63};
  for (int shape = 0; shape < 5; ++shape) {
    win->getDomain()->setActiveRoiType(static_cast<RoiType>(shape));
    form.UpdateActions();
    EXPECT_TRUE(same(form.fRoiShapeBtn->icon(), TIconManager::Icon(shapes[shape]))) << shape;
  }
}

TEST_F(MainWindow, ImagePopUpMenuCarriesTheMainWindowsRegionAndSaveCommands) {
  TMainForm form;
  form.show();
  // Two windows are needed: the second one becomes active on loading, so only then can opening the
  // first one's menu be seen to move the commands to the first.
  auto a = Files({WriteMR("popup-a.dcm")}), b = Files({WriteMR("popup-b.dcm")});
  ASSERT_TRUE(form.CreateImageWin(a.get(), nullptr, nullptr, true));
  ASSERT_TRUE(form.CreateImageWin(b.get(), nullptr, nullptr, true));
  TBaseWin *first = Window(form, 0);
  ASSERT_EQ(form.ActiveImageWin(), Window(form, 1));
  // The signal is emitted directly because really opening the menu would wait for a user. It both
  // fills the menu and makes its window active.
  emit first->MainPopMenu->aboutToShow();
  EXPECT_EQ(form.ActiveImageWin(), first) << "the menu's commands act on its window";
  auto texts = [](const QMenu *menu) {
    std::vector<std::string> out;
    for (QAction *x : menu->actions())
      if (!x->isSeparator())
        out.push_back(x->text().toStdString());
    return out;
  };
  EXPECT_EQ(texts(first->MainPopMenu),
            (std::vector<std::string>{"Intensity / Contrast...", "Overlay", "ROI", "Zoom", "Pan", "Sort data",
                                      "Create 4D series", "Image rescale ...", "Split mosaic...",
                                      "Series descriptor...", "Save to data&base", "&Save to file..."}));
  EXPECT_EQ(texts(first->RoiPopMenu),
            (std::vector<std::string>{"&Measure ", "ROI buffer", "Current ROI", "ROI Mask..."}));
  // Filling the menu on every opening would append the region commands again; the count must stay
  // at 4 and not grow to 8.
  emit first->MainPopMenu->aboutToShow(); // once only
  EXPECT_EQ(texts(first->RoiPopMenu).size(), 4u);
  // They are the main window's own commands.
  const QList<QAction *> items = first->MainPopMenu->actions();
  // Compares pointers, not texts. Sharing the QAction objects means that enabling or disabling a
  // command in the main window shows in this menu without further work.
  EXPECT_TRUE(std::find(items.begin(), items.end(), form.Action("fFileSaveAction")) != items.end());
}

TEST_F(MainWindow, TileArrangesTheWindowsSideBySideWithinTheFrame) {
  TMainForm form;
  form.resize(1000, 800);
  form.show();
  for (int i = 0; i < 4; ++i) {
    auto files = Files({WriteMR("tile" + std::to_string(i) + ".dcm")});
    ASSERT_TRUE(form.CreateImageWin(files.get(), nullptr, nullptr, true));
  }
  // One window of 512 among three of 256 makes the frames differ in size, so an arrangement that
  // assumed equal tiles would overlap here or leave gaps.
  Window(form, 1)->ChangeImSize(Size512);
  Settle();
  const QSize before = form.size();
  form.Action("fWindowTlAction")->trigger();
  Settle();
  EXPECT_EQ(form.size(), before) << "the main window keeps its size";
  const int width = form.MdiArea->viewport()->width();
  // Holds the frame of the window before. Two frames with the same top lie in one row and must
  // touch: QRect::right() is the last column inside, so a frame at x = 0 with width 260 ends at
  // 259 and the next starts at 260. A different top means a new row, which starts at 0.
  QRect previous;
  for (int i = 0; i < 4; ++i) {
    const QRect g = Window(form, i)->Frame()->geometry();
    EXPECT_EQ(Window(form, i)->ImageAreaSize().width(), i == 1 ? 512 : 256) << "sizes kept";
    EXPECT_LE(g.right(), width) << i;
    if (i > 0 && g.y() == previous.y()) {
      EXPECT_EQ(g.x(), previous.right() + 1) << i << " beside the one before";
    } else if (i > 0) {
      EXPECT_EQ(g.x(), 0) << i << " a new row";
    }
    EXPECT_FALSE(i > 0 && g.intersects(previous)) << i;
    previous = g;
  }
  EXPECT_EQ(Window(form, 0)->Frame()->pos(), QPoint(0, 0));
  EXPECT_EQ(Window(form, 1)->Frame()->y(), 0) << "side by side";
}

TEST_F(MainWindow, DropsLoadSortAndCountZeroLoadsNothing) {
  TMainForm form;
  const QString file = QString::fromStdString(WriteMR("drop.dcm"));
  // The first argument is the number of files dropped and it decides: with 0 the name in the list
  // is ignored, with 1 the same list loads.
  form.LMDFMDrop1FMDragDrop(0, {file});
  EXPECT_EQ(form.ImageWindowCount(), 0);
  form.LMDFMDrop1FMDragDrop(1, {file});
  EXPECT_EQ(form.ImageWindowCount(), 1);
  EXPECT_EQ(form.SeriesSlices(), 1);
}

TEST_F(MainWindow, ImageWindowsDragTheirSeriesOntoEachOtherAndTheKeysAtTheDropDecide) {
  TMainForm form;
  auto first = Files({WriteMR("single.dcm")}), second = Files({WriteMR("other.dcm")});
  ASSERT_TRUE(form.CreateImageWin(first.get(), nullptr, nullptr, false));
  ASSERT_TRUE(form.CreateImageWin(second.get(), nullptr, nullptr, false));
  Settle();
  dialogs.texts.clear(); // the loads' notes on the files' geometry
  TBaseWin *source = Window(form, 0), *target = Window(form, 1);
  WinDomain *onto = target->getDomain();
  // Makes the two series count as not registered to each other, which is what brings up the
  // question checked below.
  onto->setRefSeriesInsUID("9.9"); // registered to another series: not to the source
  target->FormActivate();
  // Asks whether there is a list before taking its size, so a target without overlays simply
  // counts as 0.
  auto overlays = [onto] { return onto->hasOverlaySpecList() ? onto->getOverlaySpecList()->size() : 0u; };
  PlatformDrag drag;
  drag.target = target->Image1;

  // The distance is 1 + 1 = 2 pixels, under Qt's usual drag distance of 10; the later moves of 30
  // pixels are over it. The threshold keeps a slightly shaky click from starting a drag.
  PressMoveRelease(source->Image1, {40, 40}, {41, 41});
  EXPECT_EQ(drag.runs, 0) << "a move within the drag distance is a click";
  PressMoveRelease(source->Image1, {40, 40}, {70, 40});
  EXPECT_EQ(drag.runs, 1);
  EXPECT_TRUE(drag.accepted) << "an image window takes another's picture";
  EXPECT_EQ(WinDomainContainer::getInstance()->GetCurrentDomain(), source->getDomain())
      << "the drag makes the dragged series the current one";
  // The drop has been delivered by now, yet its effect is postponed: a question opened inside the
  // drop would run while the drag is still in progress. Settle() lets the postponed part run.
  EXPECT_EQ(overlays(), 0u) << "the drop's answer waits for the drag's end";
  Settle();
  EXPECT_EQ(dialogs.texts, (std::vector<std::string>{"Volumes are not co-registered. Proceed?"}));
  EXPECT_EQ(overlays(), 1u);

  // Ctrl at the drop: an overlay without the question, even when Ctrl went
  // down over the dragged window and its release never arrived there.
  char ctrl = 17;
  // Leaves the source domain believing that Ctrl is down, as no release follows. The next drags
  // show that only the keys carried by the drop event count: Ctrl skips the question, and without
  // keys the question comes back.
  source->getDomain()->keyModifierDown(ctrl, plat::TShiftState() << plat::ssCtrl);
  drag.keys = Qt::ControlModifier;
  PressMoveRelease(source->Image1, {40, 40}, {70, 40});
  Settle();
  EXPECT_EQ(dialogs.texts.size(), 1u);
  EXPECT_EQ(overlays(), 2u);
  // Without keys again: the stale Ctrl neither skips the question nor counts as a key of its own.
  drag.keys = Qt::NoModifier;
  PressMoveRelease(source->Image1, {40, 40}, {70, 40});
  Settle();
  EXPECT_EQ(dialogs.texts.size(), 2u);
  EXPECT_EQ(overlays(), 3u);

  // Alt: the drag-and-drop arithmetic, whose result opens a window of its own.
  ArithmAttrib::GetInstance()->dd_imArithmType = 0;
  const int windows = form.ImageWindowCount();
  drag.keys = Qt::AltModifier;
  PressMoveRelease(source->Image1, {40, 40}, {70, 40});
  Settle();
  // Alt gives one new window and leaves the overlays at 3, so the drop went to the arithmetic
  // alone and did not add an overlay as well.
  EXPECT_EQ(form.ImageWindowCount(), windows + 1);
  EXPECT_EQ(overlays(), 3u);

  // Onto itself: nothing.
  drag.keys = Qt::NoModifier;
  drag.target = source->Image1;
  PressMoveRelease(source->Image1, {40, 40}, {70, 40});
  Settle();
  EXPECT_FALSE(source->getDomain()->hasOverlaySpecList());

  // Zoom has the picture's left button; the top line above the picture still drags.
  drag.target = target->Image1;
  // Zoom uses the left button for itself on the picture, so the same press and move must not start
  // a drag there. The top panel is not part of the picture and must still start one, which raises
  // the count by exactly one.
  source->getDomain()->setZoom(true, true);
  const int before = drag.runs;
  PressMoveRelease(source->Image1, {40, 40}, {70, 40});
  EXPECT_EQ(drag.runs, before);
  PressMoveRelease(source->TopPanel, {60, 10}, {90, 10});
  EXPECT_EQ(drag.runs, before + 1);
  Settle();
  EXPECT_EQ(overlays(), 4u);
}

TEST_F(MainWindow, ReformatWindowIsKeptOnceAndForgottenOnItsNotice) {
  TMainForm form;
  WinDomain a, b;
  MakeSeries(a, SeriesSpec{});
  MakeSeries(b, SeriesSpec{});
  form.launchMPR(&a);
  auto forms = form.findChildren<TMPRForm *>();
  ASSERT_EQ(forms.size(), 1);
  EXPECT_EQ(forms[0]->windowTitle(), "Multi-Planar Reformat");
  // Above the main window, as an owned form (X keeps a dialog above the
  // window it is transient for), and still one that maximises.
  EXPECT_EQ(forms[0]->windowType(), Qt::Dialog);
  // A widget has a native window handle only once it has been created on screen, so this is
  // checked before the handle is used for the transient parent.
  ASSERT_TRUE(forms[0]->windowHandle());
  EXPECT_EQ(forms[0]->windowHandle()->transientParent(), form.windowHandle());
  EXPECT_TRUE(forms[0]->windowFlags() & Qt::WindowMaximizeButtonHint);
  EXPECT_EQ(form.getMPRWin(&a), forms[0]);
  // The open viewer belongs to series a. Launching it for b creates no second form and does not
  // hand the first one over, so asking for b's viewer still gives null.
  form.launchMPR(&b); // only brings the open one forward
  EXPECT_EQ(form.findChildren<TMPRForm *>().size(), 1);
  EXPECT_EQ(form.getMPRWin(&b), nullptr);
  EXPECT_EQ(a.getMPRWin(), forms[0]);
  form.runMPRReformat(); // nothing while one is open
  EXPECT_EQ(form.findChildren<TMPRForm *>().size(), 1);
  forms[0]->close();
  // Checked before Settle(): the main window must forget the viewer as soon as it closes, not when
  // the object is deleted later. Otherwise it would hand out a pointer to a closed form in
  // between.
  EXPECT_EQ(form.getMPRWin(&a), nullptr);
  Settle();
  form.runMPRReformat();
  Settle();
  EXPECT_TRUE(form.findChildren<TMPRForm *>().isEmpty());
}

// The command runs a whole reformat without leaving a viewer open. The settings are set to their
// defaults first because they are shared by the process and an earlier test may have changed them.
TEST_F(MainWindow, ReformatWithoutTheViewerMakesTheReformattedSeries) {
  DefaultMPRSettings();
  TMainForm form;
  form.show();
  auto *win = new TMainWin(&form);
  MakeSeries(*win->getDomain(), SeriesSpec{});
  ShowImageWindow(win, form.MdiArea);
  form.bringToFront(win);
  ASSERT_EQ(form.ActiveImageWin(), win);
  form.Action("fProcessMPRrfmAction")->trigger();
  Settle();
  EXPECT_TRUE(form.findChildren<TMPRForm *>().isEmpty()) << "the viewer never stays";
  ASSERT_EQ(form.ImageWindowCount(), 2);
  // Index 1 is the younger window, and the source built above is index 0. The result has to be
  // marked as derived, hold more than one plane and be the active window, so that the next command
  // acts on it.
  WinDomain *made = Window(form, 1)->getDomain();
  EXPECT_TRUE(made->isDerivedWin());
  EXPECT_GT(made->getImageCount(), 1) << "the reformatted planes";
  EXPECT_EQ(form.ActiveImageWin(), Window(form, 1)) << "the new series is the active window";
}

TEST_F(MainWindow, ImageWindowFramesFollowTheDisplaySize) {
  TMainForm form;
  form.show();
  auto files = Files({WriteMR("frame.dcm")});
  ASSERT_TRUE(form.CreateImageWin(files.get(), nullptr, nullptr, true));
  TBaseWin *win = Window(form);
  QWidget *frame = win->Frame();
  ASSERT_NE(frame, win) << "a child of the main window's frame";
  Settle();
  // What the frame adds around the window: title bar and borders. It is measured once and must
  // stay the same at every display size; a change would mean that the frame and its content have
  // come apart.
  const QSize extra = frame->size() - win->size();
  EXPECT_GT(extra.height(), 0) << "the title bar";
  EXPECT_EQ(win->ImageAreaSize(), QSize(256, 256)) << "the whole window shows at once";
  EXPECT_TRUE(win->StatusBar1->isVisible());
  EXPECT_TRUE(win->ColorBar->isVisible());
  // Every display size: the frame grows and shrinks with the picture, the
  // orientation letter keeps to the right edge.
  win->getDomain()->currentImage->positionCaption = 0;
  // The order makes the frame grow twice and then shrink from the largest size to the smallest in
  // one step, since shrinking is not simply the reverse of growing in a layout.
  for (DisplaySize size : {Size512, Size768, Size256}) {
    win->ChangeImSize(size);
    Settle();
    // The sizes count from 0, so the side is 256 x 1, 256 x 2 or 256 x 3. The gap between the
    // letter and the right edge scales with it: side * 10 / 256 gives 10, 20 and 30 pixels.
    const int side = 256 * (int(size) + 1);
    EXPECT_EQ(win->ImageAreaSize(), QSize(side, side)) << side;
    EXPECT_EQ(frame->size(), win->size() + extra) << side;
    EXPECT_EQ(win->Picture().width, side);
    EXPECT_EQ(win->Image1->size(), QSize(side, side));
    EXPECT_TRUE(win->PosLabel->isVisible());
    EXPECT_EQ(win->PosLabel->x(), side - win->PosLabel->width() - side * 10 / 256) << side;
  }
  // A frame dragged to a size off the steps snaps back to 256.
  frame->resize(frame->size() + QSize(40, 13));
  Settle();
  EXPECT_EQ(win->ImageAreaSize(), QSize(256, 256));
  EXPECT_EQ(frame->size(), win->size() + extra);
  // The labels of the top and bottom lines show their whole texts.
  win->SetColorBarMaxLabel();
  // The region hint comes while no load runs, so without the progress bar.
  const std::pair<const char *, bool> lines[] = {{"Loading.. <ESC> to abort", false},
                                                 {"Loading.. <ESC> to abort", true},
                                                 {"Press <Alt> or <Ctrl> + left button to complete", false}};
  for (const auto &[status, loading] : lines) {
    win->getDomain()->setStatusText(status);
    win->getDomain()->setProgressBarVisible(loading);
    // A label narrower than its size hint would cut its text. The last check matters only while
    // loading, when the progress bar is shown and must not lie over the status text.
    for (QLabel *label : {win->ColorBarMaxLabel, win->StatusBar1})
      EXPECT_GE(label->width(), label->sizeHint().width()) << label->text().toStdString() << loading;
    EXPECT_EQ(win->StatusBar1->text().toStdString(), status) << loading;
    EXPECT_EQ(win->ProgressBar1->isVisible(), loading);
    EXPECT_FALSE(win->StatusBar1->geometry().intersects(win->ProgressBar1->geometry()) && loading);
  }
}

TEST_F(MainWindow, ResultWindowsOpenAtTheirSizeBesideTheirSourceInsideTheFrame) {
  TMainForm form;
  form.resize(1200, 900);
  form.show();
  auto files = Files({WriteMR("source.dcm")});
  ASSERT_TRUE(form.CreateImageWin(files.get(), nullptr, nullptr, true));
  TBaseWin *source = Window(form);
  Settle();
  // Maps as the modules make them: the first below the series, each next
  // one to the right of the one before.
  std::unique_ptr<WinDomainIFList> maps = source->getDomain()->newDerivedDomainIFList(5, false, true, true);
  ASSERT_EQ(maps->size(), 5u);
  Settle();
  const QRect area = form.MdiArea->viewport()->rect();
  QRect previous = source->Frame()->geometry();
  // Turns false at the first map that would not fit beside the one before, and stays false. From
  // there on the exact place is no longer predicted; the maps need only lie inside the area.
  bool placed = true;
  for (size_t i = 0; i < maps->size(); ++i) {
    auto *map = qobject_cast<TBaseWin *>((*maps)[i]->getComponent());
    ASSERT_TRUE(map);
    const QRect g = map->Frame()->geometry();
    EXPECT_TRUE(map->Frame()->isVisible()) << i;
    EXPECT_EQ(map->ImageAreaSize(), QSize(256, 256)) << i;
    EXPECT_TRUE(area.contains(g)) << i << " outside the frame";
    // QRect's bottom and right are the last row and column inside, hence the added 1: a source
    // frame with top 0 and height 300 has its bottom at 299, and the first map starts at 300.
    const QPoint expected =
        i == 0 ? previous.bottomLeft() + QPoint(0, 1) : previous.topRight() + QPoint(1, 0);
    // Placed there while it fits; later ones keep the frame's own place.
    if (placed && area.contains(QRect(expected, g.size())))
      EXPECT_EQ(g.topLeft(), expected) << i;
    else
      placed = false;
    previous = g;
  }
  EXPECT_EQ(form.ActiveImageWin(), qobject_cast<TBaseWin *>(maps->back()->getComponent()));
}

TEST_F(MainWindow, AnotherResultOfTheSameSeriesDoesNotCoverThePreviousOne) {
  TMainForm form;
  form.resize(1200, 900);
  form.show();
  auto files = Files({WriteMR("again.dcm")});
  ASSERT_TRUE(form.CreateImageWin(files.get(), nullptr, nullptr, true));
  TBaseWin *source = Window(form);
  Settle();
  // One result per run, as a filter makes it, three runs on the same series.
  std::vector<std::unique_ptr<WinDomainIFList>> runs;
  std::vector<QPoint> places;
  for (int run = 0; run < 3; ++run) {
    runs.push_back(source->getDomain()->newDerivedDomainIFList(1, false, true, true));
    ASSERT_EQ(runs.back()->size(), 1u);
    Settle();
    auto *map = qobject_cast<TBaseWin *>((*runs.back())[0]->getComponent());
    ASSERT_TRUE(map);
    const QPoint at = map->Frame()->pos();
    // Each new corner must differ from all earlier ones. Placing every result directly below the
    // source would give the same point three times and hide the older results.
    EXPECT_TRUE(std::find(places.begin(), places.end(), at) == places.end()) << "run " << run;
    EXPECT_TRUE(form.MdiArea->viewport()->rect().contains(map->Frame()->geometry())) << "run " << run;
    places.push_back(at);
  }
}

TEST_F(MainWindow, CtrlWOnAnImageWindowOpensItsLevelWidthDialogOnce) {
  TMainForm form;
  form.show();
  auto files = Files({WriteMR("keys.dcm")});
  ASSERT_TRUE(form.CreateImageWin(files.get(), nullptr, nullptr, true));
  TBaseWin *win = Window(form);
  // Keyboard shortcuts depend on the active window and the focus, and offscreen there is no window
  // manager to set them. Both are set by hand and checked before the key is sent.
  QApplication::setActiveWindow(&form);
  win->ImagePanel->setFocus();
  Settle();
  form.UpdateActions();
  ASSERT_TRUE(form.Action("fModifyLevelWidthAction")->isEnabled());
  ASSERT_TRUE(win->isAncestorOf(QApplication::focusWidget()));
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_W, Qt::ControlModifier);
  Settle();
  // The key appears on the main window's command and on the window's own menu item. Qt triggers
  // neither action when a shortcut matches two active ones, so an open dialog proves that only one
  // of them answers to it.
  ASSERT_TRUE(win->winLWForm) << "the key reached one command";
  EXPECT_EQ(win->findChildren<TWinLWForm *>().size(), 1);
  EXPECT_EQ(win->WinLWAction->shortcut(), QKeySequence("Ctrl+W")) << "the pop-up menu still shows the key";
  win->winLWForm->close();
  Settle();
}

TEST_F(MainWindow, ToolbarClickIsWhatTheNextStartShows) {
  {
    TMainForm form;
    form.ToolsClick(nullptr);
    // isVisibleTo() asks whether the bar would show if the form did. The form is not shown here,
    // so isVisible() would be false in every case.
    EXPECT_TRUE(form.DataToolBar->isVisibleTo(&form));
    form.DataTools->trigger(); // unchecks and stores
    EXPECT_FALSE(form.DataToolBar->isVisibleTo(&form));
    // setChecked() changes the mark without a click, and trigger() then flips it back and stores
    // it. The edit tools therefore end up checked, the opposite of the data tools, so the second
    // form must restore two different states.
    form.EditTools->setChecked(false);
    form.EditTools->trigger();
  }
  TMainForm again;
  again.ToolsClick(nullptr);
  EXPECT_FALSE(again.DataTools->isChecked());
  EXPECT_FALSE(again.DataToolBar->isVisibleTo(&again));
  EXPECT_TRUE(again.EditTools->isChecked());
  EXPECT_TRUE(again.EditToolBar->isVisibleTo(&again));
}

TEST_F(MainWindow, ToolBarsComeBackToTheirStoredPlaces) {
  GeneralSettings &general = *GeneralSettings::GetInstance();
  {
    TMainForm form; // reads the settings file
    form.DataTools->setChecked(true);
    form.EditTools->setChecked(true);
    form.MeasureTools->setChecked(true);
    // Measure first, then data on the first row; edit on a row of its own.
    general.MeasureToolsL = 5, general.MeasureToolsT = 2;
    general.DataToolsL = 300, general.DataToolsT = 2;
    general.EditToolsL = 5, general.EditToolsT = 40;
    general.VisualToolsT = general.ArithmeticToolsT = general.AnalyseToolsT = general.PreProcessToolsT = 2;
    general.VisualToolsL = 400, general.ArithmeticToolsL = 500, general.AnalyseToolsL = 600;
    general.PreProcessToolsL = 700;
    form.resize(1200, 800);
    form.show();
    form.ToolsClick(nullptr);
    Settle();
    // Compares the order and the rows rather than exact pixels, since the tool bar layout moves
    // the bars to fit their real widths and heights.
    EXPECT_LT(form.MeasureToolBar->x(), form.DataToolBar->x());
    EXPECT_EQ(form.MeasureToolBar->y(), form.DataToolBar->y());
    EXPECT_GT(form.EditToolBar->y(), form.DataToolBar->y());
    // A click stores the places as they are.
    form.VisualTools->trigger();
    EXPECT_EQ(general.EditToolsT, form.EditToolBar->y());
    EXPECT_EQ(general.DataToolsL, form.DataToolBar->x());
  } // the settings file takes them on the way out
  TMainForm again;
  again.resize(1200, 800);
  again.show();
  again.ToolsClick(nullptr);
  Settle();
  EXPECT_LT(again.MeasureToolBar->x(), again.DataToolBar->x());
  EXPECT_GT(again.EditToolBar->y(), again.DataToolBar->y());
}

TEST_F(MainWindow, HeaderViewsFollowTheDomainAndReportTheirClosingOnce) {
  TMainForm form;
  const std::string samples = tagkit_test::PublicTestFiles();
  // Takes the public sample file when the test data is installed and a file written here
  // otherwise. The checks below therefore rely only on what both have, such as a patient name
  // element.
  const std::string file = samples.empty() ? WriteMR("info.dcm") : samples + "MR_small.dcm";
  auto files = Files({file});
  ASSERT_TRUE(form.CreateImageWin(files.get(), nullptr, nullptr, true));
  TBaseWin *win = Window(form);
  WinDomain *d = win->getDomain();

  d->showImageInfo();
  auto *info = win->findChild<TImageInfoWin *>();
  ASSERT_NE(info, nullptr);
  EXPECT_TRUE(info->ImageInfo->toPlainText().contains("Image Header Information:"));
  d->setSeriesDescription("Brain T1");
  // Changing the description does not reach the open views by itself here; the notification with
  // aspect 29 is what makes them renew their titles.
  d->notify(Domain::makeAspectSet(29));
  EXPECT_EQ(info->windowTitle(), "Image Info - Brain T1");

  d->showDicomDump();
  auto *dump = win->findChild<TDicomDumpForm *>();
  ASSERT_NE(dump, nullptr);
  EXPECT_TRUE(dump->DicomDumpMemo->toPlainText().contains("TAG         DESCRIPTION"));
  EXPECT_TRUE(dump->DicomDumpMemo->toPlainText().contains("(0010,0010) PatientName"));
  d->showDicomDump(); // the same window again
  EXPECT_EQ(win->findChildren<TDicomDumpForm *>().size(), 1);
  dump->DetailsCheck->setChecked(true);
  EXPECT_TRUE(dump->DicomDumpMemo->toPlainText().contains("# Dicom-Data-Set"));
  d->notify(Domain::makeAspectSet(29));
  EXPECT_EQ(dump->windowTitle(), "Dicom Dump - Brain T1");

  std::vector<unsigned> notices;
  QObject::connect(info, &TImageInfoWin::ClosingNotice, [&](unsigned n) { notices.push_back(n); });
  QObject::connect(dump, &TDicomDumpForm::ClosingNotice, [&](unsigned n) { notices.push_back(n); });
  info->close();
  dump->close();
  // Closing a second time, before Settle() deletes anything, must not send the notice again: the
  // list holds one number from each view, in the order of closing.
  dump->close();
  EXPECT_EQ(notices, (std::vector<unsigned>{0x8208, 0x820D}));
  Settle();
}

// The same command opens one of two views, depending on the window: the dump for a plain
// single-frame file, the information view for the enhanced file and for a derived series, although
// that one comes from the plain window.
TEST_F(MainWindow, ImageInfoShowsTheDumpOfSingleFramesAndTheInformationOfTheRest) {
  TMainForm form;
  auto single = Files({WriteMR("single.dcm")});
  auto enhanced = Files({WriteMR("enhanced.dcm", 4, 2)});
  ASSERT_TRUE(form.CreateImageWin(single.get(), nullptr, nullptr, true));
  ASSERT_TRUE(form.CreateImageWin(enhanced.get(), nullptr, nullptr, true));
  TBaseWin *plain = Window(form, 0), *frames = Window(form, 1);
  TBaseWin *derived =
      qobject_cast<TBaseWin *>(plain->newDerivedDomain(false, true, false, nullptr)->getComponent());
  ASSERT_TRUE(derived);
  const struct {
    TBaseWin *window;
    bool dump;
  } cases[] = {{plain, true}, {frames, false}, {derived, false}};
  for (const auto &c : cases) {
    form.bringToFront(c.window);
    ASSERT_EQ(form.ActiveImageWin(), c.window);
    form.Action("fViewInfoAction")->trigger();
    const auto direct = Qt::FindDirectChildrenOnly;
    // Each case checks both views, one present and the other absent. Only direct children are
    // searched, so a view that belongs to another window nested below would not be counted. The
    // window's own getter must agree.
    EXPECT_EQ(c.window->findChild<TDicomDumpForm *>(QString(), direct) != nullptr, c.dump);
    EXPECT_EQ(c.window->findChild<TImageInfoWin *>(QString(), direct) != nullptr, !c.dump);
    EXPECT_EQ(c.window->getImInfoWin() != nullptr, !c.dump);
  }
  Settle();
}

TEST(DicomDumpForm, SearchFindsAcrossCaseAndReportsTheEnd) {
  TDicomDumpForm form(nullptr);
  // "TAG one" takes positions 0 to 6 and the line break position 7, so the second word starts at
  // 8. The searches below must stop at 0, then 8, then find nothing and leave the selection where
  // it was.
  form.DicomDumpMemo->setPlainText("TAG one\ntag two");
  std::vector<std::string> shown;
  // This test does not use the fixture, so it sets its own hook for the box and clears it at the
  // end; the hook refers to the local list above and must not outlive it.
  TMessageBoxes::TestHook() = [&](TMessageBoxes::Kind, const QString &text) {
    shown.push_back(text.toStdString());
    return true;
  };
  EXPECT_TRUE(form.FindDialog1Find("TAG", false));
  EXPECT_EQ(form.DicomDumpMemo->textCursor().selectionStart(), 0);
  EXPECT_TRUE(form.FindDialog1Find("TAG", false));
  EXPECT_EQ(form.DicomDumpMemo->textCursor().selectionStart(), 8);
  EXPECT_FALSE(form.FindDialog1Find("TAG", false));
  EXPECT_EQ(shown, std::vector<std::string>{"'tag' not found"});
  EXPECT_EQ(form.DicomDumpMemo->textCursor().selectionStart(), 8); // unchanged
  form.SearchFind1FindDialogClose();
  // Position 8 tests two things: closing the find dialog lets the search begin at the top again,
  // and with true the case counts. Ignoring case, the hit would be the word at 0.
  EXPECT_TRUE(form.FindDialog1Find("tag", true));
  EXPECT_EQ(form.DicomDumpMemo->textCursor().selectionStart(), 8);
  TMessageBoxes::TestHook() = nullptr;
}

TEST_F(MainWindow, DicomBrowserHandsItsRowsWithTheirLayoutToTheMainWindow) {
  TMainForm form;
  const std::string tree = tagkit_test::NewPath("browse");
  fs::create_directories(tree + "/series/sub");
  for (int z = 0; z < 3; ++z) {
    const std::string file = WriteMR("slice" + std::to_string(z) + ".dcm", 1, 1, z);
    // The files 0 and 1 go into series and file 2 one folder deeper, all without an extension.
    // Three rows in the list show that the scan enters subfolders and knows DICOM files by their
    // content.
    fs::rename(file, tree + (z == 2 ? "/series/sub/IM" : "/series/IM") + std::to_string(z));
  }
  form.Action("fFileOpenDcmAction")->trigger();
  auto *browser = qobject_cast<TDicomManagerForm *>(form.DicomBrowser());
  ASSERT_NE(browser, nullptr);
  ASSERT_TRUE(browser->windowHandle());
  EXPECT_EQ(browser->windowHandle()->transientParent(), form.windowHandle()) << "kept above the main window";
  form.Action("fFileOpenDcmAction")->trigger(); // brings the same one forward
  EXPECT_EQ(form.findChildren<TDicomManagerForm *>().size(), 1);
  browser->SetScanDirectory(QString::fromStdString(tree));
  ASSERT_EQ(browser->DicomListView->topLevelItemCount(), 3);
  EXPECT_EQ(browser->DicomListView->topLevelItem(0)->text(2), "0001");
  EXPECT_EQ(GeneralSettings::GetInstance()->currentDir, tree);

  browser->LoadAllActionExecute();
  ASSERT_EQ(form.ImageWindowCount(), 1);
  EXPECT_EQ(Window(form)->getDomain()->getImageCount(), 3);
  EXPECT_EQ(form.SeriesSlices(), 3);
  EXPECT_EQ(form.SeriesDynamics(), 1);

  // Loaded while the browser has the focus, the new window is the one the
  // main window's commands and the modules act on, also once the main window
  // takes the focus back from the browser.
  form.show();
  QApplication::setActiveWindow(&form);
  Window(form)->setFocus();
  Settle();
  // The browser is active while it loads, so the main window cannot rely on the focus to learn
  // which window is new. The three lookups that follow must all name the new one, and still do so
  // after the focus returns.
  QApplication::setActiveWindow(browser);
  browser->DicomListView->topLevelItem(1)->setSelected(true);
  browser->LoadSelectedActionExecute();
  ASSERT_EQ(form.ImageWindowCount(), 2);
  EXPECT_EQ(Window(form, 1)->getDomain()->getImageCount(), 1);
  EXPECT_EQ(form.getActiveChildDomainIF(), Window(form, 1)->getDomain());
  EXPECT_EQ(form.ActiveImageWin(), Window(form, 1));
  EXPECT_EQ(WinDomainContainer::getInstance()->GetCurrentDomain(), Window(form, 1)->getDomain());
  QApplication::setActiveWindow(&form);
  Settle();
  EXPECT_EQ(form.ActiveImageWin(), Window(form, 1));

  browser->close();
  EXPECT_EQ(form.DicomBrowser(), nullptr);
  Settle();
}

TEST_F(MainWindow, EscapeStopsAScanAndOtherKeysStillArrive) {
  const std::string tree = tagkit_test::NewPath("escape");
  fs::create_directories(tree);
  for (int z = 0; z < 3; ++z)
    fs::rename(WriteMR("esc" + std::to_string(z) + ".dcm", 1, 1, z), tree + "/IM" + std::to_string(z));
  TDicomManagerForm browser(nullptr);
  // The browser lives on the stack here, so closing it must not also delete it.
  browser.setAttribute(Qt::WA_DeleteOnClose, false);
  browser.DirectoryEdit->setText(QString::fromStdString(tree));
  // Posted and not sent: both keys wait in the queue until the scan itself processes events. Qt
  // takes ownership of posted events, hence the new.
  QApplication::postEvent(browser.DicomListView,
                          new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
  QApplication::postEvent(browser.DirectoryEdit,
                          new QKeyEvent(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, "x"));
  browser.ScanActionExecute();
  // The scan ended before it listed a file, while the x still reached the edit field. A scan that
  // looked for Escape by discarding all keys would lose it.
  EXPECT_EQ(browser.DicomListView->topLevelItemCount(), 0);
  EXPECT_EQ(browser.DirectoryEdit->text(), QString::fromStdString(tree) + "x");
  // Without the key the same folder lists every file.
  browser.SetScanDirectory(QString::fromStdString(tree));
  EXPECT_EQ(browser.DicomListView->topLevelItemCount(), 3);
}

TEST_F(MainWindow, OnlyAnEscapeDuringALoadCutsItShort) {
  TMainForm form;
  form.show();
  std::vector<std::string> names;
  for (int z = 0; z < 24; ++z)
    names.push_back(WriteMR("slice" + std::to_string(z) + ".dcm", 1, 1, z));
  // Builds a new list for every load from the same names, since a load empties the list it gets.
  auto series = [&] {
    auto list = std::make_unique<plat::TStringList>();
    for (const std::string &n : names)
      list->Add(n);
    return list;
  };
  // A first window watches the keys from now on; an Escape that closed a menu
  // long before the next load does not cut it.
  auto files = series();
  ASSERT_TRUE(form.CreateImageWin(files.get(), nullptr, nullptr, true));
  QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  // Sent directly and handled before the call returns, so this Escape lies wholly before the next
  // load. If the key were only remembered and not reset when a load starts, that load would stop
  // early.
  QApplication::sendEvent(form.menuBar(), &escape);
  files = series();
  ASSERT_TRUE(form.CreateImageWin(files.get(), nullptr, nullptr, true));
  EXPECT_EQ(Window(form, 1)->getDomain()->getImageCount(), 24);
  // The picture reader's loop likewise.
  auto pictures = std::make_unique<plat::TStringList>();
  for (int i = 0; i < 3; ++i) {
    QImage picture(8, 8, QImage::Format_RGB32);
    picture.fill(QColor(40 * i, 80, 120));
    const std::string name = tagkit_test::NewPath("picture" + std::to_string(i) + ".bmp");
    ASSERT_TRUE(picture.save(QString::fromStdString(name)));
    pictures->Add(name);
  }
  QApplication::sendEvent(form.menuBar(), &escape);
  ASSERT_TRUE(form.CreateImageWin(pictures.get(), nullptr, nullptr, false));
  EXPECT_EQ(Window(form, 2)->getDomain()->getImageCount(), 3);

  // One pressed while the images load stops it after the image being read.
  files = series();
  // The progress callback is a plain function pointer and cannot capture anything, so its state
  // travels through the data pointer. posted makes sure that the key is pressed once, even if the
  // same count is reported again.
  struct Press {
    QWidget *target;
    bool posted = false;
  } press{&form};
  auto pressAtSix = [](int done, int, void *data) {
    auto &p = *static_cast<Press *>(data);
    if (done == 6 && !p.posted && (p.posted = true))
      QApplication::postEvent(p.target, new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
  };
  ASSERT_TRUE(form.CreateImageWin(files.get(), pressAtSix, &press, true));
  EXPECT_TRUE(press.posted);
  // The key is posted when 6 images are reported done. The image then being read is still
  // finished, which makes 7 of the 24, and the series cut short still gets its window.
  EXPECT_EQ(Window(form, 3)->getDomain()->getImageCount(), 7);
  Settle();
}

TEST_F(MainWindow, CommandsThatActOnASeriesWaitWhileOneLoads) {
  // An analysis module of one menu action, which the perfusion launcher finds.
  class Analysis : public velm_test::FakePlugin {
  public:
    using velm_test::FakePlugin::FakePlugin;
    unsigned getNumActions() override { return 1; }
    std::string getActionName(unsigned) override { return "Analyse"; }
    bool isMenuAction(unsigned) override { return true; }
  } bolusflow("Bolusflow");
  TMainForm form;
  form.show();
  form.definePlugins();
  TPluginManagerModule::peekInstance()->registerPlugin(&bolusflow);
  ASSERT_EQ(form.PluginMenu->actions().size(), 1);
  QAction *item = form.PluginMenu->actions()[0];
  // Gathers commands of different origin: a launcher, a module's menu item and six ordinary
  // actions. The palette box is no action and is added in the lambda below, which makes 9 states
  // in all.
  std::vector<QAction *> series = {form.fModulesPerfAction, item};
  for (const char *name : {"fProcessArthmAction", "fFileSaveAction", "fViewInfoAction",
                           "fModifyGreyPalAction", "fFileSplitMosaicAction", "fProcessMPRrfmAction"})
    series.push_back(form.Action(name));
  std::vector<std::string> names;
  for (int z = 0; z < 6; ++z)
    names.push_back(WriteMR("wait" + std::to_string(z) + ".dcm", 1, 1, z));
  auto list = [&] { return Files(names); };
  auto files = list();
  ASSERT_TRUE(form.CreateImageWin(files.get(), nullptr, nullptr, true));
  Settle();
  form.UpdateLaunchers();
  form.UpdateActions();
  item->setEnabled(true); // as the menu's opening leaves it
  auto enabled = [&] {
    std::vector<bool> states;
    for (QAction *a : series)
      states.push_back(a->isEnabled());
    states.push_back(form.PaletteComboBox->isEnabled());
    return states;
  };
  const std::vector<bool> on(series.size() + 1, true), off(series.size() + 1, false);
  ASSERT_EQ(enabled(), on);

  // Seen from the load's progress: off from its start, whatever the idle
  // update did last; opening another series stays possible.
  struct Seen {
    // The way for the progress callback to look at the form: it stores the 9 states at every call
    // and remembers whether opening a file was possible each time. escapeAt starts at -1, so the
    // first load runs to its end.
    std::function<std::vector<bool>()> states;
    std::vector<std::vector<bool>> during;
    bool opens = true;
    QAction *open = nullptr;
    QWidget *target = nullptr;
    int escapeAt = -1;
  } seen{enabled, {}, true, form.Action("fFileOpenAction"), &form};
  auto look = [](int done, int, void *data) {
    auto &s = *static_cast<Seen *>(data);
    s.during.push_back(s.states());
    s.opens = s.opens && s.open->isEnabled();
    if (done == s.escapeAt)
      QApplication::postEvent(s.target, new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
  };
  files = list();
  ASSERT_TRUE(form.CreateImageWin(files.get(), look, &seen, true));
  ASSERT_FALSE(seen.during.empty());
  for (const std::vector<bool> &states : seen.during)
    EXPECT_EQ(states, off);
  EXPECT_TRUE(seen.opens);
  // Checked without UpdateActions(), so it is the load itself that gives the commands back.
  // Otherwise they would stay off until the next idle moment.
  EXPECT_EQ(enabled(), on); // back at the load's end, before any idle update

  // A load cut short by ESC gives them back too.
  seen.during.clear();
  // Escape at 2 done gives 3 of the 6 images, by the same rule as in the test above. The early end
  // must pass through the same clean-up as a full load.
  seen.escapeAt = 2;
  files = list();
  ASSERT_TRUE(form.CreateImageWin(files.get(), look, &seen, true));
  EXPECT_EQ(Window(form, 2)->getDomain()->getImageCount(), 3);
  EXPECT_EQ(seen.during.front(), off);
  EXPECT_EQ(enabled(), on);
  Settle();
}

TEST_F(MainWindow, NiftiBrowserOpensCentredOnTheMainWindowAndStaysAboveIt) {
  TMainForm form;
  form.setGeometry(60, 40, 1000, 700);
  form.show();
  form.Action("fFileOpenSpmAction")->trigger();
  auto *browser = form.findChild<TSPMSeriesdeskForm *>();
  ASSERT_TRUE(browser);
  ASSERT_TRUE(browser->windowHandle());
  EXPECT_EQ(browser->windowHandle()->transientParent(), form.windowHandle());
  const QPoint off = browser->frameGeometry().center() - form.frameGeometry().center();
  // Compares the centres of the frames, title bars included. Up to 2 pixels in total are allowed,
  // because halving odd sizes rounds to whole pixels.
  EXPECT_LE(off.manhattanLength(), 2) << off.x() << "," << off.y();
  browser->close();
  Settle();
}

TEST_F(MainWindow, NiftiBrowserListsNiftiFilesAndTellsItsOwner) {
  const std::string folder = tagkit_test::NewPath("nifti");
  const std::string empty = tagkit_test::NewPath("nifti-empty");
  fs::create_directories(folder);
  fs::create_directories(empty);
  // The files are empty, so the list can only go by their names: three end in .nii and are listed,
  // notes.txt is left out.
  for (const char *name : {"run#1.nii", "run#2.nii", "t1.nii", "notes.txt"})
    tagkit_test::WriteAll(folder + "/" + name, "");
  TSPMSeriesdeskForm::NiftiFolder() = QString::fromStdString(empty);
  TSPMSeriesdeskForm browser(nullptr);
  browser.setAttribute(Qt::WA_DeleteOnClose, false);
  std::vector<unsigned> sent;
  QObject::connect(&browser, &TSPMSeriesdeskForm::OwnerMessage, [&](unsigned n) { sent.push_back(n); });
  browser.LoadAllButtonClick(); // an empty folder sends nothing
  EXPECT_TRUE(sent.empty());
  browser.SetFolder(QString::fromStdString(folder));
  EXPECT_EQ(browser.SPMFileListBox->count(), 3);
  // The filter takes the part of the name before the # or the extension, each once: run#1 and
  // run#2 both give run, t1.nii gives t1, and * stands in front for all files.
  EXPECT_EQ(browser.FilterItems(), (QStringList{"*", "run", "t1"}));
  // Looking into a folder does not yet make it the remembered one. That happens with the load, as
  // the same check after LoadAllButtonClick() shows.
  EXPECT_EQ(TSPMSeriesdeskForm::NiftiFolder(), QString::fromStdString(empty));
  browser.LoadSelectedButtonClick(); // nothing selected
  browser.LoadAllButtonClick();
  // Two buttons were clicked but one message arrived: loading a selection does nothing while no
  // file is selected.
  EXPECT_EQ(sent, std::vector<unsigned>{0x824E});
  EXPECT_EQ(TSPMSeriesdeskForm::NiftiFolder(), QString::fromStdString(folder));
  EXPECT_EQ(browser.GetAllFileNames()->Count(), 3);
  browser.SPMFileListBox->item(2)->setSelected(true);
  ASSERT_EQ(browser.GetSelectedFileNames()->Count(), 1);
  EXPECT_EQ(browser.GetSelectedFileNames()->Get(0), folder + "/t1.nii");
  // The folder tree takes the keyboard: Left goes up to the parent folder.
  QTest::keyClick(browser.SPMDirectoryListBox, Qt::Key_Left);
  EXPECT_EQ(browser.Label2->text(), QString::fromStdString(fs::path(folder).parent_path().string()));
  EXPECT_EQ(browser.SPMFileListBox->count(), 0);
  browser.close();
  EXPECT_EQ(sent.back(), 0x8244u);

  // The main window keeps one and forgets it when it closes.
  TMainForm form;
  form.Action("fFileOpenSpmAction")->trigger();
  QWidget *opened = form.NiftiBrowser();
  ASSERT_NE(qobject_cast<TSPMSeriesdeskForm *>(opened), nullptr);
  form.Action("fFileOpenSpmAction")->trigger();
  EXPECT_EQ(form.NiftiBrowser(), opened);
  opened->close();
  EXPECT_EQ(form.NiftiBrowser(), nullptr);
  Settle();
}

TEST(MosaicFormatForm, RefusesLayoutsThatDoNotFitTheImage) {
  struct Recorder : MessageSink {
    std::vector<std::string> texts;
    int showMessage(EIconType, EDialogType, const std::string &, const std::string &text) override {
      texts.push_back(text);
      return 1;
    }
  } recorder;
  std::vector<std::string> &texts = recorder.texts;
  // The recorder is a local object, so the sink in use before is kept and put back at the end;
  // otherwise later messages would go to an object that no longer exists.
  MessageSink *previous = setMessageSink(&recorder);
  struct Case {
    int columns, rows, frames, skipColumns;
    const char *message; // "" accepted
  } cases[] = {{6, 8, 48, 0, "Incorrect number of columns"},
               {6, 8, 48, 1, ""},
               {8, 8, 64, 0, ""},
               {8, 8, 65, 0, "Number of frames can not be larger than Rows x Columns"}};
  ImageFormat::GetInstance()->MosaicWarning = false;
  for (const Case &c : cases) {
    // The form writes its results through pointers to these variables, so they are declared before
    // it. order starts at 0 and the combo box is set to 2: after a refusal it must still be 0,
    // after acceptance 2.
    int rows = 1, columns = 1, frames = 1;
    int16_t order = 0;
    TMosaicFormatForm form(nullptr, 512, 512, &rows, &columns, &frames, &order, 0, c.skipColumns);
    form.ColsEdit->setValue(c.columns);
    form.RowsEdit->setValue(c.rows);
    form.ImageCountEdit->setValue(c.frames);
    form.SliceOrderCombo->setCurrentIndex(2);
    texts.clear();
    form.OKButtonClick();
    EXPECT_EQ(form.Accepted(), !*c.message) << c.columns << " " << c.frames;
    EXPECT_EQ(texts, *c.message ? std::vector<std::string>{c.message} : std::vector<std::string>{});
    EXPECT_EQ(order, *c.message ? 0 : 2);
  }
  setMessageSink(previous);
}

TEST_F(MainWindow, ClosingTheMainWindowStoresTheSettingsBeforeAnythingGoes) {
  TMainForm form;
  form.show();
  Settle();
  GeneralSettings &general = *GeneralSettings::GetInstance();
  // Flipped rather than set, so the value differs from the stored one whatever an earlier run left
  // in the file.
  general.linkZoomPan = !general.linkZoomPan;
  const bool changed = general.linkZoomPan;
  EXPECT_TRUE(form.close());
  // In the file while the form, its windows and its modules still exist.
  general.linkZoomPan = !changed;
  general.LoadFromFile();
  EXPECT_EQ(general.linkZoomPan, changed);
  // Closed outside the program's event loop, it ends no loop that runs later.
  QEventLoop later;
  // A quit left behind by the close would end this loop with another code, or before the timer
  // fires. Getting 7 back shows that the loop ran until its own exit.
  QTimer::singleShot(0, &later, [&later] { later.exit(7); });
  EXPECT_EQ(later.exec(), 7);
}
