// The main window's loading roads into image windows and windowless domains,
// its commands' update cycle, message map, drop target and tool bars, and the
// image window's header views, offscreen.

#include "app/domain/WinDomain.h"
#include "app/domain/WinDomainContainer.h"
#include "app/fileio/FileIOFactory.h"
#include "app/fileio/ImageFileIO.h"
#include "app/mpr/tests/MPRTestSupport.h"
#include "app/mpr/ui/TMPRForm.h"
#include "app/ui/TBaseWin.h"
#include "app/ui/TDicomDumpForm.h"
#include "app/ui/TImageInfoWin.h"
#include "app/ui/TMainForm.h"
#include "io/ImageRead.h"
#include "parameters/GeneralSettings.h"
#include "parameters/ImageFormat.h"
#include "platform/rtl/Classes.h"
#include "seriesdesk/ui/TDicomManagerForm.h"
#include "seriesdesk/ui/TMosaicFormatForm.h"
#include "seriesdesk/ui/TSPMSeriesdeskForm.h"
#include "tagkit/tests/TestEnv.h"
#include "utilities/MessageSink.h"
#include "utilities/filesFolders.h"
#include "utilities/ui/TGeneralDialogForm.h"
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
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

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
  char uid[100];
  ds->putAndInsertString(DCM_SOPClassUID, UID_MRImageStorage);
  ds->putAndInsertString(DCM_SOPInstanceUID, dcmGenerateUniqueIdentifier(uid, SITE_INSTANCE_UID_ROOT));
  ds->putAndInsertString(DCM_SeriesInstanceUID, "1.2.3.4");
  ds->putAndInsertString(DCM_Modality, "MR");
  ds->putAndInsertString(DCM_PatientName, "Main^Window");
  ds->putAndInsertString(DCM_InstanceNumber, std::to_string(z + 1).c_str());
  ds->putAndInsertString(DCM_ImagePositionPatient, ("0\\0\\" + std::to_string(z)).c_str());
  ds->putAndInsertUint16(DCM_Rows, 8);
  ds->putAndInsertUint16(DCM_Columns, 8);
  ds->putAndInsertUint16(DCM_BitsAllocated, 16);
  ds->putAndInsertUint16(DCM_BitsStored, 16);
  ds->putAndInsertUint16(DCM_HighBit, 15);
  ds->putAndInsertUint16(DCM_PixelRepresentation, 0);
  ds->putAndInsertUint16(DCM_SamplesPerPixel, 1);
  ds->putAndInsertString(DCM_PhotometricInterpretation, "MONOCHROME2");
  if (frames > 1) {
    ds->putAndInsertString(DCM_NumberOfFrames, std::to_string(frames).c_str());
    for (int k = 0; k < frames; ++k) {
      DcmItem *perFrame = nullptr;
      ds->findOrCreateSequenceItem(DCM_PerFrameFunctionalGroupsSequence, perFrame, -2);
      DcmItem *plane = nullptr;
      perFrame->findOrCreateSequenceItem(DCM_PlanePositionSequence, plane, -2);
      plane->putAndInsertString(DCM_ImagePositionPatient, ("0\\0\\" + std::to_string(k % positions)).c_str());
    }
  }
  std::vector<Uint16> pixels(static_cast<size_t>(64 * frames));
  for (size_t i = 0; i < pixels.size(); ++i)
    pixels[i] = static_cast<Uint16>(i * 37 % 1000);
  ds->putAndInsertUint16Array(DCM_PixelData, pixels.data(), static_cast<unsigned long>(pixels.size()));
  const std::string path = tagkit_test::NewPath(name);
  EXPECT_TRUE(file.saveFile(path.c_str(), EXS_LittleEndianExplicit).good());
  return path;
}

// A reader that runs out of memory.
class OutOfMemoryIO : public ImageFileIO {
public:
  void loadImageSeries(plat::TStringList *, WinDomain *, int, int, int, void (*)(int, int, void *),
                       void *) override {
    throw std::bad_alloc();
  }
  void saveImage(std::string, TImage *, WinDomain *, std::string) override {}
  void saveAllImages(std::string, std::string, TImage *, WinDomain *) override {}
};

// A reader that fails with what `raise` throws.
class FailingIO : public ImageFileIO {
public:
  explicit FailingIO(std::function<void()> r) : raise(std::move(r)) {}
  void loadImageSeries(plat::TStringList *, WinDomain *, int, int, int, void (*)(int, int, void *),
                       void *) override {
    raise();
  }
  void saveImage(std::string, TImage *, WinDomain *, std::string) override {}
  void saveAllImages(std::string, std::string, TImage *, WinDomain *) override {}
  std::function<void()> raise;
};

std::unique_ptr<plat::TStringList> Files(std::initializer_list<std::string> names) {
  auto list = std::make_unique<plat::TStringList>();
  for (const std::string &n : names)
    list->Add(n);
  return list;
}

class MainWindow : public ::testing::Test {
protected:
  void SetUp() override {
    const std::string modules = uitest::ScratchDir().toStdString() + "/no-modules";
    fs::create_directories(modules);
    setenv("VELM_PLUGIN_DIR", modules.c_str(), 1);
    const std::string temp = uitest::ScratchDir().toStdString() + "/tmp";
    fs::create_directories(temp);
    setenv("TMPDIR", temp.c_str(), 1);
    TMessageBoxes::TestHook() = [this](TMessageBoxes::Kind, const QString &text) {
      boxes.push_back(text.toStdString());
      return true;
    };
  }
  DialogLog dialogs; // every styled message, answered at once
  std::vector<std::string> boxes;
  void TearDown() override {
    unsetenv("VELM_PLUGIN_DIR");
    TMessageBoxes::TestHook() = nullptr;
  }

  static TBaseWin *Window(TMainForm &form, int i = 0) {
    return qobject_cast<TBaseWin *>(form.MdiArea->subWindowList(QMdiArea::CreationOrder).value(i)->widget());
  }
  static void Settle() {
    for (int i = 0; i < 3; ++i) {
      QApplication::processEvents();
      QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
  }
};

} // namespace

TEST_F(MainWindow, LoadImagesMakesWindowsAndTakesTheLayoutFromMultiFrameFilesOnlyWhenAsked) {
  TMainForm form;
  const std::string enhanced = WriteMR("enhanced.dcm", 4, 2);
  const std::string single = WriteMR("single.dcm");

  // isDicom false: the counts stay as given.
  auto files = Files({enhanced});
  form.loadImages(files.get(), 1, 1, 1, false, nullptr, nullptr, false);
  EXPECT_EQ(files->Count(), 0);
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

TEST_F(MainWindow, WindowlessLoadAlwaysTakesTheLayoutFromTheFileAndGetsAWindowLater) {
  TMainForm form;
  auto files = Files({WriteMR("single.dcm")});
  form.loadImages(files.get(), 3, 4, 5, true, nullptr, nullptr, false);
  EXPECT_EQ(files->Count(), 0);
  EXPECT_EQ(form.SeriesEchoes() + form.SeriesSlices() + form.SeriesDynamics(), 3);
  EXPECT_EQ(form.ImageWindowCount(), 0);
  WinDomain *d = WinDomainContainer::getInstance()->GetCurrentDomain();
  ASSERT_NE(d, nullptr);
  EXPECT_FALSE(d->isVisual());
  EXPECT_EQ(d->getImageCount(), 1);
  d->makeVisible();
  ASSERT_EQ(form.ImageWindowCount(), 1);
  EXPECT_EQ(Window(form)->getDomain(), d);
  EXPECT_FALSE(Window(form)->IamADerivedWin());
  d->makeVisible(); // it has one now
  EXPECT_EQ(form.ImageWindowCount(), 1);
}

TEST_F(MainWindow, OutOfMemoryGivesOneWarningAndNoWindow) {
  TMainForm form;
  FileIOFactory::getInstance()->registerHandler(new OutOfMemoryIO, ".oom");
  DialogLog &log = dialogs;
  auto files = Files({tagkit_test::NewPath("a.oom"), tagkit_test::NewPath("b.oom")});
  EXPECT_FALSE(form.CreateImageWin(files.get(), nullptr, nullptr, false));
  Settle();
  EXPECT_EQ(log.texts, std::vector<std::string>{"Too many images loaded: Out of memory!"});
  EXPECT_EQ(form.ImageWindowCount(), 0);
  EXPECT_EQ(files->Count(), 0);
  EXPECT_TRUE(form.fRoiShapeBtn->isEnabled());
  // Without a window the same for the windowless road; nothing is registered.
  WinDomainContainer *registry = WinDomainContainer::getInstance();
  const int domains = registry->GetNumberOfDomains();
  files = Files({tagkit_test::NewPath("c.oom")});
  form.CreateImageDomain(files.get(), nullptr, nullptr, false);
  EXPECT_EQ(log.texts.size(), 2u);
  EXPECT_EQ(registry->GetNumberOfDomains(), domains);
}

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
    FileIOFactory::getInstance()->registerHandler(new FailingIO(c.raise), c.extension);
    dialogs.texts.clear();
    auto files = Files({tagkit_test::NewPath(std::string("doc") + c.extension)});
    EXPECT_FALSE(form.CreateImageWin(files.get(), nullptr, nullptr, false)) << c.extension;
    Settle();
    EXPECT_EQ(dialogs.texts, c.shown) << c.extension;
    EXPECT_EQ(form.ImageWindowCount(), 0) << c.extension;
  }
}

TEST_F(MainWindow, UpdateCycleFollowsTheWindows) {
  TMainForm form;
  form.UpdateActions();
  for (const char *name : {"fFileCloseAllAction", "fFileSaveAction", "fViewInfoAction",
                           "fModifyGreyPalAction", "fEditDeleteAction", "fModifyZoomAction"})
    EXPECT_FALSE(form.Action(name)->isEnabled()) << name;
  EXPECT_TRUE(form.Action("fFileOpenAction")->isEnabled());
  auto files = Files({WriteMR("single.dcm")});
  ASSERT_TRUE(form.CreateImageWin(files.get(), nullptr, nullptr, false));
  form.MdiArea->setActiveSubWindow(form.MdiArea->subWindowList().first());
  form.UpdateActions();
  for (const char *name : {"fFileCloseAllAction", "fFileSaveAction", "fViewInfoAction",
                           "fModifyGreyPalAction", "fEditDeleteAction", "fModifyZoomAction"})
    EXPECT_TRUE(form.Action(name)->isEnabled()) << name;
  EXPECT_EQ(form.Action("fModifyImgSizeAction")->text(), "Expand image");
  EXPECT_TRUE(form.Action("fModifyGreyPalAction")->isChecked());

  // A colour series snaps the palette box back to its first entry.
  WinDomain *d = Window(form)->getDomain();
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

TEST_F(MainWindow, DropsLoadSortAndCountZeroLoadsNothing) {
  TMainForm form;
  const QString file = QString::fromStdString(WriteMR("drop.dcm"));
  form.LMDFMDrop1FMDragDrop(0, {file});
  EXPECT_EQ(form.ImageWindowCount(), 0);
  form.LMDFMDrop1FMDragDrop(1, {file});
  EXPECT_EQ(form.ImageWindowCount(), 1);
  EXPECT_EQ(form.SeriesSlices(), 1);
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
  EXPECT_EQ(form.getMPRWin(&a), forms[0]);
  form.launchMPR(&b); // only brings the open one forward
  EXPECT_EQ(form.findChildren<TMPRForm *>().size(), 1);
  EXPECT_EQ(form.getMPRWin(&b), nullptr);
  EXPECT_EQ(a.getMPRWin(), forms[0]);
  form.runMPRReformat(); // nothing while one is open
  EXPECT_EQ(form.findChildren<TMPRForm *>().size(), 1);
  forms[0]->close();
  EXPECT_EQ(form.getMPRWin(&a), nullptr);
  Settle();
  form.runMPRReformat();
  Settle();
  EXPECT_TRUE(form.findChildren<TMPRForm *>().isEmpty());
}

TEST_F(MainWindow, ToolbarClickIsWhatTheNextStartShows) {
  {
    TMainForm form;
    form.ToolsClick(nullptr);
    EXPECT_TRUE(form.DataToolBar->isVisibleTo(&form));
    form.DataTools->trigger(); // unchecks and stores
    EXPECT_FALSE(form.DataToolBar->isVisibleTo(&form));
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

TEST_F(MainWindow, HeaderViewsFollowTheDomainAndReportTheirClosingOnce) {
  TMainForm form;
  const std::string samples = tagkit_test::PublicTestFiles();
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
  dump->close();
  EXPECT_EQ(notices, (std::vector<unsigned>{0x8208, 0x820D}));
  Settle();
}

TEST(DicomDumpForm, SearchFindsAcrossCaseAndReportsTheEnd) {
  TDicomDumpForm form(nullptr);
  form.DicomDumpMemo->setPlainText("TAG one\ntag two");
  std::vector<std::string> shown;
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
    fs::rename(file, tree + (z == 2 ? "/series/sub/IM" : "/series/IM") + std::to_string(z));
  }
  form.Action("fFileOpenDcmAction")->trigger();
  auto *browser = qobject_cast<TDicomManagerForm *>(form.DicomBrowser());
  ASSERT_NE(browser, nullptr);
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

  browser->DicomListView->topLevelItem(1)->setSelected(true);
  browser->LoadSelectedActionExecute();
  ASSERT_EQ(form.ImageWindowCount(), 2);
  EXPECT_EQ(Window(form, 1)->getDomain()->getImageCount(), 1);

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
  browser.setAttribute(Qt::WA_DeleteOnClose, false);
  browser.DirectoryEdit->setText(QString::fromStdString(tree));
  QApplication::postEvent(browser.DicomListView,
                          new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
  QApplication::postEvent(browser.DirectoryEdit,
                          new QKeyEvent(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, "x"));
  browser.ScanActionExecute();
  EXPECT_EQ(browser.DicomListView->topLevelItemCount(), 0);
  EXPECT_EQ(browser.DirectoryEdit->text(), QString::fromStdString(tree) + "x");
  // Without the key the same folder lists every file.
  browser.SetScanDirectory(QString::fromStdString(tree));
  EXPECT_EQ(browser.DicomListView->topLevelItemCount(), 3);
}

TEST_F(MainWindow, NiftiBrowserListsNiftiFilesAndTellsItsOwner) {
  const std::string folder = tagkit_test::NewPath("nifti");
  const std::string empty = tagkit_test::NewPath("nifti-empty");
  fs::create_directories(folder);
  fs::create_directories(empty);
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
  EXPECT_EQ(browser.FilterItems(), (QStringList{"*", "run", "t1"}));
  EXPECT_EQ(TSPMSeriesdeskForm::NiftiFolder(), QString::fromStdString(empty));
  browser.LoadSelectedButtonClick(); // nothing selected
  browser.LoadAllButtonClick();
  EXPECT_EQ(sent, std::vector<unsigned>{0x824E});
  EXPECT_EQ(TSPMSeriesdeskForm::NiftiFolder(), QString::fromStdString(folder));
  EXPECT_EQ(browser.GetAllFileNames()->Count(), 3);
  browser.SPMFileListBox->item(2)->setSelected(true);
  ASSERT_EQ(browser.GetSelectedFileNames()->Count(), 1);
  EXPECT_EQ(browser.GetSelectedFileNames()->Get(0), folder + "/t1.nii");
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
