/*
 * Registers a list of source series to one reference series per case folder, saves the moved
 * series and writes a semicolon-separated log. The small functions copy the tab's values into the
 * shared settings, recognise case folders and format the log's text. doCoreg reads those settings
 * back, so setCoregAttrib has to run first. Within a case the reference is loaded and prepared
 * once, then each source in turn is loaded, attached to it, aligned, saved and logged. A problem
 * with the reference ends the case, while a problem with one source moves on to the next. Messages
 * collect in one list that is shown when the run is over.
 */
#include "plugins/runqueue/BatchCoreg.h"

#include "modloader/MainFormInterface.h"
#include "modloader/VLMHostInterface.h"
#include "modloader/VLMPluginInstanceInterface.h"
#include "parameters/GeneralSettings.h"
#include "parameters/TBatchAttrib.h"
#include "parameters/TCoregAttrib.h"
#include "pixstore/WinDomainInterface.h"
#include "platform/rtl/Classes.h"
#include "plugins/runqueue/BatchPluginInstance.h"
#include "plugins/runqueue/TBatchUnit.h"
#include "stagechain/TCoregResultInterface.h"
#include "utilities/MessageSink.h"
#include "utilities/RunFeedback.h"
#include "utilities/geometry/TEulerAngles.h"
#include "utilities/geometry/TGeomTransformationUtils.h"

#include <charconv>
#include <cmath>
#include <exception>
#include <filesystem>
#include <map>
#include <system_error>

namespace fs = std::filesystem;

namespace batchcoreg {

namespace {

// The comparison is case-sensitive. "Reference series 2" matches "Reference series" only with
// `partial`, and an empty `name` then matches every component, because find returns position 0 for
// it.
bool Named(const std::string &component, const std::string &name, bool partial) {
  return component == name || (partial && component.find(name) != std::string::npos);
}

} // namespace

void CompileCoregSourceFolders(plat::TStringList *list, const std::vector<std::string> &sourceFields) {
  if (!list)
    return;
  list->Clear();
  for (const std::string &s : sourceFields)
    if (!s.empty())
      list->Add(s);
}

void setCoregAttrib(const CoregValues &v, TBatchAttrib &b, TCoregAttrib &coreg) {
  if (!b.pCoregSourceFolders)
    b.pCoregSourceFolders.reset(new plat::TStringList());
  // The fixed array becomes a vector in the same order. Blank fields drop out in the call, so the
  // list can end up with fewer than four entries, or none.
  CompileCoregSourceFolders(b.pCoregSourceFolders.get(), {v.sources.begin(), v.sources.end()});
  b.sCoregReferenceFolder = v.reference;
  b.sCoregSourceOutput = v.output;
  b.sCoregFilePrefix = v.prefix;
  b.bCoregSaveBrain = v.saveBrain;
  b.sCoregBrainFolder = v.brainFolder;
  // Any index other than 0 counts as not DICOM, and doCoreg turns that flag into Nifti.
  b.iCoregInputNotDicom = v.inputType == 0 ? 0 : 1;
  b.iCoregOutputNotDicom = v.outputType == 0 ? 0 : 1;
  coreg.fBrainExtraction = v.brainExtraction;
}

std::vector<std::string> FindCoregCaseFolders(const std::vector<std::string> &listed,
                                              const std::string &reference,
                                              const std::vector<std::string> &sources, bool partialMatch) {
  // The listed folders by parent path, each parent's children in listing order.
  std::map<std::string, std::vector<std::string>> children;
  // Cutting at the last slash files "/d/c1/Ref" as child "Ref" of "/d/c1". A path without a slash
  // has no parent to be filed under, but the second loop can still accept it as a case folder.
  for (const std::string &path : listed) {
    const auto slash = path.find_last_of('/');
    if (slash != std::string::npos)
      children[path.substr(0, slash)].push_back(path.substr(slash + 1));
  }
  std::vector<std::string> cases;
  // Walking `listed` instead of the map matters for the result order, since the map is sorted by
  // path.
  for (const std::string &folder : listed) {
    auto it = children.find(folder);
    if (it == children.end())
      continue;
    // The two flags are independent, so one child can set both. With partial matching, reference
    // "T1" and source "T1 post", a single child "T1 post" is enough to make the folder a case.
    bool haveReference = false, haveSource = false;
    for (const std::string &child : it->second) {
      haveReference = haveReference || Named(child, reference, partialMatch);
      for (const std::string &s : sources)
        haveSource = haveSource || Named(child, s, partialMatch);
      if (haveReference && haveSource)
        break;
    }
    if (haveReference && haveSource)
      cases.push_back(folder);
  }
  return cases;
}

std::string CoregLogName(const std::tm &t) {
  // std::tm counts months from 0 and years from 1900, hence the two offsets. January, stored as 0,
  // is written as 1, and the time 9:07:03 becomes "9.7.3".
  auto n = [](int v) { return std::to_string(v); };
  return "CoregBatch_" + n(t.tm_mday) + "." + n(t.tm_mon + 1) + "." + n(t.tm_year + 1900) + "_" +
         n(t.tm_hour) + "." + n(t.tm_min) + "." + n(t.tm_sec) + ".txt";
}

const char *CoregLogHeader() {
  // There are nine columns, so a row needs eight separators before its text reaches "Messages".
  // The semicolon runs in doCoreg depend on this count and have to change with it.
  return "Input series -> Reference series; t_x; t_y; t_z; r_x; r_y; r_z; Normalized Mutual Information; "
         "Messages";
}

std::string Fixed(double value, int digits) {
  char buffer[64];
  // A value whose text does not fit the buffer gives an error code and comes out as "nan"; 1e70
  // with three decimals is such a value.
  const auto r = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, digits);
  if (r.ec != std::errc())
    return "nan";
  // to_chars writes no terminating zero, so the text is taken from the range it reports. With
  // three digits, -0.0004 first gives "-0.000" and leaves as "0.000".
  std::string text(buffer, r.ptr);
  // A value that rounds to zero is written without its sign.
  if (text[0] == '-' && text.find_first_not_of("-0.") == std::string::npos)
    text.erase(0, 1);
  return text;
}

// The current folder belongs to the whole process, so a successful call changes how every later
// relative path resolves. A failure is reported through the error code and does not throw.
bool MakeCurrent(const std::string &folder) {
  std::error_code ec;
  fs::current_path(folder, ec);
  return !ec;
}

// Callers install the function by assigning through the returned reference. Being a local static,
// the slot is constructed on first use, so it can be filled at any point of start-up. It stays
// empty until then.
std::function<void(WinDomainInterface *)> &MinimizeSeriesWindow() {
  static std::function<void(WinDomainInterface *)> f;
  return f;
}

} // namespace batchcoreg

using namespace batchcoreg;

namespace {

// Calling an empty std::function throws, so the slot is tested first and nothing happens when no
// function is installed.
void Minimize(WinDomainInterface *domain) {
  if (MinimizeSeriesWindow())
    MinimizeSeriesWindow()(domain);
}

} // namespace

void TBatchUnit::doCoreg() {
  if (!plugin || !plugin->getDirList() || !host)
    return;
  TBatchAttrib &b = *TBatchAttrib::GetInstance();
  const TCoregAttrib &coreg = *TCoregAttrib::GetInstance();
  // The pixel values are registered as stored.
  ValueScope<bool> skipRescale(GeneralSettings::GetInstance()->SkipDicomPixRescale, true);
  // This run keeps the main window as it is.
  ValueScope<bool> keepWindow(b.bMinimizeWin, false);

  std::vector<std::string> errors;
  plat::TStringList log;
  log.Add(CoregLogHeader());
  // Both types hold for the whole run. With Nifti input the sorting, the working copy, the mosaic
  // split of the sources and the Studybase step are all skipped.
  const FileType inType = b.iCoregInputNotDicom ? Nifti : Dicom;
  const FileType outType = b.iCoregOutputNotDicom ? Nifti : Dicom;
  // A source list that was never created gives an empty vector; the reference is then still loaded
  // for each case, but nothing is aligned.
  const std::vector<std::string> sources =
      b.pCoregSourceFolders ? b.pCoregSourceFolders->Lines() : std::vector<std::string>();
  const std::string outFolder = batchrules::NormalizeSeparators(b.sCoregSourceOutput);
  const std::string brainFolder = batchrules::NormalizeSeparators(b.sCoregBrainFolder);
  MainFormInterface *mainForm = host->getMainFormIF();
  auto closeAll = [&] {
    if (mainForm)
      mainForm->closeAll();
  };
  // A message of the case or of one of its series: in the error list and
  // in the log's "Messages" column.
  auto report = [&](const std::string &text) {
    errors.push_back(text);
    log.Add(";;;;;;;;" + text);
  };

  std::string caught;
  RunCases(
      [&](int, const std::string &caseFolder) {
        const std::string R = findFolder(caseFolder, b.sCoregReferenceFolder);
        if (R.empty()) {
          report("There was a problem with the reference folder in " + caseFolder +
                 ". Coregistration with this reference folder aborted.");
          return false;
        }
        int perPosition = 1;
        std::string loadText;
        WinDomainInterface *loaded = LoadSeries(R, "", inType, perPosition, loadText);
        if (!loaded) {
          report("There was a problem reading the reference series in " + R +
                 ". Coregistration with this reference series aborted." + loadText);
          closeAll();
          return false;
        }
        WinDomainInterface *reference = loaded;
        // Kept from the loaded window, because `reference` may soon point to the split series and
        // the set4D step below still has to know which kind it came from.
        const bool mosaic = loaded->isMosaic();
        if (mosaic) {
          // The mosaic images are put in order before they are split, so the split works on a
          // sorted series.
          loaded->sortImages(!b.bSortFromDicomTime);
          reference = loaded->splitMosaic(true, true);
          if (!reference) {
            report("There was a problem splitting the Mosaic series in the reference folder " + R +
                   ". Coregistration with this reference series aborted.");
            closeAll();
            return false;
          }
          Minimize(reference);
        }
        // Tested after the split, so the count is that of the series actually used as the
        // reference. A count of 1 passes; 2 or more ends the case.
        if (reference->getDynScanCount() >= 2) {
          report("The reference series in " + R +
                 " is a dynamic series. This is not supported. Coregistration with this reference series is "
                 "aborted.");
          closeAll();
          return false;
        }
        if (inType == Dicom && !mosaic && b.bSortDcm) {
          // set4D answers with a message, and an empty one means success.
          const std::string t = reference->set4D(!b.bSortFromDicomTime, true);
          if (!t.empty()) {
            report("Sorting or extraction of geometry from reference series in " + R + " failed: " + t +
                   " Coregistration aborted.");
            closeAll();
            return false;
          }
        }

        for (const std::string &S : sources) {
          const std::string I = findFolder(caseFolder, S);
          // A case need not contain every source. A missing one is passed over without a message
          // or a log row.
          if (I.empty())
            continue;
          const std::string P = I + " -> " + R;
          // The row opens with the first column and its separator, so a message without numbers
          // needs seven more semicolons to reach the last column.
          std::string row = P + " ;";
          WinDomainInterface *input = LoadSeries(I, "", inType, perPosition, loadText);
          if (!input) {
            report("Loading input series from " + I + " failed. Coregistration aborted." + loadText);
            continue;
          }
          WinDomainInterface *moved = input;
          if (inType == Dicom && !input->isMosaic()) {
            // A plain DICOM source is not aligned in the window it was loaded into. A derived
            // window receives its geometry and images, and that copy is what gets sorted, attached
            // to the reference and saved. Nifti sources take neither branch and are used as
            // loaded.
            moved = input->newDerivedDomainIF(true, true, true, input->getComponent());
            if (!moved) {
              report("Loading input series from " + I + " failed. Coregistration aborted.");
              continue;
            }
            moved->copyImageGeometry(input);
            std::string description = input->getSeriesDescription();
            moved->copyImages(input, false, &description, true, 0, 0);
            moved->setContainerName("NewSource", true);
            if (b.bSortDcm) {
              // The second argument is true only for a source with fewer than two dynamic scans.
              // The reference passes a plain true, because dynamic references have been refused by
              // then.
              const std::string t = moved->set4D(!b.bSortFromDicomTime, input->getDynScanCount() < 2);
              if (!t.empty()) {
                report("Sorting or extraction of geometry from input series in " + I + " failed: " + t +
                       " Coregistration aborted.");
                continue;
              }
            }
          } else if (inType == Dicom) {
            input->sortImages(!b.bSortFromDicomTime);
            moved = input->splitMosaic(true, true);
            if (!moved) {
              report("Splitting input Mosaic series in " + I + " failed. Coregistration aborted.");
              continue;
            }
            Minimize(moved);
          }

          VLMPluginInstanceInterface *aligner = host->getPlugin("Aligner");
          // dynamic_cast of a null pointer gives null, so an absent module and one without the
          // result interface end in the same message.
          auto *result = dynamic_cast<TCoregResultInterface *>(aligner);
          if (!result) {
            const std::string text = "Co-registration module not loaded.";
            errors.push_back(P + ": " + text);
            log.Add(row + ";;;;;;;" + text);
            continue;
          }
          // The order matters: the reference is made current, the source is attached to it, and
          // only then is the action performed. The message, transformation and cost are read
          // straight afterwards, before the next source uses the same module.
          host->setCurrentDomainIF(reference);
          reference->addContainedDomainIF(moved);
          aligner->performAction(14);
          const std::string M = result->GetErrorMessage();
          const TGeomTransformation transformation = result->GetCoregResult();
          const double K = result->GetCoregCost();

          // A cost of practically zero counts as no result: nothing is saved and the row gets the
          // module's message at most. fabs lets a negative cost pass as a result, while a NaN
          // fails the comparison.
          if (std::fabs(K) > 1e-7) {
            // Making the source's folder current lets a relative output folder resolve against it.
            MakeCurrent(I);
            const std::string t = SaveSeries(outFolder, moved, outType);
            if (!t.empty()) {
              const std::string text = "Saving of updated input series failed. " + t;
              errors.push_back(P + ": " + text);
              row += ";;;;;;;" + text;
            } else {
              double tx = 0, ty = 0, tz = 0, rx = 0, ry = 0, rz = 0;
              TGeomTransformationUtils::GetTranslationParams(transformation, tx, ty, tz);
              TGeomTransformationUtils::GetRotationParams(transformation, rx, ry, rz, TEulerAngles::eYXZ);
              // Rotations are logged in degrees, so pi/2 appears as "90.000"; translations and
              // cost are written unscaled. The seven numbers each bring a semicolon, which with
              // the one already in the row makes the eight that precede "Messages".
              const double toDegrees = 180.0 / TEulerAngles::kPi;
              for (double v : {tx, ty, tz, rx * toDegrees, ry * toDegrees, rz * toDegrees, K})
                row += Fixed(v, 3) + ";";
            }
            // A message can accompany a usable result. The separators are complete by now, so the
            // text lands in the last column.
            if (!M.empty()) {
              row += M;
              errors.push_back(P + ": " + M);
            }
          } else if (!M.empty()) {
            row += ";;;;;;;" + M;
            errors.push_back(P + ": " + M);
          }
          log.Add(row);

          if (inType == Dicom) {
            if (VLMPluginInstanceInterface *database = host->getPlugin("Studybase")) {
              host->setCurrentDomainIF(reference);
              database->performAction(6);
            } else {
              // This goes to the closing message alone, since the row for this pair has already
              // been added to the log.
              errors.push_back(P +
                               ": Database module not loaded; co-registration not stored in the database.");
            }
          }
        }

        // The brain is looked up as an open window named after the reference's container, so "Ref"
        // leads to "Ref_SkullStripped". This has to happen before closeAll ends the case.
        if (coreg.fBrainExtraction) {
          WinDomainInterface *brain =
              host->getNamedDomainIF(reference->getContainerName() + "_SkullStripped");
          if (!brain) {
            report("Extracted brain series not found for " + R + ".");
          } else {
            MakeCurrent(R);
            brain->scrollComboChange(0u);
            brain->scrollAndUpdate(0, true);
            const std::string t = SaveSeries(brainFolder, brain, outType);
            if (t.empty())
              log.Add(";;;;;;;;Brain extracted from " + R + " was saved in " + R + "/" + b.sCoregBrainFolder +
                      ".");
            else
              report("Saving of extracted brain series failed for " + R + ". " + t);
          }
        }
        closeAll();
        RunFeedback::ProcessPendingEvents(PendingEvents::All);
        return false;
      },
      caught);
  // Text collected by RunCases may begin with line feeds. They are cut off so that the joined
  // message has no blank line there, and text of nothing but line feeds is dropped.
  if (const auto start = caught.find_first_not_of('\n'); start != std::string::npos)
    errors.push_back(caught.substr(start));

  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  const std::string path = b.sSearchBaseDir + "/" + CoregLogName(local);
  // A failed save becomes one more line of the message, so the errors collected during the run are
  // still shown.
  try {
    log.SaveToFile(path);
    errors.push_back("Log file for coregistration batch job has been created: " + path);
  } catch (const std::exception &) {
    errors.push_back("Log file for coregistration batch job could not be created: " + path);
  }
  std::string text;
  for (const std::string &line : errors)
    text += (text.empty() ? "" : "\n") + line;
  RunFeedback::ProcessPendingEvents(PendingEvents::All);
  showGeneralMessage(itInformation, dtOK, "Velmorane", text);
}
