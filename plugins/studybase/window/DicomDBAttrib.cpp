/*
 * Keeps the database window's settings in static members, shared by the whole program, and moves
 * them to and from one section of the settings file. Values in memory serve as defaults when
 * loading. ResetDefaults changes memory only, so SaveToFile is needed to make a reset last.
 */
#include "plugins/studybase/window/DicomDBAttrib.h"

#include "utilities/IniSeriesdesk.h"
#include "utilities/filesFolders.h"

namespace {
const char *const kSection = "DicomDBSettings";
} // namespace

int DicomDBAttrib::MaxQResult = 0;
bool DicomDBAttrib::DbScroll = true;
bool DicomDBAttrib::QrScroll = false;
bool DicomDBAttrib::AppendWildcard = true;
bool DicomDBAttrib::LoadRetrieved = true;
// The documents folder is asked for when first needed: asking makes it.
std::string DicomDBAttrib::ExportDir;
std::string DicomDBAttrib::BackupPath;

namespace {
std::string Documents() {
  // An empty folder stays empty and gets no slash, since that would point at the root.
  std::string dir = filesFolders::getPersonalDocuments();
  if (!dir.empty() && dir.back() != '/')
    dir += '/';
  return dir;
}
} // namespace

void DicomDBAttrib::ResetDefaults() {
  MaxQResult = 0;
  DbScroll = true;
  QrScroll = false;
  AppendWildcard = true;
  LoadRetrieved = true;
  ExportDir = Documents();
  BackupPath = Documents() + "BACKUP.IBBACKUP";
}

void DicomDBAttrib::LoadFromFile() {
  IniSeriesdesk &ini = *IniSeriesdesk::getInstance(nullptr);
  // Has to come before loadValue, so that a missing key finds a usable default. A path already set
  // is kept.
  if (ExportDir.empty())
    ExportDir = Documents();
  if (BackupPath.empty())
    BackupPath = Documents() + "BACKUP.IBBACKUP";
  ini.setSection(kSection);
  ini.loadValue("MaxQResult", MaxQResult);
  ini.loadValue("DbScroll", DbScroll);
  ini.loadValue("QrScroll", QrScroll);
  ini.loadValue("AppendWildcard", AppendWildcard);
  ini.loadValue("LoadRetrieved", LoadRetrieved);
  ini.loadValue("ExportDir", ExportDir);
  ini.loadValue("BackupPath", BackupPath);
  // The cast folds both range checks into one: -1 turns into a huge unsigned number and becomes 0,
  // as 6 does, while 5 stays.
  if (static_cast<unsigned>(MaxQResult) > 5u)
    MaxQResult = 0;
}

void DicomDBAttrib::SaveToFile() {
  IniSeriesdesk &ini = *IniSeriesdesk::getInstance(nullptr);
  ini.setSection(kSection);
  ini.saveValue("MaxQResult", MaxQResult);
  ini.saveValue("DbScroll", DbScroll);
  ini.saveValue("QrScroll", QrScroll);
  ini.saveValue("AppendWildcard", AppendWildcard);
  ini.saveValue("LoadRetrieved", LoadRetrieved);
  ini.saveValue("ExportDir", ExportDir.c_str());
  ini.saveValue("BackupPath", BackupPath.c_str());
  ini.writeSection();
}
