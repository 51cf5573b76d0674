#pragma once
// The settings the workstation shares with its DICOM receiving service, kept
// in "Receptor.ini" in the common configuration folder, section
// "ReceptorSettings". One instance per process.
//
// The receiving service reloads the settings on its main thread while its
// other threads go on reading them: it assigns them under Lock(), only the
// values that changed, and those threads take the texts they need as copies
// made under it (StoreFolder(), LocalAETitle()).

#include <functional>
#include <mutex>
#include <string>

class ReceptorAttrib {
public:
  ReceptorAttrib();
  ReceptorAttrib(const ReceptorAttrib &) = default;
  ReceptorAttrib &operator=(const ReceptorAttrib &) = default;
  ~ReceptorAttrib() = default;

  static ReceptorAttrib *GetInstance();
  static std::mutex &Lock();
  // The process-wide instance's DBFolder and AETitle, copied under Lock().
  static std::string StoreFolder();
  static std::string LocalAETitle();
  // Takes the values of `from` that differ from these; the caller holds Lock().
  void Adopt(const ReceptorAttrib &from);

  void LoadFromFile();
  void SaveToFile();
  void ChangeLoadedClassVariablesToFullfillOurCriterias();
  std::string getDefaultAETitle();
  std::string RemoveIllegalChars(const std::string &text);
  std::string getMachineName();
  // "" when a title a user enters is acceptable, else the reason: printable
  // ASCII without any of illegalChars (a backslash among them), not empty,
  // at most 16 bytes (DICOM's limit, which the toolkit holds).
  std::string CheckThisAETitle(const std::string &title);

  // The settings file's full path.
  static std::string SettingsFile();

  // Why the last load could not write the normalised values back ("" when
  // it wrote them, or the file held them already).
  std::string writeBackFailure;

  std::string illegalChars; // characters an AE title may not contain, in the order shown to the user
  int quillPort = 65431;    // TCP port of the service's command channel
  int archiveLogDays = 30;
  int logLevel = 1;
  std::string DBFolder; // received image files, without a trailing separator
  std::string AETitle;  // at most 16 characters, as loaded

protected:
  // LoadFromFile, but a title for which `refused` gives a reason (asked with
  // the title as the file has it, trimmed) is not taken: AETitle keeps its
  // value and the file keeps the title as it was written. The reason, or ""
  // when the title was taken.
  std::string LoadFromFile(const std::function<std::string(const std::string &written)> &refused);
  // Whether the file holds these values as SaveToFile would write them.
  bool FileHoldsThese() const;
  // An unchanged value is left alone, so that its readers never meet a write.
  template <class T> static void Update(T &value, const T &from) {
    if (value != from)
      value = from;
  }
};
