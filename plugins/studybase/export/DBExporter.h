#pragma once
// Copies images of the database out of the image store into a folder tree
// (patient, study and series levels as chosen), re-encoding them in another
// transfer syntax and anonymising them on the way when asked, and, when the
// target is the image store itself, inserting every written file into the
// database as a new image. One exporter serves one run on the main thread.
//
// Every folder name is made safe (no name climbs out of the target) and every
// file name is taken by creating its file exclusively, so a file another
// program has just stored is never emptied.

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace plat {
class TIBQuery;
}
class InitUnit;
class DicomIO;
class DicomAnonymizer;
namespace studydb {
class TDBInsertModule;
}

namespace studybase {

// The anonymisation choices of an export: eight replacement values (UTF-8),
// eight flags switching each replacement on, and whether a new data set with
// only what the anonymiser lets through is built (else the identifying
// attributes are overwritten in place).
struct AnonymizeInfo {
  std::string PatNam, PatID, BirthDate, AccNo, SerDesc, StuDesc, ProtNam, ImCom;
  bool APatNam = true, APatID = true, ABirthDate = true, AAccNo = true, ASerDesc = true, AStuDesc = true,
       AProtNam = true, AImCom = true;
  bool FullAnonymize = true;
};
// The window's defaults before every export and anonymise command.
AnonymizeInfo DefaultAnonymizeInfo();

// The caller's progress bar.
struct ExportProgress {
  virtual ~ExportProgress() = default;
  virtual void Start(int maximum) = 0; // position 0, shown
  virtual void AddMaximum(int n) = 0;
  virtual void Step() = 0;
  virtual void Hide() = 0;
};

enum ExportCompression { ecNone = 0, ecJpegLossless = 1, ecJpegLossy = 2, ecRle = 3 };
enum ExportAnswer { eaAbort = 3, eaRetry = 4, eaIgnore = 5 };

class DBExporter {
public:
  DBExporter(InitUnit *initUnit, bool patientFolder, bool studyFolder, int seriesFolder, bool anonymise);
  ~DBExporter();
  DBExporter(const DBExporter &) = delete;
  DBExporter &operator=(const DBExporter &) = delete;

  // Exports the images (SOP instance UIDs) and returns the count of images
  // written (a frame each when a multi-frame image is split). `query` is a
  // statement of the open database that the run may reuse; the store folder
  // is the image store's root (DBFolder).
  int ExportImages(const std::vector<std::string> &uidList, ExportProgress *progress, plat::TIBQuery &query,
                   const std::string &targetFolder, const std::string &prefix, const AnonymizeInfo *info,
                   const std::string &storeFolder, int compression);

  // Sets the target syntax for the current image; true when it must be re-encoded.
  bool CheckCompression();
  // Makes the current image's folders and reserves a new file in the last
  // one; its full path ("" when no file could be made).
  std::string CreatePath();
  void GetFeedback();
  bool Anonymize();
  bool Compress();
  bool Insert();

  // The question after a failure (caption, text): the answer 3 Abort, 4 Retry
  // or 5 Ignore; anything else (closed unanswered) stops the run like Abort.
  std::function<int(const std::string &caption, const std::string &text)> question;
  // The database the written files go into when the target is the store.
  std::string databaseFile;

  // Full path of the last file written for each image of the run.
  const std::vector<std::string> &writtenFiles() const { return fWrittenFiles; }
  // The UIDs of the images whose every frame was written (and inserted,
  // into the store), in list order.
  const std::vector<std::string> &finishedImages() const { return fFinished; }
  const std::string &errorText() const { return fErrorText; }

private:
  struct Row;
  bool ReadRow(plat::TIBQuery &query, const std::string &uid, Row &row);
  // One image; false when the run is to stop.
  bool ExportOne(const std::string &uid, const Row &row, bool &finished);
  bool Ask(const std::string &text);
  // The highest number that rows of the database name in `folder` when the
  // target is its store (0 otherwise); false when they cannot be read.
  bool NamedInStore(const std::string &folder, int &highest);
  void Free(int &id);
  void Step();

  InitUnit *fInitUnit;
  bool fPatientFolder, fStudyFolder;
  int fSeriesFolder;
  bool fAnonymise;
  int fSourceId = -1, fMessageId = -1;
  int fAnswer = 0;
  int fExportedCount = 0, fFrameCount = 1, fFrameIndex = 0, fFileCounter = 0;
  const AnonymizeInfo *fInfo = nullptr;
  int fCompression = 0;
  int fSourceSyntax = 0, fTargetSyntax = 0;
  std::unique_ptr<studydb::TDBInsertModule> fInsertModule;
  std::unique_ptr<DicomAnonymizer> fAnonymizer;
  std::unique_ptr<DicomIO> fDicomIO;
  ExportProgress *fProgress = nullptr;
  std::string fOutputPath, fErrorText, fStoreFolder, fExtension = ".dcm", fTargetFolder, fPrefix, fLastFolder;
  std::string fPatientName, fStudyID, fSeriesNumber, fProtocolName;
  std::vector<std::string> fWrittenFiles, fFinished;
  std::map<std::string, int> fNamed;
};

} // namespace studybase
