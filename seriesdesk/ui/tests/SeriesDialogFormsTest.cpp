// The header edit, new-series, selection and volume dialogs offscreen, the
// DICOM browser's advanced selection and the browser's messages to its owner.

#include "pixstore/BaseWinInterface.h"
#include "pixstore/nImage.h"
#include "pixstore/tests/ImageTestSupport.h"
#include "seriesdesk/SeriesDialogs.h"
#include "seriesdesk/ui/SeriesBrowsers.h"
#include "seriesdesk/ui/TAdvancedSelectionForm.h"
#include "seriesdesk/ui/TCreateDicomSeriesForm.h"
#include "seriesdesk/ui/TDicomEditForm.h"
#include "seriesdesk/ui/TDicomManagerForm.h"
#include "seriesdesk/ui/TImageSelectionForm.h"
#include "seriesdesk/ui/TMosaicFormatForm.h"
#include "seriesdesk/ui/TMultiVolDlgForm.h"
#include "utilities/MessageSink.h"
#include "utilities/ui/tests/UiTestEnv.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace {

// Records the messages shown while it lives.
struct Messages : MessageSink {
  // Installing the sink returns the one it replaces, and the destructor puts that back. Instances
  // must therefore end in the reverse order of their creation, as locals do.
  Messages() : previous(setMessageSink(this)) {}
  ~Messages() override { setMessageSink(previous); }
  int showMessage(EIconType, EDialogType, const std::string &, const std::string &text) override {
    texts.push_back(text);
    return 1;
  }
  std::vector<std::string> texts;
  MessageSink *previous;
};

// A header with the patient address left unset and the study description set to an empty string,
// to tell a missing attribute from an empty one.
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

// Edit 0 is the patient name, 3 the address and 6 the study description. The first form is
// cancelled and the second confirmed on the same header, so the second part also depends on the
// first having written nothing.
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
    form.AnonymizeButtonClick();
    EXPECT_EQ(form.edits[0]->text(), "Anonymous");
    // Anonymize fills the disabled address field as well. The check at the end shows that OK still
    // does not add the attribute to a header that lacks it.
    EXPECT_EQ(form.edits[3]->text(), "Unknown");
    form.BitBtn2Click();
    EXPECT_EQ(form.result(), QDialog::Rejected);
  }
  EXPECT_EQ(p.patientName, "Doe^Jane") << "Cancel after Anonymize changes nothing";
  {
    TDicomEditForm form(nullptr, &p);
    form.AnonymizeButtonClick();
    form.edits[6]->setText("Brain MR");
    form.BitBtn1Click();
    EXPECT_EQ(form.result(), QDialog::Accepted);
  }
  EXPECT_EQ(p.patientName, "Anonymous");
  EXPECT_EQ(p.patientId, "0");
  EXPECT_EQ(p.patientBirthDate, "19000101");
  EXPECT_EQ(p.accessionNumber, "1");
  // Anonymize leaves the series description alone, unlike the four patient and accession values
  // above.
  EXPECT_EQ(p.seriesDescription, "t2 tse");
  EXPECT_EQ(p.studyDescription, "Brain MR");
  EXPECT_FALSE(p.patientAddress.has_value());
}

// With an AnonymizeInfo instead of a header there are no missing attributes: the empty address is
// still editable, and its new text is stored.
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
  const struct {
    // The modality must match an entry exactly. Lower case, a trailing space or a modality that is
    // not offered falls back to "OT".
    const char *modality, *shown;
  } cases[] = {{"MR", "MR"}, {"mr", "OT"}, {"MR ", "OT"}, {"US", "US"}, {"PT", "OT"}};
  std::string lastUid;
  for (const auto &c : cases) {
    DcmAttr record{"P1", "19700101", "1.2.3", "ACC", c.modality, "series", "Rec^Name"};
    int series = 8, image = 3;
    // The passed name and the record's name differ on purpose: the record's name is the one that
    // must appear.
    TCreateDicomSeriesForm form(nullptr, "Passed^Name", &series, &image, &record);
    EXPECT_EQ(form.ModalityComboBox->currentText(), c.shown) << c.modality;
    EXPECT_EQ(form.pnEdit->text(), "Rec^Name");
    EXPECT_EQ(form.SeriesNumberEdit->value(), 8);
    const std::string uid = form.StdUIDEdit->text().toStdString();
    EXPECT_FALSE(uid.empty());
    // The record's own study UID must not be proposed again, or the new series would join the old
    // study.
    EXPECT_NE(uid, "1.2.3");
    EXPECT_NE(uid, lastUid) << "every opening proposes a new study";
    lastUid = uid;
    form.SeriesNumberEdit->setValue(12);
    form.pnEdit->setText("Typed^Name");
    form.OKBitBtnClick();
    EXPECT_EQ(series, 12);
    EXPECT_EQ(image, 3);
    // OK writes the shown modality back, so a record that came in with "mr" leaves with "OT".
    EXPECT_EQ(record.modality, c.shown);
    EXPECT_EQ(record.patientName, "Typed^Name");
    EXPECT_EQ(record.studyInstanceUid, uid);
  }
}

TEST(CreateDicomSeriesForm, DicomImagesChangeOnlyNumbersAndCompression) {
  int series = 5, image = 1;
  // A null record stands for images that are DICOM already: the patient and study fields are shown
  // but locked, leaving the numbers and the compression to choose.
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
  // The answer is registered before the call that opens the dialog, because that call does not
  // return until the dialog has been closed.
  uitest::Answer<TCreateDicomSeriesForm>([](TCreateDicomSeriesForm &d) {
    d.ImageNumberEdit->setValue(20);
    d.CompressionCombo->setCurrentIndex(3);
    d.OKBitBtnClick();
  });
  int compression = 0;
  EXPECT_TRUE(dialogs.CreateDicomSeries(nullptr, "Pat^Name", series, image, nullptr, compression));
  EXPECT_EQ(image, 20);
  // The compression comes back as the combo index, here the last of the four entries.
  EXPECT_EQ(compression, 3);
  uitest::Answer<TCreateDicomSeriesForm>([](TCreateDicomSeriesForm &d) { d.CancelBitBtnClick(); });
  EXPECT_FALSE(dialogs.CreateDicomSeries(nullptr, "Pat^Name", series, image, nullptr, compression));
}

// Turns the flags into the ascending list of set positions, so a failed comparison prints which
// images differ.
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
  // The flags start out true so that the clearing done by the constructor can be seen.
  std::fill(std::begin(flags), std::end(flags), true);
  TAdvancedSelectionForm form(nullptr, flags, 12);
  EXPECT_TRUE(Flagged(flags, 12).empty()) << "opening clears every flag";
  EXPECT_EQ(form.SkipImtSpinEdit->value(), 0);
  EXPECT_EQ(form.SkipImtSpinEdit->maximum(), 11);
  EXPECT_EQ(form.LastSelSpinEdit->value(), 12);
  EXPECT_EQ(form.LastSelSpinEdit->maximum(), 12);
  EXPECT_EQ(form.BlockSelectEdit->maximum(), 500);
  form.OKBitBtnClick();
  // The default rule takes two images and skips one. From 0 that gives 0 and 1, 3 and 4, 6 and 7,
  // 9 and 10, with 11 falling on a skip.
  EXPECT_EQ(Flagged(flags, 12), (std::vector<int>{0, 1, 3, 4, 6, 7, 9, 10}));
  EXPECT_EQ(form.result(), QDialog::Accepted);

  // Skipping the first 3 images and ending at image 3 leaves nothing to choose from.
  form.SkipImtSpinEdit->setValue(3);
  form.LastSelSpinEdit->setValue(3);
  form.OKBitBtnClick();
  // Comparing the whole list also proves that the valid rule before it showed no message.
  EXPECT_EQ(messages.texts, std::vector<std::string>{"Invalid selection."});
  EXPECT_TRUE(Flagged(flags, 12).empty());
  EXPECT_EQ(form.result(), QDialog::Accepted) << "a refused rule still closes with OK";
}

TEST(ImageSelectionForm, MarksEveryImageAndListsTheParameters) {
  // The unique pointers own the images and the list gets raw ones. Declared first, they are
  // destroyed last, after the form and the list.
  std::vector<std::unique_ptr<nImage>> owner;
  ImageList list;
  for (int i = 0; i < 4; ++i) {
    owner.emplace_back(NewImage(2, 2, [i](nImage &, ImagePar &p) {
      // The four images get echoes 1, 2, 1, 2 and z positions 0, 0, 1, 1, so each echo occurs once
      // at each position.
      p.echoNumber = i % 2 + 1;
      p.imagePositionText = "0\\0\\" + std::to_string(i / 2);
    }));
    list.Add(owner.back().get());
  }
  bool flags[4] = {false, false, false, false};
  TImageSelectionForm form(nullptr, &list, flags);
  EXPECT_EQ(Flagged(flags, 4), (std::vector<int>{0, 1, 2, 3}));
  EXPECT_EQ(form.OffsetSpinEdit->maximum(), 3);
  // The parameter combos are filled when the form is shown, not by the constructor, so showing
  // must come before reading them.
  form.show();
  QApplication::processEvents();
  // Entry 0 is "All", followed by the distinct values: echoes 1 and 2 make three entries, and z
  // position 1 sits at index 2.
  EXPECT_EQ(form.EchoNoComboBox->count(), 3);
  EXPECT_EQ(form.EchoNoComboBox->currentText(), "All");
  EXPECT_EQ(form.zPosComboBox->itemText(2), "1");
  form.EchoNoComboBox->setCurrentIndex(2); // echo 2
  form.BitBtn1Click();
  // Echo 2 belongs to the odd positions, so the flags of images 0 and 2, set on opening, must have
  // been cleared.
  EXPECT_EQ(Flagged(flags, 4), (std::vector<int>{1, 3}));
}

TEST(MultiVolDlgForm, TwoVolumesOfferOneAndTwoAndConfirmingGivesOne) {
  // Zero lies outside the range on offer, so the 1 found after OK must have been written by the
  // dialog.
  int volume = 0;
  TMultiVolDlgForm form(nullptr, 2, &volume);
  EXPECT_EQ(form.windowTitle(), "Loading Analyze data");
  EXPECT_EQ(form.DatasetLabel->text(), "Select volume to load [1..2] :");
  EXPECT_EQ(form.VolToLoadEdit->minimum(), 1);
  EXPECT_EQ(form.VolToLoadEdit->maximum(), 2);
  form.OKClick();
  EXPECT_EQ(volume, 1);

  QtSeriesDialogs dialogs;
  uitest::Answer<TMultiVolDlgForm>([](TMultiVolDlgForm &d) {
    d.VolToLoadEdit->setValue(2);
    d.OKClick();
  });
  // Goes through the interface the program uses: three volumes are offered, the second is chosen,
  // and its number replaces the 1 from before.
  EXPECT_TRUE(dialogs.SelectVolume(nullptr, 3, volume));
  EXPECT_EQ(volume, 2);
}

// The browser's dialogs as the program opens them.
class ProgramDialogs : public ::testing::Test {};

TEST_F(ProgramDialogs, BrowserAdvancedSelectionSetsTheRowsFromTheFlags) {
  TDicomManagerForm browser(nullptr);
  // Replaces the browser's rows with n made-up ones and rebuilds the view. Clearing first matters,
  // as the test calls it twice with different counts.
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
  // Position 2 is not in the pattern chosen below, so its absence from the result shows that the
  // flags replace the old selection instead of adding to it.
  browser.DicomListView->topLevelItem(2)->setSelected(true); // unselected by the dialog's flags
  uitest::Answer<TAdvancedSelectionForm>([](TAdvancedSelectionForm &d) {
    // One taken and two skipped repeats every 3 rows, which over 12 rows selects 0, 3, 6 and 9.
    d.BlockSelectEdit->setValue(1);
    d.BlockSkipEdit->setValue(2);
    d.OKBitBtnClick();
  });
  browser.AdvSelectionAction->trigger();
  std::vector<int> selected;
  for (int i = 0; i < browser.DicomListView->topLevelItemCount(); ++i)
    if (browser.DicomListView->topLevelItem(i)->isSelected())
      selected.push_back(i);
  EXPECT_EQ(selected, (std::vector<int>{0, 3, 6, 9}));
  EXPECT_EQ(browser.FilesSelectedLabel->text(), "4");

  // The rejected dialog also clears its flags when it opens, so the unchanged count shows that the
  // browser ignores them after Cancel.
  uitest::Answer<TAdvancedSelectionForm>([](TAdvancedSelectionForm &d) { d.reject(); });
  browser.AdvSelectionAction->trigger();
  EXPECT_EQ(browser.FilesSelectedLabel->text(), "4") << "Cancel changes nothing";
}

// The label must follow the view by itself: the test changes the selection or rebuilds the list
// and never asks for a recount.
TEST_F(ProgramDialogs, BrowsersSelectedCountFollowsSelectionsAndFilters) {
  TDicomManagerForm browser(nullptr);
  for (int i = 0; i < 6; ++i) {
    DicomBrowserRow row;
    row.caption = "/scan/IM" + std::to_string(100 + i);
    row.values[1] = DicomBrowserModel::CreateSortableNumber(std::to_string(i + 1));
    browser.model.masterRows.push_back(row);
  }
  browser.UpdateImageList();
  EXPECT_EQ(browser.FilesSelectedLabel->text(), "0");
  for (int i : {0, 2, 3})
    browser.DicomListView->topLevelItem(i)->setSelected(true); // as the keyboard selects
  EXPECT_EQ(browser.FilesSelectedLabel->text(), "3");
  // A filter shows other rows, none of them selected.
  browser.UpdateImageList();
  // The rebuild drops the selection of the three rows, and the label has to fall back to 0 with
  // it.
  EXPECT_EQ(browser.DicomListView->selectedItems().size(), 0);
  EXPECT_EQ(browser.FilesSelectedLabel->text(), "0");
}

// An owner other than the main window: it hears the browser through its
// dispatch and, while a message is handled, reads the browser's file names.
class RecordingOwner : public QWidget, public SeriesBrowserOwner {
public:
  void Dispatch(TMessage &message) override {
    messages.push_back(message.Msg);
    // Reads the names inside the handler, as a real owner does on "load all". The pointer stays
    // null until the test sets it, and names stays at -1 if this branch never runs.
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
  // The QPointer turns null when the browser is deleted, which the last check relies on; a raw
  // pointer could not show it.
  QPointer<TDicomManagerForm> browser = new TDicomManagerForm(&owner);
  owner.browser = browser;
  for (int i = 0; i < 3; ++i) {
    DicomBrowserRow row;
    row.caption = "/scan/IM" + std::to_string(i);
    row.values[1] = DicomBrowserModel::CreateSortableNumber(std::to_string(i + 1));
    browser->model.masterRows.push_back(row);
  }
  browser->UpdateImageList();
  browser->DirectoryEdit->setText(uitest::ScratchDir());
  // Nothing is selected yet, so this call must leave no trace in the recorded messages.
  browser->LoadSelectedActionExecute(); // nothing selected: nothing sent
  browser->LoadAllActionExecute();
  EXPECT_EQ(owner.names, 3) << "the owner reads the names before the action returns";
  browser->DicomListView->topLevelItem(1)->setSelected(true);
  browser->LoadNotSelectedActionExecute();
  browser->close();
  browser->close(); // the closing is told once
  // The full sequence is load all, load not selected, closing. The comparison also catches an
  // extra message from the empty load or the second close.
  EXPECT_EQ(owner.messages, (std::vector<uint32_t>{0x826C, 0x827B, 0x8262}));
  // Closing only schedules the deletion, and no event loop runs in this test, so the deferred
  // delete has to be delivered by hand.
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(browser.isNull());
}

} // namespace
