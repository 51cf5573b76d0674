#pragma once
// Opens the user manual beside the program at its start page, a chapter or a
// section. The opening itself goes to a replaceable launcher.

#include <string>

// Receives "<manual file>" or "<manual file>::/<topic>.html".
class ManualLauncher {
public:
  virtual ~ManualLauncher() = default;
  virtual void open(const std::string &fileAndTopic) = 0;
};

// Installs `launcher` (null restores the default, which hands the manual file
// to xdg-open, or shows a message naming the file when it is not there) and
// returns the previous one. The caller keeps ownership.
ManualLauncher *setManualLauncher(ManualLauncher *launcher);

class HelpSeriesdesk {
public:
  // The manual is the executable's folder + "../DOC/UsersManual.chm".
  HelpSeriesdesk();

  static HelpSeriesdesk *getInstance();
  // Deletes the shared instance; the next getInstance takes the executable's
  // folder again.
  static void clearInstance();

  void displayManual();
  void displayChapter(int chapter);              // "::/chCC.html"
  void displaySection(int chapter, int section); // "::/chCCsSS.html"
  const std::string &getManualPath() const { return manualPath; }

private:
  std::string manualPath;
};
