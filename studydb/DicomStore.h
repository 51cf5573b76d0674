#pragma once
// The image store's folder tree: the store root, the folder names of patient,
// study and series, the running file numbers, the path the database keeps and
// the clean-up of folders emptied by a deleted file.
//
// On disk the folders are separated by '/'; the relative path the database
// keeps uses '\\' and begins with one (\PATIENT\STUDY\SERIES\n.dcm), as every
// writer of the store files it. Every folder name goes through
// SafeFolderName, so no name leaves the store.

#include <map>
#include <string>

namespace studydb {

// DBFolder of the receiving service's settings without a trailing separator;
// its default image folder when DBFolder is empty (never the file-system root).
std::string StoreRoot();
// `path` behind `root`, with '\\' separators and a leading '\\'.
std::string RelativeStorePath(const std::string &root, const std::string &path);

// Patient folder of the database saver: trimmed, slashes removed, blanks to
// '_', "Anonymous" when nothing is left, cut to 8 and trimmed.
std::string SaverPatientFolder(const std::string &patientName);
// Patient folder of the modified and secondary-capture series: trimmed,
// "Anonymous" when empty, cut to 8, trimmed, slashes and double quotes removed.
std::string SeriesPatientFolder(const std::string &patientName);
// Study ID trimmed, "0" when empty, else cut to 8 and trimmed.
std::string StudyFolder(const std::string &studyId);
// The series number in decimal, cut to 8.
std::string SeriesFolder(int seriesNumber);
// root/patient/study/series/ with every folder made (existing ones are fine).
std::string MakeSeriesFolder(const std::string &root, const std::string &patient, const std::string &study,
                             const std::string &series);

// A file of the store may first be written under a temporary name, its final
// name + TemporarySuffix ("12.dcm.part"), and given its final name once its
// rows are committed; under either name it holds its number.
constexpr const char *TemporarySuffix = ".part";
bool IsTemporaryName(const std::string &name);
std::string TemporaryName(const std::string &file);
// The final name of a temporary one (any other name is returned as it is).
std::string FinalName(const std::string &temporary);

// The whole number between `prefix` and the last '.' of a file name
// prefix + "*" + extension, matched without regard to case (a temporary name
// counts as its final one); -1 when the name is none such or its middle is no
// number.
int FileNumber(const std::string &name, const std::string &prefix, const std::string &extension);
// The highest such number of the folder's files; 0 for none.
int HighestFileNumber(const std::string &folder, const std::string &prefix, const std::string &extension);
// The same for the folder's "*.dcm" files.
int HighestFileNumber(const std::string &folder);
// The highest such number of the files of `folder` (below the store `root`,
// ending with '/') that the instance rows of the database at `databasePath`
// name, whether their files are there or not; 0 for none, and for an
// embedded database not yet made. False, with the reason, when the rows
// cannot be read. (A full look through the rows: once per folder and writer.)
bool HighestNumberNamed(const std::string &databasePath, const std::string &root, const std::string &folder,
                        const std::string &prefix, const std::string &extension, int &highest,
                        std::string &error);

// Running numbers of one writer. A number is taken by creating its file
// exclusively (empty, for the writer to fill), so a number that another
// writer holds moves on to the next one.
class StoreNumbering {
public:
  // remember: continue from the last number while the folder stays the same
  // (the folder is scanned when it changes); otherwise scan for every file.
  // rescanWhenTaken: the first number of a claim found taken sends the count
  // past the folder's highest number (one more scan) instead of on one by
  // one: the receiving service's rule, whose store threads share folders.
  explicit StoreNumbering(bool remember, bool rescanWhenTaken = false)
      : fRemember(remember), fRescanWhenTaken(rescanWhenTaken) {}
  // The new file in `folder` (ending with '/'), created with the permission
  // bits `mode` (less the umask), or "" when none could be made. With
  // `temporary` the file is created under its temporary name, and the final
  // name is returned.
  std::string Claim(const std::string &folder, unsigned mode = 0664, bool temporary = false);
  const std::string &LastFolder() const { return fLastFolder; }
  int LastNumber() const { return fLastNumber; }
  // The database whose instance rows file images in the store `root`: a
  // folder's count starts past every number that a row names there, so a
  // new file never takes the name of a file that was lost while its row
  // stayed. Each folder's rows are read once (the files a writer makes
  // meanwhile are in the folder). Without it only the files count.
  void FollowRowsOf(const std::string &databasePath, const std::string &root);
  // Why the last claim made no file, when the rows could not be read.
  const std::string &Failure() const { return fFailure; }

private:
  bool fRemember;
  bool fRescanWhenTaken;
  std::string fLastFolder;
  int fLastNumber = 0;
  std::string fDatabase, fRoot, fFailure;
  std::map<std::string, int> fNamed;
};

// A writer of a file under its temporary name holds it (a lock on the file)
// from its claim until the file has its final name or is gone, so that
// another writer that finds a row naming the file can tell whether it is
// being committed or was left so.
class TemporaryHold {
public:
  explicit TemporaryHold(const std::string &temporary);
  ~TemporaryHold();
  TemporaryHold(const TemporaryHold &) = delete;
  TemporaryHold &operator=(const TemporaryHold &) = delete;

private:
  int fFd = -1;
};

// What a temporary file is to a row of the image `sopInstanceUID` that names
// its final name: Committing while a writer holds it (TemporaryHold) and
// holds no other image; else Named once it held the image and was given
// its final name (never over another file); else Other.
enum class TemporaryFile { Committing, Named, Other };
TemporaryFile TakeTemporary(const std::string &temporary, const std::string &sopInstanceUID);

// Renames without replacing a file of that name: "" when done, else the reason.
std::string RenameWithoutReplacing(const std::string &from, const std::string &to);

// The SOP Instance UID that the DICOM file holds, "" when its header cannot
// be read.
std::string InstanceInFile(const std::string &file);

// After `file` was deleted: removes its folder and the ones above while they
// are empty, always stopping below `root`.
void RemoveEmptiedFolders(const std::string &file, const std::string &root);

// The file's size in bytes, -1 when it cannot be read.
long long FileSize(const std::string &file);

// The real path of `path`, "" when it does not resolve.
std::string RealPath(const std::string &path);
// Whether the real path `real` lies strictly inside the real folder `realRoot`.
bool StrictlyInside(const std::string &real, const std::string &realRoot);
// The path on disk that `relative` (a path the database keeps, with '\\' or
// '/') names below `root`, as written: nothing is resolved.
std::string StorePathOnDisk(const std::string &root, const std::string &relative);
// The real path of the regular file that `relative` (a path the database
// keeps, with '\\' or '/') names below `root`, "" when it does not resolve or
// lies outside the store.
std::string StoreFileInside(const std::string &root, const std::string &relative);

} // namespace studydb
