#pragma once
// The database plug-in "Studybase" as the host sees it: seven host actions
// (0-6, none in a menu) and action 7 by index. Action 0 shows the one
// database window, 5 runs the loading wizard, the others store images in the
// database for other modules without showing the window: 1 an image
// window's series, 2 a secondary-capture series, 3 the offer to import an
// old image archive, 4 a series with modified pixels, 6 a window's
// co-registration into its files, 7 one file. Main thread only.
//
// The plug-in itself has no widgets: the module installs the window's
// maker, the desktop (messages, tips, the savers' dialogs), the wizard
// and the archive import; tests install their own.

#include "modloader/MakerSlot.h"
#include "modloader/PluginInfo.h"
#include "plugins/studybase/TDBFormServices.h"

#include <functional>
#include <string>

class ImageList;
class InitUnit;
class TDBUserIO;
class TSaveHost;
class VLMHostInterface;
class WinDomainInterface;

// What the plug-in and the savers need of the database window. Its maker
// (owner: the host's main window) raises when the database cannot be
// opened; without one, a window that shows nothing serves the savers'
// lookups on the program's database.
class TDBWindow : public TDBFormServices,
                  public MakerSlot<TDBWindow, TDBWindow *(VLMHostInterface *host, InitUnit *initUnit)> {
public:
  // Shows the window without blocking; a minimised window comes back.
  virtual void ShowWindow() = 0;
  virtual bool SeriesExists(const std::string &seriesUid) = 0;
};
VELM_DECLARE_MAKER_SLOT(TDBWindow);

// The storage operations of the actions; the real savers by default.
// Each answers the saver's status and leaves its last error in `error`.
class TDBStorage {
public:
  virtual ~TDBStorage() = default;
  virtual void StoreImages(WinDomainInterface *window, TSaveHost *host, TDBFormServices *db);
  virtual int CreateSCSeries(ImageList *list, TDBFormServices *db, bool withGeometry, TSaveHost *host,
                             std::string &error);
  virtual int SaveModifiedSeries(ImageList *list, TDBFormServices *db, TSaveHost *host, std::string &error);
  virtual int SaveCoRegInfo(WinDomainInterface *window, TSaveHost *host, std::string &error);
  virtual int ImportImage(const std::string &path, std::string &error);
};

class DBPlugin : public PluginInstanceBase {
public:
  DBPlugin();
  // Registers itself with the host (which calls init meanwhile), then starts
  // the DICOM toolkit.
  explicit DBPlugin(VLMHostInterface *host);
  DBPlugin(const DBPlugin &) = default;
  DBPlugin &operator=(const DBPlugin &) = default;
  virtual ~DBPlugin() = default;

  void init(VLMHostInterface *host) override;
  bool isActionEnabled(unsigned) override { return true; }
  bool performAction(unsigned i) override;

  // The storage actions (1, 2, 3, 4, 6, 7).
  void SaveToDatabase();
  void SaveSC();
  void CheckOldDB();
  void SaveModified();
  void SaveCoReg();
  void ImportFileToDatabase();

  // ---- What the module (or a test) installs besides the window's maker
  // Runs the loading wizard modally on the window's database; none: nothing.
  static std::function<void(TDBWindow *)> &RunWizard();
  // Imports the old image archive; none: the offer is not made.
  static std::function<void(TDBWindow *, InitUnit *)> &ImportOldDB();
  static TDBUserIO *&UserIO();
  static TDBStorage *&Storage();
  // The loaded module file (dladdr), for getPackageName.
  static void setPackagePath(const std::string &path);
  // The folder of the old image archive that action 3 offers to import.
  static std::string OldArchiveFolder();

  // The one database window of the process, made by the first action that
  // needs it; the host's main window owns it.
  static TDBWindow *&DBForm();

private:
  // The window, made when missing; raises what the factory raises.
  TDBWindow *EnsureWindow();
  TDBUserIO *IO();

  InitUnit *initUnit = nullptr;
};

// The package's load and unload: one instance, registered with the host
// that ModloaderReference holds (nothing without a host).
void loadDB();
void unloadDB();
DBPlugin *dbPluginInstance();
