// The relaxometry and diffusion runs of the batch runner: one series per
// case folder, its sequence values (inversion times or flip angles and TR,
// echo times, b-values) taken from the image attributes or the settings,
// the relaxometry or diffusion module run on its window, and every result
// window saved beside the case.

#include "plugins/runqueue/TBatchUnit.h"

#include "modloader/MainFormInterface.h"
#include "modloader/VLMHostInterface.h"
#include "parameters/DWIAttrib.h"
#include "parameters/GeneralSettings.h"
#include "parameters/TBatchAttrib.h"
#include "parameters/TT1RelaxationAttrib.h"
#include "pixstore/BaseWinInterface.h"
#include "pixstore/ImagePar.h"
#include "pixstore/WinDomainInterface.h"
#include "pixstore/nImage.h"
#include "platform/rtl/Classes.h"
#include "plugins/runqueue/BatchPluginInstance.h"
#include "utilities/MessageSink.h"
#include "utilities/RunFeedback.h"
#include "utilities/StringEdit.h"

#include <algorithm>
#include <charconv>
#include <exception>
#include <filesystem>
#include <functional>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;
using namespace batchrules;

// What differs between the T1, T2 and diffusion runs. RelaxSettings fills the plain values; the
// caller must then set both params and module, because RunRelaxCases calls them without testing,
// and an empty std::function throws.
struct TBatchUnit::RelaxRun {
  FileType ipType = Dicom;
  std::string extension;
  // Becomes the file filter index of each save. The value 6 also renumbers the result series and,
  // for NIfTI input, allows the closing note.
  int opCode = 1;
  std::string output, prefix;
  // A file count that does not split into slice positions.
  std::string countMessage = "\nCannot determine number of slices / dynamic scans in image series: ";
  bool captureNote = true; // NIfTI saved as DICOM ends the messages with the note
  // The case's sequence values; false skips the module and the saving.
  std::function<bool(WinDomainInterface *, std::string &)> params;
  std::function<void(MainFormInterface *)> module;
};

namespace {

// Changes the working directory of the whole process, on which the relative output folder depends.
// On failure the directory stays as it was and the answer is false.
bool Enter(const std::string &folder) {
  std::error_code ec;
  fs::current_path(folder, ec);
  return !ec;
}

const ImagePar *Par(nImage *image) { return image ? image->GetImageParameters() : nullptr; }

const ImagePar *CurrentPar(WinDomainInterface *domain) { return Par(domain->getCurrentImage()); }

// Only DICOM and ACR-NEMA files carry sequence attributes.
bool HasHeaderValues(WinDomainInterface *domain) {
  const ImagePar *par = CurrentPar(domain);
  return par && (par->fileType == FT_DICOM || par->fileType == FT_ACRNEMA);
}

// The length of this list is the number of sequence values a case needs: one inversion time, flip
// angle, echo time or b-value per entry.
ImageList *CaseImages(WinDomainInterface *domain) {
  return domain->isMultiDim() ? domain->getDynScanSortImageArray() : domain->getActiveImageArray();
}

int CountOf(ImageList *images) { return images ? images->Count() : 0; }

// The list must not be null. Callers get by without a test because CountOf answers 0 for a null
// list, so their loops never reach this.
const ImagePar *ParAt(ImageList *images, int i) { return Par(images->getItem(i)); }

std::string Patient(WinDomainInterface *domain) {
  const ImagePar *par = CurrentPar(domain);
  return par ? par->patientName.value_or("") : std::string();
}

// Ramp(3, 5, 10) gives 5, 15, 25. Multiplying by the index rather than adding repeatedly keeps
// rounding errors from piling up, and a count of zero gives an empty list.
std::vector<float> Ramp(int n, float start, float step) {
  std::vector<float> values;
  for (int i = 0; i < n; ++i)
    values.push_back(start + float(i) * step);
  return values;
}

// "%6.4f" whatever locale the program runs in (four decimals never leave it short of six).
std::string Fixed4(float value) {
  // The largest float has 39 digits before the point; with sign, point and four decimals that is
  // 45 characters, so to_chars cannot run out of room. It writes no terminator, hence the string
  // is built from the end pointer.
  char text[64];
  const auto end = std::to_chars(text, text + sizeof text, double(value), std::chars_format::fixed, 4).ptr;
  return std::string(text, end);
}

// A null parameter block or an unknown ident gives 0, which the caller counts as no time found.
float InversionTime(const ImagePar *par, int ident) {
  if (!par)
    return 0;
  switch (ident) {
  case 0:
    return par->inversionTime;
  case 1:
    return par->triggerTime;
  case 2:
    return par->vendorInversionTime;
  default:
    return 0;
  }
}

void CloseWindow(WinDomainInterface *domain) {
  if (BaseWinInterface *window = domain ? domain->getBaseWinIF() : nullptr)
    window->CloseWindow();
}

} // namespace

// Picks the inversion times or flip angles for one case: the stored list if header values are not
// wanted and its length fits, else a ramp, else the header's values with the ramp as fallback. It
// answers true on every path, so a T1 case is never skipped for its values.
bool TBatchUnit::setRelaxParams(WinDomainInterface *domain, std::string *messages,
                                StringEdit *appliedValues) {
  TT1RelaxationAttrib &t1 = *TT1RelaxationAttrib::GetInstance();
  const bool header = HasHeaderValues(domain);
  const bool wanted = TBatchAttrib::GetInstance()->bUseDcmHeaderValues;
  ImageList *images = CaseImages(domain);
  const int n = CountOf(images);
  const bool flipAngles = t1.fSeqType == 2;
  if (flipAngles && header && wanted) {
    const ImagePar *par = CurrentPar(domain);
    const float tr = par ? par->repetitionTime : 0;
    // Only a positive TR replaces the setting; a TR of 0 is reported and leaves the setting alone.
    if (tr == 0)
      *messages += "\nUnable to extract TR from dicom header.\nDefault value used.";
    else if (tr > 0)
      t1.fFATR = tr;
  }
  // A stored list of five values is kept for a case with five images; a case with six gets a ramp
  // of six instead.
  if (int(t1.fTIFAList.size()) == n && !wanted)
    return true;
  if (!wanted || !header) {
    t1.fTIFAList = flipAngles ? Ramp(n, t1.fMinFA, t1.fDelFA) : Ramp(n, t1.fMinTI, t1.fDelTI);
    return true;
  }
  const std::string patient = Patient(domain);
  if (flipAngles) {
    std::vector<float> angles;
    bool valid = n > 0;
    for (int i = 0; i < n && valid; ++i) {
      const ImagePar *par = ParAt(images, i);
      const float fa = par ? par->flipAngle : 0;
      // Each angle must be positive and differ from the one just before it: 5, 10, 15 passes, 5,
      // 5, 10 fails at the second. The test for i == 0 keeps back() off the empty vector, and the
      // loop ends at the first bad angle.
      valid = fa > 0 && (i == 0 || fa != angles.back());
      angles.push_back(fa);
    }
    if (valid) {
      t1.fTIFAList = angles;
    } else {
      *messages += "\nUnable to extract valid flip angles from Dicom headers for patient: " + patient +
                   "\nDefault values used.";
      t1.fTIFAList = Ramp(n, t1.fMinFA, t1.fDelFA);
    }
    return true;
  }
  const int ident = GeneralSettings::GetInstance()->invTimeIdent;
  std::vector<float> times;
  bool any = false;
  for (int i = 0; i < n; ++i) {
    times.push_back(InversionTime(ParAt(images, i), ident));
    // One positive time is enough to accept the series, so 0, 100, 400 is used as it stands. Only
    // when none is positive does the ramp step in.
    any = any || times.back() > 0;
  }
  if (!any) {
    *messages += "\nUnable to extract TI/TD times from Dicom headers for patient: " + patient +
                 "\nDefault values used.";
    times = Ramp(n, t1.fMinTI, t1.fDelTI);
  }
  // Reached for header times and for their ramp fallback, so the collected text shows what was
  // really applied for each patient. Flip angles and the earlier returns add nothing to it.
  appliedValues->add("Subject ID:" + patient);
  t1.fTIFAList.clear();
  for (float t : times) {
    t1.fTIFAList.push_back(t);
    appliedValues->add(Fixed4(t));
  }
  return true;
}

// Works like setRelaxParams but obeys bUseDicomTE instead of the batch-wide header switch, and can
// refuse a case when 5D data does not divide into echoes.
bool TBatchUnit::setT2RelaxParams(WinDomainInterface *domain, std::string *messages) {
  TT2RelaxationAttrib &t2 = *TT2RelaxationAttrib::GetInstance();
  const bool header = t2.bUseDicomTE && HasHeaderValues(domain);
  ImageList *images = CaseImages(domain);
  const int n = CountOf(images);
  if (int(t2.fTEList.size()) == n && !header)
    return true;
  // The ramp goes in first, so a case without valid header times already has its defaults and only
  // the message remains to be added.
  t2.fTEList = Ramp(n, t2.fMinTE, t2.fDelTE);
  if (!header)
    return true;
  const std::string patient = Patient(domain);
  // echoes holds the time of every image in order, later leaves out the first image; the 5D step
  // below needs just the distinct values of the latter.
  std::vector<float> echoes, later;
  bool valid = n >= 2;
  if (n > 0) {
    const ImagePar *first = ParAt(images, 0);
    echoes.push_back(first ? first->echoTime : 0);
  }
  bool allEqual = true;
  for (int i = 1; i < n; ++i) {
    const ImagePar *par = ParAt(images, i);
    const float te = par ? par->echoTime : 0;
    later.push_back(te);
    // Written as a negation so that a NaN is rejected along with zero and negative times.
    if (!(te > 0)) {
      valid = false;
      break;
    }
    allEqual = allEqual && te == echoes.back();
    echoes.push_back(te);
  }
  // The step TE1 - TE0 being 0 and every later difference equal to it: one echo time only.
  if (valid && allEqual)
    valid = false;
  if (valid)
    t2.fTEList = echoes;
  else
    *messages += "\nUnable to extract valid echo times from Dicom header for patient: " + patient +
                 "\nDefault values used.";
  if (t2.bIs5DData) {
    // In 5D data the echo times repeat over the dynamic scans. Six images with 10, 20, 10, 20, 10,
    // 20 leave 20, 10, 20, 10, 20 here, which shrinks to 10, 20; two echoes divide six images, so
    // the list becomes 10, 20. Seven images would not divide, and the case is refused.
    std::sort(later.begin(), later.end());
    later.erase(std::unique(later.begin(), later.end()), later.end());
    const int echoCount = int(later.size());
    if (echoCount <= 1 || n % echoCount != 0) {
      *messages += "\nInconsistency between number of dynamic scans and number of echoes (5D analysis) for "
                   "patient: " +
                   patient + "\nCase discarded.";
      return false;
    }
    t2.fTEList = later;
  }
  return true;
}

bool TBatchUnit::setDWIParams(WinDomainInterface *domain, std::string *messages) {
  DWIAttrib &dwi = *DWIAttrib::GetInstance();
  const bool header = HasHeaderValues(domain) && TBatchAttrib::GetInstance()->bUseDcmHeaderValues;
  ImageList *images = CaseImages(domain);
  const int n = CountOf(images);
  if (!header) {
    // A stored list of the right length is only sorted into ascending order; any other length is
    // replaced by a ramp.
    if (int(dwi.bValues.size()) == n)
      std::sort(dwi.bValues.begin(), dwi.bValues.end());
    else
      dwi.bValues = Ramp(n, dwi.fDWIMinB, dwi.fDWIDelB);
    return true;
  }
  const std::string patient = Patient(domain);
  const auto b = [&](int i) {
    const ImagePar *par = ParAt(images, i);
    return par ? float(par->diffusionBValue) : 0.0f;
  };
  std::vector<float> values;
  bool valid = n > 0;
  if (valid) {
    // The two ends decide where the b0 image lies. For 0, 500, 1000 the last is greater, so b0
    // comes first and the order stays. For 500, 1000, 0 it is not, so the last value is moved to
    // the front, giving 0, 500, 1000, and boIsLast is set. Equal ends count as b0 last.
    const bool b0First = b(n - 1) > b(0);
    values.push_back(b0First ? b(0) : b(n - 1));
    for (int i = b0First ? 1 : 0; i < (b0First ? n : n - 1); ++i) {
      const float v = b(i);
      // Only the leading value may be 0; each further one must be positive and differ from its
      // predecessor.
      valid = valid && v > 0 && v != values.back();
      values.push_back(v);
    }
    dwi.boIsLast = !b0First;
  }
  if (valid) {
    dwi.bValues = values;
  } else {
    *messages += "\nUnable to extract valid b-values from Dicom headers for series: " + patient +
                 "\nDefault values used.";
    dwi.bValues = Ramp(n, dwi.fDWIMinB, dwi.fDWIDelB);
  }
  // Tested after the list is settled, so it covers header values and defaults alike. With 0 and
  // 1000 and a nonzero ExpModel the case is refused, which skips the module and the saving.
  if (dwi.bValues.size() <= 2 && dwi.ExpModel != 0) {
    *messages +=
        "\nToo few b-values for bi-exponential DWI analysis for series: " + patient + "\nAnalysis aborted.";
    return false;
  }
  return true;
}

// Takes each case folder through finding, loading, sorting, smoothing, setting values, running the
// module and saving. Problems are gathered in messages and shown once at the end, so one bad case
// does not stop the others. The callback answers false as long as no window was loaded and true
// afterwards, even if the case is then abandoned; from that point every exit has to close the case
// window.
void TBatchUnit::RunRelaxCases(const RelaxRun &run) {
  TBatchAttrib &b = *TBatchAttrib::GetInstance();
  std::string messages;
  MainFormInterface *mainForm = host->getMainFormIF();
  plat::TStringList files;
  RunCases(
      [&](int, const std::string &folder) {
        int imagesPerPosition = 1;
        try {
          findImageFiles(&files, folder, imagesPerPosition, run.extension, run.ipType, nullptr);
        } catch (const std::exception &) {
          messages += "\nCorrupted or invalid image files encountered in directory: " + folder;
          return false;
        }
        if (files.Count() == 0) {
          messages += NoFilesMessage(run.ipType, false) + folder;
          return false;
        }
        // Taken from the first file found rather than from the case folder, since the results are
        // placed relative to where the images really lie.
        const std::string series = fs::path(files.Get(0)).parent_path().string() + "/";
        int positions = 1;
        if (run.ipType == Dicom) {
          // 60 files with 20 images per position make 3 positions; 61 files leave a remainder and
          // the case is dropped. Other file types keep a single position.
          if (files.Count() % imagesPerPosition != 0) {
            messages += run.countMessage + series;
            return false;
          }
          positions = files.Count() / imagesPerPosition;
        }
        WinDomainInterface *caseWindow =
            LoadCaseSeries(&files, positions, imagesPerPosition, run.ipType == Dicom, series, messages);
        if (!caseWindow)
          return false;
        if (run.ipType == Dicom && b.bSortDcm &&
            !Sort4D(caseWindow, !b.bSortFromDicomTime, true, series, messages)) {
          CloseWindow(caseWindow);
          return true;
        }
        // Several positions should have produced the all-images array; without it the series did
        // not load as multi-dimensional data, and the case is given up.
        if (!caseWindow->getAllImageArray() && imagesPerPosition >= 1 && positions >= 2) {
          messages += "\nInconsistent data format in series: " + series;
          CloseWindow(caseWindow);
          return true;
        }
        // Read from the case's first active image before the module runs. If that is series 4, the
        // results are numbered 5, 6 and so on.
        int seriesNo = 0;
        if (run.opCode == 6)
          if (ImageList *active = caseWindow->getActiveImageArray(); active && active->Count() > 0)
            if (const ImagePar *par = ParAt(active, 0))
              seriesNo = par->seriesNumber;
        // Done before the module runs, so the fit sees the smoothed images.
        if (b.bGaussSmooth)
          smoothCase(caseWindow);
        if (run.params(caseWindow, messages)) {
          // The module is handed nothing but the main form, so the case must be made the current
          // domain before it starts.
          host->setCurrentDomainIF(caseWindow);
          // The module's problems go into the batch's external errors, not
          // dialogs; the windows it adds are this case's results only.
          const std::vector<WinDomainInterface *> results = RunCaseModule([&] { run.module(mainForm); });
          for (WinDomainInterface *result : results) {
            const std::string name = run.prefix + result->getSeriesDescription();
            // Repeated for each result because the previous pass ended inside the output folder.
            // For a series in /data/case1/ and the output "maps", these steps lead to /data and
            // then /data/maps; without them the second result would look for "maps" within "maps".
            Enter(series);
            Enter("..");
            std::error_code ec;
            if (!fs::is_directory(run.output, ec))
              fs::create_directory(run.output, ec);
            // If the folder cannot be entered, the results are still saved, in the directory
            // reached so far.
            if (!Enter(run.output))
              messages += "\nCannot create " + run.output + ". Current dir used";
            if (run.opCode == 6) {
              // The number goes up once per result window and is written to all its images before
              // saving, so the maps of one window share a series number in the files.
              ++seriesNo;
              if (ImageList *maps = result->getActiveImageArray())
                for (int k = 0; k < maps->Count(); ++k)
                  if (ImagePar *par = maps->getItem(k)->GetImageParameters())
                    par->seriesNumber = seriesNo;
            }
            result->setFileFilterIndex(run.opCode);
            result->saveStdImages(true, name);
          }
          // The results are closed once all are saved, then the case itself. The case window is
          // also closed when params refused it.
          CloseWindows(results);
        }
        CloseWindow(caseWindow);
        return true;
      },
      messages);
  files.Clear();
  if (run.captureNote && run.ipType == Nifti && run.opCode == 6)
    messages += SecondaryCaptureNote;
  ShowRunMessages(messages);
}

// ipType is cast without a range check, so the stored setting has to match a FileType enumerator.
// params and module are left empty for the caller.
TBatchUnit::RelaxRun TBatchUnit::RelaxSettings(int ipType, const std::string &extension, int opCode,
                                               const std::string &output, const std::string &prefix) {
  RelaxRun run;
  run.ipType = FileType(ipType);
  run.extension = extension;
  run.opCode = opCode;
  run.output = NormalizeSeparators(output);
  run.prefix = prefix;
  return run;
}

void TBatchUnit::doT1RelaxAnalysis() {
  // getDirList answers null while no settings window is remembered, so without one the run ends
  // quietly here. The other two analyses start with the same test.
  if (!plugin || !plugin->getDirList() || !host || !host->getMainFormIF())
    return;
  const TBatchAttrib &b = *TBatchAttrib::GetInstance();
  TT1RelaxationAttrib &t1 = *TT1RelaxationAttrib::GetInstance();
  // A case whose header has no TR is fitted with the tab's TR, as its message
  // says, not with the TR an earlier case brought.
  const float tabTR = t1.fFATR;
  // Captured by reference in params, which is fine because RunRelaxCases finishes before this
  // function goes on.
  StringEdit applied;
  RelaxRun run = RelaxSettings(b.rlxIpFileType, b.sRlxExt, b.rlxOpFileType, b.sRlxOpSubDir, b.sRlxPrefix);
  run.params = [&](WinDomainInterface *domain, std::string &messages) {
    t1.fFATR = tabTR;
    return setRelaxParams(domain, &messages, &applied);
  };
  // The flag selects the fit: true here for T1, false in doT2RelaxAnalysis.
  run.module = [](MainFormInterface *mainForm) { mainForm->runDecayfit(true); };
  RunRelaxCases(run);
  // Empty unless at least one case took the header-time path, so flip-angle runs and runs on
  // stored or ramp values leave the clipboard alone.
  if (applied.getCount() >= 1) {
    applied.copyToClipboard();
    showGeneralMessage(itInformation, dtOK, "Velmorane", "Applied TI-values copied to clipboard");
  }
  RunFeedback::ProcessPendingEvents(PendingEvents::All);
  RunFeedback::ProcessPendingEvents(PendingEvents::All);
}

void TBatchUnit::doT2RelaxAnalysis() {
  if (!plugin || !plugin->getDirList() || !host || !host->getMainFormIF())
    return;
  const TBatchAttrib &b = *TBatchAttrib::GetInstance();
  RelaxRun run =
      RelaxSettings(b.rlxT2IpFileType, b.sRlxT2Ext, b.rlxT2OpFileType, b.sRlxT2OpSubDir, b.sRlxT2Prefix);
  run.params = [&](WinDomainInterface *domain, std::string &messages) {
    return setT2RelaxParams(domain, &messages);
  };
  run.module = [](MainFormInterface *mainForm) { mainForm->runDecayfit(false); };
  RunRelaxCases(run);
}

// Follows the same path as the T2 run with its own settings, but words the count message for
// b-values and leaves out the closing note.
void TBatchUnit::doDWIAnalysis() {
  if (!plugin || !plugin->getDirList() || !host || !host->getMainFormIF())
    return;
  const TBatchAttrib &b = *TBatchAttrib::GetInstance();
  RelaxRun run = RelaxSettings(b.dwiIpFileType, b.sDWIExt, b.dwiOpFileType, b.sDWIOpSubDir, b.sDWIPrefix);
  run.countMessage = "\nCannot determine number of slices / b-values in image series: ";
  run.captureNote = false;
  run.params = [&](WinDomainInterface *domain, std::string &messages) {
    return setDWIParams(domain, &messages);
  };
  run.module = [](MainFormInterface *mainForm) { mainForm->runDWIModule(); };
  RunRelaxCases(run);
}
