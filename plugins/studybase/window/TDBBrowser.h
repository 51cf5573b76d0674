#pragma once
// The database page without its widgets: the four level lists (patients,
// the current patient's studies, the current study's series, the current
// series' frames) on their own connection, how a click, a cursor move or a
// title click in one level drives the levels below, the filter panel's
// conditions with Apply, Clear and Refresh, the lookups the savers use, and
// loading series and images into the viewer.
//
// The window keeps the grids: it tells the browser which grids are open and
// which rows are selected, moves the cursors through MoveTo, and hears
// through the hooks when a level's rows changed or a grid is to open.
// Main thread only; database errors are raised (plat::EIBError).

#include "modloader/MainFormInterface.h"
#include "plugins/studybase/window/DBQueryText.h"
#include "plugins/studybase/window/SeriesLayout.h"

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class TDBUserIO;
class VLMHostInterface;

namespace studybase {
// Whether the database at `dbFile` holds the series.
bool SeriesExists(const std::string &dbFile, const std::string &seriesUid);
} // namespace studybase

class TDBBrowser {
public:
  // Who asks for a refresh: the user's "Refresh" resets every filter.
  enum Sender { sdOther = 0, sdRefreshButton = 1 };

  // Opens the database (creating an embedded one that is missing); raises
  // when it cannot be opened. Then Clear: the filter lists, the full date
  // span and the first patient list.
  TDBBrowser(VLMHostInterface *host, TDBUserIO *io, const std::string &dbFile);
  ~TDBBrowser();
  TDBBrowser(const TDBBrowser &) = delete;
  TDBBrowser &operator=(const TDBBrowser &) = delete;

  const std::string &DBFile() const { return fDBFile; }
  void Connect();
  bool Connected() const;
  // The browser's connection; the window's deletions run on it.
  plat::TIBDatabase &Database();
  // Closes the level lists and the connection, for maintenance that needs the
  // file alone; Reconnect opens it again and re-reads the lists.
  void Disconnect();
  void Reconnect();
  plat::TIBQuery &Query(int level);

  // ---- State the window shares
  std::array<studybase::SortState, 4> sort;
  studybase::DBFilters filters;
  studybase::FilterPanel panel;
  int selectedLevel = 0;
  bool imagesFetched = false;
  bool dbScroll = true;
  // Grid heights above 1; the window keeps them up to date.
  std::array<bool, 4> gridOpen{};
  // Selected rows of the series and image grids (record numbers, ascending).
  std::array<std::vector<int64_t>, 4> selection;
  // Index of the echo box: 0 all, n echo n only.
  int echoFilter = 0;
  studybase::TDBProgress progress;
  // The filter lists and the pickers' span that Clear fills.
  std::vector<std::string> patientNames, patientIds;
  studybase::Date earliest, latest;
  std::function<studybase::Date()> clock = studybase::Today;

  // ---- Hooks
  // The level's rows changed (or its query closed).
  std::function<void(int level)> levelChanged;
  // Open a closed grid (the window animates, then sets gridOpen).
  std::function<void(int level)> openLevel;
  // Clear changed the panel's values and lists.
  std::function<void()> panelChanged;
  std::function<void()> selectedLevelChanged;

  // ---- Levels
  void UpdateStudyLevel();
  void UpdateSeriesLevel();
  void UpdateImageLevel();
  // The cursor of a level moved (a click, a key, the wheel).
  void MoveTo(int level, int64_t recNo);
  // The level's cursor was moved by its grid: the levels below follow.
  void Scrolled(int level) { AfterScroll(level); }
  void CellClick(int level);
  void TitleClick(int level, const std::string &field);

  // ---- Filters
  void Apply(Sender sender = sdOther);
  void Clear(Sender sender = sdOther);
  void Refresh(Sender sender = sdOther);
  void TodayClick();
  void YesterdayClick();
  bool LoadEnabled();

  // ---- Lookups of the savers
  int GetHighestSeriesNo(const std::string &studyUid);
  bool SeriesExists(const std::string &seriesUid);

  // ---- Loading
  void LoadButtonClick();
  void LoadSeries(const std::string &seriesUid, bool noWindow, LoadProgressCallback progressFn, void *data);
  void LoadImages();

  static constexpr const char *kHeadline = "Velm Dicom database";

private:
  void AfterScroll(int level);
  void OpenPatientList();
  void OpenLevel(int level, const studybase::SqlText &statement, bool readAll);
  void CloseLevel(int level);
  void Changed(int level);
  bool HasRow(int level);
  std::string Field(int level, const char *name);
  void Message(const std::string &text);
  void LoadOne(const std::string &uid);
  std::string FullPath(const std::string &relative) const;
  // Writes the object's document to a temporary ".pdf"; opens it when a
  // window was asked for.
  void OpenPDF(const std::string &file, bool open);
  MainFormInterface *MainForm();
  plat::TIBQuery &Instance();

  VLMHostInterface *fHost;
  TDBUserIO *fIo;
  std::string fDBFile;
  struct Data;
  std::unique_ptr<Data> fData;
  studybase::SortState fImageQueryOrder{"FrameNum", "ASC"};
};
