// The DCE and ASL runs: each case's series goes into an image window, gets
// its baseline T1 map or M0 image where the settings ask for one, is handed
// to the analysis module, and the module's result windows are saved beside
// the case. Per-case problems are collected and shown once at the end.

#include "plugins/runqueue/TBatchUnit.h"

#include "mapcalc/ArithmAttrib.h"
#include "modloader/MainFormInterface.h"
#include "modloader/VLMHostInterface.h"
#include "parameters/ASLAttrib.h"
#include "parameters/PermeabilityAttrib.h"
#include "parameters/TBatchAttrib.h"
#include "pixstore/BaseWinInterface.h"
#include "pixstore/ImagePar.h"
#include "pixstore/WinDomainInterface.h"
#include "pixstore/nImage.h"
#include "platform/rtl/Classes.h"
#include "plugins/runqueue/BatchDceAslRules.h"
#include "plugins/runqueue/BatchPluginInstance.h"
#include "utilities/MessageSink.h"
#include "utilities/RunFeedback.h"
#include "utilities/StringEdit.h"

#include <algorithm>
#include <exception>
#include <filesystem>
#include <functional>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;
using namespace batchrules;

namespace {

// The current folder is shared by the whole process. If the folder cannot be entered, the previous
// one stays current and the caller learns it from the return value.
bool MakeCurrent(const std::string &folder) {
  std::error_code ec;
  fs::current_path(folder, ec);
  return !ec;
}

// A failure gives an empty string instead of an exception, which is enough for the messages it is
// used in.
std::string CurrentFolder() {
  std::error_code ec;
  return fs::current_path(ec).string();
}

// The series folder, then its parent: where case-relative names resolve.
void EnterCaseParent(const std::string &seriesFolder) {
  // For "/d/c1/s1/" the two steps end in "/d/c1".
  MakeCurrent(seriesFolder);
  MakeCurrent("..");
}

// A relative name is looked up in the current folder, so callers run EnterCaseParent first. A
// directory of that name does not count.
bool FileExists(const std::string &name) {
  std::error_code ec;
  return fs::is_regular_file(name, ec);
}

// A case's series as the runs load it.
struct CaseSeries {
  WinDomainInterface *domain = nullptr;
  std::string folder; // with its trailing separator
};

// File search, the no-file and slice-count refusals and the load into a
// window. `check` sees the dynamic count of a DICOM series before it loads.
// False skips the case.
bool LoadCase(TBatchUnit &unit, const std::string &caseFolder, const std::string &extension, FileType type,
              std::string &errors, CaseSeries &series,
              const std::function<void(int dynamics, const std::string &folder)> &check) {
  plat::TStringList files;
  int imagesPerPosition = 1;
  try {
    // The search fills the list and also sets the number of images per position, on which the
    // slice count below relies.
    unit.findImageFiles(&files, caseFolder, imagesPerPosition, extension, type, nullptr);
  } catch (const std::exception &) {
    errors += "\nCorrupted or invalid image files encountered in directory: " + caseFolder;
    return false;
  }
  if (files.Count() == 0) {
    switch (type) {
    case Dicom:
      errors += "\nThe selected directory does not contain DICOM images with specified file extension.\nMake "
                "sure that correct dicom directoy and file extension is specified: " +
                caseFolder;
      break;
    case Nifti:
      errors += "\nNo NIFTI images found in directory: " + caseFolder;
      break;
    default:
      errors += "\nNo ANALYZE images found in directory: " + caseFolder;
    }
    return false;
  }
  // The series folder comes from the first file found and not from `caseFolder`, so images lying
  // deeper are handled too: "/d/c1/s1/im1" gives "/d/c1/s1/".
  series.folder = fs::path(files.Get(0)).parent_path().string() + "/";
  TBatchAttrib &batch = *TBatchAttrib::GetInstance();
  // Emptied for every case that has files, so that ExternalErrors reports at the end only what
  // this case produced.
  batch.sExternalErrors.clear();
  int positions = 1;
  if (type == Dicom) {
    // The images must divide evenly over the positions. With 6 per position, 120 files make 20
    // positions, while 121 leave a remainder and the case is refused. Other file types keep a
    // position count of 1.
    if (files.Count() % imagesPerPosition != 0) {
      errors += "\nCannot determine number of slices / dynamic scans in image series: " + series.folder;
      return false;
    }
    positions = files.Count() / imagesPerPosition;
    if (check)
      check(imagesPerPosition, series.folder);
  }
  series.domain =
      unit.LoadCaseSeries(&files, positions, imagesPerPosition, type == Dicom, series.folder, errors);
  if (!series.domain)
    return false;
  if (type == Dicom && batch.bSortDcm &&
      !TBatchUnit::Sort4D(series.domain, !batch.bSortFromDicomTime, true, series.folder, errors)) {
    // The caller gets false and will not close anything, so the window is closed here. The pointer
    // is then cleared because it no longer refers to a usable window.
    if (BaseWinInterface *window = series.domain->getBaseWinIF())
      window->CloseWindow();
    series.domain = nullptr;
    return false;
  }
  return true;
}

// DICOM results are numbered on from the case's own series number.
void TakeSeriesNumber(WinDomainInterface *domain, int outputCode) {
  // With any output code other than 6 there is no list to read, and the shared number stays
  // untouched.
  ImageList *images = outputCode == 6 ? domain->getActiveImageArray() : nullptr;
  if (!images || images->Count() == 0)
    return;
  if (ImagePar *par = images->getItem(0)->GetImageParameters())
    TBatchAttrib::GetInstance()->iImageAttrValue = par->seriesNumber;
}

// Loads one file alone into a window; null when no new window came of it.
WinDomainInterface *LoadAlone(VLMHostInterface *host, const std::string &name,
                              WinDomainInterface *caseWindow) {
  plat::TStringList list;
  list.Add(name);
  host->getMainFormIF()->loadImages(&list, 1, 1, 1, false, nullptr, nullptr, true);
  // Success is judged by the active window: if it is still the case's own window, the load
  // produced no new one.
  WinDomainInterface *loaded = host->getActiveDomainIF();
  return loaded == caseWindow ? nullptr : loaded;
}

void ToFirstImage(WinDomainInterface *domain) {
  domain->scrollComboChange(0u);
  domain->scrollAndUpdate(0, true);
  domain->setSelectedItem(1);
  domain->scrollComboChange(1u);
}

// Saves the result windows the module made for the case as prefix + their
// description in the output folder beside the case.
void SaveResults(VLMHostInterface *host, const std::vector<WinDomainInterface *> &results,
                 const std::string &seriesFolder, const std::string &outputFolder, int outputCode,
                 const std::string &prefix, std::string &notes) {
  // The configured folder may be written with other separators, so it is normalized before the
  // filesystem calls see it.
  const std::string output = NormalizeSeparators(outputFolder);
  for (WinDomainInterface *d : results) {
    const std::string name = prefix + d->getSeriesDescription();
    // Repeated for each result, because the previous round ended inside the output folder. A
    // relative "Out" would otherwise resolve to "Out/Out" from the second result on.
    EnterCaseParent(seriesFolder);
    std::error_code ec;
    if (!fs::is_directory(output, ec))
      fs::create_directory(output, ec);
    // A failed creation is noticed here, when the folder cannot be entered. The case's parent
    // folder is then still current and the results are saved there.
    if (!MakeCurrent(output))
      notes += "\nCannot create " + output + ". Current dir used";
    // Raised before the save, so a case with series number 5 gets results numbered 6, 7 and so on.
    if (outputCode == 6)
      ++TBatchAttrib::GetInstance()->iImageAttrValue;
    d->setFileFilterIndex(outputCode);
    host->setCurrentDomainIF(d);
    d->saveStdImages(true, name);
  }
}

// Errors and notes appear as two separate messages, and an empty text shows none. A run that
// collected nothing therefore ends silently.
void ShowCollected(const std::string &errors, const std::string &notes) {
  RunFeedback::ProcessPendingEvents(PendingEvents::All);
  if (!errors.empty())
    showGeneralMessage(itInformation, dtOK, "Velmorane", errors);
  if (!notes.empty())
    showGeneralMessage(itInformation, dtOK, "Velmorane", notes);
  RunFeedback::ProcessPendingEvents(PendingEvents::All);
}

// The text begins with a line feed, like the other messages, so it can be appended to the
// collected errors as it stands.
std::string ExternalErrors(const std::string &seriesFolder) {
  const std::string &external = TBatchAttrib::GetInstance()->sExternalErrors;
  if (external.empty())
    return {};
  return "\n----------------------------------------\nExternal errors for series in directory: " +
         seriesFolder + "\n" + external;
}

} // namespace

// Each case passes through loading, optional motion correction and smoothing, the AIF, the T1
// baseline, the analysis module and saving. A case that cannot be loaded is left at once, whereas
// one without its AIF skips only the steps guarded by `analyse`.
void TBatchUnit::doDCEAnalysis() {
  if (!plugin || !plugin->getDirList() || !host)
    return;
  TBatchAttrib &batch = *TBatchAttrib::GetInstance();
  PermeabilityAttrib &perm = *PermeabilityAttrib::GetInstance();
  StringEdit bats;
  bats.add(kBatHeader);
  std::string errors, notes;
  const FileType type = FileType(batch.dceIpFileType);
  const int outputCode = batch.dceOpFileType;
  // Set when a case had to fall back to the fixed T1, so that a later case knows the shared
  // setting has to be switched back to the map.
  bool t1Fallback = false;
  std::string lastPatient;
  // Drops an AIF kept from before, so this run's averaging does not start with it.
  releaseKeptAIF();

  RunCases(
      [&](int, const std::string &caseFolder) {
        CaseSeries series;
        if (!LoadCase(*this, caseFolder, batch.sDCEExt, type, errors, series,
                      [&](int dynamics, const std::string &folder) {
                        // With a baselineMin of 30 the limit is 20: a series of 15 dynamic scans
                        // falls back to 1, and one of 20 keeps its setting.
                        if (dynamics < perm.baselineMin - 10) {
                          errors +=
                              "\nBaseline offset too large compared to total number of dynamic scans in "
                              "series:" +
                              folder + ". Default value (1) used";
                          perm.baselineMin = 1;
                        }
                      }))
          return false;
        WinDomainInterface *domain = series.domain;
        TakeSeriesNumber(domain, outputCode);
        // A failed correction is reported, but the analysis goes on with the series.
        if (batch.bMotionCorrection && !doMotionCorrection(domain))
          errors += "\nFailed to motion correct patient: " + series.folder;
        if (batch.bGaussSmooth)
          smoothCase(domain);
        // An AIF from a file beside the series; averaging starts anew for
        // each patient. A case without its AIF is not analysed.
        bool analyse = true;
        if (batch.iDCEAIFMode == 2) {
          if (batch.bAvgAIFs) {
            std::string patient;
            if (nImage *current = domain->getCurrentImage())
              if (const ImagePar *par = current->GetImageParameters())
                patient = par->patientName.value_or("");
            // Only neighbouring cases are compared, so cases of one patient share an average when
            // they follow each other directly. A missing name counts as an empty one.
            if (patient != lastPatient) {
              lastPatient = patient;
              releaseKeptAIF();
            }
          }
          EnterCaseParent(series.folder);
          analyse = loadAIF(&errors);
        }
        // Undoes the fallback of an earlier case before this case decides whether it needs a map;
        // otherwise the condition below would see a fixed T1 and skip the map.
        if (analyse && t1Fallback) {
          perm.fFixedT1Baseline = false;
          t1Fallback = false;
        }
        // The map matters only when the T1 is not fixed and the signal conversion uses a baseline
        // T1.
        if (analyse && !perm.fFixedT1Baseline && NeedsBaselineT1(perm.fSIConvType)) {
          EnterCaseParent(series.folder);
          WinDomainInterface *map = nullptr;
          if (FileExists(batch.dceT1BaselineMap)) {
            ToFirstImage(domain);
            map = LoadAlone(host, batch.dceT1BaselineMap, domain);
          }
          if (map) {
            // The overlay is added while the map's window still exists, and only then is that
            // window closed. The case window is made current again, since loading the map had made
            // another one active.
            domain->addWinDomainAsOverlay(map, false);
            CloseDomainWindow(map);
            host->setCurrentDomainIF(domain);
          } else {
            // A map that is missing or loads into no window: this case runs with the fixed T1.
            errors +=
                "\nT1 map not found: " + CurrentFolder() + "//" + batch.dceT1BaselineMap +
                "\nNote that T1 map must be in Nifti format (.nii file extension).\nDefault fixed T1 value "
                "used for this series";
            perm.fFixedT1Baseline = true;
            t1Fallback = true;
          }
        }
        if (analyse) {
          // The windows the module adds are this case's results; they close
          // with the case, so no later case saves them as its own.
          const std::vector<WinDomainInterface *> results =
              RunCaseModule([&] { host->getMainFormIF()->runKtransmap(); });
          // Saving has to come before CloseWindows, which ends the windows the list points to.
          SaveResults(host, results, series.folder, batch.sDCEOpSubDir, outputCode, batch.sDCEPrefix, notes);
          CloseWindows(results);
        }
        CloseDomainWindow(domain);
        bats.add(BatLine(series.folder, perm.BolusOnset, perm.AIFBolusArrival));
        // After each case the clipboard holds the list as far as it has got.
        bats.copyToClipboard();
        errors += ExternalErrors(series.folder);
        return true;
      },
      errors);

  bats.copyToClipboard();
  bats.saveToFile("BATs.txt");
  RunFeedback::ProcessPendingEvents(PendingEvents::All);
  if (type == Nifti && outputCode == 6)
    notes += SecondaryCaptureNote;
  ShowCollected(errors, notes);
}

// Each case is loaded, given its Mo image if one is configured, run through Spinlabel and saved.
// The Mo source is a shared setting that single cases may change, so much of the order here serves
// to restore it.
void TBatchUnit::doASLAnalysis() {
  if (!plugin || !plugin->getDirList() || !host)
    return;
  TBatchAttrib &batch = *TBatchAttrib::GetInstance();
  ASLAttrib &asl = *ASLAttrib::GetInstance();
  std::string errors, notes;
  const FileType type = FileType(batch.aslIpFileType);
  const int outputCode = batch.aslOpFileType;
  // Stays null when statistics are not wanted; the later steps test the pointer instead of the
  // setting.
  std::unique_ptr<StringEdit> stats;
  if (asl.fSaveStats) {
    stats = std::make_unique<StringEdit>();
    stats->add(kAslStatsHeader);
  }
  // The configured source is remembered because a case without a usable Mo image sets the shared
  // value to 1.
  const int moSource = asl.MoSource;

  RunCases(
      [&](int, const std::string &caseFolder) {
        // A case Spinlabel refuses lists zeros, not the previous case's figures.
        asl.Stats = ASLStats();
        // Starts each case from the configured source, even if the previous one left before
        // reaching its own restore.
        asl.MoSource = moSource;
        CaseSeries series;
        if (!LoadCase(*this, caseFolder, batch.sASLExt, type, errors, series, nullptr))
          return false;
        WinDomainInterface *domain = series.domain;
        TakeSeriesNumber(domain, outputCode);
        WinDomainInterface *mo = nullptr, *loadedMo = nullptr;
        if (moSource == 3) {
          EnterCaseParent(series.folder);
          const std::string name = batch.fMoFileName;
          if (FileExists(name)) {
            if (domain->isMultiDim())
              ToFirstImage(domain);
            mo = LoadAlone(host, name, domain);
          }
          // Reached both when the file is missing and when it loads into no new window. This case
          // then uses the fixed Mo value.
          if (!mo) {
            errors +=
                "\nMo map not found: " + CurrentFolder() + "/" + name +
                "\nNote that Mo map must be in Nifti format (.nii file extension).\nDefault fixed Mo value "
                "used for this series";
            asl.MoSource = 1;
          } else if (mo->isMultiDim()) {
            // A Mo file with several scans is first reduced to one image. The block size equals
            // the number of scans, so they all fall into a single block: 8 scans give a block of
            // 8.
            loadedMo = mo;
            try {
              ArithmAttrib &arithm = *ArithmAttrib::GetInstance();
              arithm.imArithmType = 3;
              arithm.blockSize = mo->getDynScanCount();
              mo->doImageArithmetics(static_cast<ParMapType>(4));
              mo = host->getActiveDomainIF();
              // The arithmetic should leave a new window active. If the loaded or the case window
              // is active instead, no map was made and the case falls back to the fixed value.
              if (mo == loadedMo || mo == domain)
                mo = nullptr;
            } catch (const std::exception &) {
              mo = nullptr;
            }
            if (!mo) {
              errors += "\nUnable to extract average Mo map from: " + series.folder + "/" + name +
                        "\nDefault fixed Mo value used for this series";
              asl.MoSource = 1;
            }
          }
          // The image is attached to the case window, which is then made current before Spinlabel
          // runs.
          if (mo && asl.MoSource == 3) {
            domain->addContainedDomainIF(mo);
            host->setCurrentDomainIF(domain);
          }
        }
        // What Spinlabel, and Aligner correcting the series for it, would show
        // goes into the case's external errors.
        std::vector<WinDomainInterface *> results =
            RunCaseModule([&] { host->getMainFormIF()->runSpinlabel(); });
        // Added for every case that was loaded, in the column order of kAslStatsHeader.
        if (stats)
          stats->add(AslStatsLine(series.folder, asl.Stats));
        // Its series windows are working copies; the maps are the results.
        results.erase(std::remove_if(results.begin(), results.end(),
                                     [](WinDomainInterface *d) { return d->isMultiDim(); }),
                      results.end());
        // By now the multi-dimensional windows are off the list, so only the maps are saved, and
        // this happens before closeAll.
        SaveResults(host, results, series.folder, batch.sASLOpSubDir, outputCode, batch.sASLPrefix, notes);
        host->getMainFormIF()->closeAll();
        CloseDomainWindow(domain);
        asl.MoSource = moSource;
        errors += ExternalErrors(series.folder);
        return true;
      },
      errors);
  // Covers a last case that ended before its own restore, so the setting leaves the run as it
  // came.
  asl.MoSource = moSource;

  RunFeedback::ProcessPendingEvents(PendingEvents::All);
  if (type == Nifti && outputCode == 6)
    notes += SecondaryCaptureNote;
  ShowCollected(errors, notes);
  if (stats) {
    stats->copyToClipboard();
    // With the prefix "A" the file is "stats_A.txt" in the base folder.
    stats->saveToFile(batch.sBaseDir + "/stats_" + batch.sASLPrefix + ".txt");
  }
}
