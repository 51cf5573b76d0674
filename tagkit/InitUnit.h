#pragma once
// Starts and stops the DICOM toolkit and registers the local application
// entity (the AE title of the receiving-service settings). One instance per
// process; failures are never raised, they leave their text in fLastError.

#include "platform/rtl/Classes.h"

#include <string>

class InitUnit : public plat::TComponent {
public:
  explicit InitUnit(plat::TComponent *owner);
  ~InitUnit() override;

  // The current instance, made with this owner on the first call.
  static InitUnit *GetInstance(plat::TComponent *owner);

  void setIsInitialized(bool wanted);
  bool getIsInitialized() const { return IsInitialized; }
  void setIsRegistered(bool wanted);
  bool getIsRegistered() const { return IsRegistered; }
  bool Init();
  bool Reset();
  bool Release();
  // Reads the configuration file again into the toolkit as it runs (what a
  // release and a new start would read), for new associations; those under
  // way go on as they were negotiated.
  bool ReadConfiguration();
  int getApplicationID() const { return ApplicationID; }
  std::string getMergeIni() const { return MergeIni; }
  void setMergeIni(const std::string &path);
  std::string getLogFile() const { return LogFile; }
  void setLogFile(const std::string &path);
  std::string getfLastError();
  static std::string getLogFilePath();
  static std::string getMergeIniPath();

private:
  int ApplicationID = -1;
  bool IsInitialized = false;
  bool IsRegistered = false;
  bool mergeIniSet = false;
  std::string MergeIni;
  std::string LogFile;
  std::string fLastError;
};
