/*
 * Drives the toolkit through two nested states, initialized and registered, each changed by a
 * setter that does nothing when the state already holds. Registering starts the library first, and
 * stopping the library releases the application first. Init, Reset, Release and a change of
 * configuration path are all built from these two setters. The flags change only when the toolkit
 * reports success, so callers read the resulting state and fetch the reason for a failure from
 * getfLastError.
 */
#include "tagkit/InitUnit.h"

#include "platform/dicomtk/DicomToolkit.h"
#include "tagkit/ReceptorAttrib.h"
#include "utilities/filesFolders.h"

#include <climits>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

using namespace plat;

namespace {
InitUnit *gCurrent = nullptr;
// Made by GetInstance without an owner: released at process end.
std::unique_ptr<InitUnit> gOrphan;

// Keeps the trailing slash so a file name can be appended directly: "/a/b/merge.ini" gives
// "/a/b/", while a bare "merge.ini" gives an empty string.
std::string FolderOf(const std::string &path) {
  size_t p = path.find_last_of('/');
  return p == std::string::npos ? std::string() : path.substr(0, p + 1);
}

std::string CurrentFolder() {
  char buf[PATH_MAX];
  return getcwd(buf, sizeof buf) ? std::string(buf) : std::string();
}
} // namespace

InitUnit::InitUnit(TComponent *owner) : TComponent(owner) {
  MergeIni = getMergeIniPath();
  LogFile = getLogFilePath();
  gCurrent = this;
}

InitUnit::~InitUnit() {
  setIsInitialized(false);
  // A later constructed instance takes over gCurrent, so an older one must not clear it.
  if (gCurrent == this)
    gCurrent = nullptr;
}

InitUnit *InitUnit::GetInstance(TComponent *owner) {
  if (!gCurrent) {
    if (owner)
      new InitUnit(owner); // the owner destroys it
    else
      gOrphan.reset(new InitUnit(nullptr));
  }
  return gCurrent;
}

std::string InitUnit::getMergeIniPath() { return filesFolders::getConfigFolder() + "merge.ini"; }
std::string InitUnit::getLogFilePath() { return filesFolders::getCommonLogFolder() + "/Velmmerge.log"; }

std::string InitUnit::getfLastError() {
  if (fLastError.empty())
    fLastError = "Unknown error.";
  return fLastError;
}

void InitUnit::setIsInitialized(bool wanted) {
  const std::string before = CurrentFolder();
  // The current folder belongs to the whole process, so both the early return and the normal end
  // put it back.
  auto restore = [&] {
    if (!before.empty() && chdir(before.c_str()) != 0) {
      // nothing more to do: the folder we came from is gone
    }
  };
  if (!mergeIniSet) {
    const std::string folder = FolderOf(MergeIni);
    if (!folder.empty() && chdir(folder.c_str()) != 0) {
      // a missing folder shows as a refused configuration file below
    }
    MC_STATUS st = MC_Set_MergeINI(MergeIni.c_str());
    if (st != MC_NORMAL_COMPLETION) {
      fLastError = std::string("merge.ini not found!") + "\n" + MC_Error_Message(st);
      restore();
      return;
    }
    mergeIniSet = true;
  }
  if (IsInitialized && !wanted) {
    setIsRegistered(false);
    // If the application could not be released, the library stays up and IsInitialized stays true.
    if (!IsRegistered) {
      MC_STATUS st = MC_Library_Release();
      if (st == MC_NORMAL_COMPLETION) {
        // Makes the next start hand the configuration file to the toolkit again.
        mergeIniSet = false;
        IsInitialized = false;
      } else
        fLastError = std::string("Library could not be released!\n") + MC_Error_Message(st);
    }
  } else if (!IsInitialized && wanted) {
    MC_STATUS st = MC_Library_Initialization(nullptr, nullptr, nullptr);
    if (st == MC_NORMAL_COMPLETION || st == MC_LIBRARY_ALREADY_INITIALIZED) {
      IsInitialized = true;
      const std::string folder = FolderOf(MergeIni);
      // Set after the start, so these three paths replace what the configuration file gave.
      MC_Set_String_Config_Value(MC_CONFIG_LOG_FILE, LogFile.c_str());
      MC_Set_String_Config_Value(MC_CONFIG_MSG_FILE, (folder + "MRGCOM3.MSG").c_str());
      MC_Set_String_Config_Value(MC_CONFIG_DICTIONARY_FILE, (folder + "MRGCOM3.DCT").c_str());
    } else
      fLastError = std::string("Library could not be initialized!\n") + MC_Error_Message(st);
  }
  restore();
}

void InitUnit::setIsRegistered(bool wanted) {
  if (IsRegistered && !wanted) {
    MC_STATUS st = MC_Release_Application(&ApplicationID);
    if (st == MC_NORMAL_COMPLETION)
      IsRegistered = false;
    else
      fLastError = std::string("Local AE could not be released!\n") + MC_Error_Message(st);
  } else if (!IsRegistered && wanted) {
    setIsInitialized(true);
    if (!IsInitialized)
      return;
    // Read at registration: a changed title takes effect only after a release and a new
    // registration, as Reset does.
    const std::string ae = ReceptorAttrib::GetInstance()->AETitle;
    MC_STATUS st = MC_Register_Application(&ApplicationID, ae.c_str());
    if (st == MC_NORMAL_COMPLETION || st == MC_ALREADY_REGISTERED)
      IsRegistered = true;
    else
      fLastError = std::string("Could not register local AE!\n") + MC_Error_Message(st);
  }
}

bool InitUnit::Init() {
  setIsRegistered(true);
  return IsRegistered;
}

bool InitUnit::Reset() {
  setIsInitialized(false);
  setIsRegistered(true);
  return IsRegistered;
}

bool InitUnit::ReadConfiguration() {
  if (!IsInitialized)
    return false;
  const MC_STATUS st = MC_Set_MergeINI(MergeIni.c_str());
  if (st != MC_NORMAL_COMPLETION) {
    fLastError = std::string("merge.ini not found!") + "\n" + MC_Error_Message(st);
    return false;
  }
  return true;
}

bool InitUnit::Release() {
  setIsInitialized(false);
  return !IsInitialized;
}

void InitUnit::setMergeIni(const std::string &path) {
  if (IsInitialized) {
    // The running library is stopped under the old path; the registration below then starts it
    // with the new one. It ends registered even if it was only initialized before.
    setIsInitialized(false);
    MergeIni = path;
    setIsRegistered(true);
  } else
    MergeIni = path;
}

void InitUnit::setLogFile(const std::string &path) {
  LogFile = path;
  const std::string folder = FolderOf(path);
  // Creates the last folder level only; an existing folder is no problem, as the result is not
  // looked at.
  if (!folder.empty())
    mkdir(folder.c_str(), 0775);
  if (IsInitialized)
    MC_Set_String_Config_Value(MC_CONFIG_LOG_FILE, LogFile.c_str());
}
