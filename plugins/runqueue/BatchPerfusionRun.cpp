// The perfusion runs of the batch runner: one series per case folder
// analysed by the perfusion module through the main window, with the AIF,
// ADC and T1 map files found beside the series, the result windows saved,
// the quality table and the messages of all cases; the test-retest loop
// over whole runs; and the tumour segmentation run.

#include "plugins/runqueue/BatchPerfusion.h"
#include "plugins/runqueue/TBatchUnit.h"

#include "modloader/MainFormInterface.h"
#include "modloader/VLMHostInterface.h"
#include "parameters/PerfusionAttrib.h"
#include "parameters/Stats.h"
#include "parameters/TBatchAttrib.h"
#include "pixstore/BaseWinInterface.h"
#include "pixstore/ImagePar.h"
#include "pixstore/WinDomainInterface.h"
#include "pixstore/nImage.h"
#include "platform/rtl/Classes.h"
#include "plugins/runqueue/BatchPluginInstance.h"
#include "utilities/MessageSink.h"
#include "utilities/RunFeedback.h"
#include "utilities/StringEdit.h"
#include "utilities/math/MathUtils.h"

#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <system_error>

namespace fs = std::filesystem;
using namespace batchrules;
using namespace batchperfusion;

namespace {

// The error_code overload reports failure as false instead of throwing, and the current folder
// then stays where it was.
bool Enter(const std::string &folder) {
  std::error_code ec;
  fs::current_path(folder, ec);
  return !ec;
}

// Gives an empty string when the current folder cannot be read; loadAIF uses the result only in
// its messages.
std::string CurrentFolder() {
  std::error_code ec;
  return fs::current_path(ec).string();
}

// A relative name is looked up in the current folder, so callers move there first. A folder of
// that name, or an error while looking, counts as no file.
bool FileHere(const std::string &name) {
  std::error_code ec;
  return fs::is_regular_file(name, ec);
}

// The AIF a file gave: the run owns it; an AIF the perfusion module left in
// the same slot is the module's own.
std::unique_ptr<AIFAttrib> &FileAIF() {
  // The static lives as long as the program, so the AIF outlasts a single case and can be carried
  // on to the next one or averaged with its file.
  static std::unique_ptr<AIFAttrib> aif;
  return aif;
}

// Empties the shared slot, but frees the AIF only when the slot points at the one this run owns;
// an AIF of the module is merely let go, since deleting it here would free memory that belongs to
// the module.
void DropKeptAIF() {
  TBatchAttrib &b = *TBatchAttrib::GetInstance();
  if (FileAIF() && b.pAIF == FileAIF().get())
    FileAIF().reset();
  b.pAIF = nullptr;
}

// Copies the samples into a plain vector. A null entry becomes 0 rather than being skipped, so
// each value keeps its time index.
std::vector<float> Curve(const AIFAttrib &aif) {
  std::vector<float> values;
  for (const auto &v : aif.Samples)
    values.push_back(v ? *v : 0.0f);
  return values;
}

// Accepts a null domain and a domain without a base window, and does nothing for either.
void CloseWindow(WinDomainInterface *domain) {
  if (BaseWinInterface *window = domain ? domain->getBaseWinIF() : nullptr)
    window->CloseWindow();
}

// A map file beside the series attached to the case window as an overlay;
// a map window that does not open is a load failure of its own.
void AttachMap(VLMHostInterface *host, WinDomainInterface *caseWindow, const std::string &name, bool dicom) {
  caseWindow->scrollComboChange(0u);
  caseWindow->scrollAndUpdate(0, true);
  caseWindow->setSelectedItem(1);
  caseWindow->scrollComboChange(1u);
  plat::TStringList list;
  // The full path is built from the current folder, so the caller must already be in the folder
  // that holds the map.
  list.Add((fs::current_path() / name).string());
  host->getMainFormIF()->loadImages(&list, 1, 1, 1, false, nullptr, nullptr, dicom);
  WinDomainInterface *map = host->getActiveDomainIF();
  // The map is taken to be whatever window is active after loading; if that is still the case
  // window, nothing new opened, and going on would overlay the series on itself and then close it.
  if (!map || map == caseWindow)
    throw std::runtime_error("the map window did not open");
  // The overlay is added while the map window is still open. The case window is made current again
  // afterwards, because loading the map had moved that role away from it.
  caseWindow->addWinDomainAsOverlay(map, false);
  CloseWindow(map);
  host->setCurrentDomainIF(caseWindow);
}

} // namespace

void TBatchUnit::releaseKeptAIF() { DropKeptAIF(); }

// Brings the AIF for the current case into the shared slot: read anew, averaged into the kept one,
// or carried on from an earlier case. False means the case has no usable AIF and must not be
// analysed; the reason has then been added to messages. The file name is resolved against the
// current folder, so the caller sets that first.
bool TBatchUnit::loadAIF(std::string *messages) {
  TBatchAttrib &b = *TBatchAttrib::GetInstance();
  b.bAIFCarriedOn = false;
  const std::string here = CurrentFolder();
  if (!FileHere(b.sAIFfName)) {
    // A missing file is no error when an AIF is still kept and carrying on is allowed; the flag
    // records that this case ran on an earlier case's curve.
    if (b.pAIF && b.bUseCarryOnAIF) {
      b.bAIFCarriedOn = true;
      return true;
    }
    *messages += "\nAIF file does not exist: " + b.sAIFfName + " in direcotry: " + here;
    return false;
  }
  // Averaging needs a kept AIF, so the first file of a patient takes the plain path below and
  // becomes the curve that later files are averaged into.
  const bool averaging = b.pAIF && b.bAvgAIFs;
  // Dropped before the new file is opened, so a file that cannot be read does not leave the
  // previous case's curve in the slot.
  if (b.pAIF && !averaging)
    DropKeptAIF();
  StringEdit file;
  try {
    file.loadFromFile(b.sAIFfName);
  } catch (const std::exception &) {
    *messages += "\nCannot open AIF file: " + b.sAIFfName + " in direcotry: " + here;
    return false;
  }
  std::vector<std::string> lines;
  for (int i = 0; i < file.getCount(); ++i)
    lines.push_back(file.getLine(i));
  const AIFValues read = ReadAIFLines(lines);
  if (read.invalid) {
    *messages += "\nInvalid value in AIF file: " + b.sAIFfName + " in directory: " + here;
    if (!averaging)
      DropKeptAIF();
    return false;
  }
  // The minimum of ten applies to the one-line layout alone: a line with nine ";" yields at most
  // nine values and is refused, while a file with one value per line is not checked for length.
  if (read.semicolonLayout && read.values.size() < 10) {
    *messages += "Too few entrires in AIF series in directory: " + here;
    DropKeptAIF();
    return false;
  }
  if (averaging) {
    getAvgAIF(read.values);
    return true;
  }
  // The slot was emptied above on this path, so replacing the owned AIF leaves no pointer to the
  // freed one.
  FileAIF() = std::make_unique<AIFAttrib>();
  for (float v : read.values)
    FileAIF()->Samples.push_back(std::make_unique<float>(v));
  FileAIF()->AUC = AIFArea(read.values);
  FileAIF()->PeakHeight = float(AIFPeakIndex(read.values));
  // The slot only borrows the pointer; FileAIF stays the owner, and DropKeptAIF relies on the two
  // being equal to know it may free the object.
  b.pAIF = FileAIF().get();
  return true;
}

// Averages a new curve into the kept AIF in place, so the pointer in the shared slot stays valid.
// The lag between the two is found first, the earlier one is delayed by it, and the result also
// goes to the clipboard and to a text file.
void TBatchUnit::getAvgAIF(const std::vector<float> &curve) {
  TBatchAttrib &b = *TBatchAttrib::GetInstance();
  if (!b.pAIF)
    return;
  std::vector<float> kept = Curve(*b.pAIF);
  const size_t n = std::min(kept.size(), curve.size());
  // The curves are handed to xcorr from index 1 on: element 0 stays 0 and is not counted in n,
  // hence the extra element.
  std::vector<float> x(n + 1, 0.0f), y(n + 1, 0.0f);
  for (size_t k = 0; k < n; ++k) {
    x[k + 1] = kept[k];
    y[k + 1] = curve[k];
  }
  // With no shared points the search is skipped and the lag is 0. The order of the arguments
  // matters: AverageAligned delays the kept curve for a positive lag and the new one for a
  // negative lag.
  const int lag = n > 0 ? MathUtils::xcorr(x.data(), y.data(), int(n)) : 0;
  AverageAligned(kept, curve, lag);
  // AverageAligned leaves points beyond the shared length untouched; they are cut so that the
  // exported line holds averaged values only.
  kept.resize(n);
  for (size_t k = 0; k < n; ++k)
    *b.pAIF->Samples[k] = kept[k];
  StringEdit line;
  line.add(AveragedAIFLine(kept));
  line.copyToClipboard();
  line.saveToFile(b.sPerfPrefix + "avgAIF.txt");
  RunFeedback::ProcessPendingEvents(PendingEvents::All);
}

// Runs one pass over all case folders. Each case goes through finding files, checking counts,
// loading, optional sorting, motion correction and smoothing, then AIF and maps, the module, and
// saving. Problems are collected in messages and shown once at the end, so a bad case does not
// halt the pass with a dialog of its own.
void TBatchUnit::doPerfusionAnalysis() {
  if (!plugin || !plugin->getDirList() || !host || !host->getMainFormIF())
    return;
  TBatchAttrib &b = *TBatchAttrib::GetInstance();
  PerfusionAttrib &p = *PerfusionAttrib::GetInstance();
  MainFormInterface *mainForm = host->getMainFormIF();
  // Fixed once for the whole run because it decides the column count of both the table header and
  // each case line.
  const bool autoAIF = p.fDoAIFDeconv && b.iAIFMode == 1;
  std::unique_ptr<StringEdit> table;
  if (b.bSaveImageQA) {
    table = std::make_unique<StringEdit>();
    table->add(QualityHeader(autoAIF));
  }
  b.fAIFScale = 1;
  std::string messages;
  // An AIF left by an earlier run must not be carried on into this one or averaged with its files.
  // doTestRetestPerfusionAnalysis therefore has to copy the curve before it starts the next
  // repetition.
  DropKeptAIF();
  const FileType ipType = FileType(b.fgIpFileType);
  const int opCode = b.fgOpFileType;
  const std::string prefix = b.sPerfPrefix, extension = b.sPerfExt;
  const std::string output = NormalizeSeparators(b.sOpSubDir);
  const bool countEchoes = b.bDoVAIAnalysis && ipType == Dicom;
  perfusion = PerfusionState();
  plat::TStringList files;

  RunCases(
      [&](int, const std::string &folder) {
        int imagesPerPosition = 1, echoes = 0;
        try {
          findImageFiles(&files, folder, imagesPerPosition, extension, ipType,
                         countEchoes ? &echoes : nullptr, NiftiPick::Perfusion());
        } catch (const std::exception &) {
          messages += "\nCorrupted or invalid image files encountered in directory: " + folder;
          return true;
        }
        if (files.Count() == 0) {
          messages += NoFilesMessage(ipType, false) + folder;
          return false;
        }
        // The series folder is taken from the first file found, not from the case folder, since
        // the images may lie deeper. The trailing "/" matters where names are appended to it.
        const std::string series = fs::path(files.Get(0)).parent_path().string() + "/";
        // Cleared for each case so that the block added at the end reports this series' errors and
        // not those of an earlier one.
        b.sExternalErrors.clear();
        int positions = 1;
        if (ipType == Dicom) {
          if (b.bDoVAIAnalysis) {
            if (echoes != 2) {
              messages += "\nIncorrect number of echo times (should be 2) in series: " + series;
              return false;
            }
            // With two echoes each dynamic scan gives two images per position, so the count must
            // be even: 80 images are 40 scans, 81 cannot be split.
            if (imagesPerPosition % 2 != 0) {
              messages +=
                  "\nInconsistency between number of dynamic scans and number of echoes in series: " + series;
              return false;
            }
            // Written as a negated "less than" so that equal echo times are refused as well.
            if (!(p.fTE < p.fTE2)) {
              messages +=
                  "\nSE echo time must be larger than GRE echo time for VAI analysis.\nInvalid TEs in "
                  "series series: " +
                  series;
              return false;
            }
          }
          // The images must divide evenly over the positions: 1200 files at 60 per position are 20
          // positions, while 1210 leave a rest of 10 and the case is refused.
          if (files.Count() % imagesPerPosition != 0) {
            messages += "\nCannot determine number of slices / dynamic scans in image series: " + series;
            return false;
          }
          positions = files.Count() / imagesPerPosition;
          // With 40 images per position an offset of 50 is kept, as 40 is not below 40, but 51 is
          // reset to 1. The reset is made in the shared settings, so it also holds for the cases
          // that follow.
          if (imagesPerPosition < p.fBaselineMin - 10) {
            messages +=
                "\nBaseline offset too large compared to total number of dynamic scans in series:" + series +
                ". Default value (1) used";
            p.fBaselineMin = 1;
          }
        }
        WinDomainInterface *caseWindow =
            LoadCaseSeries(&files, positions, imagesPerPosition, ipType == Dicom, series, messages);
        if (!caseWindow)
          return false;
        if (ipType == Dicom && b.bSortDcm &&
            !Sort4D(caseWindow, !b.bSortFromDicomTime, true, series, messages)) {
          CloseDomainWindow(caseWindow);
          return true;
        }
        if (b.bDoVAIAnalysis && !caseWindow->isMultiDim()) {
          messages += "\nNo dynamic data found for series: " + series;
          return false;
        }
        // The number of the series' first image is the starting point for the saved results, which
        // are numbered upward from it.
        if (opCode == 6)
          if (ImageList *images = caseWindow->getActiveImageArray(); images && images->Count() > 0)
            if (const ImagePar *par = images->getItem(0)->GetImageParameters())
              perfusion.seriesNo = par->seriesNumber;
        // A failed motion correction is reported but does not stop the case. It comes before
        // smoothing, so smoothing works on the corrected images.
        if (b.bMotionCorrection && !doMotionCorrection(caseWindow))
          messages += "\nFailed to motion correct patient: " + series;
        if (b.bGaussSmooth)
          smoothCase(caseWindow);
        // Goes to the folder above the series: for "/data/case1/dyn/" that is "/data/case1". The
        // AIF file, the maps and the output folder are all resolved from there, and entering the
        // series first makes the result independent of where an earlier step left the current
        // folder.
        const auto toParent = [&] {
          Enter(series);
          Enter("..");
        };
        bool analyse = true;
        if (b.bAIFFromFile) {
          if (b.bAvgAIFs) {
            std::string patient;
            if (nImage *current = caseWindow->getCurrentImage())
              if (const ImagePar *par = current->GetImageParameters())
                patient = par->patientName.value_or("");
            // Only AIFs of one patient are averaged together; a change of name drops the kept
            // curve, so the next file starts a new average. This must come before loadAIF, which
            // averages whenever an AIF is kept.
            if (patient != perfusion.lastPatient) {
              perfusion.lastPatient = patient;
              DropKeptAIF();
            }
          }
          toParent();
          analyse = loadAIF(&messages);
        }
        if (analyse) {
          // A fallback made for an earlier case is undone here, before the map checks below read
          // these settings; otherwise one missing map would switch the maps off for the rest of
          // the run.
          if (perfusion.t1Fallback) {
            p.fFixedT1Baseline = false;
            perfusion.t1Fallback = false;
          }
          if (perfusion.adcFallback) {
            b.bVAIUseADCImg = true;
            perfusion.adcFallback = false;
          }
        }
        // A map beside the series, attached to the case window; a missing one
        // falls back for this case, one that does not load refuses the case.
        const auto attach = [&](const std::string &name, bool dicom, const std::string &kind,
                                const std::function<void()> &fallBack) {
          // Moves to the parent first because both FileHere and AttachMap resolve the name against
          // the current folder.
          toParent();
          if (!FileHere(name)) {
            messages += "\n" + kind + " map not found: " + series + "//" + name + "\nDefault fixed " + kind +
                        " value used for this series";
            fallBack();
            return true;
          }
          try {
            AttachMap(host, caseWindow, name, dicom);
            return true;
          } catch (const std::exception &) {
            messages += "\nFailed to load " + kind + " map: " + series + "//" + name +
                        "\nNo analysis performed for this series";
            // The fallback is set even though this case is refused; the flag set with it lets the
            // next analysed case restore the setting and look for its own map.
            fallBack();
            return false;
          }
        };
        if (analyse && b.bDoVAIAnalysis && b.bVAIUseADCImg)
          analyse = attach(b.sVAI_ADCFileName, false, "ADC", [&] {
            b.bVAIUseADCImg = false;
            perfusion.adcFallback = true;
          });
        // Conversion types 3 and 4 are the ones that use a T1 baseline, as in PerfConfigLines. A
        // case already refused because of its AIF or ADC map does not get this far.
        if (analyse && !p.fFixedT1Baseline && (p.fSIConvType == 3 || p.fSIConvType == 4))
          analyse = attach(b.sT1BaselineMap, true, "T1", [&] {
            p.fFixedT1Baseline = true;
            perfusion.t1Fallback = true;
          });
        if (analyse) {
          // Emptied before the module runs, so a record found afterwards belongs to this case; if
          // it stays empty, the case gets no line in the table.
          b.qualityRecord.reset();
          host->setCurrentDomainIF(caseWindow);
          // The module's problems go into the case's external errors, not
          // dialogs; the windows it adds are this case's results only.
          const std::vector<WinDomainInterface *> results = RunCaseModule([&] { mainForm->runBolusflow(); });
          if (table && b.qualityRecord)
            table->add(QualityLine(series, *b.qualityRecord, autoAIF));
          for (WinDomainInterface *result : results) {
            const std::string name = prefix + result->getSeriesDescription();
            // Repeated for each result because saving the previous one left the output folder
            // current; a relative output such as "maps" would otherwise be created again inside
            // itself as "maps/maps".
            toParent();
            std::error_code ec;
            if (!fs::is_directory(output, ec))
              fs::create_directory(output, ec);
            // When the folder cannot be entered, the current folder is still the parent, and the
            // result is saved there.
            if (!Enter(output))
              messages += "\nCannot create " + output + ". Current dir used";
            if (opCode == 6) {
              // Each result window gets its own number, shared by all its images: with a source
              // series 5 the results become 6, 7 and so on.
              ++perfusion.seriesNo;
              if (ImageList *images = result->getActiveImageArray())
                for (int k = 0; k < images->Count(); ++k)
                  if (ImagePar *par = images->getItem(k)->GetImageParameters())
                    par->seriesNumber = perfusion.seriesNo;
            }
            result->setFileFilterIndex(opCode);
            result->saveStdImages(true, name);
          }
          CloseWindows(results);
        }
        // Reached also when the analysis was skipped, so the case window does not stay open while
        // the next case loads.
        CloseWindow(caseWindow);
        if (!b.sExternalErrors.empty())
          messages +=
              "\n----------------------------------------\nExternal errors for series in directory: " +
              series + "\n" + b.sExternalErrors;
        return true;
      },
      messages);

  // The table is kept whenever a case gave its line, whatever the last case left.
  if (table && table->getCount() > 1) {
    try {
      table->saveToFile(b.sBaseDir + "/ImageQA.txt");
    } catch (const std::exception &) {
      // A failed save is added to the messages instead of ending the run, so the closing report is
      // still shown.
      messages += "\nCannot save " + b.sBaseDir + "/ImageQA.txt";
    }
  }
  b.qualityRecord.reset();
  RunFeedback::ProcessPendingEvents(PendingEvents::All);
  if (ipType == Nifti && opCode == 6)
    messages +=
        "\nImages saved as Dicom secondary capture\nImage geometry information not available in saved data.";
  if (!messages.empty())
    showGeneralMessage(itInformation, dtOK, "Velmorane", messages);
  RunFeedback::ProcessPendingEvents(PendingEvents::All);
}

// Repeats the whole batch run and tabulates the AIF left in the slot at the end of each
// repetition, one line per time point. With several cases that is the curve the last of them left,
// not one curve per case.
void TBatchUnit::doTestRetestPerfusionAnalysis() {
  TBatchAttrib &b = *TBatchAttrib::GetInstance();
  const int n = b.iTestRetestIterations;
  RetestTable table;
  for (int r = 0; r < n; ++r) {
    doPerfusionAnalysis();
    if (b.pAIF && !b.pAIF->isEmpty()) {
      // The curve is copied before the windows are closed and before the next repetition, which
      // empties the slot at its start.
      table.add(Curve(*b.pAIF));
      if (host && host->getMainFormIF())
        host->getMainFormIF()->closeAll();
    }
  }
  if (table.empty()) {
    showGeneralMessage(itInformation, dtOK, "Velmorane", "No AIF was left by any repetition.");
    return;
  }
  StringEdit lines;
  // The mean and deviation are worked out over n, the number of repetitions asked for.
  for (const std::string &line : table.lines(n))
    lines.add(line);
  lines.copyToClipboard();
  RunFeedback::ProcessPendingEvents(PendingEvents::All);
  showGeneralMessage(itInformation, dtOK, "Velmorane", "Copied to clipboard.");
  RunFeedback::ProcessPendingEvents(PendingEvents::All);
}

// Loads one named NIfTI image per case folder, runs the segmentation module on it and saves what
// the module adds. Messages are collected and shown after the last case, as in
// doPerfusionAnalysis.
void TBatchUnit::doTumorSegm() {
  if (!plugin || !plugin->getDirList() || !host || !host->getMainFormIF())
    return;
  const TBatchAttrib &b = *TBatchAttrib::GetInstance();
  MainFormInterface *mainForm = host->getMainFormIF();
  std::string messages;
  plat::TStringList files;
  RunCases(
      [&](int, const std::string &folder) {
        // The list is shared by all cases; clearing it means the count check below cannot be met
        // by a file from an earlier folder.
        files.Clear();
        getNIFTIfile(&files, folder, b.sTumorContrastFile);
        if (files.Count() == 0) {
          messages += "\nNo NIFTI image of specified name found in directory: " + folder;
          return false;
        }
        mainForm->loadImages(&files, 1, 1, 1, false, nullptr, nullptr, false);
        // The window active after loading is taken as the case window; without one there is
        // nothing to segment or close.
        WinDomainInterface *caseWindow = host->getActiveDomainIF();
        if (!caseWindow)
          return false;
        // Only the windows the module adds are this case's segmentation.
        const std::vector<WinDomainInterface *> results =
            RunCaseModule([&] { mainForm->runLesionseg(); }, false);
        for (WinDomainInterface *result : results) {
          // The results are saved under a name relative to the current folder, so the case folder
          // is entered before each save.
          Enter(folder);
          result->setFileFilterIndex(1);
          result->saveStdImages(true, b.sTumorFile);
        }
        // The result windows are closed only after all of them are saved, and the case window
        // after them, so the next case starts without windows from this one.
        CloseWindows(results);
        CloseWindow(caseWindow);
        return true;
      },
      messages);
  if (!messages.empty()) {
    RunFeedback::ProcessPendingEvents(PendingEvents::All);
    showGeneralMessage(itInformation, dtOK, "Velmorane", messages);
    RunFeedback::ProcessPendingEvents(PendingEvents::All);
  }
}
