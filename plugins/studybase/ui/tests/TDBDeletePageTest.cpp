// The delete-many page: the warning for an empty selection, No clearing the
// statuses, one failure among three, and the header sort.

#include "plugins/studybase/ui/TDBDeletePage.h"
#include "plugins/studybase/ui/tests/MessageRecorder.h"

#include "utilities/ui/tests/UiTestEnv.h"

#include <QPushButton>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace {

// Stands in for the window that owns the page and records what the hooks are told. The hooks
// capture this object, so it must be declared before the page and outlive it.
struct Window {
  std::vector<std::string> deleted;
  int refreshed = 0, shownDatabase = 0;
  std::vector<bool> enabled;
  TDBDeletePage::Hooks Hooks() {
    TDBDeletePage::Hooks h;
    h.patientRows = [] {
      // The IDs mix numbers of different length with one that is no number, which the sort test
      // needs.
      return std::vector<std::vector<std::string>>{{"AL", "10", "1912.12.12", "M", "x"},
                                                   {"BO", "9", "1950.01.01", "F", "y"},
                                                   {"CY", "A1", "1930.05.05", "M", "z"}};
    };
    h.deletePatient = [this](const std::string &n, const std::string &id) {
      deleted.push_back(n + "/" + id);
      // The call is recorded before the result is given, so "BO" appears among the attempts
      // although its deletion fails.
      return n != "BO";
    };
    h.refresh = [this] { ++refreshed; };
    h.showDatabasePage = [this] { ++shownDatabase; };
    h.enableWindow = [this](bool on) { enabled.push_back(on); };
    return h;
  }
};

// Joins a column from top to bottom, ending each cell with a bar so that empty cells still count:
// three rows without a status give "|||".
std::string Column(QTreeWidget *list, int c) {
  std::string s;
  for (int i = 0; i < list->topLevelItemCount(); ++i)
    s += list->topLevelItem(i)->text(c).toStdString() + "|";
  return s;
}

} // namespace

TEST(DBDeletePage, DeletesTheSelectedPatients) {
  uitest::ScratchDir();
  MessageRecorder messages;
  Window w;
  TDBDeletePage page(nullptr, w.Hooks());
  page.FillDeleteList();
  ASSERT_EQ(page.PatientListBox->topLevelItemCount(), 3);

  // Nothing is selected yet, so the click brings only the warning.
  page.DeletePatientsButton->click();
  ASSERT_EQ(messages.shown.size(), 1u);
  EXPECT_EQ(messages.shown[0].caption, "Warning");
  EXPECT_EQ(messages.shown[0].text,
            "No patients was selected for deletion.\nYou have to first select what patients "
            "to delete, or click 'Cancel' to return to the database.");

  for (int i = 0; i < 3; ++i)
    page.PatientListBox->topLevelItem(i)->setSelected(true);
  messages.answers = {7}; // No
  page.DeletePatientsButton->click();
  EXPECT_EQ(messages.shown[1].text,
            "You have selected to delete 3 patients from the database.\nAre you sure you "
            "would like to delete these patients, including all studies, series and images "
            "belonging to these patients?");
  EXPECT_EQ(Column(page.PatientListBox, 5), "|||");
  EXPECT_TRUE(w.deleted.empty());

  messages.answers = {6}; // Yes
  page.DeletePatientsButton->click();
  // The failure in the middle does not stop the run: "CY" is still tried, and the closing message
  // counts 2 of the 3.
  EXPECT_EQ(w.deleted, (std::vector<std::string>{"AL/10", "BO/9", "CY/A1"}));
  EXPECT_EQ(Column(page.PatientListBox, 5), "Deleted|Deletion failed.|Deleted|");
  EXPECT_EQ(messages.shown.back().caption, "Delete patients");
  EXPECT_EQ(messages.shown.back().text, "2 patients have been deleted.\n");
  // One disable and one enable in total, so neither the warning nor the No before touched the
  // window.
  EXPECT_EQ(w.enabled, (std::vector<bool>{false, true}));
  EXPECT_EQ(w.refreshed, 1);
  EXPECT_EQ(w.shownDatabase, 1);

  // No again clears an earlier run's statuses too.
  messages.answers = {7};
  page.DeletePatientsButton->click();
  EXPECT_EQ(Column(page.PatientListBox, 5), "|||");
}

TEST(DBDeletePage, HeaderClicksSort) {
  uitest::ScratchDir();
  Window w;
  TDBDeletePage page(nullptr, w.Hooks());
  page.FillDeleteList();
  page.PatientListBoxHeaderSectionClick(1);
  // IDs sort by number, with 9 before 10, where plain text order would put "10" first; "A1"
  // follows the numbers.
  EXPECT_EQ(Column(page.PatientListBox, 1), "9|10|A1|");
  page.PatientListBoxHeaderSectionClick(1);
  // A second click on the same header reverses the order.
  EXPECT_EQ(Column(page.PatientListBox, 1), "A1|10|9|");
  page.PatientListBoxHeaderSectionClick(2);
  // Another column starts ascending again. With the year first and fixed widths, text order is
  // also date order.
  EXPECT_EQ(Column(page.PatientListBox, 2), "1912.12.12|1930.05.05|1950.01.01|");
}
