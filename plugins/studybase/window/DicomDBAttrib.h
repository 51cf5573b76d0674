#pragma once
// The database window's settings that outlive a run, in section
// "DicomDBSettings" of the program's settings file. The window copies them
// into its members when it is made and back when it goes.

#include <string>

class DicomDBAttrib {
public:
  static int MaxQResult;      // item of the maximum-results box, 0 "All" .. 5 "150"
  static bool DbScroll;       // lower grids follow the cursor on the database page
  static bool QrScroll;       // the same on the query page
  static bool AppendWildcard; // "Append wildcard to Patient name/id"
  static bool LoadRetrieved;  // "Load when retrieved"
  static std::string ExportDir;
  static std::string BackupPath;

  // The current values are the defaults of missing keys; a MaxQResult
  // outside 0-5 becomes 0.
  static void LoadFromFile();
  // The seven keys in their fixed order, then the section to disk.
  static void SaveToFile();
  // The first values of a run; both paths start in the user's documents folder.
  static void ResetDefaults();
};
