// The header edit, new-series, selection and volume dialogs offscreen, and
// their places in the program: the main window's header edit and region
// commands, the image window's series descriptor, processing dialogs and
// picture, and the DICOM browser's advanced selection.

#include "app/PictureFileIO.h"
#include "app/ProcessDialogs.h"
#include "app/SeriesDialogs.h"
#include "app/tests/AppTestSupport.h"
#include "app/ui/TAdvancedSelectionForm.h"
#include "app/ui/TBaseWin.h"
#include "app/ui/TCreateDicomSeriesForm.h"
#include "app/ui/TDicomEditForm.h"
#include "app/ui/TDicomManagerForm.h"
#include "app/ui/TImageSelectionForm.h"
#include "app/ui/TMainForm.h"
#include "app/ui/TMosaicFormatForm.h"
#include "app/ui/TMultiVolDlgForm.h"
#include "app/ui/TPixelRescaleForm.h"
#include "io/TBitmap.h"
#include "parameters/RoiAttrib.h"
#include "pixstore/TPaletteManager.h"
#include "regionkit/TPolyRoi.h"
#include "regionkit/ui/TRoiDisplayForm.h"
#include "regionkit/ui/TValueBufferForm.h"
#include "utilities/MessageSink.h"
#include "utilities/ui/tests/UiTestEnv.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Records the messages shown while it lives.
struct Messages : MessageSink {
  Messages() : previous(setMessageSink(this)) {}
  ~Messages() override { setMessageSink(previous); }
  int showMessage(EIconType, EDialogType, const std::string &, const std::string &text) override {
    texts.push_back(text);
    return 1;
  }
  std::vector<std::string> texts;
  MessageSink *previous;
};

// Runs `answer` on the next modal dialog of type D.
template <typename D> void Answer(std::function<void(D &)> answer) {
  // The callable is copied into the queued lambda because it runs after this function has
  // returned. A modal dialog blocks its caller, so Answer must be called before the step that
  // opens the dialog. If no modal widget is active, or it is of another type, the answer is not
  // given.
  uitest::WhenIdle([answer] {
    if (auto *d = qobject_cast<D *>(QApplication::activeModalWidget()))
      answer(*d);
  });
}

// Leaves patientAddress unset while studyDescription is set to an empty string. The header dialog
// treats the two differently: an attribute without a value gets a disabled row, an empty one can
// be edited.
ImagePar WithoutAddress() {
  ImagePar p;
  p.patientName = "Doe^Jane";
  p.patientId = "1234";
  p.patientBirthDate = "19800202";
  p.accessionNumber = "A7";
  p.seriesDescription = "t2 tse";
  p.studyDescription = ""; // present but empty
  p.imageComments = "none";
  return p;
}

TEST(DicomEditForm, MissingRowsStayMissingAndCancelWritesNothing) {
  ImagePar p = WithoutAddress();
  {
    TDicomEditForm form(nullptr, &p);
    EXPECT_EQ(form.windowTitle(), "Dicom Edit");
    EXPECT_EQ(form.edits[3]->objectName(), "PAddressEdit");
    EXPECT_FALSE(form.edits[3]->isEnabled());
    EXPECT_EQ(form.edits[3]->text(), "");
    EXPECT_TRUE(form.edits[6]->isEnabled()) << "an empty attribute can be filled in";
    EXPECT_FALSE(form.AnonymizeButton->isHidden());
    // Anonymize changes only the edit fields, including the disabled address row, which then shows
    // "Unknown". The record is written by BitBtn1Click, so leaving through BitBtn2Click keeps the
    // original name.
    form.AnonymizeButtonClick();
    EXPECT_EQ(form.edits[0]->text(), "Anonymous");
    EXPECT_EQ(form.edits[3]->text(), "Unknown");
    form.BitBtn2Click();
    EXPECT_EQ(form.result(), QDialog::Rejected);
  }
  EXPECT_EQ(p.patientName, "Doe^Jane") << "Cancel after Anonymize changes nothing";
  {
    TDicomEditForm form(nullptr, &p);
    form.AnonymizeButtonClick();
    form.edits[6]->setText("Brain MR");
    // Accepting copies the replacement values and the typed study description, but the "Unknown"
    // in the disabled row must not create an address: the optional still has no value afterwards.
    form.BitBtn1Click();
    EXPECT_EQ(form.result(), QDialog::Accepted);
  }
  EXPECT_EQ(p.patientName, "Anonymous");
  EXPECT_EQ(p.patientId, "0");
  EXPECT_EQ(p.patientBirthDate, "19000101");
  EXPECT_EQ(p.accessionNumber, "1");
  EXPECT_EQ(p.seriesDescription, "t2 tse");
  EXPECT_EQ(p.studyDescription, "Brain MR");
  EXPECT_FALSE(p.patientAddress.has_value());
}

// With an AnonymizeInfo the dialog edits plain replacement texts, so an empty address does not
// disable its row as a missing header attribute would. Row 3 maps to PatAddr and row 7 to ImCom;
// the untouched row 0 returns its text unchanged.
TEST(DicomEditForm, ReplacementValuesHaveNoAnonymizeButtonAndTakeAllEight) {
  AnonymizeInfo info{"Anon", "0", "19000101", "", "1", "s", "st", "c"};
  TDicomEditForm form(nullptr, &info);
  EXPECT_TRUE(form.AnonymizeButton->isHidden());
  for (QLineEdit *e : form.edits)
    EXPECT_TRUE(e->isEnabled());
  form.edits[3]->setText("Nowhere 1");
  form.edits[7]->setText("checked");
  form.BitBtn1Click();
  EXPECT_EQ(info.PatAddr, "Nowhere 1");
  EXPECT_EQ(info.ImCom, "checked");
  EXPECT_EQ(info.PatNam, "Anon");
}

TEST(CreateDicomSeriesForm, RecordModalityNameAndANewStudyUid) {
  // The modality must match a list entry exactly: "mr" in lower case, "MR " with a trailing space
  // and "PT" all fall back to "OT", and accepting writes that shown name back into the record.
  const struct {
    const char *modality, *shown;
  } cases[] = {{"MR", "MR"}, {"mr", "OT"}, {"MR ", "OT"}, {"US", "US"}, {"PT", "OT"}};
  std::string lastUid;
  for (const auto &c : cases) {
    DcmAttr record{"P1", "19700101", "1.2.3", "ACC", c.modality, "series", "Rec^Name"};
    int series = 8, image = 3;
    TCreateDicomSeriesForm form(nullptr, "Passed^Name", &series, &image, &record);
    EXPECT_EQ(form.ModalityComboBox->currentText(), c.shown) << c.modality;
    EXPECT_EQ(form.pnEdit->text(), "Rec^Name");
    EXPECT_EQ(form.SeriesNumberEdit->value(), 8);
    const std::string uid = form.StdUIDEdit->text().toStdString();
    EXPECT_FALSE(uid.empty());
    EXPECT_NE(uid, "1.2.3");
    // lastUid starts empty, so this comparison gains its meaning from the second pass on, when it
    // holds the previous dialog's proposal. The record's own 1.2.3 is not offered either, and OK
    // stores the proposed UID in the record.
    EXPECT_NE(uid, lastUid) << "every opening proposes a new study";
    lastUid = uid;
    form.SeriesNumberEdit->setValue(12);
    form.pnEdit->setText("Typed^Name");
    form.OKBitBtnClick();
    EXPECT_EQ(series, 12);
    EXPECT_EQ(image, 3);
    EXPECT_EQ(record.modality, c.shown);
    EXPECT_EQ(record.patientName, "Typed^Name");
    EXPECT_EQ(record.studyInstanceUid, uid);
  }
}

TEST(CreateDicomSeriesForm, DicomImagesChangeOnlyNumbersAndCompression) {
  int series = 5, image = 1;
  // A null record means there are no attributes to edit: the seven attribute fields are disabled
  // and the patient name comes from the argument instead.
  TCreateDicomSeriesForm form(nullptr, "Pat^Name", &series, &image, nullptr);
  EXPECT_EQ(form.windowTitle(), "Create new DICOM series");
  EXPECT_EQ(form.pnEdit->text(), "Pat^Name");
  for (QWidget *w :
       std::initializer_list<QWidget *>{form.pnEdit, form.PIDEdit, form.PDoBEdit, form.AccNoEdit,
                                        form.ModalityComboBox, form.SerDescrEdit, form.StdUIDEdit})
    EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();
  EXPECT_EQ(form.SeriesNumberEdit->maximum(), 9999);
  ASSERT_EQ(form.CompressionCombo->count(), 4);
  EXPECT_EQ(form.CompressionCombo->currentIndex(), 0);

  // The domain's question reaches the dialog; its compression comes back.
  QtSeriesDialogs dialogs;
  // Queued before CreateDicomSeries opens the dialog. The edited image number comes back through
  // image, and the index of the chosen compression entry, 3 being the last of four, through
  // compression.
  Answer<TCreateDicomSeriesForm>([](TCreateDicomSeriesForm &d) {
    d.ImageNumberEdit->setValue(20);
    d.CompressionCombo->setCurrentIndex(3);
    d.OKBitBtnClick();
  });
  int compression = 0;
  EXPECT_TRUE(dialogs.CreateDicomSeries(nullptr, "Pat^Name", series, image, nullptr, compression));
  EXPECT_EQ(image, 20);
  EXPECT_EQ(compression, 3);
  Answer<TCreateDicomSeriesForm>([](TCreateDicomSeriesForm &d) { d.CancelBitBtnClick(); });
  EXPECT_FALSE(dialogs.CreateDicomSeries(nullptr, "Pat^Name", series, image, nullptr, compression));
}

std::vector<int> Flagged(const bool *flags, int n) {
  std::vector<int> out;
  for (int i = 0; i < n; ++i)
    if (flags[i])
      out.push_back(i);
  return out;
}

TEST(AdvancedSelectionForm, BoundsFromTheCountAndTheBlockRule) {
  Messages messages;
  bool flags[12];
  std::fill(std::begin(flags), std::end(flags), true);
  TAdvancedSelectionForm form(nullptr, flags, 12);
  EXPECT_TRUE(Flagged(flags, 12).empty()) << "opening clears every flag";
  EXPECT_EQ(form.SkipImtSpinEdit->value(), 0);
  EXPECT_EQ(form.SkipImtSpinEdit->maximum(), 11);
  EXPECT_EQ(form.LastSelSpinEdit->value(), 12);
  EXPECT_EQ(form.LastSelSpinEdit->maximum(), 12);
  EXPECT_EQ(form.BlockSelectEdit->maximum(), 500);
  // The untouched defaults take two images and skip one over all 12: 0 and 1 are set, 2 is
  // skipped, 3 and 4 are set, and so on to 9 and 10, with 11 skipped.
  form.OKBitBtnClick();
  EXPECT_EQ(Flagged(flags, 12), (std::vector<int>{0, 1, 3, 4, 6, 7, 9, 10}));
  EXPECT_EQ(form.result(), QDialog::Accepted);

  // Skipping the first 3 images while ending at image 3 leaves nothing to choose. The form reports
  // this through the message sink and clears the flags from the earlier OK, so a caller cannot
  // tell a refusal from the dialog result alone.
  form.SkipImtSpinEdit->setValue(3);
  form.LastSelSpinEdit->setValue(3);
  form.OKBitBtnClick();
  EXPECT_EQ(messages.texts, std::vector<std::string>{"Invalid selection."});
  EXPECT_TRUE(Flagged(flags, 12).empty());
  EXPECT_EQ(form.result(), QDialog::Accepted) << "a refused rule still closes with OK";
}

TEST(ImageSelectionForm, MarksEveryImageAndListsTheParameters) {
  // The vector owns the images and the list receives their raw pointers. Declared first, the
  // vector is destroyed last, so the list does not outlive its images.
  std::vector<std::unique_ptr<nImage>> owner;
  ImageList list;
  for (int i = 0; i < 4; ++i) {
    owner.emplace_back(NewImage(2, 2, [i](nImage &, ImagePar &p) {
      // Images 0 to 3 get echo 1, 2, 1, 2 and a third position component of 0, 0, 1, 1, so echo
      // and position each split the four images into two different pairs.
      p.echoNumber = i % 2 + 1;
      p.imagePositionText = "0\\0\\" + std::to_string(i / 2);
    }));
    list.Add(owner.back().get());
  }
  bool flags[4] = {false, false, false, false};
  TImageSelectionForm form(nullptr, &list, flags);
  EXPECT_EQ(Flagged(flags, 4), (std::vector<int>{0, 1, 2, 3}));
  EXPECT_EQ(form.OffsetSpinEdit->maximum(), 3);
  form.show();
  QApplication::processEvents();
  // Two distinct echoes plus the leading "All" make three entries, so index 2 is echo 2 and keeps
  // images 1 and 3.
  EXPECT_EQ(form.EchoNoComboBox->count(), 3);
  EXPECT_EQ(form.EchoNoComboBox->currentText(), "All");
  EXPECT_EQ(form.zPosComboBox->itemText(2), "1");
  form.EchoNoComboBox->setCurrentIndex(2); // echo 2
  form.BitBtn1Click();
  EXPECT_EQ(Flagged(flags, 4), (std::vector<int>{1, 3}));
}

TEST(MultiVolDlgForm, TwoVolumesOfferOneAndTwoAndConfirmingGivesOne) {
  int volume = 0;
  TMultiVolDlgForm form(nullptr, 2, &volume);
  EXPECT_EQ(form.windowTitle(), "Loading Analyze data");
  EXPECT_EQ(form.DatasetLabel->text(), "Select volume to load [1..2] :");
  EXPECT_EQ(form.VolToLoadEdit->minimum(), 1);
  EXPECT_EQ(form.VolToLoadEdit->maximum(), 2);
  // The spin box cannot go below 1, so confirming without a change turns the initial 0 into volume
  // 1.
  form.OKClick();
  EXPECT_EQ(volume, 1);

  QtSeriesDialogs dialogs;
  Answer<TMultiVolDlgForm>([](TMultiVolDlgForm &d) {
    d.VolToLoadEdit->setValue(2);
    d.OKClick();
  });
  EXPECT_TRUE(dialogs.SelectVolume(nullptr, 3, volume));
  EXPECT_EQ(volume, 2);
}

// Fixture for tests that build a main or browser window. SetUp points VELM_PLUGIN_DIR at a
// directory it creates itself and updates the default palette before the form exists; TearDown
// removes the variable so that it does not reach later tests in the same process.
class ProgramDialogs : public ::testing::Test {
protected:
  void SetUp() override {
    const std::string modules = uitest::ScratchDir().toStdString() + "/no-modules";
    fs::create_directories(modules);
    setenv("VELM_PLUGIN_DIR", modules.c_str(), 1);
    TPaletteManager::GetInstance()->UpdateDefaultUnderlayPalette(0, 255);
  }
  void TearDown() override { unsetenv("VELM_PLUGIN_DIR"); }

  // An image window of the main window over three 8 x 8 images, active.
  static TBaseWin *Window(TMainForm &form) {
    auto *win = new TMainWin(&form);
    FillSeries(*win->getDomain(), 3, [](int i) {
      nImage *im = NewImage(8, 8, [](nImage &, ImagePar &p) {
        p.patientName = "Doe^Jane";
        p.studyDescription = "Head";
      });
      for (int k = 0; k < im->pixelCount; ++k)
        im->pixels[k] = static_cast<int16_t>(k + i);
      im->windowLevel = 32;
      im->windowWidth = 64;
      return im;
    });
    win->getDomain()->imageRect = {0, 0, 8, 8};
    ShowImageWindow(win, form.MdiArea);
    // subWindowList returns the windows in creation order by default, so last() is the one just
    // added. It is activated and pending events are processed before UpdateActions, so that the
    // actions are set for this window.
    form.MdiArea->setActiveSubWindow(form.MdiArea->subWindowList().last());
    QApplication::processEvents();
    form.UpdateActions();
    return win;
  }
};

TEST_F(ProgramDialogs, HeaderEditCommandAppliesToEveryImageOfTheSeries) {
  TMainForm form;
  TBaseWin *win = Window(form);
  QAction *edit = form.Action("fModiyDcmEditAction");
  ASSERT_TRUE(edit->isEnabled());
  Answer<TDicomEditForm>([](TDicomEditForm &d) {
    EXPECT_FALSE(d.edits[3]->isEnabled()); // the images have no address
    d.AnonymizeButtonClick();
    d.BitBtn1Click();
  });
  edit->trigger();
  ImageList *images = win->getDomain()->getActiveImageArray();
  // The dialog is answered once, yet all three images must carry the new name. The study
  // description is not among the anonymized fields, and the address stays absent rather than
  // becoming "Unknown".
  for (int i = 0; i < images->Count(); ++i) {
    const ImagePar *p = images->getItem(i)->GetImageParameters();
    EXPECT_EQ(p->patientName, "Anonymous") << i;
    EXPECT_EQ(p->studyDescription, "Head") << i;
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
  form.UpdateActions();
  ASSERT_TRUE(form.Action("fMeasureRoiStatAction")->isEnabled());
  form.Action("fMeasureRoiStatAction")->trigger();
  // Found as a child of the image window, which therefore owns the statistics window and deletes
  // it with itself.
  auto *stats = win->findChild<TRoiDisplayForm *>();
  ASSERT_TRUE(stats);
  EXPECT_TRUE(stats->isVisible());
  form.UpdateActions();
  EXPECT_TRUE(form.Action("fMeasureRoiStatAction")->isChecked());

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
  // Objects released with deleteLater go only when their DeferredDelete event is delivered. No
  // event loop runs in the test, so the event is sent explicitly before the window is checked.
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_FALSE(win->ValueBufferWinShown());

  d->setRoi(false);
  EXPECT_FALSE(d->getPolyRoi());
}

TEST_F(ProgramDialogs, SeriesDescriptorComesFromTheInputBox) {
  TMainForm form;
  TBaseWin *win = Window(form);
  win->getDomain()->setSeriesDescription("T1");
  QAction *item = nullptr;
  for (QAction *a : win->MainPopMenu->actions())
    if (a->text() == "Series descriptor...")
      item = a;
  ASSERT_TRUE(item);
  std::string proposed;
  // proposed can be captured by reference because trigger() runs the input box to its end while
  // the variable is in scope.
  Answer<QInputDialog>([&proposed](QInputDialog &d) {
    proposed = d.textValue().toStdString();
    EXPECT_EQ(d.windowTitle(), "Series Descriptor");
    EXPECT_EQ(d.labelText(), "Enter Image Series Descriptor:");
    d.setTextValue("Perfusion");
    d.accept();
  });
  item->trigger();
  EXPECT_EQ(proposed, "T1");
  EXPECT_EQ(win->getDomain()->getSeriesDescription(), "Perfusion");
  Answer<QInputDialog>([](QInputDialog &d) { d.reject(); });
  item->trigger();
  EXPECT_EQ(win->getDomain()->getSeriesDescription(), "Perfusion") << "a cancel keeps the descriptor";
}

TEST_F(ProgramDialogs, ImageWindowsAnswerTheProcessingDialogsAndPictures) {
  TMainForm form;
  form.show();
  TBaseWin *win = Window(form);
  TBitmap picture;
  ASSERT_TRUE(pictureSource().WindowPicture(nullptr, win->getDomain(), picture));
  // The images are 8 pixels wide, so a width of 256 shows that the picture comes from the window's
  // enlarged display and not from the stored pixels.
  EXPECT_EQ(picture.Width(), 256) << "the window's picture at its displayed size";
  EXPECT_EQ(picture.ScanLine(100)[0], win->Picture().pixels[100 * 256 * 3]);
  // Counts the differing bytes over 256 rows of 256 * 3 bytes. It captures picture by reference,
  // so it can be called again after the picture has been taken anew. One side is read by ScanLine,
  // the other by a packed offset: row 100 starts at byte 76800.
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
  EXPECT_GT(differing(), 0);
  win->getDomain()->setRoi(false);

  PixelMaskSettings settings;
  Answer<TPixelRescaleForm>([](TPixelRescaleForm &d) {
    d.fMaxChk->setChecked(true);
    d.OKBitBtnClick();
  });
  EXPECT_TRUE(processDialogs().PixelRescale(win, settings));
  EXPECT_TRUE(settings.setGreater);

  // With the window gone, the picture falls back to the image's own 8 pixels, and PixelRescale
  // returns false although no answer is queued for a dialog.
  delete win;
  QApplication::processEvents();
  // Without a window the unattended answers apply again.
  WinDomain alone;
  FillSeries(alone, 1, [](int) { return NewImage(8, 8); });
  ASSERT_TRUE(pictureSource().WindowPicture(nullptr, &alone, picture));
  EXPECT_EQ(picture.Width(), 8);
  EXPECT_FALSE(processDialogs().PixelRescale(nullptr, settings));
}

TEST_F(ProgramDialogs, BrowserAdvancedSelectionSetsTheRowsFromTheFlags) {
  TDicomManagerForm browser(nullptr);
  auto rows = [&browser](int n) {
    browser.model.masterRows.clear();
    for (int i = 0; i < n; ++i) {
      DicomBrowserRow row;
      row.caption = "/scan/IM" + std::to_string(100 + i);
      row.values[1] = DicomBrowserModel::CreateSortableNumber(std::to_string(i + 1));
      browser.model.masterRows.push_back(row);
    }
    browser.model.sortColumn = 2;
    browser.UpdateImageList();
  };
  rows(10);
  EXPECT_FALSE(browser.AdvSelectionAction->isEnabled()) << "10 rows are too few";
  rows(12);
  ASSERT_TRUE(browser.AdvSelectionAction->isEnabled());
  EXPECT_EQ(browser.AdvSelectionAction->text(), "Adv. Selection...");
  browser.DicomListView->topLevelItem(2)->setSelected(true); // unselected by the dialog's flags
  Answer<TAdvancedSelectionForm>([](TAdvancedSelectionForm &d) {
    d.BlockSelectEdit->setValue(1);
    d.BlockSkipEdit->setValue(2);
    d.OKBitBtnClick();
  });
  // Taking one row and skipping two over 12 rows sets flags 0, 3, 6 and 9. Row 2, selected
  // beforehand, must lose its selection, which shows that the flags replace the selection and are
  // not added to it.
  browser.AdvSelectionAction->trigger();
  std::vector<int> selected;
  for (int i = 0; i < browser.DicomListView->topLevelItemCount(); ++i)
    if (browser.DicomListView->topLevelItem(i)->isSelected())
      selected.push_back(i);
  EXPECT_EQ(selected, (std::vector<int>{0, 3, 6, 9}));
  EXPECT_EQ(browser.FilesSelectedLabel->text(), "4");

  Answer<TAdvancedSelectionForm>([](TAdvancedSelectionForm &d) { d.reject(); });
  browser.AdvSelectionAction->trigger();
  EXPECT_EQ(browser.FilesSelectedLabel->text(), "4") << "Cancel changes nothing";
}

// An owner other than the main window: it hears the browser through its
// dispatch and, while a message is handled, reads the browser's file names.
class RecordingOwner : public QWidget, public SeriesBrowserOwner {
public:
  // Reads the names inside the handler, while the browser is still in the middle of its load
  // action. Without a browser pointer, or for another message code, only the code is recorded.
  void Dispatch(TMessage &message) override {
    messages.push_back(message.Msg);
    if (message.Msg == 0x826C && browser) {
      int echoes = 0, slices = 0, times = 0;
      names = browser->GetAllFileNames(&echoes, &slices, &times)->Count();
    }
  }
  std::vector<uint32_t> messages;
  TDicomManagerForm *browser = nullptr;
  int names = -1;
};

TEST(DicomManagerForm, AnyBrowserOwnerHearsTheLoadsAndTheClosingThroughItsDispatch) {
  RecordingOwner owner;
  QPointer<TDicomManagerForm> browser = new TDicomManagerForm(&owner);
  // Must be set before the first load, or Dispatch skips the reading and names stays -1.
  owner.browser = browser;
  for (int i = 0; i < 3; ++i) {
    DicomBrowserRow row;
    row.caption = "/scan/IM" + std::to_string(i);
    row.values[1] = DicomBrowserModel::CreateSortableNumber(std::to_string(i + 1));
    browser->model.masterRows.push_back(row);
  }
  browser->UpdateImageList();
  browser->DirectoryEdit->setText(uitest::ScratchDir());
  browser->LoadSelectedActionExecute(); // nothing selected: nothing sent
  browser->LoadAllActionExecute();
  EXPECT_EQ(owner.names, 3) << "the owner reads the names before the action returns";
  browser->DicomListView->topLevelItem(1)->setSelected(true);
  browser->LoadNotSelectedActionExecute();
  browser->close();
  browser->close(); // the closing is told once
  // Five calls give three messages: the load without a selection and the second close add nothing.
  // LoadAll, LoadNotSelected and the first close produce the codes in this order.
  EXPECT_EQ(owner.messages, (std::vector<uint32_t>{0x826C, 0x827B, 0x8262}));
  // The closed browser is deleted through a deferred event; once that is delivered, the QPointer
  // reads null.
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(browser.isNull());
}

} // namespace
