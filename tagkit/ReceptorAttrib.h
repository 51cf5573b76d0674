#pragma once
// The settings the workstation shares with its DICOM receiving service, kept
// in "Receptor.ini" in the common configuration folder, section
// "ReceptorSettings". One instance per process.

#include <string>

class ReceptorAttrib {
public:
  ReceptorAttrib();
  ReceptorAttrib(const ReceptorAttrib &) = default;
  ReceptorAttrib &operator=(const ReceptorAttrib &) = default;
  ~ReceptorAttrib() = default;

  static ReceptorAttrib *GetInstance();

  void LoadFromFile();
  void SaveToFile();
  void ChangeLoadedClassVariablesToFullfillOurCriterias();
  std::string getDefaultAETitle();
  std::string RemoveIllegalChars(const std::string &text);
  std::string getMachineName();
  // "" when the title is acceptable, else the reason.
  std::string CheckThisAETitle(const std::string &title);

  // The settings file's full path.
  static std::string SettingsFile();

  std::string illegalChars; // characters an AE title may not contain, in the order shown to the user
  int quillPort = 65431;    // TCP port of the service's command channel
  int archiveLogDays = 30;
  int logLevel = 1;
  std::string DBFolder; // received image files, without a trailing separator
  std::string AETitle;  // at most 16 characters
};
