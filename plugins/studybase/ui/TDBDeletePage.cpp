/*
 * Lets the user pick patients from a sortable list and deletes them through the window's hooks.
 * fList holds the rows, marks and statuses, while PatientListBox only displays them: ShowItems
 * rebuilds the widget from the list, and TakeSelection carries the user's selection back.
 * TakeSelection must therefore run before the list is sorted or its selected rows are counted. The
 * button handlers reach the database through the hooks only.
 */
#include "plugins/studybase/ui/TDBDeletePage.h"

#include "platform/db/IBQuery.h"
#include "plugins/studybase/maintenance/TDBDeletion.h"
#include "utilities/MessageSink.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

using studybase::TDeleteList;

TDBDeletePage::TDBDeletePage(QWidget *parent, Hooks hooks) : QWidget(parent), fHooks(std::move(hooks)) {
  setObjectName("DeleteSheet");
  setWindowTitle("DeletePatients");
  auto *title = new QLabel("  Delete patients", this);
  RefreshDeleteListBtn = new QPushButton("Refresh", this);
  RefreshDeleteListBtn->setToolTip("Refresh list");
  DeletePatientsButton = new QPushButton("Delete", this);
  DeletePatientsButton->setToolTip("Delete selected patients");
  CancelDeleteBtn = new QPushButton("Cancel", this);
  CancelDeleteBtn->setToolTip("Cancel delete and return to database");
  auto *text =
      new QLabel("Select the patients you would like to delete. \r\nHold down 'Ctrl' to select multiple "
                 "patients, or 'Shift' to select a range of patients. ",
                 this);
  PatientListBox = new QTreeWidget(this);
  PatientListBox->setObjectName("PatientListBox");
  PatientListBox->setToolTip("Select patients to delete, use ctrl and/or shift to select multiple patients");
  PatientListBox->setRootIsDecorated(false);
  PatientListBox->setSelectionMode(QAbstractItemView::ExtendedSelection);
  PatientListBox->setHeaderLabels(
      {"Patient name", "Patient ID", "Birth date", "Sex", "Inserted date", "Status"});
  // Widths and titles run in parallel. The column index is also the part index in TDeleteList,
  // which ShowStatus and the header click rely on.
  const int widths[] = {240, 200, 100, 60, 200, 150};
  for (int i = 0; i < 6; ++i)
    PatientListBox->setColumnWidth(i, widths[i]);
  PatientListBox->header()->setSectionsClickable(true);
  connect(PatientListBox->header(), &QHeaderView::sectionClicked, this,
          [this](int section) { PatientListBoxHeaderSectionClick(section); });
  connect(RefreshDeleteListBtn, &QPushButton::clicked, this, [this] { RefreshDeleteListBtnClick(); });
  connect(DeletePatientsButton, &QPushButton::clicked, this, [this] { DeletePatientsButtonClick(); });
  connect(CancelDeleteBtn, &QPushButton::clicked, this, [this] { CancelDeleteBtnClick(); });

  auto *bar = new QHBoxLayout;
  bar->addWidget(title);
  bar->addStretch();
  bar->addWidget(RefreshDeleteListBtn);
  bar->addWidget(DeletePatientsButton);
  bar->addWidget(CancelDeleteBtn);
  auto *layout = new QVBoxLayout(this);
  layout->addLayout(bar);
  layout->addWidget(text);
  layout->addWidget(PatientListBox);
}

// Walks the query's own cursor and leaves it at the end, so a caller whose grid shows this query
// has to tell the grid afterwards. Five values are taken per row; the sixth column, Status, is not
// part of the query.
std::vector<std::vector<std::string>> TDBDeletePage::RowsOf(plat::TIBQuery &q) {
  std::vector<std::vector<std::string>> rows;
  for (q.First(); !q.Eof(); q.Next())
    rows.push_back({q.FieldByName("PatNam").AsString(), q.FieldByName("PatID").AsString(),
                    q.FieldByName("PatBirDat").AsString(), q.FieldByName("PatSex").AsString(),
                    q.FieldByName("InsertDateTime").AsString()});
  return rows;
}

bool TDBDeletePage::DeleteAndReport(studybase::TDBDeletion &deletion, const std::string &name,
                                    const std::string &id) {
  // The message and the result are passed on separately: an error text does not by itself turn the
  // result into false.
  const studybase::TDeleteOutcome out = deletion.DeletePatient(name, id);
  if (!out.error.empty())
    showGeneralMessage(itError, dtOK, "ERROR", out.error);
  return out.deleted;
}

void TDBDeletePage::FillDeleteList() {
  fList.Fill(fHooks.patientRows ? fHooks.patientRows() : std::vector<std::vector<std::string>>());
  ShowItems();
}

void TDBDeletePage::ShowItems() {
  // Clearing drops the widget's selection along with its rows; each row gets it back from
  // item.selected.
  PatientListBox->clear();
  for (const TDeleteList::Item &item : fList.Items()) {
    QStringList texts;
    for (const std::string &part : item.parts)
      texts << QString::fromStdString(part);
    // Constructing the item with the tree as parent inserts it and gives the tree ownership. This
    // has to come before setSelected, because selection belongs to the tree.
    auto *row = new QTreeWidgetItem(PatientListBox, texts);
    row->setSelected(item.selected);
  }
}

void TDBDeletePage::ShowStatus(size_t row) {
  // topLevelItem gives null for a row the widget does not have, and such a row is skipped.
  if (QTreeWidgetItem *item = PatientListBox->topLevelItem(int(row))) {
    item->setText(TDeleteList::Status, QString::fromStdString(fList.Items()[row].Part(TDeleteList::Status)));
    // Deletions run inside the button's click handler, so the new status is painted at once
    // instead of waiting for the event loop.
    PatientListBox->viewport()->repaint();
  }
}

void TDBDeletePage::TakeSelection() {
  auto &items = fList.Items();
  for (int i = 0; i < PatientListBox->topLevelItemCount() && size_t(i) < items.size(); ++i)
    items[size_t(i)].selected = PatientListBox->topLevelItem(i)->isSelected();
}

void TDBDeletePage::RefreshDeleteListBtnClick() {
  // Refreshing first means that patientRows reads the renewed patient query.
  if (fHooks.refresh)
    fHooks.refresh();
  FillDeleteList();
}

void TDBDeletePage::CancelDeleteBtnClick() {
  if (fHooks.showDatabasePage)
    fHooks.showDatabasePage();
}

void TDBDeletePage::PatientListBoxHeaderSectionClick(int section) {
  if (section == TDeleteList::Status)
    return;
  // Widget row i matches list item i only until the list is sorted, so the selection is taken
  // before HeaderClick.
  TakeSelection();
  fList.HeaderClick(section);
  PatientListBox->header()->setSortIndicator(section,
                                             fList.Descending() ? Qt::DescendingOrder : Qt::AscendingOrder);
  PatientListBox->header()->setSortIndicatorShown(true);
  ShowItems();
}

void TDBDeletePage::DeletePatientsButtonClick() {
  TakeSelection();
  // Marking changes statuses in the list, so all rows are shown again before the question. With
  // nothing selected the method ends after a warning.
  const int n = fList.MarkSelected();
  for (size_t i = 0; i < fList.Items().size(); ++i)
    ShowStatus(i);
  if (n == 0) {
    showGeneralMessage(itWarning, dtOK, "Warning", TDeleteList::NothingSelectedText());
    return;
  }
  if (showGeneralMessage(itWarning, dtYesNo, "Delete patients", TDeleteList::QuestionText(n)) != 6) {
    fList.ClearStatuses();
    for (size_t i = 0; i < fList.Items().size(); ++i)
      ShowStatus(i);
    return;
  }
  // From here on the tabs and the close button are disabled, so every path must reach
  // enableWindow(true) below. The window's deletePatient hook reports standard exceptions itself
  // and returns false.
  if (fHooks.enableWindow)
    fHooks.enableWindow(false);
  // The loop works on fList, which holds its own rows, so the grid refresh made by each single
  // deletion does not disturb it.
  const int k = fList.DeleteSelected(
      n,
      [this](const std::string &name, const std::string &id) {
        return fHooks.deletePatient ? fHooks.deletePatient(name, id) : false;
      },
      [this](size_t row) { ShowStatus(row); });
  showGeneralMessage(itInformation, dtOK, "Delete patients", TDeleteList::DoneText(k));
  if (fHooks.enableWindow)
    fHooks.enableWindow(true);
  if (fHooks.refresh)
    fHooks.refresh();
  if (fHooks.showDatabasePage)
    fHooks.showDatabasePage();
}
