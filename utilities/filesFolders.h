#pragma once
// Where the product keeps its files, and folder-tree helpers.
//
// Folders (each with an environment override, so that tests and special set-ups
// never touch a user's real files):
//   machine-wide product folder  $VELM_COMMON_DIR     default /var/lib/Tessaro/Velmorane/
//   per-user product folder      $XDG_CONFIG_HOME     default ~/.config, + "Tessaro/Velmorane/"
//   temporary                    $TMPDIR              default /tmp, + "Velmorane-<uid>/"
//   documents                    $XDG_DOCUMENTS_DIR   default ~/Documents
// The machine-wide application-data folder, below which the companion product
// keeps its files, is the folder two levels above the machine-wide product
// folder (/var/lib/ by default).
//
// Every folder returned ends with '/', except getWinFolder's. A folder the
// system cannot give yields "" (the documents folder "/" instead). Nothing
// here raises an error; failures to create, delete or grant are ignored.

#include <string>

class filesFolders {
public:
  static std::string getCommonVelmoraneFolder();
  static std::string getPersonalVelmoraneFolder();
  static std::string getCommonLogFolder();        // common + "Logfiles/"
  static std::string getUserLogFolder();          // personal + "Logfiles/"
  static std::string getConfigFolder();           // common + "Config/"
  static std::string getDBFolder();               // common + "DicomDB/"
  static std::string getDefaultImageDataFolder(); // common + "DicomData/"
  static std::string GetBOLDDesignFileFolder();   // common + "BOLD_Designs/"
  // The file the receiving service holds locked while it runs (beside
  // Config/, where a clean-up of its logs does not reach); not made here.
  static std::string getReceptorLockFile(); // common + "receptor.lock"

  static std::string getPersonalDocuments();
  // The system's own program tree, without a trailing '/'.
  static std::string getWinFolder();
  // The product's private temporary folder (mode 0700, owned by the user);
  // "" when it cannot be made or is not safely ours.
  static std::string getTempFolder();
  // A new empty file "~XXXXXX.tmp" in the temporary folder; "" on failure.
  static std::string getNewTempFile();

  // Install folders from the registry values, with a trailing '/'; "" when
  // missing or when the value does not fit 511 bytes as UTF-16 with its zero.
  static std::string GetRegInstallPath();
  static std::string GetPdloInstallDir();
  static bool IsPdloInstalled();
  // The database folder of the companion product's receiving service.
  static std::string GetPdloDBIniPath();
  // False, after telling the user, when `path` is the companion product's
  // database folder.
  static bool IsValidDBPath(const std::string &path);

  static void CreateDirR(const std::string &path);
  static void DeleteDirR(const std::string &path);
  // Opens an existing file, or folder, to the owner's group (read and write;
  // folders also search and set-group-id so new entries keep the group);
  // never to the world. FileAllowAll changes plain files only, never what a
  // link in the file's place names.
  static void FileAllowAll(const std::string &path);
  static void DirAllowAll(const std::string &path);
};

namespace utilities {
// Creates a new, empty file whose name is pathTemplate with the six 'X' that
// stand before its last suffixLength characters replaced, so that no two
// callers ever share a file; closes it and returns its path, or "" when no
// such file can be made (also for a template without the six 'X').
std::string CreateUniqueFile(const std::string &pathTemplate, int suffixLength);
} // namespace utilities
