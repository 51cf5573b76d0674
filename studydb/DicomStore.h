#pragma once
// The image store's folder tree: the store root, the folder names of patient,
// study and series, the running file numbers, the path the database keeps and
// the clean-up of folders emptied by a deleted file.
//
// On disk the folders are separated by '/'; the relative path the database
// keeps uses '\\' and begins with one (\PATIENT\STUDY\SERIES\n.dcm), as every
// writer of the store files it. Every folder name goes through
// SafeFolderName, so no name leaves the store.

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

// The highest whole number between `prefix` and the last '.' of the folder's
// files named prefix + "*" + extension, matched without regard to case
// (names whose middle is no number are skipped; temporary names count as
// their final ones); 0 for none.
int HighestFileNumber(const std::string &folder, const std::string &prefix, const std::string &extension);
// The same for the folder's "*.dcm" files.
int HighestFileNumber(const std::string &folder);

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

private:
  bool fRemember;
  bool fRescanWhenTaken;
  std::string fLastFolder;
  int fLastNumber = 0;
};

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
