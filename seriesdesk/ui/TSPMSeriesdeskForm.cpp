/*
 * Lets the user walk a folder tree, lists the matching files of the current folder and tells the
 * owner when some are to be loaded. Folder changes run through SetFolder, which updates the path
 * label, the tree and the file list, and then the hidden filter combo and the count. A load button
 * stores the folder for the next browser and sends a number, upon which the owner fetches the
 * names through GetAllFileNames or GetSelectedFileNames. Those two share one list, so a second
 * call overwrites the result of the first.
 */
#include "seriesdesk/ui/TSPMSeriesdeskForm.h"

#include "pixstore/BaseWinInterface.h"
#include "utilities/HelpSeriesdesk.h"
#include "utilities/NApplicationGlobals.h"
#include "utilities/ui/TIconManager.h"
#include "utilities/ui/TImageList.h"
#include "utilities/ui/TUiGlobals.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSplitter>
#include <QTreeView>
#include <QVBoxLayout>

namespace {} // namespace

QString &TSPMSeriesdeskForm::NiftiFolder() {
  // The static is initialised on the first call and shared by later browsers, so a new one opens
  // in the folder last loaded from, or in the home folder if nothing was loaded yet.
  static QString value = QDir::homePath();
  return value;
}

TSPMSeriesdeskForm::TSPMSeriesdeskForm(QWidget *ownerWidget)
    : QWidget(ownerWidget, Qt::Window), owner(ownerWidget) {
  setObjectName("SPMSeriesdeskForm");
  setWindowTitle("NIfTI  File Manager");
  // Qt deletes the window once a close is accepted, so it must be created with new, and pointers
  // to it end with the close.
  setAttribute(Qt::WA_DeleteOnClose);
  resize(440, 411);
  auto *layout = new QVBoxLayout(this);
  FilterComboBox = new QComboBox(this);
  FilterComboBox->setObjectName("FilterComboBox");
  FilterComboBox->hide();
  SelFilesLabel = new QLabel("Filtered files: 0", this);
  SelFilesLabel->setObjectName("SelFilesLabel");
  layout->addWidget(SelFilesLabel);
  auto *split = new QSplitter(this);
  SPMFileListBox = new QListWidget(split);
  SPMFileListBox->setObjectName("SPMFileListBox");
  SPMFileListBox->setSelectionMode(QAbstractItemView::ExtendedSelection);
  folders = new QFileSystemModel(this);
  folders->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot);
  folders->setRootPath("/");
  SPMDirectoryListBox = new QTreeView(split);
  SPMDirectoryListBox->setObjectName("SPMDirectoryListBox");
  SPMDirectoryListBox->setModel(folders);
  // Column 0 holds the folder name; the remaining file details are hidden to leave a plain tree.
  for (int c = 1; c < folders->columnCount(); ++c)
    SPMDirectoryListBox->hideColumn(c);
  layout->addWidget(split, 1);
  auto *current = new QHBoxLayout;
  current->addWidget(new QLabel("Current Directory:", this));
  Label2 = new QLabel(this);
  Label2->setObjectName("Label2");
  current->addWidget(Label2, 1);
  layout->addLayout(current);
  auto *buttons = new QHBoxLayout;
  HelpButton = new QPushButton(TIconManager::Icon(32), "Help", this);
  CancelButton = new QPushButton(TIconManager::Icon(7), "Cancel", this);
  LoadSelectedButton = new QPushButton(TIconManager::Icon(47), "Load selected", this);
  LoadAllButton = new QPushButton(TIconManager::Icon(41), "Load all", this);
  for (QPushButton *b : {HelpButton, CancelButton, LoadSelectedButton, LoadAllButton})
    buttons->addWidget(b);
  layout->addLayout(buttons);

  connect(SPMDirectoryListBox, &QTreeView::clicked, this,
          [this](const QModelIndex &index) { SetFolder(folders->filePath(index)); });
  // The arrow keys move the current folder as a click does.
  connect(SPMDirectoryListBox->selectionModel(), &QItemSelectionModel::currentChanged, this,
          [this](const QModelIndex &index) {
            // SetFolder itself moves the current index and so triggers this handler again. It
            // stores the folder first, which makes the paths equal here and ends the recursion.
            if (index.isValid() && folders->filePath(index) != folder)
              SetFolder(folders->filePath(index));
          });
  connect(SPMFileListBox, &QListWidget::itemSelectionChanged, this, [this] {
    // The same label has two meanings: the number of selected files after a selection change, and
    // the number of listed files after a folder change.
    SelFilesLabel->setText("Filtered files: " + QString::number(SPMFileListBox->selectedItems().size()));
  });
  connect(SPMFileListBox, &QListWidget::itemDoubleClicked, this,
          &TSPMSeriesdeskForm::LoadSelectedButtonClick);
  connect(HelpButton, &QPushButton::clicked, this,
          [] { HelpSeriesdesk::getInstance()->displaySection(4, 6); });
  connect(CancelButton, &QPushButton::clicked, this, &QWidget::close);
  connect(LoadSelectedButton, &QPushButton::clicked, this, &TSPMSeriesdeskForm::LoadSelectedButtonClick);
  connect(LoadAllButton, &QPushButton::clicked, this, &TSPMSeriesdeskForm::LoadAllButtonClick);
  // Comes after the widgets and the model exist, because SetFolder touches the label, the tree,
  // the file list and the combo.
  UpdateCurrentDir();
  // Centred on its owner, its frame inside the work area.
  if (owner)
    TUiGlobals::CentreOn(this, owner);
}

void TSPMSeriesdeskForm::UpdateCurrentDir() { SetFolder(NiftiFolder()); }

void TSPMSeriesdeskForm::SetFolder(const QString &f) {
  // Must be set before the tree's current index changes, since the currentChanged handler compares
  // against it.
  folder = QDir(f).absolutePath();
  Label2->setText(folder);
  const QModelIndex index = folders->index(folder);
  SPMDirectoryListBox->setCurrentIndex(index);
  SPMDirectoryListBox->scrollTo(index);
  SPMFileListBox->clear();
  QDir dir(folder);
  for (const QString &name : dir.entryList({"*" + extension}, QDir::Files | QDir::Readable, QDir::Name))
    SPMFileListBox->addItem(name);
  SPMFileListBoxChange();
}

QStringList TSPMSeriesdeskForm::FilterItems() const {
  QStringList items{"*"};
  for (int i = 0; i < SPMFileListBox->count(); ++i) {
    // Reduces a file name to its part before the first "#": "run1#a.nii" and "run1#b.nii" both
    // become "run1", which is listed once. Inner dots survive, so "a.b.nii" gives "a.b".
    QString name = QFileInfo(SPMFileListBox->item(i)->text()).completeBaseName();
    const int hash = name.indexOf('#');
    if (hash >= 0)
      name = name.left(hash);
    bool known = false;
    // A name counts as known when an item already listed begins with it. An empty name, from a
    // file such as "#1.nii", matches at once and is not added.
    for (const QString &item : items)
      known = known || item.startsWith(name);
    if (!known)
      items << name;
  }
  return items;
}

void TSPMSeriesdeskForm::SPMFileListBoxChange() {
  const QString previous = FilterComboBox->currentText();
  FilterComboBox->clear();
  FilterComboBox->addItems(FilterItems());
  // Keeps the earlier filter if the new folder offers it too. Otherwise findText gives -1, which
  // becomes 0, the "*" entry.
  FilterComboBox->setCurrentIndex(std::max(0, FilterComboBox->findText(previous)));
  SelFilesLabel->setText("Filtered files: " + QString::number(SPMFileListBox->count()));
}

plat::TStringList *TSPMSeriesdeskForm::GetAllFileNames() {
  fileNames.Clear();
  for (int i = 0; i < SPMFileListBox->count(); ++i)
    fileNames.Add((folder + "/" + SPMFileListBox->item(i)->text()).toStdString());
  // The list belongs to this window: read or copy it before the next call to either name getter
  // and before the window is deleted.
  return &fileNames;
}

plat::TStringList *TSPMSeriesdeskForm::GetSelectedFileNames() {
  fileNames.Clear();
  for (int i = 0; i < SPMFileListBox->count(); ++i)
    if (SPMFileListBox->item(i)->isSelected())
      fileNames.Add((folder + "/" + SPMFileListBox->item(i)->text()).toStdString());
  return &fileNames;
}

void TSPMSeriesdeskForm::Send(unsigned number) {
  emit OwnerMessage(number);
  // The signal goes out for whatever owner there is, the dispatch only to one that implements
  // SeriesBrowserOwner. A null owner makes the cast yield null and is skipped. The dispatch is a
  // direct call, so the owner can read the file names while handling the message.
  if (auto *listener = dynamic_cast<SeriesBrowserOwner *>(owner)) {
    TMessage m;
    m.Msg = number;
    listener->Dispatch(m);
  }
}

void TSPMSeriesdeskForm::LoadAllButtonClick() {
  if (SPMFileListBox->count() == 0)
    return;
  // Stored before the message goes out, so the folder is already remembered while the owner
  // handles the load.
  NiftiFolder() = folder;
  Send(0x824E);
}

void TSPMSeriesdeskForm::LoadSelectedButtonClick() {
  if (SPMFileListBox->selectedItems().isEmpty())
    return;
  NiftiFolder() = folder;
  Send(0x8258);
}

void TSPMSeriesdeskForm::closeEvent(QCloseEvent *event) {
  // The window refuses to close while frames are loading; an ignored close event leaves it open
  // and undeleted.
  if (CurrentImageWinLoaders::getNumberOfLoadingFrames() != 0) {
    event->ignore();
    return;
  }
  event->accept();
  // A window may be closed again before Qt deletes it, and the flag keeps the owner from hearing
  // of the closing twice.
  if (!closingSent) {
    closingSent = true;
    Send(0x8244);
  }
}
