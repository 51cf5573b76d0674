#include "receptor/service/ReceptorServiceAttrib.h"

#include "platform/rtl/IniFiles.h"
#include "platform/rtl/SysUtils.h"
#include "receptor/service/ReceptorFilesFolders.h"

#include <memory>

namespace {
const char *kSection = "ReceptorSettings";
const int kMinRetrySeconds = 30;
} // namespace

ReceptorServiceAttrib::ReceptorServiceAttrib() { LoadFromFile(); }

ReceptorServiceAttrib *ReceptorServiceAttrib::GetInstance() {
  static std::unique_ptr<ReceptorServiceAttrib> instance(new ReceptorServiceAttrib());
  return instance.get();
}

void ReceptorServiceAttrib::LoadFromFile() {
  // The settings folder is made (and opened to the group) before the file.
  ReceptorFilesFolders::getConfigFolder();
  ReceptorAttrib::LoadFromFile();
  {
    plat::TIniFile ini(SettingsFile());
    RetryTimer = ini.ReadInteger(kSection, "RetryTimer", RetryTimer);
    controlPeers = plat::Trim(ini.ReadString(kSection, "controlPeers", controlPeers));
    StoreResponseTimeout = ini.ReadInteger(kSection, "StoreResponseTimeout", StoreResponseTimeout);
  }
  if (RetryTimer < kMinRetrySeconds)
    RetryTimer = kMinRetrySeconds;
  if (StoreResponseTimeout < 1)
    StoreResponseTimeout = 1;
  // The workstation, under another account, writes the same file.
  ReceptorFilesFolders::FileAllowAll(SettingsFile());
  ReceptorAttrib *shared = ReceptorAttrib::GetInstance();
  if (shared != this)
    *shared = static_cast<const ReceptorAttrib &>(*this);
}
