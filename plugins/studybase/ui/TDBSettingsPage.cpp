/*
 * Lets the user edit the remote entities, the local AE title and the image folder, and starts
 * backup, restore and validation. Entities are read from the database into fEntities; a row is
 * shown in the edit fields and written back from them by position, after which the list is read
 * again. fCurrent, fNewRow and fModified hold the editing state, and SaveRemoteActionUpdate turns
 * it into enabled buttons. The title and folder live in the shared ReceptorAttrib object and its
 * file, and changes to them may restart the receiving service. Maintenance jobs use the page
 * itself as their host for stopping the service and closing connections.
 */
#include "plugins/studybase/ui/TDBSettingsPage.h"

#include "platform/db/IBDatabase.h"
#include "platform/db/IBQuery.h"
#include "platform/rtl/Exception.h"
#include "platform/rtl/IniFiles.h"
#include "plugins/studybase/ui/TCopyDialog.h"
#include "plugins/studybase/ui/TDicomDBValidationForm.h"
#include "plugins/studybase/ui/TReceptorBox.h"
#include "studydb/DicomDatabase.h"
#include "tagkit/ReceptorAttrib.h"
#include "utilities/MessageSink.h"
#include "utilities/filesFolders.h"

#include <QAction>
#include <QApplication>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QVBoxLayout>

#include <cctype>
#include <exception>

namespace {

// The casts to unsigned char are needed because isspace is undefined for negative values, which
// bytes of UTF-8 text can be. A text of blanks only gives "".
std::string Trimmed(const std::string &s) {
  size_t b = 0, e = s.size();
  while (b < e && std::isspace(static_cast<unsigned char>(s[b])))
    ++b;
  while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1])))
    --e;
  return s.substr(b, e - b);
}

// Saves the receiving service's settings; "" when they were written, else why not.
std::string SaveSettings(ReceptorAttrib &settings) {
  try {
    settings.SaveToFile();
    return "";
  } catch (const plat::EIniFileException &e) {
    // The reason is added in brackets when there is one: message "M" with reason "R" gives "M
    // (R)".
    return e.Message() + (e.Reason().empty() ? std::string() : " (" + e.Reason() + ")");
  } catch (const std::exception &e) {
    return e.what();
  }
}

// A port as the integer column takes it; false for a text that is none.
bool ToPort(const std::string &text, int64_t &value) {
  // Blanks around the number are allowed, so " 104 " gives 104.
  const std::string t = Trimmed(text);
  if (t.empty())
    return false;
  size_t i = t[0] == '-' || t[0] == '+' ? 1 : 0;
  // Eleven characters hold a sign and ten digits, as in "-2147483648". Longer texts are refused
  // here, which keeps stoll from overflowing and throwing. A lone sign is refused too.
  if (i == t.size() || t.size() > 11)
    return false;
  for (size_t k = i; k < t.size(); ++k)
    if (!std::isdigit(static_cast<unsigned char>(t[k])))
      return false;
  value = std::stoll(t);
  // Ten digits can still exceed the column: 2147483648 is turned down here. The value has then
  // already been assigned, so callers must use it only when the result is true.
  return value >= INT32_MIN && value <= INT32_MAX;
}

QLineEdit *Edit(QWidget *parent, const char *name, const char *tip = nullptr) {
  auto *e = new QLineEdit(parent);
  e->setObjectName(name);
  if (tip)
    e->setToolTip(tip);
  return e;
}

// Runs a command of the page; a failure the steps leave unhandled is shown.
template <class F> void Guarded(F &&f) {
  try {
    f();
  } catch (const std::exception &e) {
    showGeneralMessage(itError, dtOK, "ERROR", e.what());
  }
}

} // namespace

TDBSettingsPage::TDBSettingsPage(QWidget *parent, Hooks hooks) : QWidget(parent), fHooks(std::move(hooks)) {
  setObjectName("SettingsSheet");
  // The remote entities.
  auto *remoteLabel = new QLabel("Remote Entities", this);
  RemoteEntities = new QListWidget(this);
  RemoteEntities->setObjectName("RemoteEntities");
  AddButton = new QPushButton("Add", this);
  AddButton->setToolTip("Add remote entity");
  DeleteButton = new QPushButton("Delete", this);
  DeleteButton->setToolTip("Delete selected remote entity");

  RemoteEditPanel = new QWidget(this);
  NameEdit = Edit(RemoteEditPanel, "NameEdit",
                  "A user chosen name of a station that supports dicom storage and/or query.");
  DescriptionEdit = Edit(RemoteEditPanel, "DescriptionEdit");
  StorageTitleEdit = Edit(RemoteEditPanel, "StorageTitleEdit");
  StorageNodeEdit = Edit(RemoteEditPanel, "StorageNodeEdit");
  StoragePortEdit = Edit(RemoteEditPanel, "StoragePortEdit");
  QueryTitleEdit = Edit(RemoteEditPanel, "QueryTitleEdit");
  QueryNodeEdit = Edit(RemoteEditPanel, "QueryNodeEdit");
  QueryPortEdit = Edit(RemoteEditPanel, "QueryPortEdit");
  quillNodeEdit = Edit(RemoteEditPanel, "quillNodeEdit");
  quillPortEdit = Edit(RemoteEditPanel, "quillPortEdit");
  auto *top = new QFormLayout;
  top->addRow("Name:", NameEdit);
  top->addRow("Description:", DescriptionEdit);
  auto *storage = new QGroupBox("Storage SCP", RemoteEditPanel);
  auto *sl = new QFormLayout(storage);
  sl->addRow("AE Title:", StorageTitleEdit);
  sl->addRow("Node:", StorageNodeEdit);
  sl->addRow("Port:", StoragePortEdit);
  auto *query = new QGroupBox("Query SCP", RemoteEditPanel);
  auto *ql = new QFormLayout(query);
  ql->addRow("AE Title:", QueryTitleEdit);
  ql->addRow("Node:", QueryNodeEdit);
  ql->addRow("Port:", QueryPortEdit);
  quillGroup = new QGroupBox("quill Workstation", RemoteEditPanel);
  auto *wl = new QFormLayout(quillGroup);
  wl->addRow("Node:", quillNodeEdit);
  wl->addRow("Port:", quillPortEdit);
  // Hidden, but its two fields stay in Edits(), so their values are still loaded and saved with
  // the entity.
  quillGroup->hide();
  SaveRemoteAction = new QAction("Save", this);
  CancelRemoteAction = new QAction("Cancel", this);
  SaveRemoteButton = new QPushButton("Save", RemoteEditPanel);
  CancelRemoteButton = new QPushButton("Cancel", RemoteEditPanel);
  connect(SaveRemoteButton, &QPushButton::clicked, SaveRemoteAction, &QAction::trigger);
  connect(CancelRemoteButton, &QPushButton::clicked, CancelRemoteAction, &QAction::trigger);
  // The buttons follow their actions, so code that enables or disables an action need not know
  // about the button.
  connect(SaveRemoteAction, &QAction::changed, this,
          [this] { SaveRemoteButton->setEnabled(SaveRemoteAction->isEnabled()); });
  connect(CancelRemoteAction, &QAction::changed, this,
          [this] { CancelRemoteButton->setEnabled(CancelRemoteAction->isEnabled()); });
  connect(SaveRemoteAction, &QAction::triggered, this,
          [this] { Guarded([this] { SaveRemoteActionExecute(); }); });
  connect(CancelRemoteAction, &QAction::triggered, this,
          [this] { Guarded([this] { CancelRemoteActionExecute(); }); });
  auto *panelButtons = new QHBoxLayout;
  panelButtons->addStretch();
  panelButtons->addWidget(CancelRemoteButton);
  panelButtons->addWidget(SaveRemoteButton);
  auto *panel = new QVBoxLayout(RemoteEditPanel);
  panel->addLayout(top);
  panel->addWidget(storage);
  panel->addWidget(query);
  panel->addWidget(quillGroup);
  panel->addLayout(panelButtons);
  RemoteEditPanel->hide();
  // textEdited fires for typing but not for setText, so filling the fields from an entity does not
  // count as a change.
  for (QLineEdit *e : Edits())
    connect(e, &QLineEdit::textEdited, this, [this] {
      fModified = true;
      SaveRemoteActionUpdate();
    });

  RefreshSettingsButton = new QPushButton("Refresh", this);
  // The local AE title.
  auto *localAE = new QGroupBox("Local AE Title", this);
  localAE->setObjectName("LocalAEGroup");
  localAE->setToolTip("Set the local AE title for the Dicom database.");
  // Not cut to a length as typed: a title too long is refused with its reason.
  LocalAEEdit = Edit(localAE, "LocalAEEdit");
  EditAEButton = new QPushButton("Edit", localAE);
  EditAEButton->setToolTip("Edit the local AETitle");
  LocalAECancelButton = new QPushButton("Cancel", localAE);
  auto *al = new QHBoxLayout(localAE);
  al->addWidget(LocalAEEdit);
  al->addWidget(EditAEButton);
  al->addWidget(LocalAECancelButton);
  // The image store folder.
  GroupBox1 = new QGroupBox("Database Folder", this);
  DBFolderEdit = Edit(GroupBox1, "DBFolderEdit");
  EditDBPathButton = new QPushButton("Edit", GroupBox1);
  EditDBPathButton->setToolTip("Edit the path to the images in the database.");
  auto *fl = new QHBoxLayout(GroupBox1);
  fl->addWidget(DBFolderEdit);
  fl->addWidget(EditDBPathButton);
  // The service and the tools.
  ReceptorBox = new TReceptorBox(this, fHooks.programFolder);
  auto *tools = new QGroupBox("Backup/restore", this);
  tools->setToolTip("Tools to validate, backup or restore the database.");
  ValidateButton = new QPushButton("Validate", tools);
  ValidateButton->setToolTip("Validate the current database.");
  BackupButton = new QPushButton("Backup", tools);
  BackupButton->setToolTip("Backup the current database to selectable file/location.");
  RestoreButton = new QPushButton("Restore", tools);
  RestoreButton->setToolTip("Restore a previous backup of the database.");
  auto *tl = new QHBoxLayout(tools);
  tl->addWidget(ValidateButton);
  tl->addWidget(BackupButton);
  tl->addWidget(RestoreButton);

  connect(RemoteEntities, &QListWidget::currentRowChanged, this, [this](int row) {
    // Ignores -1, which the list sends when it loses its current row, and the row already shown,
    // whose unsaved edits a reload would discard.
    if (row >= 0 && row != fCurrent)
      RemoteEntitiesCellClick(row);
  });
  connect(AddButton, &QPushButton::clicked, this, [this] { Guarded([this] { AddButtonClick(); }); });
  connect(DeleteButton, &QPushButton::clicked, this,
          [this] { Guarded([this] { DeleteRemoteEntityActionExecute(); }); });
  connect(RefreshSettingsButton, &QPushButton::clicked, this,
          [this] { Guarded([this] { RefreshSettingsButtonClick(); }); });
  connect(EditAEButton, &QPushButton::clicked, this, [this] { Guarded([this] { EditAEButtonClick(); }); });
  connect(LocalAECancelButton, &QPushButton::clicked, this, [this] { LocalAECancelExecute(); });
  connect(EditDBPathButton, &QPushButton::clicked, this,
          [this] { Guarded([this] { EditDBPathButtonClick(); }); });
  connect(ValidateButton, &QPushButton::clicked, this,
          [this] { Guarded([this] { ValidateButtonClick(); }); });
  connect(BackupButton, &QPushButton::clicked, this, [this] { Guarded([this] { BackupButtonClick(); }); });
  connect(RestoreButton, &QPushButton::clicked, this, [this] { Guarded([this] { RestoreButtonClick(); }); });

  auto *left = new QVBoxLayout;
  left->addWidget(remoteLabel);
  left->addWidget(RemoteEntities, 1);
  auto *lb = new QHBoxLayout;
  lb->addWidget(AddButton);
  lb->addWidget(DeleteButton);
  left->addLayout(lb);
  auto *right = new QVBoxLayout;
  right->addWidget(RefreshSettingsButton, 0, Qt::AlignRight);
  right->addWidget(RemoteEditPanel);
  right->addWidget(new QLabel("Database", this));
  right->addWidget(localAE);
  right->addWidget(GroupBox1);
  right->addWidget(ReceptorBox);
  right->addWidget(tools);
  right->addStretch();
  auto *layout = new QHBoxLayout(this);
  layout->addLayout(left, 1);
  layout->addLayout(right, 2);
  // Brings the buttons and both locked fields into their resting state; the title and folder are
  // taken from the shared settings.
  SaveRemoteActionUpdate();
  LocalAECancelExecute();
  DBFolderCancelExecute();
}

TDBSettingsPage::~TDBSettingsPage() = default;

// The order is a contract: position i here is values[i] of an entity and the index given to
// IsPort. A field added or moved here must be moved in the entity's values too.
std::vector<QLineEdit *> TDBSettingsPage::Edits() const {
  return {NameEdit,       DescriptionEdit, StorageTitleEdit, StorageNodeEdit, StoragePortEdit,
          QueryTitleEdit, QueryNodeEdit,   QueryPortEdit,    quillNodeEdit,   quillPortEdit};
}

// True for a new entity even before anything is typed, and for an existing one as soon as a field
// has been changed.
bool TDBSettingsPage::Editing() const { return fNewRow || fModified; }

void TDBSettingsPage::ClearModified() {
  fModified = false;
  fNewRow = false;
}

void TDBSettingsPage::LoadEntities() {
  fEntities = studybase::RemoteEntities(*fHooks.db).All();
  // Clearing and filling the list would otherwise report row changes and load entities into the
  // edit fields halfway through.
  const QSignalBlocker block(RemoteEntities);
  RemoteEntities->clear();
  for (const Entity &e : fEntities)
    RemoteEntities->addItem(QString::fromStdString(e.values[0]));
  // Old row numbers mean nothing after a reload. Callers choose the row to show next; the edit
  // fields and the editing flags are not touched here.
  fCurrent = -1;
  RemoteSourceDataChange();
}

// Shows the entity at row, or empty fields for -1 and any other row outside the list. Whatever was
// typed is lost, and both editing flags are reset.
void TDBSettingsPage::ShowEntity(int row) {
  fCurrent = row;
  const bool valid = row >= 0 && row < int(fEntities.size());
  const std::vector<QLineEdit *> edits = Edits();
  for (size_t i = 0; i < edits.size(); ++i)
    edits[i]->setText(valid ? QString::fromStdString(fEntities[size_t(row)].values[i]) : QString());
  // Selecting the row by code must not come back as a user's click.
  const QSignalBlocker block(RemoteEntities);
  RemoteEntities->setCurrentRow(valid ? row : -1);
  ClearModified();
  SaveRemoteActionUpdate();
}

void TDBSettingsPage::SettingsSheetShow() {
  RefreshSettingsButtonClick();
  LocalAECancelExecute();
  DBFolderCancelExecute();
  RemoteEntities->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  RemoteEntities->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  RemoteSourceDataChange();
}

void TDBSettingsPage::RefreshSettingsButtonClick() {
  // Unsaved edits are dropped.
  LoadEntities();
  if (!fEntities.empty()) {
    ShowEntity(0);
    RemoteEditPanel->show();
  } else {
    ShowEntity(-1);
  }
  ReceptorBox->ReceptorStatus();
  // Adding an entity disables the list, so each way back from editing has to enable it again. It
  // comes before the update below, which takes a disabled list for editing.
  RemoteEntities->setEnabled(true);
  SaveRemoteActionUpdate();
}

void TDBSettingsPage::RemoteEntitiesCellClick(int row) {
  ShowEntity(row);
  RemoteEditPanel->show();
}

void TDBSettingsPage::RemoteSourceDataChange() {
  // 18 pixels a row.
  const bool bars = int(fEntities.size()) > RemoteEntities->contentsRect().height() / 18;
  const Qt::ScrollBarPolicy p = bars ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff;
  RemoteEntities->setVerticalScrollBarPolicy(p);
  RemoteEntities->setHorizontalScrollBarPolicy(p);
}

void TDBSettingsPage::AddButtonClick() {
  if (RemoteEditPanel->isVisible() || Editing()) {
    ClearModified();
    LoadEntities();
  } else {
    RemoteEditPanel->show();
  }
  RemoteEditPanel->show();
  // Empties the fields and resets the editing flags, so fNewRow can only be set after this call.
  ShowEntity(-1);
  fNewRow = true;
  StoragePortEdit->setText("104");
  QueryPortEdit->setText("104");
  quillPortEdit->setText("65431");
  NameEdit->setFocus();
  // Choosing another row would overwrite the half-typed entity, so the list stays locked until it
  // is saved or cancelled.
  RemoteEntities->setEnabled(false);
  SaveRemoteActionUpdate();
}

// Derives the state of save, cancel, add and delete from the editing flags and the list. Call it
// after changing either, as nothing else recalculates all four.
void TDBSettingsPage::SaveRemoteActionUpdate() {
  const bool editing = Editing() || !RemoteEntities->isEnabled();
  if (editing) {
    // A name of blanks only counts as missing, so such an entity cannot be saved.
    SaveRemoteAction->setEnabled(!Trimmed(NameEdit->text().toStdString()).empty());
    CancelRemoteAction->setEnabled(true);
    AddButton->setEnabled(false);
    DeleteButton->setEnabled(false);
  } else {
    SaveRemoteAction->setEnabled(false);
    CancelRemoteAction->setEnabled(false);
    AddButton->setEnabled(true);
    DeleteButton->setEnabled(true);
  }
  SaveRemoteButton->setEnabled(SaveRemoteAction->isEnabled());
  CancelRemoteButton->setEnabled(CancelRemoteAction->isEnabled());
}

void TDBSettingsPage::SaveRemoteActionExecute() {
  if (Editing()) {
    const std::vector<QLineEdit *> edits = Edits();
    std::vector<plat::TIBValue> values;
    for (size_t i = 0; i < edits.size(); ++i) {
      const std::string text = edits[i]->text().toStdString();
      if (text.empty()) {
        // An empty field is stored as null and not as an empty text; this goes for ports as well.
        values.emplace_back(std::monostate());
      } else if (studybase::RemoteEntities::IsPort(int(i))) {
        int64_t port = 0;
        if (!ToPort(text, port))
          throw plat::Exception("'" + text + "' is not a valid integer value");
        values.emplace_back(port);
      } else {
        values.emplace_back(text);
      }
    }
    const studybase::RemoteEntities table(*fHooks.db);
    if (fNewRow) {
      table.Insert(values);
    } else {
      // An update needs the uid of a loaded entity; without a current row nothing is written and
      // the page stays as it is.
      if (fCurrent < 0 || fCurrent >= int(fEntities.size()))
        return;
      table.Update(fEntities[size_t(fCurrent)].uid, values);
    }
  }
  ClearModified();
  // Reads the table back, so that the list shows what was stored and a new entity has its uid. The
  // first row is then shown, which need not be the one just saved.
  LoadEntities();
  if (!fEntities.empty()) {
    ShowEntity(0);
    RemoteEditPanel->show();
  }
  RemoteEntities->setEnabled(true);
  SaveRemoteActionUpdate();
}

void TDBSettingsPage::CancelRemoteActionExecute() {
  ClearModified();
  RefreshSettingsButtonClick();
}

void TDBSettingsPage::DeleteRemoteEntityActionExecute() {
  const std::string name = NameEdit->text().toStdString();
  if (RemoteEditPanel->isVisible()) {
    if (Editing())
      ShowEntity(fCurrent);
    RemoteEditPanel->hide();
  }
  // A result of 1 is the OK button; cancelling deletes nothing.
  if (showGeneralMessage(itWarning, dtOKCancel, "WARNING",
                         "This will delete the remote entity '" + name + "'.") != 1)
    return;
  DeleteCurrentEntity();
}

// Differs from the delete above in leaving the panel open while asking and in refreshing the whole
// page afterwards, which shows the first entity.
void TDBSettingsPage::DeleteRemoteButtonClick() {
  if (showGeneralMessage(itWarning, dtOKCancel, "WARNING",
                         "This will delete this Remote Entity from the database. \n") != 1)
    return;
  if (DeleteCurrentEntity())
    RefreshSettingsButtonClick();
}

// Returns false, with nothing deleted, when no loaded entity is current. The caller must have
// asked the user already.
bool TDBSettingsPage::DeleteCurrentEntity() {
  if (fCurrent < 0 || fCurrent >= int(fEntities.size()))
    return false;
  // Kept because LoadEntities resets fCurrent to -1. Deleting row 2 of rows 0 to 2 leaves two
  // entities and selects min(2, 1) = 1; deleting the last remaining one gives -1.
  const int at = fCurrent;
  studybase::RemoteEntities(*fHooks.db).Delete(fEntities[size_t(at)].uid);
  LoadEntities();
  // The list stands where the deleted row was; the panel waits for a click.
  fCurrent = std::min(at, int(fEntities.size()) - 1);
  // Without the blocker the selection could be taken for a click and open the edit panel.
  const QSignalBlocker block(RemoteEntities);
  RemoteEntities->setCurrentRow(fCurrent);
  SaveRemoteActionUpdate();
  return true;
}

// Returns the field to the title in use and locks it. Whether the field is enabled is what
// EditAEButtonClick goes by, so it must be locked here for the next click to mean "Edit".
void TDBSettingsPage::LocalAECancelExecute() {
  LocalAEEdit->setText(QString::fromStdString(ReceptorAttrib::GetInstance()->AETitle));
  LocalAEEdit->setEnabled(false);
  EditAEButton->setText("Edit");
  LocalAECancelButton->setEnabled(false);
}

void TDBSettingsPage::EditAEButtonClick() {
  // The same button serves two clicks: the first unlocks the field and becomes "Save", the second
  // checks and stores the title.
  if (!LocalAEEdit->isEnabled()) {
    EditAEButton->setText("Save");
    LocalAEEdit->setEnabled(true);
    LocalAECancelButton->setEnabled(true);
    return;
  }
  ReceptorAttrib *attrib = ReceptorAttrib::GetInstance();
  const std::string text = LocalAEEdit->text().toStdString();
  // An empty answer means the title is accepted; otherwise the text is the reason, and the field
  // stays open for a correction.
  const std::string refusal = attrib->CheckThisAETitle(text);
  if (!refusal.empty()) {
    showGeneralMessage(itError, dtOK, "Error", refusal);
    return;
  }
  // A file that cannot be written (a full disk) keeps the title in use, and
  // the field open with what was typed; the service hears of nothing.
  const std::string before = attrib->AETitle;
  // Set before saving because SaveToFile writes the values held in the object; on failure the old
  // title is put back.
  attrib->AETitle = text;
  if (const std::string failure = SaveSettings(*attrib); !failure.empty()) {
    attrib->AETitle = before;
    showGeneralMessage(itError, dtOK, "Error", "The local AE title could not be saved: " + failure);
    return;
  }
  LocalAEEdit->setEnabled(false);
  LocalAECancelButton->setEnabled(false);
  EditAEButton->setText("Edit");
  // Only a running service is reset; one that is off stays off.
  if (ReceptorBox->IsOn())
    ReceptorBox->ReceptorResetButtonClick();
}

void TDBSettingsPage::DBFolderCancelExecute() {
  const QString folder = QString::fromStdString(ReceptorAttrib::GetInstance()->DBFolder);
  DBFolderEdit->setText(folder);
  GroupBox1->setToolTip(folder);
  EditDBPathButton->setText("Edit");
  DBFolderEdit->setEnabled(false);
}

void TDBSettingsPage::EditDBPathButtonClick() {
  // An unlocked field means a change is already under way, so a second call does nothing.
  if (DBFolderEdit->isEnabled())
    return;
  if (showGeneralMessage(itWarning, dtOKCancel, "WARNING",
                         std::string("Changing the path to the images in the database is an") +
                             " action that should be performed with extreme care, since it" +
                             " includes copying all the images to a new location.") != 1)
    return;
  EditDBPathButton->setEnabled(false);
  DBFolderEdit->setEnabled(true);
  ReceptorAttrib *attrib = ReceptorAttrib::GetInstance();
  // Without a hook, or when no folder is picked, the text is empty and the folder remains
  // unchanged.
  std::string chosen = fHooks.pickFolder ? fHooks.pickFolder(attrib->DBFolder) : std::string();
  // Drops trailing slashes so that the comparison below is not misled: "/data/img/" becomes
  // "/data/img", while "/" itself is kept.
  while (chosen.size() > 1 && chosen.back() == '/')
    chosen.pop_back();
  // The conditions run from left to right, so the user is asked only about a folder that is new
  // and valid.
  if (!chosen.empty() && chosen != attrib->DBFolder && filesFolders::IsValidDBPath(chosen) &&
      showGeneralMessage(itWarning, dtOKCancel, "WARNING",
                         std::string("The new path will be saved. \nThe images in the database") +
                             " will then be copied to the new location.\n\nNOTE:\n" +
                             "The images in the old location will not be deleted." +
                             "\n\nSelect <ok> if you are sure you would like to perform these actions.") ==
          1) {
    // Images the service received during the copy would stay behind in the
    // old folder: it pauses for the copy and restarts on the folder in use.
    const bool wasOn = ReceptorBox->IsOn();
    if (wasOn)
      ReceptorBox->TurnReceptorOff();
    bool copied = false;
    // Caught here and not left to Guarded, because the service has to be turned on again further
    // down even when the copy fails.
    try {
      TCopyDialog dialog(this, *fHooks.db, attrib->DBFolder, chosen);
      dialog.show();
      copied = dialog.CopyAll();
    } catch (const std::exception &e) {
      showGeneralMessage(itError, dtOK, "ERROR", e.what());
    }
    if (copied) {
      // The setting changes only after a complete copy, so a failed or stopped one leaves the old
      // folder in use.
      const std::string before = attrib->DBFolder;
      attrib->DBFolder = chosen;
      // The images stay where they are in use: the copy is left, and the
      // service is turned on again all the same.
      if (const std::string failure = SaveSettings(*attrib); !failure.empty()) {
        attrib->DBFolder = before;
        showGeneralMessage(itError, dtOK, "ERROR",
                           "The new image folder could not be saved: " + failure +
                               "\nThe images are still taken from " + before + ".");
      }
    }
    if (wasOn)
      ReceptorBox->TurnReceptorOn();
    // Runs after each attempt, whether or not the folder changed.
    if (fHooks.resetToolkit)
      fHooks.resetToolkit();
  }
  // Read from the settings and not from the picked folder, so the field shows the folder in use
  // however the attempt ended.
  DBFolderEdit->setText(QString::fromStdString(attrib->DBFolder));
  GroupBox1->setToolTip(QString::fromStdString(attrib->DBFolder));
  DBFolderEdit->setEnabled(false);
  EditDBPathButton->setEnabled(true);
}

// These three and the two connection methods below are what a maintenance job calls on the page,
// which is handed to it as its host.
bool TDBSettingsPage::ServiceRunning() { return ReceptorBox->IsOn(); }
void TDBSettingsPage::StopService() { ReceptorBox->TurnReceptorOff(); }
void TDBSettingsPage::StartService() { ReceptorBox->TurnReceptorOn(); }

void TDBSettingsPage::Disconnect() {
  if (fHooks.disconnect)
    fHooks.disconnect();
  // Comes after the hook, so that connections given up there can be closed along with the others
  // that are idle.
  studydb::DicomDatabase::CloseIdle(fHooks.databaseFile);
}

void TDBSettingsPage::Reconnect() {
  if (fHooks.reconnect)
    fHooks.reconnect();
}

void TDBSettingsPage::BackupButtonClick() {
  // The flag is true when picking a file to write and false, in the restore, for one to read. No
  // hook or no choice ends the command.
  const std::string file = fHooks.pickFile ? fHooks.pickFile(true, backupPath) : std::string();
  if (file.empty())
    return;
  // Remembered even if the backup fails; it is the suggestion for the next backup or restore.
  backupPath = file;
  studybase::TDBMaintenance m(*this, *fHooks.service, fHooks.databaseFile);
  studybase::TMaintenanceOutcome out;
  {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    out = m.Backup(file);
    QApplication::restoreOverrideCursor();
  }
  showGeneralMessage(out.ok ? itInformation : itError, dtOK, out.caption, out.text);
  // A failed backup ends with its message; only a successful one reloads the page and the grids.
  if (!out.ok)
    return;
  RefreshSettingsButtonClick();
  if (fHooks.refreshGrids)
    fHooks.refreshGrids();
}

void TDBSettingsPage::RestoreButtonClick() {
  const std::string file = fHooks.pickFile ? fHooks.pickFile(false, backupPath) : std::string();
  if (file.empty())
    return;
  // Replacing the database is not done on a dialog closed without an answer.
  if (showGeneralMessage(itInformation, dtYesNo, "Restore information",
                         std::string("To restore the database, all connections to the database") +
                             " has to be temporally closed.\nWould you like to Continue?") != 6)
    return;
  studybase::TDBMaintenance m(*this, *fHooks.service, fHooks.databaseFile);
  QApplication::setOverrideCursor(Qt::WaitCursor);
  // The restore can put questions of its own to the user through this function; only Yes returns
  // true.
  const studybase::TMaintenanceOutcome out = m.Restore(file, [](const std::string &question) {
    return showGeneralMessage(itInformation, dtYesNo, "Restore information", question) == 6;
  });
  QApplication::restoreOverrideCursor();
  backupPath = file;
  // An outcome without text has nothing to report, so no empty message box appears.
  if (!out.text.empty())
    showGeneralMessage(out.ok ? itInformation : itError, dtOK, out.caption, out.text);
  // Done after a failure too, since the connections may have been closed and opened again on the
  // way.
  RefreshSettingsButtonClick();
  if (fHooks.refreshGrids)
    fHooks.refreshGrids();
}

void TDBSettingsPage::ValidateButtonClick() {
  // Handed to the form by address, so it must outlive the form. The inner block makes sure of that
  // and also destroys the form before the page is refreshed.
  TValidationContext context;
  context.host = this;
  context.service = fHooks.service;
  context.db = fHooks.db;
  context.databaseFile = fHooks.databaseFile;
  std::string root = ReceptorAttrib::GetInstance()->DBFolder;
  // Same trimming as in EditDBPathButtonClick: "/data/img/" gives "/data/img", and a plain "/" is
  // left alone.
  while (root.size() > 1 && root.back() == '/')
    root.pop_back();
  context.storeRoot = root;
  {
    TDicomDBValidationForm form(this, &context);
    form.exec();
  }
  // The page and grids are read again however the form was closed, as its result is not looked at.
  RefreshSettingsButtonClick();
  if (fHooks.refreshGrids)
    fHooks.refreshGrids();
}
