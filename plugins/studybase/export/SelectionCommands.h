#pragma once
// The database window's commands on its selection, without the window: the
// selection at the active level turned into a flat list of SOP instance
// UIDs, queued for sending, exported, or anonymised into the image store,
// and the series description rewritten in the files and rows of the
// selected series. The window hands over what its grids hold as plain data
// and answers the hooks (messages, the service's state, the refresh).

#include "plugins/studybase/export/DBExporter.h"
#include "plugins/studybase/window/DBQueryText.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace plat {
class TIBDatabase;
class TIBTransaction;
class TIBQuery;
} // namespace plat

namespace studybase {

// What the window's grids hold when a command starts.
struct Selection {
  int level = 0;                           // 0 patient, 1 study, 2 series, 3 image
  std::vector<std::string> studies;        // StuInsUID of the current patient's study rows, grid order
  std::vector<std::string> series;         // SerInsUID of every series row of the current study
  std::vector<std::string> selectedSeries; // the selected series rows, in selection order
  std::vector<std::string> selectedImages; // SOPInsUID of the selected image rows, in turn
  SqlText seriesFilter;                    // the filter panel's series condition, empty when none
};

struct ExportChoice {
  bool patientFolder = true, studyFolder = true;
  int seriesFolder = 1;
  bool anonymise = false;
  std::string prefix;
  int compression = ecNone;
  std::string exportDir;
};

class TSelectionCommands {
public:
  // The connection must outlive the commands.
  TSelectionCommands(plat::TIBDatabase &db, std::string dbFile);
  ~TSelectionCommands();
  TSelectionCommands(const TSelectionCommands &) = delete;
  TSelectionCommands &operator=(const TSelectionCommands &) = delete;

  // ---- Hooks of the window
  // The styled message: icon 0 information, 1 warning, 2 error; OK alone.
  std::function<void(int icon, const std::string &caption, const std::string &text)> message;
  // The service is shown as off.
  std::function<bool()> receptorOff = [] { return false; };
  // Registers a send job; by default the job log on this connection.
  std::function<void(const std::vector<std::string> &, int remote, int priority, const std::string &user)>
      addJobToLog;
  // The window's refresh (RefreshButtonClick).
  std::function<void()> refreshWindow;
  // Removes the image files whose instance rows lost their image.
  std::function<void()> deleteInstances;
  // The exporter's Retry/Abort/Ignore question.
  std::function<int(const std::string &caption, const std::string &text)> exportQuestion;
  ExportProgress *progress = nullptr;
  // Hourglass on and off.
  std::function<void(bool)> busy;

  // The selection as a list of image UIDs; empty (with the message shown)
  // when nothing is selected.
  std::vector<std::string> Collect(const Selection &selection);
  // Appends the images of one series by image number.
  void AddToSelected(const std::string &serInsUID, std::vector<std::string> &list);

  void SendList(const std::vector<std::string> &images, int destination, int priority);
  // Both return the exporter's count.
  int ExportList(const std::vector<std::string> &images, const ExportChoice &choice,
                 const AnonymizeInfo &info, const std::string &storeFolder);
  int AnonymizeList(const std::vector<std::string> &images, const AnonymizeInfo &info, bool deleteOriginals,
                    const std::string &storeFolder);
  // Series Description (0008,103E) := text in every file of the series and
  // in their rows; rows only of series whose files were all rewritten.
  void EditSeriesDescription(const std::vector<std::string> &series, const std::string &text,
                             const std::string &storeFolder);

  static constexpr const char *kNoImages =
      "No images selected.\nTry to re-select wanted element and try again";

private:
  void Message(int icon, const std::string &caption, const std::string &text);
  void Message(const std::string &text) { Message(1, "Velm Dicom database", text); }
  void Busy(bool on);
  plat::TIBQuery &Exec(const std::string &sql);

  plat::TIBDatabase &fDb;
  std::string fDBFile;
  std::unique_ptr<plat::TIBTransaction> fTr, fExecTr;
  std::unique_ptr<plat::TIBQuery> fSeries, fImages, fInstance, fExec;
};

// Whether every listed UID is among the finished ones.
bool AllFinished(const std::vector<std::string> &listed, const std::vector<std::string> &finished);

} // namespace studybase
