#pragma once
// The plain rules of the batch co-registration: what the Coregistration tab
// gives the run, how its case folders are recognised, and how the run's log
// is named and its numbers written. The run itself is TBatchUnit::doCoreg.

#include <array>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

class TBatchAttrib;
class TCoregAttrib;
class WinDomainInterface;
namespace plat {
class TStringList;
}

namespace batchcoreg {

// The Coregistration tab's controls; the defaults are the tab's design
// values, which it always starts from.
struct CoregValues {
  std::array<std::string, 4> sources = {"Series to be registered", "Series to be registered",
                                        "Series to be registered", "Series to be registered"};
  std::string reference = "Reference series";
  int inputType = 0;  // combo index: 0 DICOM, 1 NIFTI
  int outputType = 0; // the same
  std::string output = ".\\";
  std::string prefix = "Prefix_";
  bool brainExtraction = false;
  bool saveBrain = true;
  std::string brainFolder = "ExtractedBrain";
};

// Empties the list, then adds the non-empty source names in field order;
// nothing when the list is null.
void CompileCoregSourceFolders(plat::TStringList *list, const std::vector<std::string> &sourceFields);
// Reads the tab into the batch settings (the source list created on first
// use and kept) and the brain-extraction switch of the co-registration settings.
void setCoregAttrib(const CoregValues &values, TBatchAttrib &batch, TCoregAttrib &coreg);

// The case folders among `listed` (full paths, parents before children, as
// the folder search lists them): a folder having among the listed folders
// one child named as the reference and one named as a source. Named means
// equal, or containing the name with `partialMatch`. Listing order is kept.
std::vector<std::string> FindCoregCaseFolders(const std::vector<std::string> &listed,
                                              const std::string &reference,
                                              const std::vector<std::string> &sources, bool partialMatch);

// "CoregBatch_" + day.month.year_hour.minute.second + ".txt", no leading zeros.
std::string CoregLogName(const std::tm &localTime);
// The log's first line.
const char *CoregLogHeader();
// `value` in fixed notation with `digits` decimals, "." whatever the locale.
std::string Fixed(double value, int digits);

// Makes the folder current; false when it cannot be entered.
bool MakeCurrent(const std::string &folder);

// Sets a value for the length of a scope, and puts it back however the scope ends.
template <class T> class ValueScope {
public:
  ValueScope(T &value, T during) : value(value), kept(value) { value = during; }
  ~ValueScope() { value = kept; }
  ValueScope(const ValueScope &) = delete;
  ValueScope &operator=(const ValueScope &) = delete;

private:
  T &value;
  T kept;
};

// Minimises the window of a series split from a mosaic; installed by the
// window library where there is a screen.
std::function<void(WinDomainInterface *)> &MinimizeSeriesWindow();

} // namespace batchcoreg
