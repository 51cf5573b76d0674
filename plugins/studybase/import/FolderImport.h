#pragma once
// The folder import without its dialog: the scan that lists every file of a
// folder (sub-folders first) and counts the names that look like DICOM files,
// the import of the list file by file with its counters and the Escape
// check, the texts of the summaries, and the import log (UTF-16LE with a byte
// order mark, three generations, locked while open).

#include "plugins/studybase/import/ImportImage.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class TDBFormServices;

namespace studybase {

// Whether a file name counts as a DICOM file: it contains ".dcm", ".DCM",
// ".dicom", ".DICOM", ".dc" or ".DC", or has no "." at all.
bool AssumedDicomName(const std::string &name);
// The path as the file label shows it: whole below 32 characters, else
// "..." + "/" + parent folder + "/" + file name.
std::string ShownPath(const std::string &path);
// The text in UTF-16LE (invalid UTF-8 bytes taken as ISO 8859-1).
std::string Utf16le(const std::string &utf8);

// The import log file.
class TImportLog {
public:
  explicit TImportLog(std::string path) : fPath(std::move(path)) {}
  ~TImportLog();
  TImportLog(const TImportLog &) = delete;
  TImportLog &operator=(const TImportLog &) = delete;

  enum Result { Written, Off, Failed };
  // Appends "\r\n" + context + "\r\n" + message + "\r\n". The first entry
  // rotates the older logs and makes a new file; Failed when it could not
  // be made (once: logging is then off for good, and later entries are Off).
  Result Log(const std::string &context, const std::string &message);
  bool LoggingOn() const { return fOn; }
  const std::string &Path() const { return fPath; }
  // "ImportLog2.txt" for n = 2: ".txt" of the path replaced by n + ".txt".
  std::string Generation(int n) const;

private:
  bool Open();
  std::string fPath;
  int fFd = -1;
  bool fOn = true;
};

} // namespace studybase

// What the folder import shows and asks while it runs.
class TFolderImportHost : public TImportFeedback {
public:
  enum Counter { Imported, Skipped, Failed, Total };
  // Takes the first key press waiting: 0 none, 1 Escape, 2 another key.
  virtual int TakeKey() { return 0; }
  virtual void ShowFile(const std::string &) {}
  virtual void ShowCount(Counter, int32_t) {}
  virtual void StepProgress() {}
  virtual void FillProgress() {}
  virtual TImportSpeedLabel *SpeedLabel() { return nullptr; }
  virtual void ClearSpeed() {}
  // The log could not be made.
  virtual void LogFailed() {}
  // The current date and time as the user reads them.
  virtual std::string NowText();
};

class TFolderImport {
public:
  // Neither is owned; a null `db` imports into the program's database.
  TFolderImport(TFolderImportHost &host, std::string logPath, TDBFormServices *db = nullptr);
  ~TFolderImport();
  TFolderImport(const TFolderImport &) = delete;
  TFolderImport &operator=(const TFolderImport &) = delete;

  // Writes one entry from the context and the message (while logging is on).
  void Log();
  std::string context;
  std::string message;

  // Empties the context, makes a new list, logs the start and sets the
  // counters to 0.
  void BeginScan();
  // True when the folder exists; appends its files (those of sub-folders
  // first when asked) to the list and counts them.
  bool ScanSelectedFolder(const std::string &folder, bool subfolders);
  // Logs "Scan result:" and the counts; the counts' text.
  std::string EndScan();
  // Imports the list; true.
  bool ImportSelectedFolder();
  // The result's text; also written to the log.
  std::string LogResult();
  // Ends the list.
  void EndImport();

  // Stops the copy in progress and the import after it.
  void Cancel();
  bool Importing() const { return fImporter != nullptr; }
  bool Cancelled() const { return fCancelled; }

  const std::vector<std::string> &FileList() const { return fFiles; }
  // During the scan: assumed DICOM, assumed non-DICOM, (unused), total;
  // during the import: imported, skipped, failed, total.
  int32_t Count(int i) const { return fCount[i]; }
  const studybase::TImportLog &ImportLog() const { return fLog; }

private:
  TFolderImportHost &fHost;
  TDBFormServices *fDb;
  studybase::TImportLog fLog;
  std::unique_ptr<DicomImporter> fImporter;
  std::vector<std::string> fFiles;
  int32_t fCount[4] = {0, 0, 0, 0};
  bool fCancelled = false;
};
