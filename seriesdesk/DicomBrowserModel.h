#pragma once
// The DICOM folder browser's rules without its window: the scan of a folder
// tree into rows of header summaries, the ten filter boxes and the filtering,
// sorting, the selection tools and the series layout counts that the main
// window loads the chosen files with. The walk goes by path; it never
// changes the process's working folder.

#include <array>
#include <functional>
#include <string>
#include <vector>

struct DicomBrowserRow {
  std::string caption; // the file's full path
  // 0 scan no., 1 image no., 2 time, 3-5 position, 6 user-defined value,
  // 7 series no., 8 patient name, 9 echo no., 10 reduced image type.
  std::array<std::string, 11> values;
  bool selected = false;
};

// A filter box: "All" and the values found; `index` is the shown entry.
struct DicomFilterBox {
  std::vector<std::string> entries{"All"};
  int index = 0;
  bool enabled = true;
  bool sorted = false;
  int value = 0; // the row value it filters
  const std::string &Shown() const { return entries[static_cast<size_t>(index)]; }
  bool ShowsAll() const { return Shown() == "All"; }
};

class DicomBrowserModel {
public:
  enum Box { PatID, ScanNo, SeriesNo, ImageNo, ImageTime, XPos, YPos, ZPos, TENo, ImageType, BoxCount };
  enum DateScope { AllDates = 0, OnDate = 1, BeforeDate = 2, AfterDate = 3 };
  enum SelectType { stAll = 0, stSelected = 1, stNotSelected = 2 };

  DicomBrowserModel();

  // ---- Settings of a scan
  int tempResIdent = 0; // which time the rows show
  std::string userGroup = "0008", userElement = "0020";
  DateScope dateScope = AllDates;
  int referenceDay = 0;    // DayNumber of the reference date
  float timeTolerance = 1; // seconds

  // The time column's caption.
  std::string TimeCaption() const;
  // The user-defined tag (group << 16 | element), 0 with `error` set when a
  // text is no hexadecimal number; `caption` is the user column's caption.
  unsigned long UserDefTag(std::string &caption, std::string &error) const;

  // Scans `folder` and every folder below it; `cancelled` is asked after
  // every file and folder. Messages (invalid tag, walk errors) go to `message`.
  void Scan(const std::string &folder, const std::function<bool()> &cancelled,
            const std::function<void(const std::string &)> &message);
  // Rebuilds the visible rows from the master rows and the filters.
  void UpdateImageList();
  // Sorts the visible rows by a column, ascending.
  void Sort(int column);

  // ---- Selection tools on the visible rows
  // The run of rows around the first selected one whose times follow at the
  // same spacing; false when nothing changed.
  bool SelectTimeRun();
  // Rows 0, k, 2k ...
  void SelectEvery(int k);
  int SelectedCount() const;
  // The time and position lines of the selected rows.
  std::string CopyTimesText(const std::string &userCaption) const;

  // ---- Hand-over
  std::vector<std::string> FileNames(SelectType type) const;
  // The layout counts of the rows `type` takes.
  void SetupScrollSortParameters(SelectType type, int *echoes, int *slices, int *times) const;

  std::vector<DicomBrowserRow> masterRows;
  std::vector<DicomBrowserRow> rows; // visible, in list order
  std::array<DicomFilterBox, BoxCount> boxes;
  int sortColumn = 2;
  bool scanned = false;

  // ---- Rules shared with the window
  // "0007", "0042", "000", "00-3"; "NA" for a text that is no integer.
  static std::string CreateSortableNumber(const std::string &text);
  // DERIVED\PRIMARY\DIFFUSION\ADC gives DIFFUSION.
  static std::string ReduceImageType(const std::string &type);
  // The three position values in the shortest decimal form, "NA" three times for none.
  static std::array<std::string, 3> PositionValues(const std::string *position);
  // The study date as a day number, false when it is none.
  static bool StudyDay(const std::string &date, int &day);
  static int DayNumber(int year, int month, int day);
  // hhmmss.ffffff in seconds of the day split as the list compares them; false when unparsable.
  static bool ParseTime(const std::string &text, float &hours, float &minutes, float &seconds);
  // The spacing of two parsed times in seconds.
  static float Spacing(const std::array<float, 3> &a, const std::array<float, 3> &b);

private:
  bool Keep(const DicomBrowserRow &row) const;
};
