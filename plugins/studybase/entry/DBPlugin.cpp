#include "plugins/studybase/entry/DBPlugin.h"

#include "StudybaseVersion.h"
#include "modloader/ModloaderReference.h"
#include "modloader/VLMHostInterface.h"
#include "pixstore/ImagePar.h"
#include "pixstore/WinDomainInterface.h"
#include "pixstore/nImage.h"
#include "plugins/studybase/DicomSaver.h"
#include "plugins/studybase/SaveModifiedUnit.h"
#include "plugins/studybase/SaveSCUnit.h"
#include "plugins/studybase/import/ImportImage.h"
#include "plugins/studybase/window/TDBBrowser.h"
#include "plugins/studybase/window/TDBUserIO.h"
#include "tagkit/InitUnit.h"
#include "utilities/MessageSink.h"
#include "utilities/filesFolders.h"

#include <exception>
#include <filesystem>

namespace {

// Seven host actions, none in a menu; 7 is run by index only.
const PluginTable kTable{
    .name = "Studybase",
    .count = 7,
    .actions = {{"DicomDB (plugin)", "Opens the database window."},
                {"Save to Database", "Saves images to the local database."},
                {"Save SC to Database", "Saves images as SC to the local database."},
                {"Check for old Database(ImageArchive)", "Offers import of old Database(ImageArchive)"},
                {"Save modified to Database",
                 "Saves images with modified pixel data as a new series to the local database"},
                {"DicomDB LoadingWizard",
                 "Opens the database loading wizard to load and initate BOLD and DTI analyzis"},
                {"Save CoRegistration",
                 "Saves the current co-registration info to the image header in AMB private tags"},
                {"Import file to database",
                 "Imports a copy of the dicom file at the given path to the database"}},
    .beyond = {"DicomDB", "DicomDB"}};

// The module carries no version block: the values are the package's own.
PluginPackage gPackage{.path = "libStudybaseModule.so",
                       .block = {{"CompanyName", "Velmorane"},
                                 {"FileDescription", "DICOM database"},
                                 {"FileVersion", VELM_STUDYBASE_VERSION},
                                 {"InternalName", "Studybase"},
                                 {"OriginalFileName", "libStudybaseModule.so"},
                                 {"ProductName", "Velmorane"},
                                 {"ProductVersion", VELM_STUDYBASE_VERSION}}};

// Without a desktop: messages go to the program's message sink, the rest is not shown.
class PlainUserIO : public TDBUserIO {
public:
  int Message(int icon, int dialogType, const std::string &headline, const std::string &text) override {
    return showGeneralMessage(EIconType(icon), EDialogType(dialogType), headline, text);
  }
  void Tip(const std::string &, const std::string &, const std::string &) override {}
  // CheckOldDB takes only 1 as consent, so without a desktop the archive import is never started.
  int Question(const std::string &, const std::string &) override { return 2; }
  void SuppressTag(const std::string &) override {}
  void OpenDocument(const std::string &) override {}
  void OpenManual(int, int) override {}
  // With no host to ask, ChooseSeries answers false as soon as either number is -1.
  TSaveHost *SaveHost() override { return nullptr; }
};

// Where no window can be shown (no widgets, unattended runs): the savers'
// lookups on the program's database, and nothing to show.
class HeadlessWindow : public TDBWindow {
public:
  void ShowWindow() override {}
  // A database that cannot be read holds no series: the save then goes on
  // and reports its own failure.
  bool SeriesExists(const std::string &seriesUid) override {
    try {
      return studybase::SeriesExists(GetDBFile(), seriesUid);
    } catch (const std::exception &) {
      return false;
    }
  }
};

// Set by loadDB and cleared by unloadDB; null while no instance is loaded.
DBPlugin *gInstance = nullptr;

} // namespace

// ---- Storage

void TDBStorage::StoreImages(WinDomainInterface *window, TSaveHost *host, TDBFormServices *db) {
  DicomSaver saver(host, db);
  saver.StoreImages(window);
}

int TDBStorage::CreateSCSeries(ImageList *list, TDBFormServices *db, bool withGeometry, TSaveHost *host,
                               std::string &error) {
  SaveSCUnit unit(host);
  // The two -1 are the numbers that ChooseSeries reads as "ask in the save dialog". The error text
  // is copied out because `unit` ends with this call.
  const int r = unit.CreateSCSeries(list, db, -1, -1, false, 0, withGeometry);
  error = unit.GetLastError();
  return r;
}

int TDBStorage::SaveModifiedSeries(ImageList *list, TDBFormServices *db, TSaveHost *host,
                                   std::string &error) {
  SaveModifiedUnit unit(host);
  const int r = unit.SaveModifiedSeries(list, db, -1, -1, false, 0);
  error = unit.GetLastError();
  return r;
}

int TDBStorage::SaveCoRegInfo(WinDomainInterface *window, TSaveHost *host, std::string &error) {
  SaveModifiedUnit unit(host);
  const int r = unit.SaveCoRegInfo(window);
  error = unit.GetLastError();
  return r;
}

int TDBStorage::ImportImage(const std::string &path, std::string &error) {
  DicomImporter importer;
  const int r = importer.ImportImage(path, nullptr);
  error = importer.getfLastError();
  return r;
}

// ---- Installed parts

VELM_DEFINE_MAKER_SLOT(TDBWindow)

std::function<void(TDBWindow *)> &DBPlugin::RunWizard() {
  // The slot lives in a function-local static, so it exists at its first use, whatever the order
  // in which modules start. The returned reference is what an installer assigns to; an empty
  // function means no wizard.
  static std::function<void(TDBWindow *)> wizard;
  return wizard;
}

std::function<void(TDBWindow *, InitUnit *)> &DBPlugin::ImportOldDB() {
  static std::function<void(TDBWindow *, InitUnit *)> import;
  return import;
}

TDBUserIO *&DBPlugin::UserIO() {
  static TDBUserIO *io = nullptr;
  return io;
}

TDBStorage *&DBPlugin::Storage() {
  static TDBStorage real;
  // The default object is a static too, so the pointer stays valid until something else is
  // installed. Callers use it without a null test, so a replacement must not be null.
  static TDBStorage *storage = &real;
  return storage;
}

TDBWindow *&DBPlugin::DBForm() {
  static TDBWindow *form = nullptr;
  return form;
}

void DBPlugin::setPackagePath(const std::string &path) { gPackage.path = path; }

// The name is appended without a separator, so the common folder has to end in one.
std::string DBPlugin::OldArchiveFolder() { return filesFolders::getCommonVelmoraneFolder() + "ImageArchive"; }

// ---- The instance

DBPlugin::DBPlugin() : PluginInstanceBase(kTable, gPackage) {
  initUnit = InitUnit::GetInstance(nullptr);
  initUnit->Init();
}

DBPlugin::DBPlugin(VLMHostInterface *h) : PluginInstanceBase(kTable, gPackage) {
  // Registration comes before the toolkit is fetched, so init() can run while `initUnit` is still
  // null and must not use it.
  if (h)
    h->registerPlugin(this);
  initUnit = InitUnit::GetInstance(nullptr);
  initUnit->Init();
}

void DBPlugin::init(VLMHostInterface *h) {
  // Forgets the window without deleting it, as this class does not own it. The next action that
  // needs one makes it anew.
  DBForm() = nullptr;
  PluginInstanceBase::init(h);
}

TDBUserIO *DBPlugin::IO() {
  static PlainUserIO plain;
  // Looked up at each call, so a user interface installed later takes effect at once.
  return UserIO() ? UserIO() : &plain;
}

TDBWindow *DBPlugin::EnsureWindow() {
  if (!DBForm()) {
    if (TDBWindow::hasMaker()) {
      // If the maker raises, the slot stays null and the next action tries again.
      DBForm() = TDBWindow::Create(host, initUnit);
    } else {
      static HeadlessWindow headless;
      DBForm() = &headless;
    }
  }
  return DBForm();
}

bool DBPlugin::performAction(unsigned i) {
  switch (i) {
  case 0:
    // Caught here and not with the storage actions, so that the message can say that it was the
    // window that failed to open.
    try {
      EnsureWindow()->ShowWindow();
    } catch (const std::exception &e) {
      IO()->Message(2, 0, "ERROR", std::string("Failed to open database window. \n\n") + e.what());
      return false;
    }
    return true;
  case 5: {
    // The window is made before the wizard is checked, so a database that cannot be opened is
    // reported even when no wizard is installed.
    TDBWindow *window = nullptr;
    try {
      window = EnsureWindow();
    } catch (const std::exception &e) {
      IO()->Message(2, 0, "ERROR", std::string("Failed to open database window. \n\n") + e.what());
      return false;
    }
    // Without the wizard there is nothing to clear the windows for.
    if (!RunWizard())
      return true;
    try {
      // Loaded datasets are cleared only after the user agrees with answer 1; any other answer
      // leaves them alone and still counts as a handled action. With no domains the question is
      // skipped.
      if (host && host->getNumberOfDomains() > 0) {
        const int answer =
            IO()->Message(0, 1, "",
                          "There are already active datasets in this session. "
                          "If you proceed with running the Wizard again these datasets will be deleted. "
                          "Do you want to continue?");
        if (answer != 1)
          return true;
        host->clearAllDomains();
      }
      RunWizard()(window);
    } catch (const std::exception &e) {
      IO()->Message(2, 0, "ERROR", std::string("Failed to open the LoadWizard. \n\n") + e.what());
      return false;
    }
    return true;
  }
  case 1:
  case 2:
  case 3:
  case 4:
  case 6:
  case 7:
    // A failure inside the savers is shown here: nothing above the host's
    // actions would catch it before the event loop.
    try {
      // The inner switch lets six actions share one handler. Its default can only be 7, as the
      // outer labels admit no other value here.
      switch (i) {
      case 1:
        SaveToDatabase();
        break;
      case 2:
        SaveSC();
        break;
      case 3:
        CheckOldDB();
        break;
      case 4:
        SaveModified();
        break;
      case 6:
        SaveCoReg();
        break;
      default:
        ImportFileToDatabase();
        break;
      }
    } catch (const std::exception &e) {
      IO()->Message(2, 0, "Error", e.what());
      return false;
    }
    return true;
  default:
    return false;
  }
}

// ---- Storage actions

void DBPlugin::SaveToDatabase() {
  TDBBusy busy(IO());
  WinDomainInterface *window = host ? host->getActiveDomainIF() : nullptr;
  if (!window)
    return;
  nImage *image = window->getCurrentImage();
  const ImagePar *par = image ? image->GetImageParameters() : nullptr;
  // A missing image or missing parameters gives -1 and so ends in the same refusal as a series
  // that is not DICOM. Past that test `par` is used without a further check.
  const int format = par ? int(par->fileType) : -1;
  if (format != FT_DICOM && format != FT_ACRNEMA) {
    IO()->Message(1, 0, "Velm - Dicom Database",
                  "Only Dicom images can be saved to the database.\n"
                  "This series is not DICOM, and can therefore not be saved to"
                  " the database.");
    return;
  }
  WinDomainInterface *parent = window->isDerivedWin() ? window->getParentDomainIF() : nullptr;
  // A window derived from a multi-frame parent is stored as secondary capture instead. SaveSC
  // makes its own TDBBusy while this one is still alive, so the two nest.
  if (parent && parent->getIsMultiFrame()) {
    SaveSC();
    return;
  }
  TDBWindow *db = EnsureWindow();
  // One more attempt at starting the toolkit, in case it failed when the plug-in was made; if it
  // fails again, nothing is saved.
  if (!initUnit->getIsInitialized()) {
    initUnit->Init();
    if (!initUnit->getIsInitialized())
      return;
  }
  const std::string series = par->seriesInstanceUid.value_or("");
  // The offer is for an original, unprocessed window that has a co-registration matrix and a
  // reference series. A reference UID of "0" counts as none, so such a window goes straight to
  // StoreImages. The database is asked last, only when the cheaper tests have passed.
  if (!window->isDerivedWin() && !window->getIsProcessed() && window->getCoregTrfMatrix() &&
      window->getRefSeriesInsUID() != "0" && db->SeriesExists(series)) {
    const int answer = IO()->Message(
        1, 2, "WARNING",
        "It appears that this series already exists in the database. Would you like to "
        "save the co-registration to the loaded images? \nClick No to continue trying to save these "
        "images to the database.");
    // 6 is the Yes of this dialog type, whereas the wizard's question, of another type, uses 1 for
    // consent. Any answer but 6 goes on to the normal save.
    if (answer == 6) {
      SaveCoReg();
      return;
    }
  }
  Storage()->StoreImages(window, IO()->SaveHost(), db);
}

void DBPlugin::SaveSC() {
  TDBBusy busy(IO());
  // A list left by another module under this cookie takes precedence over the active window. The
  // cookie is an untyped pointer, so whoever sets it must store exactly an ImageList pointer.
  auto *list = static_cast<ImageList *>(host ? host->getCookie("DicomImageList") : nullptr);
  bool geometry = false;
  if (!list) {
    WinDomainInterface *window = host ? host->getActiveDomainIF() : nullptr;
    if (!window)
      return;
    list = window->getActiveImageArray();
    // Geometry is written only for a window's own images shown without zoom or pan. A list from
    // the cookie leaves it off, as there is no window here to check.
    geometry = !window->getZoomOn() && !window->getPanOn();
  }
  if (!list)
    return;
  TDBWindow *db = EnsureWindow();
  if (!initUnit->getIsInitialized())
    return;
  std::string error;
  // 1 counts as success. SeriesRun::Begin also answers 1 for a cancelled dialog, so a writer that
  // passes this on causes no error message.
  if (Storage()->CreateSCSeries(list, db, geometry, IO()->SaveHost(), error) != 1)
    IO()->Message(2, 0, "Error",
                  "Failed to create Secondary Capture image and insert"
                  " it into the Dicom DataBase. \nProblem:\n" +
                      error);
}

void DBPlugin::CheckOldDB() {
  // Both the old folder and an installed importer are needed before the user is asked. A file
  // system error raised by the folder test is caught in performAction.
  if (!std::filesystem::is_directory(OldArchiveFolder()) || !ImportOldDB())
    return;
  const int answer =
      IO()->Question("importDB", "It appears to have been an old Velm database on this computer."
                                 "\nWould you like to import the images from this database now?");
  if (answer != 1)
    return;
  ImportOldDB()(EnsureWindow(), initUnit);
  // Reached only when the import returns normally; if it raises, the question is not suppressed
  // and can come up again.
  IO()->SuppressTag("importDB");
}

void DBPlugin::SaveModified() {
  TDBBusy busy(IO());
  // Unlike SaveSC there is no fallback to the active window: without the cookie's list nothing
  // happens.
  auto *list = static_cast<ImageList *>(host ? host->getCookie("DicomImageList") : nullptr);
  if (!list)
    return;
  TDBWindow *db = EnsureWindow();
  if (!initUnit->getIsInitialized())
    return;
  std::string error;
  if (Storage()->SaveModifiedSeries(list, db, IO()->SaveHost(), error) != 1)
    IO()->Message(2, 0, "Error",
                  "Failed to save modified image series and insert"
                  " it into the Dicom DataBase. \nProblem:\n" +
                      error);
}

void DBPlugin::SaveCoReg() {
  TDBBusy busy(IO());
  WinDomainInterface *window = host ? host->getActiveDomainIF() : nullptr;
  // A missing window or a toolkit that is not started ends the action without a message. No
  // database window is made, since SaveCoRegInfo takes none.
  if (!initUnit->getIsInitialized() || !window)
    return;
  std::string error;
  if (Storage()->SaveCoRegInfo(window, IO()->SaveHost(), error) != 1)
    IO()->Message(2, 0, "Error",
                  "Failed to save Co-Register information to image headers."
                  "\n No changes made to images. \nProblem:\n" +
                      error);
}

void DBPlugin::ImportFileToDatabase() {
  auto *path = static_cast<std::string *>(host ? host->getCookie("ImportImagePath") : nullptr);
  if (!path)
    return;
  // The importer gets its own copy, so it does not depend on the cookie's string staying unchanged
  // while it runs.
  const std::string copy = *path;
  std::string error;
  Storage()->ImportImage(copy, error);
}

// ---- Package

void loadDB() {
  VLMHostInterface *host = ModloaderReference::getInstance()->getReference();
  // Without a host no instance is made, and dbPluginInstance() stays null after a first load.
  if (!host)
    return;
  gInstance = new DBPlugin(host);
}

void unloadDB() {
  // Deleting null does nothing, so this may be called without a successful load or twice in a row.
  delete gInstance;
  gInstance = nullptr;
}

DBPlugin *dbPluginInstance() { return gInstance; }
