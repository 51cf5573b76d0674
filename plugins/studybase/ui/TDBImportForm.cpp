/*
 * Runs a folder import inside one button click: ScanButtonClick scans, asks, imports and reports
 * before it returns. The import engine calls back into the nested Host, which writes to the labels
 * and progress bar and pumps the event loop so that the window stays alive. Meanwhile an
 * application-wide event filter takes the dialog's key presses into fPendingKeys, and the engine
 * reads them from there through the Host. Closing the dialog during an import goes through reject,
 * which tells the engine to cancel; the click handler then finishes its cleanup.
 */
#include "plugins/studybase/ui/TDBImportForm.h"

#include "utilities/HelpSeriesdesk.h"
#include "utilities/filesFolders.h"
#include "utilities/ui/TGeneralDialogForm.h"
#include "utilities/ui/TIconManager.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDateTime>
#include <QFileSystemModel>
#include <QFrame>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QTreeView>

namespace {

// Glyphs of the icon manager's plain list.
constexpr int kIconClose = 8, kIconNext = 4, kIconScan = 47, kIconCancel = 7;

// Turns the CRLF breaks of the message texts into the single newline that Qt labels expect, so
// "a\r\nb" is shown as two lines.
QString Shown(const std::string &text) {
  QString s = QString::fromStdString(text);
  s.replace("\r\n", "\n");
  return s;
}

int Ask(QWidget *owner, EIconType icon, EDialogType type, const char *headline, const std::string &text) {
  TGeneralDialogForm dialog(owner, icon, type, QString::fromUtf8(headline), Shown(text));
  return dialog.GetBtnClick();
}

} // namespace

// What the run shows and asks, on the dialog's controls.
class TDBImportForm::Host : public TFolderImportHost, public TImportSpeedLabel {
public:
  explicit Host(TDBImportForm &form) : f(form) {}

  // Looks at the oldest key only and leaves it in the queue. With 2 and then 1 queued this is
  // false until TakeKey has removed the 2.
  bool EscapePending() override { return !f.fPendingKeys.empty() && f.fPendingKeys.front() == 1; }
  void ProcessMessages() override { QCoreApplication::processEvents(); }
  bool Terminating() override { return QCoreApplication::closingDown(); }
  int TakeKey() override {
    // Key events reach the queue through eventFilter, so they must be dispatched before the queue
    // is looked at. A result of 0 means that no key is waiting.
    QCoreApplication::processEvents();
    if (f.fPendingKeys.empty())
      return 0;
    const int key = f.fPendingKeys.front();
    f.fPendingKeys.pop_front();
    return key;
  }
  void ShowFile(const std::string &text) override {
    f.FileLabel->setText(QString::fromStdString(text));
    // Paints at once; an ordinary update would wait until the event loop runs again, and the
    // import may be busy until then.
    f.FileLabel->repaint();
  }
  void ShowCount(Counter which, int32_t value) override {
    // Indexed by Counter, so the order here must match that type: skipped comes before failed,
    // although the dialog shows failed first.
    QLabel *labels[] = {f.ImportedLabel, f.SkippedLabel, f.FailedLabel, f.TotalLabel};
    labels[which]->setText(QString::number(value));
  }
  void StepProgress() override { f.ProgressBar->setValue(f.ProgressBar->value() + 1); }
  void FillProgress() override { f.ProgressBar->setValue(f.ProgressBar->maximum()); }
  TImportSpeedLabel *SpeedLabel() override { return this; }
  void ClearSpeed() override { f.SpeedLabel->clear(); }
  void LogFailed() override {
    Ask(&f, itWarning, dtOK, "Warning",
        "Error creating log file. \n The current user may have insufficient priveliges."
        "\n No logging will be performed");
  }
  std::string NowText() override {
    return QLocale::system().toString(QDateTime::currentDateTime(), QLocale::ShortFormat).toStdString();
  }

  void SetCaption(const std::string &text) override {
    f.SpeedLabel->setText(QString::fromStdString(text));
    if (f.SpeedLabel->isVisible())
      f.SpeedLabel->repaint();
    else
      f.SpeedLabel->show();
  }

private:
  TDBImportForm &f;
};

TDBImportForm::TDBImportForm(QWidget *owner, InitUnit *initUnit, TDBFormServices *db)
    : QDialog(owner), fInitUnit(initUnit), fHost(std::make_unique<Host>(*this)) {
  // The run works through *fHost, so the host is built first. fHost is also declared before fRun,
  // so the run is destroyed before the host it refers to.
  fRun = std::make_unique<TFolderImport>(*fHost, filesFolders::getCommonLogFolder() + "ImportLog.txt", db);
  setWindowTitle("Dicom DB import");
  setFixedSize(285, 326);

  Label1 = new QLabel("Select folder:", this);
  Label1->setGeometry(8, 8, 269, 16);
  fTreeModel = new QFileSystemModel(this);
  fTreeModel->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot);
  fTreeModel->setRootPath("/");
  DirectoryListBox = new QTreeView(this);
  DirectoryListBox->setModel(fTreeModel);
  // Keeps column 0, the folder name, and hides the model's other columns.
  for (int c = 1; c < fTreeModel->columnCount(); ++c)
    DirectoryListBox->hideColumn(c);
  DirectoryListBox->header()->hide();
  DirectoryListBox->setToolTip("Select folder containing images to import.");
  DirectoryListBox->setGeometry(8, 28, 269, 222);
  connect(DirectoryListBox->selectionModel(), &QItemSelectionModel::currentChanged, this,
          [this](const QModelIndex &index) {
            fFolder = fTreeModel->filePath(index);
            SelectedActionUpdate();
          });
  SubCheckBox = new QCheckBox("Include subfolders", this);
  SubCheckBox->setGeometry(8, 256, 269, 20);

  ScanButton = new QPushButton("Scan", this);
  ScanButton->setGeometry(116, 288, 77, 27);
  CancelButton = new QPushButton("Cancel", this);
  CancelButton->setGeometry(200, 288, 77, 27);
  TIconManager::SetGlyph(CancelButton, kIconCancel);
  TIconManager::SetGlyph(ScanButton, kIconScan);
  ScanButton->setDefault(true);

  SelectedAction = new QAction("Scan", this);
  connect(SelectedAction, &QAction::triggered, this, &TDBImportForm::ScanButtonClick);
  // The button goes through the action, so a disabled action stops the click as well.
  connect(ScanButton, &QPushButton::clicked, SelectedAction, &QAction::trigger);
  connect(CancelButton, &QPushButton::clicked, this, &TDBImportForm::close);
  HelpAction = new QAction("Help", this);
  HelpAction->setShortcut(QKeySequence(Qt::Key_F1));
  addAction(HelpAction);
  connect(HelpAction, &QAction::triggered, this, &TDBImportForm::HelpActionExecute);

  StatusPanel = new QFrame(this);
  // Ends at y 282, above the buttons at 288, so they stay visible during an import. ScanPanel
  // below covers the whole dialog.
  StatusPanel->setGeometry(0, 0, 285, 282);
  ImportLabel = new QLabel("Importing:", StatusPanel);
  ImportLabel->setGeometry(8, 8, 269, 16);
  FileLabel = new QLabel(StatusPanel);
  FileLabel->setGeometry(8, 28, 269, 16);
  ProgressBar = new QProgressBar(StatusPanel);
  ProgressBar->setGeometry(8, 50, 269, 18);
  ProgressBar->setTextVisible(false);
  SpeedLabel = new QLabel(StatusPanel);
  SpeedLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  SpeedLabel->setGeometry(8, 72, 269, 16);
  StatusBox = new QGroupBox("Status", StatusPanel);
  StatusBox->setGeometry(8, 96, 269, 130);
  const char *names[] = {"Imported:", "Failed:", "Skipped:", "Total:"};
  // Same order as names, so that each caption gets its own number label. Rows are 24 pixels apart:
  // the fourth one lies at 24 + 3 * 24 = 96.
  QLabel **counts[] = {&ImportedLabel, &FailedLabel, &SkippedLabel, &TotalLabel};
  for (int i = 0; i < 4; ++i) {
    auto *name = new QLabel(names[i], StatusBox);
    name->setGeometry(12, 24 + i * 24, 120, 18);
    *counts[i] = new QLabel("0", StatusBox);
    (*counts[i])->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    (*counts[i])->setGeometry(140, 24 + i * 24, 110, 18);
  }
  EscLabel = new QLabel("Press <esc> to abort.", StatusPanel);
  EscLabel->setGeometry(8, 236, 269, 16);
  StatusPanel->hide();

  ScanPanel = new QFrame(this);
  ScanPanel->setGeometry(0, 0, 285, 326);
  ScanPanel->setAutoFillBackground(true);
  ScanLabel = new QLabel(Shown("Scanning...\r\n\r\nPlease Wait"), ScanPanel);
  ScanLabel->setAlignment(Qt::AlignCenter);
  ScanLabel->setGeometry(0, 0, 285, 326);
  ScanPanel->hide();

  SelectedActionUpdate();
}

// The filter sits on the application object and not on this dialog, so it is taken off here if a
// run is still marked as on.
TDBImportForm::~TDBImportForm() {
  if (fWatchingKeys)
    qApp->removeEventFilter(this);
}

std::string TDBImportForm::OldArchiveFolder() {
  return filesFolders::getCommonVelmoraneFolder() + "ImageArchive";
}

void TDBImportForm::SetFolder(const QString &folder) {
  const QModelIndex index = fTreeModel->index(folder);
  // A folder the model does not know leaves the tree's selection alone, but is still taken as the
  // chosen folder below. For a known one the selection handler sets fFolder first, and the
  // assignment then puts back the text as given.
  if (index.isValid()) {
    DirectoryListBox->setCurrentIndex(index);
    DirectoryListBox->scrollTo(index);
  }
  fFolder = folder;
  SelectedActionUpdate();
}

void TDBImportForm::SelectedActionUpdate() {
  const bool busy = fRun->Importing() || fWatchingKeys;
  SelectedAction->setEnabled(!fFolder.isEmpty());
  // During a run the button belongs to ScanButtonClick, which disables it at the start and enables
  // it at the end.
  if (!busy)
    ScanButton->setEnabled(SelectedAction->isEnabled());
}

void TDBImportForm::HelpActionExecute() { HelpSeriesdesk::getInstance()->displaySection(20, 88); }

void TDBImportForm::SetScanGlyph(bool next) {
  TIconManager::SetGlyph(ScanButton, next ? kIconNext : kIconScan);
  // "Next" carries its arrow on the right.
  ScanButton->setLayoutDirection(next ? Qt::RightToLeft : Qt::LeftToRight);
  // The text doubles as state: ScanButtonClick compares it with "Next" to tell a finished import
  // from a new scan.
  ScanButton->setText(next ? "Next" : "Scan");
}

void TDBImportForm::ScanButtonClick() {
  // After an import the first click only brings the folder tree back; the next one scans.
  if (ScanButton->text() == "Next") {
    StatusPanel->hide();
    Label1->show();
    SetScanGlyph(false);
    return;
  }
  ScanButton->setEnabled(false);
  CancelButton->setEnabled(false);
  // Keys pressed into this dialog from here on wait for the import's Escape
  // check; they neither close the dialog nor reach its controls.
  fPendingKeys.clear();
  fWatchingKeys = true;
  qApp->installEventFilter(this);

  fRun->BeginScan();
  Label1->hide();
  ScanPanel->show();
  ScanPanel->raise();
  // The scan starts in this same call, so the panel has to be painted now to be seen at all.
  ScanPanel->repaint();
  fRun->ScanSelectedFolder(fFolder.toStdString(), SubCheckBox->isChecked());
  ScanPanel->hide();
  Label1->show();
  const std::string found = fRun->EndScan();
  const int answer = Ask(this, itInformation, dtOKCancel, "Scan result.",
                         found + "\r\n\r\nImport will be attempted for all files." +
                             "\r\n\r\nWould you like to start importing these files?");
  // Refusing, or closing the question, still leaves a line in the log; nothing is imported and the
  // folder tree stays in view.
  if (answer != TGeneralDialogRules::mrOk) {
    fRun->context.clear();
    fRun->message = "Import canceled!";
    fRun->Log();
  } else {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Counter 3 is the total. At least 1 is used because a QProgressBar with both minimum and
    // maximum at 0 shows an endless busy animation.
    ProgressBar->setMaximum(std::max(1, fRun->Count(3)));
    ProgressBar->setValue(0);
    for (QLabel *l : {ImportedLabel, FailedLabel, SkippedLabel, TotalLabel})
      l->setText("0");
    Label1->hide();
    StatusPanel->show();
    StatusBox->show();
    StatusPanel->raise();
    StatusPanel->repaint();
    fRun->ImportSelectedFolder();
    FileLabel->setText("Finished");
    QApplication::restoreOverrideCursor();
    const std::string result = fRun->LogResult();
    // A run the user cancelled by closing the dialog needs no report.
    if (!fRun->Cancelled())
      Ask(this, itInformation, dtOK, "Import finished.",
          result + "\r\n\r\nRead log file for more information:." + "\r\n\r\n" + LogPath());
    TIconManager::SetGlyph(CancelButton, kIconClose);
    CancelButton->setText("Close");
    SetScanGlyph(true);
  }
  // Both outcomes end here: key watching stops and leftover keys are dropped before the buttons
  // come back, so that no old Escape reaches the next run.
  qApp->removeEventFilter(this);
  fWatchingKeys = false;
  fPendingKeys.clear();
  fRun->EndImport();
  ScanButton->setEnabled(true);
  CancelButton->setEnabled(true);
}

// The dialog is shown first because ScanButtonClick returns only when the run is over. The user
// still gets the question after the scan. The button must read "Scan" on entry, or the click would
// merely switch the view back.
void TDBImportForm::ImportOldDB() {
  show();
  SetFolder(QString::fromStdString(OldArchiveFolder()));
  SubCheckBox->setChecked(true);
  ScanButtonClick();
  TIconManager::SetGlyph(CancelButton, kIconClose);
  CancelButton->setText("Close");
  ScanButton->hide();
}

void TDBImportForm::reject() {
  // Asks only while an import is running and not yet cancelled, so closing again after a yes needs
  // no second answer. Any answer but yes keeps the dialog open and the import going.
  if (fRun->Importing() && !fRun->Cancelled()) {
    if (Ask(this, itWarning, dtYesNo, "Warning",
            "This will cancel the ongoing import, are your sure you would like to do this?") !=
        TGeneralDialogRules::mrYes)
      return;
    fRun->Cancel();
  }
  QDialog::reject();
}

bool TDBImportForm::eventFilter(QObject *watched, QEvent *event) {
  if (fWatchingKeys && (event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride)) {
    auto *w = qobject_cast<QWidget *>(watched);
    // Only keys meant for this window are held back. The questions raised during a run are windows
    // of their own and keep their keyboard.
    if (w && w->window() == this) {
      // A ShortcutOverride event is swallowed but not queued, as it comes ahead of the KeyPress
      // for the same key; one press thus makes one entry.
      if (event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        fPendingKeys.push_back(key->key() == Qt::Key_Escape ? 1 : 2);
      }
      return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}
