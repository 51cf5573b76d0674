#pragma once
// Backup, restore and validation of the database file through the engine's
// service interface, and the scan of the image links.
//
// The host is the database window: it knows whether the receiving service
// runs, stops and starts it, and closes and reopens its connection. Work on
// the file that needs it alone (a repair, a restore, the integrity runs)
// happens with the service stopped and every connection of this process to
// the file closed.

#include <functional>
#include <string>
#include <vector>

namespace plat {
class TIBDatabase;
class TIBService;
} // namespace plat

namespace studybase {

class TMaintenanceHost {
public:
  virtual ~TMaintenanceHost() = default;
  virtual bool ServiceRunning() = 0;
  virtual void StopService() = 0;
  virtual void StartService() = 0;
  // Closes the window's connection and this process's idle ones to the file.
  virtual void Disconnect() = 0;
  virtual void Reconnect() = 0;
  // A step of the progress display.
  virtual void Progress() {}
};

// What a command ends with: success, and the text with its caption.
struct TMaintenanceOutcome {
  bool ok = false;
  std::string caption;
  std::string text;
};

// Points the service interface at the database's engine as the
// administrator: the embedded engine trusts the name; a server takes the
// password of the installation's setting, the file DBAdminPassword in the
// configuration folder (a plain file closed to others), by default the
// server's own default.
void AdminLogin(plat::TIBService &service);
constexpr const char *kDefaultAdminPassword = "quarbelon";

// The next free numbered safety copy beside the file: <base>#<n>.OLD.
std::string SafetyCopyPath(const std::string &databaseFile);

// Copies a file over another through a temporary file beside the target;
// 0 or the errno.
int ReplaceFileWithCopy(const std::string &source, const std::string &target);

// Whether another engine (another program, or a connection of this one)
// has the file open; the file is not touched.
bool FileInUse(const std::string &file);

// The engine refused to replace the file because it is open elsewhere.
bool RefusedAsInUse(const std::string &engineMessage);

class TDBMaintenance {
public:
  // database: the file's path; service: the engine's service interface,
  // logged in as the administrator.
  TDBMaintenance(TMaintenanceHost &host, plat::TIBService &service, std::string database);

  // One backup beside the running service; after a failure one repair with
  // the file alone, then one more attempt.
  TMaintenanceOutcome Backup(const std::string &backupFile);
  // askContinue(question) answers the question after a failed safety copy.
  TMaintenanceOutcome Restore(const std::string &backupFile,
                              const std::function<bool(const std::string &)> &askContinue);
  // The three integrity runs. The service stays stopped afterwards when it
  // was running (serviceWasOn tells the caller); the connection is reopened.
  TMaintenanceOutcome IntegrityCheck(bool &serviceWasOn);

  const std::string &SafetyCopy() const { return fSafetyCopy; }

private:
  TMaintenanceHost &fHost;
  plat::TIBService &fService;
  std::string fDatabase;
  std::string fSafetyCopy;
};

// A row of InstanceTable whose file is missing, as the list shows it.
struct TInvalidLink {
  std::string imaNum, serNum, stuID, patName, sopInsUID, path;
};

// The rows whose files are missing below storeRoot (no trailing '/'). Rows
// without an image are deleted at once by their InstanceUID; the others
// are listed. progress(i, rows) after each row.
std::vector<TInvalidLink> ScanLinks(plat::TIBDatabase &db, const std::string &storeRoot,
                                    const std::function<void(int64_t, int64_t)> &progress = {});
// Deletes the instance and image rows of these SOP instance UIDs, one
// commit for all.
void DeleteLinks(plat::TIBDatabase &db, const std::vector<std::string> &sopInsUIDs);

} // namespace studybase
