/*
 * Backs up, restores and checks the database file through the engine's service interface, and
 * finds or removes instance rows whose image files are gone. Restore, the integrity runs and the
 * repair inside Backup share one order: stop the service if it runs, disconnect, work on the file,
 * reconnect. Backup and Restore then start the service again, while IntegrityCheck leaves that to
 * its caller through serviceWasOn. ScanLinks and DeleteLinks work on an open connection instead,
 * in a transaction of their own.
 */
#include "plugins/studybase/maintenance/TDBMaintenance.h"

#include "platform/db/IBDatabase.h"
#include "platform/db/IBQuery.h"
#include "platform/db/IBServices.h"
#include "plugins/studybase/storecopy/TStoreCopy.h"
#include "studydb/DicomDatabase.h"
#include "studydb/DicomStore.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace studybase {

namespace {

// Ignores case, so image#3.old counts as well. The length test keeps size() - 4 from wrapping
// round.
bool EndsWithOld(const std::string &name) {
  if (name.size() < 4)
    return false;
  std::string ext = name.substr(name.size() - 4);
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::toupper(c)); });
  return ext == ".OLD";
}

bool Exists(const std::string &path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

} // namespace

void AdminLogin(plat::TIBService &service) {
  const studydb::DBSettings settings = studydb::DBSettings::Load();
  service.ServerName = settings.server;
  service.UserName = "SYSDBA";
  service.Password.clear();
  if (settings.server.empty())
    return;
  const std::string password =
      studydb::DBSettings::ReadPasswordFile(studydb::DBSettings::AdminPasswordFile());
  service.Password = password.empty() ? kDefaultAdminPassword : password;
}

// Takes the highest number in use plus one and does not refill gaps: with image#1.OLD and
// image#4.OLD beside image.fdb the result is image#5.OLD. A folder that cannot be read gives
// number 1.
std::string SafetyCopyPath(const std::string &databaseFile) {
  const size_t slash = databaseFile.rfind('/');
  const std::string folder = slash == std::string::npos ? std::string() : databaseFile.substr(0, slash + 1);
  std::string base = databaseFile.substr(folder.size());
  const size_t dot = base.rfind('.');
  if (dot != std::string::npos)
    base.erase(dot);
  long highest = 0;
  if (DIR *d = ::opendir(folder.empty() ? "." : folder.c_str())) {
    while (dirent *e = ::readdir(d)) {
      const std::string name = e->d_name;
      if (!EndsWithOld(name))
        continue;
      // For the base image (5 characters) the digits start at 6, after the '#'; in image#12.OLD
      // the dot is at 8, which gives 12. Names with nothing between the two positions are skipped,
      // so stol gets at least one digit.
      const size_t from = base.size() + 1, to = name.rfind('.');
      if (to == std::string::npos || to <= from)
        continue;
      const std::string part = name.substr(from, to - from);
      // Nine digits keep stol and the + 1 within even a 32-bit long; a longer run could make stol
      // throw.
      if (part.size() > 9 ||
          !std::all_of(part.begin(), part.end(), [](unsigned char c) { return std::isdigit(c); }))
        continue;
      highest = std::max(highest, std::stol(part));
    }
    ::closedir(d);
  }
  return folder + base + "#" + std::to_string(highest + 1) + ".OLD";
}

int ReplaceFileWithCopy(const std::string &source, const std::string &target) {
  // The process id keeps two programs from sharing a temporary name. Lying beside the target keeps
  // the rename on one file system, where it swaps the file in one step; until then the old target
  // stays whole, so a failed copy does not damage it.
  const std::string tmp = target + ".copy" + std::to_string(::getpid());
  ::unlink(tmp.c_str());
  const int error = CopyFileExclusive(source, tmp);
  if (error)
    return error;
  if (::rename(tmp.c_str(), target.c_str()) != 0) {
    const int e = errno;
    ::unlink(tmp.c_str());
    return e;
  }
  return 0;
}

bool FileInUse(const std::string &file) {
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0)
    return false;
  // Every engine that has the file open holds a lock on it; taking it for a
  // moment asks without attaching, which would write the file's header.
  const bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
  if (!held)
    ::flock(fd, LOCK_UN);
  ::close(fd);
  return held;
}

// Matches both the engine's own message and the error Restore raises itself when FileInUse says
// yes, so that error must keep these words.
bool RefusedAsInUse(const std::string &engineMessage) {
  return engineMessage.find("database might be in use") != std::string::npos;
}

TDBMaintenance::TDBMaintenance(TMaintenanceHost &host, plat::TIBService &service, std::string database)
    : fHost(host), fService(service), fDatabase(std::move(database)) {}

// The first attempt leaves the service and the connections alone. If it fails for whatever reason,
// the file is repaired and the backup tried once more; an error of the repair, the reconnect or
// the second attempt becomes the outcome's text.
TMaintenanceOutcome TDBMaintenance::Backup(const std::string &backupFile) {
  TMaintenanceOutcome out;
  try {
    try {
      fService.Backup(fDatabase, backupFile, true);
    } catch (const std::exception &) {
      // The engine repairs only a file that nobody else has open: the
      // service and this process's connections make way for the run.
      const bool wasOn = fHost.ServiceRunning();
      if (wasOn)
        fHost.StopService();
      fHost.Disconnect();
      // Held back rather than thrown at once, so that the connection and the service are brought
      // back before the error goes on. A repair error wins over a later reconnect error.
      std::exception_ptr failure;
      try {
        fService.Repair(fDatabase, plat::TIBService::IgnoreChecksum | plat::TIBService::MendDB |
                                       plat::TIBService::ValidateFull);
      } catch (...) {
        failure = std::current_exception();
      }
      try {
        fHost.Reconnect();
      } catch (...) {
        if (!failure)
          failure = std::current_exception();
      }
      if (wasOn)
        fHost.StartService();
      if (failure)
        std::rethrow_exception(failure);
      fService.Backup(fDatabase, backupFile, true);
    }
  } catch (const std::exception &e) {
    out.caption = "Backup error";
    out.text = std::string("Failure during backup of database.\n") + e.what();
    return out;
  }
  out.ok = true;
  out.caption = "Restore information";
  out.text = "Database was backuped to " + backupFile;
  return out;
}

// The previous file is copied aside first, so that a failed restore can be undone from the copy.
// The question is asked only when that copy fails; a no skips the restore and leaves ok false.
TMaintenanceOutcome TDBMaintenance::Restore(const std::string &backupFile,
                                            const std::function<bool(const std::string &)> &askContinue) {
  TMaintenanceOutcome out;
  const bool wasOn = fHost.ServiceRunning();
  if (wasOn)
    fHost.StopService();
  fHost.Disconnect();
  fHost.Progress();
  fSafetyCopy = SafetyCopyPath(fDatabase);
  fHost.Progress();
  bool copied = false;
  bool go = true;
  if (const int error = ReplaceFileWithCopy(fDatabase, fSafetyCopy); error != 0) {
    char text[96];
    std::snprintf(text, sizeof text, "Failed to make backup copy of originaly file.\n(%d)", error);
    go = askContinue(std::string(text) + "Would you like to continue?");
  } else {
    copied = true;
  }
  if (go) {
    fHost.Progress();
    try {
      // Asked before the engine is called, and worded for RefusedAsInUse, so that the catch below
      // leaves the file in place instead of copying over it.
      if (FileInUse(fDatabase))
        throw plat::EIBError("could not drop database " + fDatabase + " (database might be in use)");
      fService.Restore(backupFile, fDatabase, true);
      out.ok = true;
      out.caption = "Restore information";
      out.text = "Database was restored from selected file.";
      if (copied)
        out.text += "\nA copy of the previous database file was saved to:\n" + fSafetyCopy;
    } catch (const std::exception &e) {
      out.caption = "Restore error";
      out.text = std::string("Failure when restoring database.\n") + e.what();
      // A file the engine refused to replace is untouched, and may be open
      // in another program: copying over it would tear that program's writes.
      if (copied && !RefusedAsInUse(e.what()) && ReplaceFileWithCopy(fSafetyCopy, fDatabase) != 0)
        out.text +=
            "Please rename backuped file: " + fSafetyCopy + "\n to original database file name: " + fDatabase;
    }
  }
  if (!copied)
    fSafetyCopy.clear();
  // The service comes back even when the file cannot be opened again.
  try {
    fHost.Reconnect();
  } catch (const std::exception &e) {
    // A restore that worked still ends as an error here; its text is kept and the reconnect error
    // follows on a new line.
    out.ok = false;
    out.caption = "Restore error";
    out.text += (out.text.empty() ? "" : "\n") + std::string(e.what());
  }
  if (wasOn)
    fHost.StartService();
  return out;
}

TMaintenanceOutcome TDBMaintenance::IntegrityCheck(bool &serviceWasOn) {
  TMaintenanceOutcome out;
  serviceWasOn = fHost.ServiceRunning();
  if (serviceWasOn)
    fHost.StopService();
  fHost.Disconnect();
  try {
    using S = plat::TIBService;
    fService.Repair(fDatabase, S::KillShadows);
    fService.Repair(fDatabase, S::IgnoreChecksum | S::SweepDB);
    fService.Repair(fDatabase, S::IgnoreChecksum | S::ValidateDB | S::ValidateFull);
    out.ok = true;
    out.text = std::string("Database integrity validated without errors!\n") +
               "Would you like to validate all image links?";
  } catch (const std::exception &e) {
    const std::string message = e.what();
    out.caption = "Validation error";
    out.text = message.find("secondary server attachments cannot validate") != std::string::npos
                   ? std::string("Could not aquire exclusive connection to DB.\n") +
                         "No validation performed. Shut down any other application that might" +
                         " be connected to the database and try again."
                   : message;
  }
  try {
    fHost.Reconnect();
  } catch (const std::exception &e) {
    out.text = out.ok ? std::string(e.what()) : out.text + "\n" + e.what();
    out.ok = false;
    out.caption = "Validation error";
  }
  return out;
}

// Sorts the instance rows into three groups: file present, skipped; file missing and ImageUID
// null, deleted at the end; file missing with an ImageUID, looked up and listed but left in the
// table.
std::vector<TInvalidLink> ScanLinks(plat::TIBDatabase &db, const std::string &storeRoot,
                                    const std::function<void(int64_t, int64_t)> &progress) {
  std::vector<TInvalidLink> list;
  plat::TIBTransaction tr(db);
  plat::TIBQuery q(db, tr);
  q.SetSQL("SELECT \"InstanceUID\", \"ImageUID\", \"Path\" FROM \"InstanceTable\"");
  q.Open();
  // Fetched to the end so that RecordCount gives the full total for progress; First then goes back
  // to the top.
  q.FetchAll();
  const int64_t rows = q.RecordCount();
  q.First();
  plat::TIBQuery info(db, tr);
  info.SetSQL("SELECT i.\"ImaNum\", i.\"SOPInsUID\", se.\"SerNum\", st.\"StuID\", st.\"PatParentID\", "
              "st.\"PatParentName\" FROM \"ImageLevel\" i JOIN \"SeriesLevel\" se ON i.\"SerParent\" = "
              "se.\"SerInsUID\" JOIN \"StudyLevel\" st ON se.\"StuParent\" = st.\"StuInsUID\" "
              "WHERE i.\"SOPInsUID\" = ?");
  // Collected here and deleted after q is closed, so that the table does not change under the
  // running scan.
  std::vector<int64_t> orphans;
  int64_t i = 0;
  for (; !q.Eof(); q.Next()) {
    if (progress)
      progress(++i, rows);
    const std::string path = studydb::StorePathOnDisk(storeRoot, q.Fields(2).AsString());
    if (Exists(path))
      continue;
    if (q.Fields(1).IsNull()) {
      orphans.push_back(q.Fields(0).AsInt64());
      continue;
    }
    TInvalidLink link;
    link.path = path;
    info.SetString(0, q.Fields(1).AsString());
    info.Open();
    // When the joins find no row, the link is still listed, with its path alone.
    if (!info.Eof()) {
      link.imaNum = info.Fields(0).AsString();
      link.sopInsUID = info.Fields(1).AsString();
      link.serNum = info.Fields(2).AsString();
      link.stuID = info.Fields(3).AsString();
      link.patName = info.Fields(5).AsString();
    }
    info.Close();
    list.push_back(std::move(link));
  }
  q.Close();
  if (!orphans.empty()) {
    plat::TIBQuery del(db, tr);
    del.SetSQL("DELETE FROM \"InstanceTable\" WHERE \"InstanceUID\" = ?");
    for (int64_t uid : orphans) {
      del.SetInteger(0, uid);
      del.ExecSQL();
    }
  }
  if (tr.InTransaction())
    tr.Commit();
  return list;
}

void DeleteLinks(plat::TIBDatabase &db, const std::vector<std::string> &sopInsUIDs) {
  plat::TIBTransaction tr(db);
  plat::TIBQuery inst(db, tr), image(db, tr);
  inst.SetSQL("DELETE FROM \"InstanceTable\" WHERE \"ImageUID\" = ?");
  image.SetSQL("DELETE FROM \"ImageLevel\" WHERE \"SOPInsUID\" = ?");
  for (const std::string &uid : sopInsUIDs) {
    // The instance row goes first because it is found by its ImageUID. Deleting the image row
    // first would set that field to null, and the instance row would stay behind.
    inst.SetString(0, uid);
    inst.ExecSQL();
    image.SetString(0, uid);
    image.ExecSQL();
  }
  if (tr.InTransaction())
    tr.Commit();
}

} // namespace studybase
