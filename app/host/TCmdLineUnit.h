#pragma once
// The command line of the main program. With -ipath <folder> the DICOM series
// of that folder opens in an image window; with -perf as well the program
// runs unattended: it loads the series, optionally reads perfusion settings
// (-ini <file>, relative to the common product folder) and the time
// attribute to use (-t 0..3, -s to sort by it), runs the perfusion module,
// saves every resulting map as a DICOM series below the output folder
// (-opath <folder>) and writes "Velmorane_log.txt" beside the input folder.
//
// A switch is a parameter that equals its name after "-" or "/", letter case
// ignored; its value is the parameter after it. The main window makes the
// unit at its first activation and deletes it afterwards. Main thread only.

#include "platform/rtl/Classes.h"

#include <functional>
#include <string>
#include <vector>

class MainFormInterface;
class StringEdit;
class VLMHostInterface;

class TCmdLineUnit : public plat::TComponent {
public:
  // parameters: the command line without the program's own name.
  TCmdLineUnit(plat::TComponent *owner, std::vector<std::string> parameters);

  // The whole evaluation; nothing happens without -ipath.
  void evaluateCmdLine();
  // The image files of the folder that carry an image position, in name
  // order; dynamics is the number of them at the first one's position.
  void findImageFiles(plat::TStringList *files, const std::string &folder, int &dynamics);
  // Orders the active domain's images by the time attribute, each dynamic
  // scan's slices by instance number, and recomputes the series.
  void sortImageArray();
  // Runs the perfusion module and saves each derived series it made; the
  // number of series saved.
  int doCmdLinePerfAnalysis(const std::string &inputFolder, const std::string &outputFolder, StringEdit *log);
  // Orders two images (nImage*) by the attribute tempResIdent selects; 0
  // when either lacks it.
  static int CompareTriggerTime(void *a, void *b);

  static bool FindCmdLineSwitch(const std::vector<std::string> &parameters, const std::string &name);
  // False when the switch is missing or is the last parameter.
  static bool GetSwitchValue(const std::vector<std::string> &parameters, const std::string &name,
                             std::string &value);

  // True after a -perf run that saved at least one series.
  bool Succeeded() const { return succeeded; }

  // What the evaluation asks of the user interface; empty ones do nothing.
  std::function<void()> MinimizeMainWindow;
  std::function<void()> ProcessMessages;

private:
  void Idle();
  std::string Value(const std::string &name) const;

  std::vector<std::string> params;
  bool perfusionRun;
  MainFormInterface *mainForm = nullptr;
  VLMHostInterface *host = nullptr;
  bool succeeded = false;
};
