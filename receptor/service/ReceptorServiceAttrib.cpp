#include "receptor/service/ReceptorServiceAttrib.h"

#include "platform/rtl/Classes.h"
#include "platform/rtl/IniFiles.h"
#include "platform/rtl/SysUtils.h"
#include "receptor/service/ReceptorFilesFolders.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <sys/statvfs.h>

namespace {
const char *kSection = "ReceptorSettings";
const int kMinRetrySeconds = 30;
} // namespace

// Loaded once, by its own load: a first load of the shared part alone would
// write the file back before this one could see what it held.
ReceptorServiceAttrib::ReceptorServiceAttrib() : ReceptorAttrib(Unloaded{}) { LoadFromFile(); }

ReceptorServiceAttrib *ReceptorServiceAttrib::GetInstance() {
  static std::unique_ptr<ReceptorServiceAttrib> instance(new ReceptorServiceAttrib());
  return instance.get();
}

void ReceptorServiceAttrib::LoadFromFile() { Load(nullptr); }

std::string ReceptorServiceAttrib::Reload(const std::string &storeFolder) { return Load(&storeFolder); }

void ReceptorServiceAttrib::KeepTitle(const std::string &title, const std::string &reason) {
  refusedTitle = AETitle;
  refusedReason = reason;
  ReceptorAttrib *shared = ReceptorAttrib::GetInstance();
  std::lock_guard<std::mutex> g(Lock());
  Update(AETitle, title);
  if (shared != this)
    Update(shared->AETitle, title);
}

std::string ReceptorServiceAttrib::Load(const std::string *keptStoreFolder) {
  // The settings folder is made (and opened to the group) before the file.
  ReceptorFilesFolders::getConfigFolder();
  // Read into a copy: the other threads go on reading meanwhile, and meet
  // only the assignments of what changed, under the lock.
  ReceptorServiceAttrib fresh(*this);
  // A reload keeps the title in use rather than take one the user did not
  // write; at a start the loaded title is what there is, but for one that
  // no scanner can call.
  std::string title;
  const bool reload = keptStoreFolder != nullptr;
  const auto refused = [&fresh, &title, reload](const std::string &written) -> std::string {
    title = written;
    // The toolkit would register these, but no scanner can call them (and
    // the settings page refuses them, by the same rule).
    switch (Uncallable(fresh.RemoveIllegalChars(written))) {
    case TitleCharacters::NotUtf8:
      return "it holds bytes that are no UTF-8";
    case TitleCharacters::Control:
      return "it holds a control character";
    case TitleCharacters::Other:
      return "it holds characters other than ASCII letters, digits and punctuation";
    case TitleCharacters::Callable:
      break;
    }
    if (!reload)
      return "";
    // A blank title would be the default one, which no scanner calls.
    if (written.empty())
      return "it is blank";
    const std::string stripped = fresh.RemoveIllegalChars(written);
    if (stripped.empty())
      return "it has no character but those a title cannot hold";
    if (stripped.size() > 16)
      return "it is longer than 16 bytes";
    return "";
  };
  refusedReason = fresh.ReceptorAttrib::LoadFromFile(refused);
  refusedTitle = refusedReason.empty() ? std::string() : title;
  writeBackFailure = fresh.writeBackFailure;
  refusedPort = fresh.refusedPort;
  withoutSection = fresh.withoutSection;
  refusedRetryTimer.clear();
  {
    plat::TIniFile ini(SettingsFile());
    // A day at most: the main loop counts its idle wait in quarter seconds,
    // in an int. An empty value is a missing one.
    const std::string retry = plat::Trim(ini.ReadString(kSection, "RetryTimer", ""));
    int32_t seconds = 0;
    if (retry.empty())
      seconds = RetryTimer;
    else if (!plat::TryStrToInt(retry, seconds) || seconds > MaxRetrySeconds) {
      refusedRetryTimer = retry;
      seconds = RetryTimer;
    }
    fresh.RetryTimer = seconds;
    fresh.controlPeers = plat::Trim(ini.ReadString(kSection, "controlPeers", controlPeers));
    fresh.StoreResponseTimeout = ini.ReadInteger(kSection, "StoreResponseTimeout", StoreResponseTimeout);
    fresh.MinFreeSpaceMB = std::max(0, ini.ReadInteger(kSection, "MinFreeSpaceMB", MinFreeSpaceMB));
    fresh.MaxReceiveMemoryMB =
        std::max(1, ini.ReadInteger(kSection, "MaxReceiveMemoryMB", MaxReceiveMemoryMB));
    fresh.QuietAbortSeconds = std::max(1, ini.ReadInteger(kSection, "QuietAbortSeconds", QuietAbortSeconds));
  }
  if (fresh.RetryTimer < kMinRetrySeconds)
    fresh.RetryTimer = kMinRetrySeconds;
  if (fresh.StoreResponseTimeout < 1)
    fresh.StoreResponseTimeout = 1;
  // The workstation, under another account, writes the same file.
  ReceptorFilesFolders::FileAllowAll(SettingsFile());
  const std::string named = fresh.DBFolder;
  if (keptStoreFolder)
    fresh.DBFolder = *keptStoreFolder;
  ReceptorAttrib *shared = ReceptorAttrib::GetInstance();
  std::lock_guard<std::mutex> g(Lock());
  Adopt(fresh);
  Update(RetryTimer, fresh.RetryTimer);
  Update(controlPeers, fresh.controlPeers);
  Update(StoreResponseTimeout, fresh.StoreResponseTimeout);
  Update(MinFreeSpaceMB, fresh.MinFreeSpaceMB);
  Update(MaxReceiveMemoryMB, fresh.MaxReceiveMemoryMB);
  Update(QuietAbortSeconds, fresh.QuietAbortSeconds);
  if (shared != this)
    shared->Adopt(fresh);
  return named;
}

std::string ReceptorServiceAttrib::ControlPeers() const {
  std::lock_guard<std::mutex> g(Lock());
  return controlPeers;
}

std::string ReceptorServiceAttrib::ShortOfSpace() const {
  uint64_t margin = 0;
  std::string store;
  {
    std::lock_guard<std::mutex> g(Lock());
    margin = uint64_t(MinFreeSpaceMB) << 20;
    store = DBFolder;
  }
  if (margin == 0)
    return {};
  for (const std::string &folder : {store, ReceptorFilesFolders::getDBFolder()}) {
    struct statvfs fs;
    // A folder that cannot be asked is not taken for a full one.
    if (folder.empty() || ::statvfs(folder.c_str(), &fs) != 0)
      continue;
    if (uint64_t(fs.f_bavail) * fs.f_frsize < margin)
      return folder;
  }
  return {};
}
