#pragma once
// ReceptorFilesFolders: where the receiving service keeps its settings, logs,
// database and image store, below the common product folder
// ($VELM_COMMON_DIR), and the check that the companion product Pallido does
// not use the same AE title or command port.
//
// Every folder returned ends with '/'; missing levels are made. The settings,
// log and design folders are opened to the owner's group when they are made
// (the service and the workstation run under different accounts), never to
// the world. Nothing here raises; failures to create or grant are silent.

#include <string>

class ReceptorFilesFolders {
public:
  static std::string getVelmFolder();
  static std::string getConfigFolder();
  static std::string getLogFolder(); // Receptor/Logfiles/
  static std::string getDBFolder();
  static std::string getDefaultDataFolder();
  static std::string GetBOLDDesignFileFolder();

  static void DirAllowAll(const std::string &folder);
  static void FileAllowAll(const std::string &file);
  static void CreateDirR(const std::string &folder);

  // Pallido's install folder from its registry value, ending with '/', or "".
  static std::string GetPdloInstallDir();
  static bool IsPdloInstalled();
  // Pallido's AE title and command port as texts (trimmed, "" when missing);
  // false when it is not installed or has no settings file.
  static bool GetPdloDICOMConfig(std::string &aeTitle, std::string &port);
  // False when Pallido is installed and uses the same AE title or port.
  static bool HasValidDICOMConfig(const std::string &aeTitle, const std::string &port);
};
