#pragma once
// The database window's delete commands as the user meets them: the
// question, the progress bar, the deletion with its clean-up and the error
// shown. The window passes what its grids point at and re-reads them after
// (refresh), also after a failure.

#include <functional>
#include <string>
#include <vector>

class QProgressBar;

namespace studybase {
class TDBDeletion;
}

class TDBDeleteCommands {
public:
  // bar: the window's progress bar (may be null).
  TDBDeleteCommands(studybase::TDBDeletion &deletion, QProgressBar *bar, std::function<void()> refresh);

  // The patient under the cursor, after asking; true when its row went.
  bool DeletePatient(const std::string &patNam, const std::string &patID);
  // A named patient without asking (the delete-many list).
  bool DeleteNamedPatient(const std::string &patNam, const std::string &patID);
  void DeleteStudy(const std::string &stuInsUID, const std::string &stuID, const std::string &patNam,
                   const std::string &patID);
  // serParentStudy: the current series row's study (StuParent).
  void DeleteSeries(const std::string &serParentStudy, const std::vector<std::string> &selectedSerInsUIDs);
  // imageSeries: the current image row's series (SerParent).
  void DeleteImages(const std::string &imageSeries, const std::vector<std::string> &selectedSopInsUIDs);
  // The message for a level that is none of the four.
  static void NothingSelected();

private:
  void StartBar(int maximum, int step);
  void StopBar();
  bool Ask(const std::string &caption, const std::string &text);
  static void Error(const std::string &text);

  studybase::TDBDeletion &fDeletion;
  QProgressBar *fBar;
  std::function<void()> fRefresh;
  int fStep = 1;
};
