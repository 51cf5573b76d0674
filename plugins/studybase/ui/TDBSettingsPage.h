#pragma once
// The database window's settings page: the remote entities, the local AE
// title and the image store folder of the receiving service, the service's
// box, and the backup, restore and validation tools.
//
// The page works on the window's database connection and stands in for the
// window towards the maintenance rules: the service goes through its box,
// the connection through the window's hooks.

#include "plugins/studybase/maintenance/TDBMaintenance.h"
#include "plugins/studybase/window/RemoteEntities.h"

#include <QWidget>

#include <functional>
#include <string>
#include <vector>

class QAction;
class QGroupBox;
class QLineEdit;
class QListWidget;
class QPushButton;
class TReceptorBox;

namespace plat {
class TIBDatabase;
class TIBService;
} // namespace plat

class TDBSettingsPage : public QWidget, public studybase::TMaintenanceHost {
  Q_OBJECT
public:
  struct Hooks {
    plat::TIBDatabase *db = nullptr; // the window's connection
    std::string databaseFile;        // its file
    plat::TIBService *service = nullptr;
    std::string programFolder; // of sysaide and receptor ("" the program's own)
    // Closes and reopens the window's connection (the pool's idle ones are
    // closed by the page).
    std::function<void()> disconnect, reconnect;
    // Re-reads the window's grids.
    std::function<void()> refreshGrids;
    // Re-initialises the viewer's DICOM toolkit.
    std::function<void()> resetToolkit;
    // A folder picker starting at the folder; "" when cancelled.
    std::function<std::string(const std::string &)> pickFolder;
    // A file picker for a backup (save) or a restore; "" when cancelled.
    std::function<std::string(bool save, const std::string &current)> pickFile;
  };

  TDBSettingsPage(QWidget *parent, Hooks hooks);
  ~TDBSettingsPage() override;

  // The remote entities.
  QListWidget *RemoteEntities;
  QPushButton *AddButton;
  QPushButton *DeleteButton;
  QWidget *RemoteEditPanel;
  QLineEdit *NameEdit, *DescriptionEdit;
  QLineEdit *StorageTitleEdit, *StorageNodeEdit, *StoragePortEdit;
  QLineEdit *QueryTitleEdit, *QueryNodeEdit, *QueryPortEdit;
  QLineEdit *quillNodeEdit, *quillPortEdit;
  QGroupBox *quillGroup;
  QPushButton *CancelRemoteButton, *SaveRemoteButton;
  QAction *SaveRemoteAction, *CancelRemoteAction;
  QPushButton *RefreshSettingsButton;
  // The local AE title.
  QLineEdit *LocalAEEdit;
  QPushButton *EditAEButton, *LocalAECancelButton;
  // The image store folder.
  QGroupBox *GroupBox1;
  QLineEdit *DBFolderEdit;
  QPushButton *EditDBPathButton;
  // The service and the tools.
  TReceptorBox *ReceptorBox;
  QPushButton *ValidateButton, *BackupButton, *RestoreButton;

  // The last backup or restore file, kept with the window's settings.
  std::string backupPath;

  void SettingsSheetShow();
  void RefreshSettingsButtonClick();
  void RemoteEntitiesCellClick(int row);
  void RemoteSourceDataChange();
  void AddButtonClick();
  void SaveRemoteActionUpdate();
  void SaveRemoteActionExecute();
  void CancelRemoteActionExecute();
  void DeleteRemoteEntityActionExecute();
  // The second way to delete the current entity, with its own question; the
  // page is read again after.
  void DeleteRemoteButtonClick();
  void LocalAECancelExecute();
  void EditAEButtonClick();
  void DBFolderCancelExecute();
  void EditDBPathButtonClick();
  void BackupButtonClick();
  void RestoreButtonClick();
  void ValidateButtonClick();

  // The entities in name order, as the list shows them.
  int EntityCount() const { return int(fEntities.size()); }
  int CurrentEntity() const { return fCurrent; }
  bool Editing() const;

  // TMaintenanceHost: the service through the box, the window's connection.
  bool ServiceRunning() override;
  void StopService() override;
  void StartService() override;
  void Disconnect() override;
  void Reconnect() override;

private:
  // The ten edits' columns of each row.
  using Entity = studybase::RemoteEntities::Row;
  std::vector<QLineEdit *> Edits() const;
  void LoadEntities();
  // Deletes the current entity's row; false when there is none.
  bool DeleteCurrentEntity();
  void ShowEntity(int row);
  void ClearModified();

  Hooks fHooks;
  std::vector<Entity> fEntities;
  int fCurrent = -1;
  bool fNewRow = false;
  bool fModified = false;
};
