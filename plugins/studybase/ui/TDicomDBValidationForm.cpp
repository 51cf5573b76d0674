/*
 * Walks the user through checking the database file and then its image links, one stacked page per
 * step. The first button runs the integrity check, the second the link scan, and the rows that
 * scan returns land in a checkable list from which they can be deleted. The long steps are called
 * directly from the button handlers, so the new page is repainted by hand before each.
 * receptorWasOn is handed to the integrity check and read by the later steps to decide whether the
 * service has to be started again.
 */
#include "plugins/studybase/ui/TDicomDBValidationForm.h"

#include "plugins/studybase/maintenance/TDBMaintenance.h"
#include "utilities/HelpSeriesdesk.h"
#include "utilities/MessageSink.h"
#include "utilities/ui/TIconManager.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <exception>

namespace {

// Builds a page of centred text above a right-aligned button row. The label and the buttons arrive
// without a parent and are owned by the page from here on. The page's index is simply the number
// of pages added before it, so the order of the calls matters.
QWidget *Page(QStackedWidget *pages, QLabel *label, std::initializer_list<QPushButton *> buttons) {
  auto *page = new QWidget(pages);
  auto *layout = new QVBoxLayout(page);
  label->setParent(page);
  label->setAlignment(Qt::AlignCenter);
  label->setWordWrap(true);
  layout->addWidget(label, 1);
  auto *row = new QHBoxLayout;
  row->addStretch();
  for (QPushButton *b : buttons) {
    b->setParent(page);
    row->addWidget(b);
  }
  layout->addLayout(row);
  pages->addWidget(page);
  return page;
}

// Shows a wait cursor for a scope.
struct Hourglass {
  // Qt stacks override cursors, so each one set needs its own restore; the destructor gives it
  // even when the guarded call throws.
  Hourglass() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~Hourglass() { QApplication::restoreOverrideCursor(); }
};

} // namespace

// Adds the pages in a fixed order: 0 the question, 1 the integrity check, 2 the scan, 3 the list.
// The setCurrentIndex calls and the table in HelpSection rely on these numbers.
TDicomDBValidationForm::TDicomDBValidationForm(QWidget *owner, const TValidationContext *context)
    : QDialog(owner), fContext(context) {
  setWindowTitle("Database validation");
  resize(502, 367);
  QFont font("Tahoma");
  setFont(font);
  Pages = new QStackedWidget(this);
  auto *layout = new QVBoxLayout(this);
  layout->addWidget(Pages);

  Label3 =
      new QLabel("To validate the database, all connections to the database will be temporally closed.\r\n"
                 "The first step will validate the integrity of the database file.\r\n\r\n"
                 "Would you like to continue?");
  QFont big = Label3->font();
  big.setPointSize(big.pointSize() + 2);
  Label3->setFont(big);
  ContinueButton = new QPushButton("Continue");
  ExitButton = new QPushButton("Exit");
  Page(Pages, Label3, {ContinueButton, ExitButton});

  Label2 =
      new QLabel("Validating database integrity.\r\nThis might take several minutes.\r\n\r\nPlease wait...");
  Label2->setFont(big);
  ContinueButton2 = new QPushButton("Continue");
  ExitButton2 = new QPushButton("Exit");
  Page(Pages, Label2, {ContinueButton2, ExitButton2});

  auto *scan = new QWidget(Pages);
  auto *scanLayout = new QVBoxLayout(scan);
  ProgressBar = new QProgressBar(scan);
  Label1 = new QLabel("Scanning. Please wait...", scan);
  scanLayout->addStretch();
  scanLayout->addWidget(ProgressBar);
  scanLayout->addWidget(Label1);
  scanLayout->addStretch();
  Pages->addWidget(scan);

  auto *list = new QWidget(Pages);
  auto *listLayout = new QVBoxLayout(list);
  Label4 = new QLabel("Invalid image links:", list);
  InvalidList = new QTreeWidget(list);
  InvalidList->setRootIsDecorated(false);
  InvalidList->setSortingEnabled(false);
  InvalidList->setHeaderLabels(
      {"Image number", "Series number", "Study ID", "Patient name", "SOP Instance UID", "Image path"});
  const int widths[] = {86, 86, 62, 124, 124, 150};
  for (int i = 0; i < 6; ++i)
    InvalidList->setColumnWidth(i, widths[i]);
  DelSelButton = new QPushButton("Delete selected", list);
  DelAllButton = new QPushButton("Delete all", list);
  ExitButton3 = new QPushButton("Exit", list);
  listLayout->addWidget(Label4);
  listLayout->addWidget(InvalidList, 1);
  auto *row = new QHBoxLayout;
  row->addWidget(DelSelButton);
  row->addWidget(DelAllButton);
  row->addStretch();
  row->addWidget(ExitButton3);
  listLayout->addLayout(row);
  Pages->addWidget(list);
  Pages->setCurrentIndex(0);

  connect(ContinueButton, &QPushButton::clicked, this, [this] { ContinueButtonClick(); });
  connect(ContinueButton2, &QPushButton::clicked, this, [this] { ContinueButton2Click(); });
  connect(ExitButton, &QPushButton::clicked, this, &QDialog::reject);
  connect(ExitButton3, &QPushButton::clicked, this, &QDialog::reject);
  // Leaving from the second page needs its own handler, because the service may have to be started
  // again; the other two exits only reject.
  connect(ExitButton2, &QPushButton::clicked, this, [this] { ExitButton2Click(); });
  connect(DelSelButton, &QPushButton::clicked, this, [this] { SelectedActionExecute(); });
  connect(DelAllButton, &QPushButton::clicked, this, [this] { DelAllButtonClick(); });
  // Ticking or unticking a row arrives as itemChanged, which keeps the delete button in step with
  // the check boxes.
  connect(InvalidList, &QTreeWidget::itemChanged, this, [this] { SelectedActionUpdate(); });
  CreateBitmaps();
  SelectedActionUpdate();
}

void TDicomDBValidationForm::CreateBitmaps() {
  for (QPushButton *b : {ContinueButton, ContinueButton2})
    TIconManager::SetGlyph(b, 47);
  for (QPushButton *b : {ExitButton, ExitButton2, ExitButton3})
    TIconManager::SetGlyph(b, 8);
  for (QPushButton *b : {DelSelButton, DelAllButton})
    TIconManager::SetGlyph(b, 18);
}

void TDicomDBValidationForm::showEvent(QShowEvent *event) {
  QDialog::showEvent(event);
  if (!fContext) {
    showGeneralMessage(
        itInformation, dtOK, "Database validation",
        "Database validation could not be started. Communication error.\n Please try again later.");
    // The dialog is still being shown here, so the reject is queued and runs once control is back
    // in the event loop.
    QTimer::singleShot(0, this, &QDialog::reject);
  }
}

void TDicomDBValidationForm::keyPressEvent(QKeyEvent *event) {
  if (event->key() == Qt::Key_F1) {
    HelpSeriesdesk::getInstance()->displaySection(20, HelpSection());
    return;
  }
  QDialog::keyPressEvent(event);
}

int TDicomDBValidationForm::HelpSection() const {
  // Indexed by page: page 1 gives 111 and page 3 gives 112. An index outside 0 to 3, such as the
  // -1 of an empty stack, gives 110.
  static const int sections[] = {110, 111, 109, 112};
  const int page = Pages->currentIndex();
  return page >= 0 && page < 4 ? sections[page] : 110;
}

// Queues the reject, so the calling slot returns before the dialog closes.
void TDicomDBValidationForm::Finish() { QTimer::singleShot(0, this, &QDialog::reject); }

void TDicomDBValidationForm::ContinueButtonClick() {
  if (!fContext)
    return;
  // Both buttons stay disabled until the check has succeeded; a failed check ends the dialog
  // instead of enabling them.
  ContinueButton2->setEnabled(false);
  ExitButton2->setEnabled(false);
  Pages->setCurrentIndex(1);
  // Draws the page at once, as the check below blocks the event loop and a normal update would
  // appear only after it.
  Pages->repaint();
  studybase::TDBMaintenance m(*fContext->host, *fContext->service, fContext->databaseFile);
  studybase::TMaintenanceOutcome out;
  {
    // The block ends the wait cursor before a message box can open.
    Hourglass wait;
    out = m.IntegrityCheck(receptorWasOn);
  }
  if (!out.ok) {
    // The service stays stopped on this path.
    showGeneralMessage(itError, dtOK, out.caption, out.text);
    Finish();
    return;
  }
  // The result replaces the waiting text on the same page, and the user decides there whether to
  // go on to the link scan.
  Label2->setText(QString::fromStdString(out.text));
  ContinueButton2->setEnabled(true);
  ExitButton2->setEnabled(true);
  Pages->repaint();
}

void TDicomDBValidationForm::ContinueButton2Click() {
  if (!fContext)
    return;
  Pages->setCurrentIndex(2);
  Pages->repaint();
  std::vector<studybase::TInvalidLink> links;
  try {
    Hourglass wait;
    // The callback gets the current row and the total. The maximum is changed only when it
    // differs: with 250 rows the first call moves it from Qt's default of 100 to 250, and later
    // calls only set the value.
    links = studybase::ScanLinks(*fContext->db, fContext->storeRoot, [this](int64_t i, int64_t rows) {
      if (ProgressBar->maximum() != int(rows))
        ProgressBar->setMaximum(int(rows));
      ProgressBar->setValue(int(i));
    });
  } catch (const std::exception &e) {
    showGeneralMessage(itError, dtOK, "Validation failure",
                       std::string("Validation of image links failed!\n") + e.what());
    // Closing through Finish does not start the service, so it has to be done here.
    if (receptorWasOn)
      fContext->host->StartService();
    Finish();
    return;
  }
  // Holds back repainting while the rows are added, which would otherwise slow down a long list.
  InvalidList->setUpdatesEnabled(false);
  for (const studybase::TInvalidLink &l : links) {
    // The column order matters beyond display: both delete handlers read the UID back from column
    // 4.
    auto *item = new QTreeWidgetItem(InvalidList,
                                     {QString::fromStdString(l.imaNum), QString::fromStdString(l.serNum),
                                      QString::fromStdString(l.stuID), QString::fromStdString(l.patName),
                                      QString::fromStdString(l.sopInsUID), QString::fromStdString(l.path)});
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(0, Qt::Unchecked);
  }
  InvalidList->setUpdatesEnabled(true);
  // The scan is over, so the service is started before any row is deleted. That is why the list
  // page's exit needs no restart of its own.
  if (receptorWasOn)
    fContext->host->StartService();
  if (InvalidList->topLevelItemCount() > 0) {
    Pages->setCurrentIndex(3);
    SelectedActionUpdate();
  } else {
    showGeneralMessage(itInformation, dtOK, "Database validation",
                       "All image links are valid!\nValidation completed without errors.");
    Finish();
  }
}

void TDicomDBValidationForm::ExitButton2Click() {
  // The integrity check may have found the service running, and no later step will start it once
  // the user leaves here.
  if (receptorWasOn && fContext)
    fContext->host->StartService();
  reject();
}

// One ticked row is enough to enable the button, so the search stops at the first. It has to be
// called by hand after rows are removed, since removal does not raise itemChanged.
void TDicomDBValidationForm::SelectedActionUpdate() {
  bool any = false;
  for (int i = 0; i < InvalidList->topLevelItemCount() && !any; ++i)
    any = InvalidList->topLevelItem(i)->checkState(0) == Qt::Checked;
  DelSelButton->setEnabled(any);
}

void TDicomDBValidationForm::SelectedActionExecute() {
  if (!fContext)
    return;
  // The index advances only past rows that stay, because a removed row's successor moves into its
  // place. With A and B ticked out of A, B and C, the index stays 0 for both removals and moves to
  // 1 only after C.
  for (int i = 0; i < InvalidList->topLevelItemCount();) {
    QTreeWidgetItem *item = InvalidList->topLevelItem(i);
    const std::string uid = item->text(4).toStdString();
    // A row the lookup found nothing for has no UID to delete by: it stays.
    if (item->checkState(0) != Qt::Checked || uid.empty()) {
      ++i;
      continue;
    }
    // Each row is deleted from the database before it leaves the list, so if a call raises, that
    // row and those after it are still shown.
    studybase::DeleteLinks(*fContext->db, {uid});
    // takeTopLevelItem hands the item over to the caller, who has to delete it.
    delete InvalidList->takeTopLevelItem(i);
  }
  SelectedActionUpdate();
}

void TDicomDBValidationForm::DelAllButtonClick() {
  if (!fContext)
    return;
  // Takes the UIDs of the whole list, whatever the check boxes say, and passes them on in a single
  // call; the list is cleared only after that call returns.
  std::vector<std::string> uids;
  for (int i = 0; i < InvalidList->topLevelItemCount(); ++i)
    uids.push_back(InvalidList->topLevelItem(i)->text(4).toStdString());
  studybase::DeleteLinks(*fContext->db, uids);
  InvalidList->clear();
  SelectedActionUpdate();
}
