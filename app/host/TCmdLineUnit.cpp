/*
 * Runs the program from its command line: it loads the series in the ipath folder and, with the
 * perf switch, runs the perfusion module and saves the derived series. evaluateCmdLine drives the
 * steps in order: resolve the folders, find and count the files, load, apply settings, analyse and
 * save, write the log. Without perf the work ends after the load and there is no log. The steps
 * share the process's current folder, which they change, and the batch attributes, through which
 * errors of the load and the module come back.
 */
#include "app/host/TCmdLineUnit.h"

#include "app/domain/ImageSeries.h"
#include "io/ImageRead.h"
#include "io/ShortFileInfo.h"
#include "modloader/MainFormInterface.h"
#include "modloader/ModloaderReference.h"
#include "modloader/VLMHostInterface.h"
#include "parameters/GeneralAttrib.h"
#include "parameters/GeneralSettings.h"
#include "parameters/PerfusionAttrib.h"
#include "parameters/TBatchAttrib.h"
#include "pixstore/WinDomainInterface.h"
#include "pixstore/nImage.h"
#include "platform/rtl/Exception.h"
#include "platform/rtl/SysUtils.h"
#include "utilities/ActionFailures.h"
#include "utilities/IniSeriesdesk.h"
#include "utilities/MessageSink.h"
#include "utilities/RunFeedback.h"
#include "utilities/StringEdit.h"
#include "utilities/filesFolders.h"

#include <algorithm>
#include <cctype>
#include <ctime>
#include <filesystem>
#include <iostream>
#include <memory>
#include <system_error>

namespace fs = std::filesystem;

namespace {

const char *const kDashes = "------------------------------------------------------------";

const char *const kTimeLabels[] = {"Acquisition time (08,0032)", "Image time (08,0033)",
                                   "Repetition time (18,0080)", "Trigger time (18,1060)"};

std::string Lower(std::string s) {
  // tolower is defined only for EOF and unsigned char values, and a plain char may be negative.
  for (char &c : s)
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::string Now(const char *format) {
  std::time_t t = std::time(nullptr);
  std::tm local{};
  localtime_r(&t, &local);
  char text[64];
  // strftime returns 0 when the text does not fit, and the buffer must not be read then.
  return std::strftime(text, sizeof text, format, &local) ? std::string(text) : std::string();
}

std::string CurrentFolder() {
  std::error_code ec;
  // The error_code overload does not throw; a current folder that was deleted gives an empty text.
  const fs::path p = fs::current_path(ec);
  return ec ? std::string() : p.string();
}

bool SetCurrentFolder(const std::string &folder) {
  // An empty name leaves the current folder as it is, which is what happens in the save step when
  // no opath was given. The folder belongs to the whole process, so a change affects relative
  // paths everywhere.
  if (folder.empty())
    return false;
  std::error_code ec;
  fs::current_path(folder, ec);
  return !ec;
}

bool IsFolder(const std::string &path) {
  std::error_code ec;
  return !path.empty() && fs::is_directory(path, ec);
}

// A series description names one folder inside the output folder: separators
// and the names "." and ".." would lead outside it.
std::string FolderName(std::string name) {
  std::replace(name.begin(), name.end(), '/', '_');
  std::replace(name.begin(), name.end(), '\\', '_');
  // NULs are removed before the test for dots, so that a dot followed by a NUL is still caught.
  // "a/b" has become "a_b" by now. An empty name stays empty and is refused by
  // doCmdLinePerfAnalysis.
  name.erase(std::remove(name.begin(), name.end(), '\0'), name.end());
  if (name == "." || name == "..")
    name = "_";
  return name;
}

// The time an image's selected attribute gives, as a number; false without one.
bool ImageTimeValue(nImage *image, int ident, double &value) {
  const ImagePar *p = image ? image->GetImageParameters() : nullptr;
  if (!p || ident < 0 || ident > 3)
    return false;
  if (ident == 3) {
    value = p->triggerTime;
    return true;
  }
  const OptText &text = ident == 0 ? p->acquisitionTime : p->contentTime;
  // The text is read as a plain number: 095959 gives 95959 and 100000 gives 100000. That is enough
  // for ordering within a day, but differences of such values are not seconds.
  return text && plat::TryStrToFloat(plat::Trim(*text), value);
}

int CompareInstanceNo(nImage *a, nImage *b) {
  const ImagePar *pa = a->GetImageParameters(), *pb = b->GetImageParameters();
  // An image without parameters counts as number 0. Comparing instead of subtracting avoids
  // overflow.
  const int ia = pa ? pa->instanceNumber : 0, ib = pb ? pb->instanceNumber : 0;
  return ia < ib ? -1 : ia > ib ? 1 : 0;
}

// Sorts positions [first, first + count) of the list with a -1/0/1 comparator.
template <class Compare> void SortRange(ImageList &list, int first, int count, Compare compare) {
  std::vector<nImage *> items;
  // The second condition clips the last block when the list does not divide evenly.
  for (int i = first; i < first + count && i < list.Count(); ++i)
    items.push_back(list.getItem(i));
  // Stable, so images that compare as equal keep the order they had before.
  std::stable_sort(items.begin(), items.end(), [&](nImage *a, nImage *b) { return compare(a, b) < 0; });
  for (size_t i = 0; i < items.size(); ++i)
    list.setItem(first + static_cast<int>(i), items[i]);
}

// While it lives, the errors shown go into its text (a save reports its
// failures that way, or passes them to the run), and so do the notes the
// writers pass to the run; other messages reach the sink installed before.
class ErrorCollector final : public MessageSink {
public:
  // Installs itself at once, so collectors must end in the reverse order of their creation; a
  // local variable does this by itself.
  ErrorCollector() : previous(setMessageSink(this)) {}
  ~ErrorCollector() override { setMessageSink(previous); }
  ErrorCollector(const ErrorCollector &) = delete;
  ErrorCollector &operator=(const ErrorCollector &) = delete;

  int showMessage(EIconType icon, EDialogType buttons, const std::string &headline,
                  const std::string &information) override {
    // Questions and notes still need the real sink's answer; only errors are held back.
    if (icon != itError)
      return previous->showMessage(icon, buttons, headline, information);
    Add(information);
    shownErrors = true;
    return 1;
  }
  // An error was shown or passed: a question's answer or a note is none.
  bool failed() const { return shownErrors || RunFeedback::errorsPassed() != passedBefore; }
  // Declared before `passed`, so it exists before that callback can add to it and is destroyed
  // after it.
  std::string text;

private:
  void Add(const std::string &t) { text += (text.empty() ? "" : "\n") + t; }

  MessageSink *previous;
  bool shownErrors = false;
  // The count of passed errors as it was at the start; failed() compares with it, so earlier
  // errors do not count against this save.
  const unsigned long passedBefore = RunFeedback::errorsPassed();
  // What the writers pass to the run instead of showing it.
  BatchMessageScope passed{[this](const std::string &t) { Add(t.rfind('\n', 0) == 0 ? t.substr(1) : t); }};
};

} // namespace

// Both host and mainForm may end up null, which is why the steps below test them before use.
TCmdLineUnit::TCmdLineUnit(plat::TComponent *owner, std::vector<std::string> parameters)
    : plat::TComponent(owner), params(std::move(parameters)) {
  perfusionRun = FindCmdLineSwitch(params, "perf");
  host = ModloaderReference::getInstance()->getReference();
  mainForm = host ? host->getMainFormIF() : nullptr;
}

bool TCmdLineUnit::FindCmdLineSwitch(const std::vector<std::string> &parameters, const std::string &name) {
  const std::string wanted = Lower(name);
  return std::any_of(parameters.begin(), parameters.end(), [&](const std::string &p) {
    // The whole parameter must equal the name, without regard to case, after a leading '-' or '/'.
    // A lone '-' is not a switch.
    return p.size() > 1 && (p[0] == '-' || p[0] == '/') && Lower(p.substr(1)) == wanted;
  });
}

bool TCmdLineUnit::GetSwitchValue(const std::vector<std::string> &parameters, const std::string &name,
                                  std::string &value) {
  const std::string wanted = Lower(name);
  // Stops before the last parameter, since a switch there has no value. The first match wins, and
  // the parameter after it is taken as it stands.
  for (size_t i = 0; i + 1 < parameters.size(); ++i) {
    const std::string &p = parameters[i];
    if (p.size() > 1 && (p[0] == '-' || p[0] == '/') && Lower(p.substr(1)) == wanted) {
      value = parameters[i + 1];
      return true;
    }
  }
  return false;
}

// A missing switch and an empty value both give an empty string; callers that must tell them apart
// ask FindCmdLineSwitch first.
std::string TCmdLineUnit::Value(const std::string &name) const {
  std::string value;
  GetSwitchValue(params, name, value);
  return value;
}

void TCmdLineUnit::Idle() {
  // The callback is optional; without one the steps run straight through.
  if (ProcessMessages)
    ProcessMessages();
}

// ---- The evaluation

void TCmdLineUnit::evaluateCmdLine() {
  // Reset first, so that each early return below leaves a failure. A run that only loads images
  // therefore ends with false as well.
  succeeded = false;
  if (!FindCmdLineSwitch(params, "ipath"))
    return;
  if (perfusionRun && MinimizeMainWindow)
    MinimizeMainWindow();
  Idle();
  std::unique_ptr<StringEdit> log;
  if (perfusionRun) {
    log = std::make_unique<StringEdit>();
    log->add("Velmorane perfusion analysis started at:" + Now("%Y-%m-%d") + "\n" + kDashes);
  }
  Idle();
  const bool iniGiven = FindCmdLineSwitch(params, "ini");
  const std::string iniName = iniGiven ? Value("ini") : std::string();
  const std::string inputFolder = Value("ipath");
  bool failed = false;
  int saved = 0;

  if (!IsFolder(inputFolder)) {
    // Without a perfusion run there is no log to write to, so the problem ends the run silently.
    if (!perfusionRun)
      return;
    log->add("Specified input directory: " + inputFolder + " does not exist.");
    failed = true;
  }

  std::string outputFolder;
  if (!failed && FindCmdLineSwitch(params, "opath")) {
    const std::string wanted = Value("opath");
    outputFolder = wanted + "/";
    if (!IsFolder(outputFolder)) {
      std::error_code ec;
      if (!wanted.empty() && fs::create_directories(outputFolder, ec) && !ec) {
        SetCurrentFolder(outputFolder);
      } else {
        // When the folder cannot be made, the output goes beside the input: for /data/in the
        // fallback is /data.
        SetCurrentFolder((fs::absolute(inputFolder) / "..").lexically_normal().string());
        outputFolder = CurrentFolder();
        if (log)
          log->add("Failed to create output directory: " + wanted +
                   "\nUsing output directory: " + outputFolder);
      }
    }
  }

  if (!failed) {
    auto files = std::make_unique<plat::TStringList>();
    int dynamics = 0;
    findImageFiles(files.get(), inputFolder, dynamics);
    const int n = files->Count();
    // From 3 files on, dynamics is at least 1, because the first file added sets it. The division
    // below therefore cannot be by zero.
    if (n < 3) {
      if (!perfusionRun)
        return;
      log->add("No (or too few) valid images found in specified input directory: " + inputFolder +
               "\nAnalysis aborted");
      failed = true;
    } else if (n % dynamics != 0 && perfusionRun) {
      log->add("Cannot determine number of slices / dynamic scans in image series:" + inputFolder);
      failed = true;
    } else {
      // 120 files of which 40 share the first one's position give 120 / 40 = 3 slices. A remainder
      // stops a perfusion run above, while a plain load goes on with the rounded-down number.
      const int slices = n / dynamics;
      try {
        // What the load would show goes into the batch errors: a series it
        // refused a file of is not analysed.
        TBatchAttrib::GetInstance()->sExternalErrors.clear();
        if (mainForm)
          mainForm->loadImages(files.get(), 1, slices, dynamics, false, nullptr, nullptr, true);
        // The list is freed as soon as the load returns, so nothing may keep the pointer.
        files.reset();
        if (!perfusionRun)
          return;
        if (!TBatchAttrib::GetInstance()->sExternalErrors.empty())
          throw plat::Exception("Corrupted or invalid image files encountered in directory: " + inputFolder);

        if (iniGiven) {
          const std::string common = filesFolders::getCommonVelmoraneFolder();
          std::error_code ec;
          std::string entry;
          // The name is appended directly, so the common folder has to end with a separator. A
          // missing file is only noted in the log, and the run goes on with the default settings.
          if (!iniName.empty() && fs::is_regular_file(common + iniName, ec)) {
            auto ini = std::make_unique<IniSeriesdesk>(nullptr, iniName);
            PerfusionAttrib::GetInstance()->LoadFromFile(ini.get());
            entry = "Reading perfusion configuration settings from: " + iniName;
          } else {
            entry = "Specicied .ini file does not exist: " + common + iniName +
                    "\nDefault perfusion configuration used.";
          }
          log->add(entry + "\n" + kDashes);
        }

        if (FindCmdLineSwitch(params, "t")) {
          int v = -1;
          // v starts at -1, but the range test is what protects the index into kTimeLabels. A
          // wrong value is logged and the analysis still runs.
          if (plat::TryStrToInt(plat::Trim(Value("t")), v) && v >= 0 && v <= 3) {
            GeneralSettings::GetInstance()->tempResIdent = v;
            std::string entry = std::string("Temporal resolution read from dcm tag: ") + kTimeLabels[v];
            // Has to follow the setting of tempResIdent, which CompareTriggerTime reads, and to
            // come before the time difference is taken from the first two images.
            if (FindCmdLineSwitch(params, "s"))
              sortImageArray();
            WinDomainInterface *domain = host ? host->getCurrentDomainIF() : nullptr;
            ImageList *dyn = domain ? domain->getDynScanSortImageArray() : nullptr;
            if (dyn) {
              // Fewer than two images give -1, which takes the same path as an unusable
              // difference: tempRes keeps its previous value.
              const float dt = dyn->Count() >= 2 ? dyn->getItem(1)->GetDeltaImTime(dyn->getItem(0)) : -1.0f;
              if (dt > 0) {
                GeneralAttrib::GetInstance()->tempRes = dt;
                entry += "\nTemp res set to: " + plat::FloatToStr(dt);
              } else {
                entry += "\nInvalid temp res from selected tag. Value ignored.";
              }
            } else {
              entry += "\nNo dynamic data detected.";
            }
            log->add(entry + "\n" + kDashes);
          } else {
            log->add("Invalid value specification for temp res tag (should be [0..3])");
          }
        }

        saved = doCmdLinePerfAnalysis(inputFolder, outputFolder, log.get());
      } catch (...) {
        // Unattended: what would have been shown goes into the log, whatever
        // was raised.
        if (!perfusionRun)
          throw;
        // The failure is only recorded here, so that the batch flags below are still reset and the
        // log is still written.
        log->add(CurrentExceptionText());
        failed = true;
      }
    }
  }

  // Only a perfusion run gets this far, so the log exists from here on. The flags are reset
  // outside the try block so that an exception cannot leave the program marked as running a batch.
  TBatchAttrib &batch = *TBatchAttrib::GetInstance();
  batch.bRunning = false;
  batch.bRunState = false;
  if (!batch.sExternalErrors.empty() || failed) {
    log->add("Perfusion Module returned following error messages:\n" + batch.sExternalErrors);
    log->add("");
    failed = true;
  }
  log->add(" ");
  // A run without errors that saved no series counts as failed too.
  succeeded = !failed && saved >= 1;
  if (succeeded)
    log->add("Successfully generated " + std::to_string(saved) + " perfusion series.");
  else
    log->add("Failed to generate perfusion series");
  log->add(kDashes);
  Idle();
  log->add(std::string(succeeded ? "Velmorane perfusion analysis completed at: "
                                 : "Velmorane perfusion analysis terminated at: ") +
           Now("%Y-%m-%d %H:%M:%S"));

  // Beside the input folder, or beside the current folder when there is none.
  std::error_code ec;
  // For the input folder /data/in the log becomes /data/Velmorane_log.txt.
  const fs::path base = IsFolder(inputFolder) ? fs::absolute(inputFolder, ec) : fs::current_path(ec);
  const fs::path logFile = (base / "..").lexically_normal() / "Velmorane_log.txt";
  // The process stays in this folder after the run.
  SetCurrentFolder(logFile.parent_path().string());
  try {
    // A log that cannot be written is reported on the error stream and does not change
    // `succeeded`.
    log->saveToFile(logFile.string());
  } catch (const plat::Exception &e) {
    std::cerr << e.Message() << std::endl;
  }
}

// ---- Steps

void TCmdLineUnit::findImageFiles(plat::TStringList *files, const std::string &folder, int &dynamics) {
  SetCurrentFolder(folder);
  dynamics = 0;
  files->Clear();
  std::string reference;
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto &entry : fs::directory_iterator(folder, ec)) {
    const std::string name = entry.path().filename().string();
    std::error_code typeError;
    if (!name.empty() && name[0] != '.' && entry.is_regular_file(typeError))
      names.push_back(name);
  }
  // Directory order is unspecified; sorting makes the reference file and the load order
  // repeatable. The order is by character, so "im10" comes before "im2".
  std::sort(names.begin(), names.end());
  for (const std::string &name : names) {
    const std::string path = folder + "/" + name;
    ShortFileInfo info;
    // Files that cannot be read as images, or that carry no position, are left out and do not
    // count towards the total.
    if (!ImageRead::GetFileInfo(path, &info, 0) || !info.imagePosition)
      continue;
    if (files->Count() == 0) {
      // The first accepted file sets the reference position, and each later file with exactly the
      // same position text is one more time point of that slice. With 3 slices at 40 times,
      // dynamics ends at 40.
      reference = *info.imagePosition;
      dynamics = 1;
    } else if (*info.imagePosition == reference) {
      ++dynamics;
    }
    files->Add(path);
  }
}

// Compares the attribute that tempResIdent selects, not necessarily the trigger time. The pointers
// must have been nImage pointers before they became void. If either time cannot be read, the
// result is 0, no preference.
int TCmdLineUnit::CompareTriggerTime(void *a, void *b) {
  const int ident = GeneralSettings::GetInstance()->tempResIdent;
  double ta = 0, tb = 0;
  if (!ImageTimeValue(static_cast<nImage *>(a), ident, ta) ||
      !ImageTimeValue(static_cast<nImage *>(b), ident, tb))
    return 0;
  return ta < tb ? -1 : ta > tb ? 1 : 0;
}

void TCmdLineUnit::sortImageArray() {
  WinDomainInterface *domain = host ? host->getActiveDomainIF() : nullptr;
  if (!domain)
    return;
  // First pass: the whole active list goes into time order. The blocks of the second pass only
  // make sense after this.
  if (ImageList *active = domain->getActiveImageArray())
    SortRange(*active, 0, active->Count(), [](nImage *x, nImage *y) { return CompareTriggerTime(x, y); });
  ImageSeries *series = domain->getImageSeries();
  if (!series || !series->allImageArray || !series->activeImageArray)
    return;
  series->allImageArray->Clear();
  ImageList &images = *series->activeImageArray;
  // A slice count of 0 would keep the loop below from advancing.
  const int perBlock = std::max(1, series->sliceCount);
  // Second pass: inside each block of one image per slice the instance number decides. With 3
  // slices and 9 images the blocks are 0-2, 3-5 and 6-8, and no image leaves its block.
  for (int first = 0; first < images.Count(); first += perBlock)
    SortRange(images, first, perBlock, CompareInstanceNo);
  // The full list is rebuilt in the new order before the calls below, so that the series derives
  // its numbering and times from the sorted images.
  for (int i = 0; i < images.Count(); ++i)
    series->allImageArray->Add(images.getItem(i));
  series->setupSeqParameters();
  series->assignEchoSliceDynScanNo();
  if (images.Count() > 0)
    series->updateSortedArray(images.getItem(0));
  series->extractDynamicScanTimeParameter();
  domain->extractDicomImageGeometry();
}

int TCmdLineUnit::doCmdLinePerfAnalysis(const std::string &inputFolder, const std::string &outputFolder,
                                        StringEdit *log) {
  log->add("Reading input data from directory " + inputFolder);
  TBatchAttrib &batch = *TBatchAttrib::GetInstance();
  // Set before the module runs; evaluateCmdLine resets both flags, also when the module throws.
  batch.bRunning = true;
  batch.bRunState = true;
  batch.sExternalErrors.clear();
  if (mainForm)
    mainForm->runBolusflow();
  // Clearing the errors before the run makes this test speak for the module alone. The caller puts
  // the messages into the log.
  if (!batch.sExternalErrors.empty())
    return 0;
  log->add("Output base directory: " + CurrentFolder());
  log->add(" ");
  int saved = 0;
  const int count = host ? host->getNumberOfDomains() : 0;
  for (int i = 0; i < count; ++i) {
    WinDomainInterface *domain = host->getDomainIF(i);
    if (!domain || !domain->isDerivedWin())
      continue;
    // The names below are relative, so the output folder has to be current again for each series.
    SetCurrentFolder(outputFolder);
    const std::string name = FolderName(domain->getSeriesDescription());
    std::error_code ec;
    // An existing folder is reused. A series whose folder cannot be made is skipped and the others
    // are still saved.
    const bool made = !name.empty() && (fs::is_directory(name, ec) || fs::create_directory(name, ec));
    if (!made) {
      log->add("Failed to create output directory: " + name);
      continue;
    }
    SetCurrentFolder(outputFolder);
    domain->setFileFilterIndex(6);
    // Made anew for each series, before the save, so that one failed series does not mark the next
    // as failed.
    ErrorCollector errors;
    domain->saveStdImages(true, name + "/Image");
    if (errors.failed()) {
      // Not counted: a run whose maps were not written must not end as a success.
      log->add("Failed to save perfusion series: " + name + "\n" + errors.text);
      continue;
    }
    log->add("Saving perfusion series: " + name + " to directory: " + outputFolder + "/" + name);
    // Text without a failure consists of notes from the writers; they are logged and the series
    // still counts.
    if (!errors.text.empty())
      log->add(errors.text);
    ++saved;
  }
  return saved;
}
