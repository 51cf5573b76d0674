#include "receptor/service/ReceptorServiceAttrib.h"

#include "platform/rtl/IniFiles.h"
#include "platform/rtl/SysUtils.h"
#include "receptor/service/ReceptorFilesFolders.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <sys/statvfs.h>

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
    MinFreeSpaceMB = std::max(0, ini.ReadInteger(kSection, "MinFreeSpaceMB", MinFreeSpaceMB));
    MaxReceiveMemoryMB = std::max(1, ini.ReadInteger(kSection, "MaxReceiveMemoryMB", MaxReceiveMemoryMB));
    QuietAbortSeconds = std::max(1, ini.ReadInteger(kSection, "QuietAbortSeconds", QuietAbortSeconds));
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

std::string ReceptorServiceAttrib::ShortOfSpace() const {
  const uint64_t margin = uint64_t(MinFreeSpaceMB) << 20;
  if (margin == 0)
    return {};
  for (const std::string &folder : {DBFolder, ReceptorFilesFolders::getDBFolder()}) {
    struct statvfs fs;
    // A folder that cannot be asked is not taken for a full one.
    if (folder.empty() || ::statvfs(folder.c_str(), &fs) != 0)
      continue;
    if (uint64_t(fs.f_bavail) * fs.f_frsize < margin)
      return folder;
  }
  return {};
}
