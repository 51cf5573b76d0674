/*
 * Offers the export settings in a dialog with a sample of the resulting folder tree, next to small
 * helpers for a retry question and a progress bar. UpdatePreview is the centre: it reads the
 * widgets, writes the choices through the caller's pointers and rebuilds the sample tree. It
 * writes while the dialog is open, not on accept, so the caller's variables are changed even after
 * a cancel and the dialog's result has to be checked. The target folder and the compression stay
 * in the dialog itself.
 */
#include "plugins/studybase/ui/TExportDialog.h"

#include "plugins/studybase/ui/TAnonymizeEditForm.h"
#include "utilities/HelpSeriesdesk.h"
#include "utilities/ui/TGeneralDialogForm.h"
#include "utilities/ui/TIconManager.h"

#include <QAction>

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileSystemModel>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTreeView>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

int ExportQuestion(QWidget *owner, const std::string &caption, const std::string &text) {
  TGeneralDialogForm dialog(owner, itError, dtRetryAbortIgnore, QString::fromStdString(caption),
                            QString::fromStdString(text));
  return dialog.GetBtnClick();
}

void TExportProgressBar::Start(int maximum) {
  // With a maximum of 0 Qt shows a busy indicator instead of a percentage.
  fBar->setRange(0, maximum);
  fBar->setValue(0);
  fBar->setVisible(true);
}

// Lets the total grow during a run without losing progress: 40 of 100 becomes 40 of 150 when 50
// are added.
void TExportProgressBar::AddMaximum(int n) { fBar->setMaximum(fBar->maximum() + n); }

// Capped at the maximum, since QProgressBar ignores a value outside its range; surplus steps leave
// the bar full.
void TExportProgressBar::Step() { fBar->setValue(std::min(fBar->value() + 1, fBar->maximum())); }

void TExportProgressBar::Hide() {
  fBar->setValue(0);
  fBar->setVisible(false);
}

// The pointers are kept, not owned, and must outlive the dialog. The first five must not be null,
// because the preview at the end of the constructor already writes through them. Their old values
// are not read: the boxes start from the fixed defaults set here.
TExportDialog::TExportDialog(QWidget *owner, bool *patientFolder, bool *studyFolder, int *seriesFolder,
                             bool *anonymise, std::string *prefix, studybase::AnonymizeInfo *info,
                             const QString &startFolder)
    : QDialog(owner), patientFolder(patientFolder), studyFolder(studyFolder), seriesFolder(seriesFolder),
      anonymise(anonymise), prefix(prefix), info(info) {
  setWindowTitle("Export settings");
  fFolders = new QFileSystemModel(this);
  fFolders->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot);
  fFolders->setRootPath("/");
  DirectoryListBox = new QTreeView(this);
  DirectoryListBox->setModel(fFolders);
  // Leaves only the name column of the file system model visible.
  for (int c = 1; c < fFolders->columnCount(); ++c)
    DirectoryListBox->hideColumn(c);
  DirectoryListBox->setHeaderHidden(true);
  connect(DirectoryListBox, &QTreeView::clicked, this,
          [this](const QModelIndex &index) { SetFolder(fFolders->filePath(index)); });

  auto *structure = new QGroupBox("Select folder structure", this);
  PatientNameCheck = new QCheckBox("Patient name", structure);
  // Ticked and disabled, so the user cannot drop the patient level from the folder structure.
  PatientNameCheck->setChecked(true);
  PatientNameCheck->setEnabled(false);
  StudyIDCheck = new QCheckBox("Study ID", structure);
  StudyIDCheck->setChecked(true);
  SeriesNoCheck = new QCheckBox("Series Number", structure);
  SeriesNoCheck->setChecked(true);
  ProtocolCheck = new QCheckBox("Protocol name", structure);
  auto *series = new QHBoxLayout;
  series->addWidget(SeriesNoCheck);
  series->addWidget(new QLabel("/", structure));
  series->addWidget(ProtocolCheck);
  auto *structureLayout = new QVBoxLayout(structure);
  structureLayout->addWidget(PatientNameCheck);
  structureLayout->addWidget(StudyIDCheck);
  structureLayout->addLayout(series);

  auto *nameGroup = new QGroupBox("Set filename", this);
  FilenameEdit = new QLineEdit(nameGroup);
  (new QVBoxLayout(nameGroup))->addWidget(FilenameEdit);
  auto *previewGroup = new QGroupBox("Preview", this);
  PreviewTree = new QTreeWidget(previewGroup);
  PreviewTree->setHeaderHidden(true);
  (new QVBoxLayout(previewGroup))->addWidget(PreviewTree);
  auto *anonGroup = new QGroupBox("Anonymize", this);
  AnonymizeCheck = new QCheckBox("Anonymize images", anonGroup);
  EditValuesButton = new QPushButton("Settings", anonGroup);
  EditValuesButton->setToolTip("Edit values");
  auto *anonLayout = new QHBoxLayout(anonGroup);
  anonLayout->addWidget(AnonymizeCheck);
  anonLayout->addWidget(EditValuesButton);
  auto *compressionGroup = new QGroupBox("Compression", this);
  CompressionCombo = new QComboBox(compressionGroup);
  CompressionCombo->addItems({"None", "JPEG - Lossless", "JPEG - Lossy", "RLE"});
  CompressionCombo->setCurrentIndex(0);
  (new QVBoxLayout(compressionGroup))->addWidget(CompressionCombo);

  OKBtn = new QPushButton("Save", this);
  OKBtn->setDefault(true);
  CancelBtn = new QPushButton("Cancel", this);
  HelpBtn = new QPushButton("Help", this);
  connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);
  connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
  TIconManager::SetGlyph(OKBtn, 47);
  TIconManager::SetGlyph(CancelBtn, 7);
  TIconManager::SetGlyph(HelpBtn, 32);
  TIconManager::SetGlyph(EditValuesButton, 53);
  auto *help = new QAction("Help", this);
  // The F1 key and the help button share this action.
  help->setShortcut(Qt::Key_F1);
  addAction(help);
  connect(help, &QAction::triggered, this, [] { HelpSeriesdesk::getInstance()->displaySection(20, 87); });
  connect(HelpBtn, &QPushButton::clicked, help, &QAction::trigger);
  auto *buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(OKBtn);
  buttons->addWidget(CancelBtn);
  buttons->addWidget(HelpBtn);

  auto *left = new QVBoxLayout;
  left->addWidget(new QLabel("Select target folder:", this));
  left->addWidget(DirectoryListBox);
  auto *right = new QVBoxLayout;
  right->addWidget(structure);
  right->addWidget(nameGroup);
  right->addWidget(previewGroup);
  right->addWidget(anonGroup);
  right->addWidget(compressionGroup);
  auto *columns = new QHBoxLayout;
  columns->addLayout(left);
  columns->addLayout(right);
  auto *layout = new QVBoxLayout(this);
  layout->addLayout(columns);
  layout->addLayout(buttons);

  // clicked is raised by the user but not by setChecked, so when UpdateActions unticks the
  // protocol box it does not start another preview.
  for (QCheckBox *c : {StudyIDCheck, SeriesNoCheck, ProtocolCheck, AnonymizeCheck})
    connect(c, &QCheckBox::clicked, this, [this] { UpdatePreview(); });
  // Comes on Enter or when the field loses the focus; the true argument asks for the typed name to
  // be filtered first.
  connect(FilenameEdit, &QLineEdit::editingFinished, this, [this] { UpdatePreview(true); });
  connect(PreviewTree, &QTreeWidget::itemClicked, this, [this] { UpdatePreview(); });
  connect(EditValuesButton, &QPushButton::clicked, this, &TExportDialog::EditValuesButtonClick);

  fFolder = startFolder.isEmpty() ? QDir::homePath() : startFolder;
  // Setting the current index does not raise clicked, so the first preview has to be requested
  // explicitly below.
  DirectoryListBox->setCurrentIndex(fFolders->index(fFolder));
  UpdatePreview();
}

TExportDialog::~TExportDialog() = default;

void TExportDialog::SetFolder(const QString &folder) {
  fFolder = folder;
  UpdatePreview();
}

// Keeps series number and protocol name exclusive: the ticked one disables the other, and with
// neither ticked both are open. Full anonymisation rules out the protocol name altogether. The
// untick has to come before the last line, which then enables the series box again; that box is
// not ticked in its place.
void TExportDialog::UpdateActions() {
  const bool anon = AnonymizeCheck->isChecked();
  EditValuesButton->setEnabled(anon);
  if (anon && info->FullAnonymize)
    ProtocolCheck->setChecked(false);
  ProtocolCheck->setEnabled(!(SeriesNoCheck->isChecked() || (anon && info->FullAnonymize)));
  SeriesNoCheck->setEnabled(!ProtocolCheck->isChecked());
}

void TExportDialog::UpdatePreview(bool fromFilename) {
  if (fromFilename) {
    const QString typed = FilenameEdit->text();
    // Filters a copy so that the comparison below can tell whether anything was removed: "CT/1.2"
    // becomes "CT12" and brings the warning, "CT12" passes silently.
    QString clean = typed;
    for (const QChar c : QString("/,.*%\"{}[]()?"))
      clean.remove(c);
    if (clean != typed) {
      // Set before the warning opens: should the warning take the focus and raise editingFinished
      // again, the text is already clean and no second warning follows.
      FilenameEdit->setText(clean);
      TGeneralDialogForm(this, itWarning, dtOK, "WARNING", "Illegal chars removed from filename.");
    }
  }
  // Has to run before the boxes are read, since it may untick the protocol name.
  UpdateActions();
  PreviewTree->clear();
  QString rootText = fFolder;
  // A path of more than 32 characters is cut to its last part:
  // "/home/user/studies/export/batch/knee" has 36 and is shown as ".../knee".
  if (rootText.size() > 32)
    rootText = "..." + rootText.mid(rootText.lastIndexOf('/'));
  auto *node = new QTreeWidgetItem(PreviewTree, {rootText});
  // Returns the first of the new items, so the next level hangs below the first sample only and
  // its siblings stay without children.
  auto add = [](QTreeWidgetItem *parent, const QStringList &names) {
    QTreeWidgetItem *first = nullptr;
    for (const QString &n : names) {
      auto *item = new QTreeWidgetItem(parent, {n});
      if (!first)
        first = item;
    }
    return first;
  };
  *patientFolder = PatientNameCheck->isChecked();
  if (*patientFolder)
    node = add(node, {AnonymizeCheck->isChecked() ? "Anonymous" : "Patient Name"});
  *studyFolder = StudyIDCheck->isChecked();
  if (*studyFolder)
    node = add(node, {"First Study ID", "Second Study ID", "..."});
  // The series level is passed on as a number: 1 for the series number, 2 for the protocol name, 0
  // for no such folder. Without a level the node stays where it is, and the file names hang one
  // level higher.
  if (SeriesNoCheck->isChecked()) {
    *seriesFolder = 1;
    node = add(node, {"First Series no", "Second Series No", "..."});
  } else if (ProtocolCheck->isChecked()) {
    *seriesFolder = 2;
    node = add(node, {"First Protocol name", "Second Protocol name", "..."});
  } else {
    *seriesFolder = 0;
  }
  *anonymise = AnonymizeCheck->isChecked();
  *prefix = FilenameEdit->text().trimmed().toStdString();
  // The sample files number on from the trimmed prefix: "knee" shows knee1.dcm and knee2.dcm, an
  // empty one 1.dcm and 2.dcm.
  const QString p = QString::fromStdString(*prefix);
  add(node, {p + "1.dcm", p + "2.dcm", "..."});
  // The tree was rebuilt from nothing and new items start collapsed.
  PreviewTree->expandAll();
}

void TExportDialog::EditValuesButtonClick() {
  TAnonymizeEditForm form(this, info);
  form.exec();
  UpdateActions();
}
