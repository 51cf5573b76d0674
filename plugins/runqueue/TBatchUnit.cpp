#include "plugins/runqueue/TBatchUnit.h"

#include "io/DicomSaveInfo.h"
#include "io/ImageRead.h"
#include "io/ShortFileInfo.h"
#include "modloader/HostWindows.h"
#include "modloader/MainFormInterface.h"
#include "modloader/VLMHostInterface.h"
#include "parameters/PerfusionAttrib.h"
#include "parameters/TBatchAttrib.h"
#include "pixstore/BaseWinInterface.h"
#include "pixstore/Palette.h"
#include "pixstore/WinDomainInterface.h"
#include "pixstore/nImage.h"
#include "platform/rtl/Classes.h"
#include "plugins/runqueue/BatchPluginInstance.h"
#include "utilities/ActionFailures.h"
#include "utilities/MessageSink.h"
#include "utilities/RunFeedback.h"
#include "utilities/geometry/GaussSmoothStruct.h"

#include <algorithm>
#include <exception>
#include <filesystem>
#include <set>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;
using namespace batchrules;

namespace {

bool MakeCurrent(const std::string &folder) {
  std::error_code ec;
  fs::current_path(folder, ec);
  return !ec;
}

std::string FolderOf(const std::string &file) { return fs::path(file).parent_path().string(); }

void Fill(plat::TStringList *list, const std::vector<std::string> &lines) {
  list->Clear();
  for (const std::string &line : lines)
    list->Add(line);
}

// Ends a run's watch of the keys and puts the main window back however the run ends.
class RunScreenScope {
public:
  RunScreenScope(MainFormInterface *mainForm, bool minimize) : mainForm(mainForm) {
    if (minimize && BatchScreen::mainWindowState())
      BatchScreen::mainWindowState()(mainForm, true);
    if (BatchScreen::keyWatch())
      BatchScreen::keyWatch()(true);
  }
  ~RunScreenScope() {
    if (BatchScreen::keyWatch())
      BatchScreen::keyWatch()(false);
    if (BatchScreen::mainWindowState())
      BatchScreen::mainWindowState()(mainForm, false);
  }
  RunScreenScope(const RunScreenScope &) = delete;
  RunScreenScope &operator=(const RunScreenScope &) = delete;

private:
  MainFormInterface *mainForm;
};

} // namespace

std::function<void(MainFormInterface *, bool)> &BatchScreen::mainWindowState() {
  static std::function<void(MainFormInterface *, bool)> f;
  return f;
}
std::function<void(bool)> &BatchScreen::keyWatch() {
  static std::function<void(bool)> f;
  return f;
}
std::function<BatchScreen::Key()> &BatchScreen::takeKey() {
  static std::function<Key()> f;
  return f;
}

TBatchUnit::TBatchUnit(BatchPluginInstance *plugin, VLMHostInterface *host) : plugin(plugin), host(host) {}

std::string TBatchUnit::findFolder(const std::string &parent, const std::string &name) {
  const bool partial = TBatchAttrib::GetInstance()->bIncludePartialMatch;
  std::error_code ec;
  // The first entry of the listing that matches, folders and files alike.
  std::vector<std::string> entries;
  for (fs::directory_iterator it(parent, ec), end; !ec && it != end; it.increment(ec))
    entries.push_back(it->path().filename().string());
  std::sort(entries.begin(), entries.end(), LessNoCase);
  for (const std::string &entry : entries) {
    const bool match = partial ? entry.compare(0, name.size(), name) == 0 : entry == name;
    if (!match)
      continue;
    const std::string path = parent + "/" + entry;
    return fs::is_directory(path, ec) ? path : std::string();
  }
  return {};
}

NiftiPick NiftiPick::Perfusion() {
  const TBatchAttrib &b = *TBatchAttrib::GetInstance();
  return {b.sPerfNiftiImName, b.bDoVAIAnalysis && b.bVAISplitGRESE};
}

void TBatchUnit::findImageFiles(plat::TStringList *files, const std::string &folder, int &imagesPerPosition,
                                const std::string &extension, FileType type, int *echoCount,
                                const NiftiPick &pick) {
  if (!MakeCurrent(folder))
    return;
  const TBatchAttrib &batch = *TBatchAttrib::GetInstance();
  imagesPerPosition = 0;
  const std::string filter = type == Nifti ? pick.name : std::string();
  const bool vai = type == Nifti && pick.vesselFiles;
  std::vector<std::string> names;
  if (type != Dicom && !filter.empty() && !vai) {
    if (fs::is_regular_file(folder + "/" + filter + extension))
      names.push_back(filter + extension);
  } else {
    names = ListFiles(folder, extension);
  }
  if (vai)
    names.erase(std::remove_if(names.begin(), names.end(),
                               [&](const std::string &n) {
                                 return n != batch.sVAI_GREFileName && n != batch.sVAI_SEFileName;
                               }),
                names.end());

  std::vector<std::string> found;
  std::vector<float> echoTimes;
  std::string reference;
  for (const std::string &name : names) {
    const std::string path = folder + "/" + name;
    if (type == Dicom) {
      ShortFileInfo info;
      if (!ImageRead::GetFileInfo(path, &info, 0))
        continue;
      if (echoCount)
        echoTimes.push_back(info.echoTime);
      if (info.imagePosition) {
        if (reference.empty()) {
          reference = *info.imagePosition;
          imagesPerPosition = 1;
        } else if (*info.imagePosition == reference) {
          ++imagesPerPosition;
        }
      }
    }
    found.push_back(path);
  }
  if (echoCount && type == Dicom) {
    std::set<float> distinct(echoTimes.begin(), echoTimes.end());
    *echoCount = int(distinct.size());
    if (distinct.size() == 2) {
      PerfusionAttrib &perfusion = *PerfusionAttrib::GetInstance();
      perfusion.fTE = *distinct.begin();
      perfusion.fTE2 = *distinct.rbegin();
    }
  }
  if (type != Dicom)
    imagesPerPosition = int(found.size());
  if (imagesPerPosition == 0)
    imagesPerPosition = 1;
  OrderFiles(found, batch, extension);
  Fill(files, found);
}

bool TBatchUnit::findDoubleEchoImageFiles(plat::TStringList *echo1, plat::TStringList *echo2,
                                          const std::string &folder, int &imagesPerPosition, int &positions,
                                          const std::string &extension, std::string *message) {
  if (!MakeCurrent(folder))
    return false;
  std::vector<std::string> first, second;
  std::string reference[2];
  int count[2] = {0, 0};
  for (const std::string &name : ListFiles(folder, extension)) {
    const std::string path = folder + "/" + name;
    ShortFileInfo info;
    if (!ImageRead::GetFileInfo(path, &info, 0))
      continue;
    if ((info.echoNumber != 1 && info.echoNumber != 2) || !info.imagePosition)
      continue;
    const int e = info.echoNumber - 1;
    (e == 0 ? first : second).push_back(path);
    if (reference[e].empty()) {
      reference[e] = *info.imagePosition;
      count[e] = 1;
    } else if (*info.imagePosition == reference[e]) {
      ++count[e];
    }
  }
  const char *refusal = nullptr;
  if (first.empty() && second.empty())
    refusal = "No dicom images with specified extension found in directory: ";
  else if (first.empty())
    refusal = "No first echo images found in directory: ";
  else if (second.empty())
    refusal = "No second echo images found in directory: ";
  else if (first.size() != second.size())
    refusal = "Different number of images for first and second echo series in directory: ";
  else if (count[0] != count[1])
    refusal = "Different number of dynamic scans for first and second echo series in directory: ";
  else if (first.size() % size_t(count[0]) != 0)
    refusal = "Cannot determine number of slices / dynamic scans for series in directory: ";
  if (refusal) {
    Fill(echo1, first);
    Fill(echo2, second);
    if (message)
      *message = refusal + folder;
    return false;
  }
  imagesPerPosition = count[0];
  positions = int(first.size()) / count[0];
  const TBatchAttrib &batch = *TBatchAttrib::GetInstance();
  OrderFiles(first, batch, extension);
  OrderFiles(second, batch, extension);
  Fill(echo1, first);
  Fill(echo2, second);
  return true;
}

void TBatchUnit::getNIFTIfile(plat::TStringList *files, const std::string &folder,
                              const std::string &fileName) {
  MakeCurrent(folder);
  std::error_code ec;
  if (fs::exists(fileName, ec))
    files->Add(fileName);
}

WinDomainInterface *TBatchUnit::LoadSeries(const std::string &folder, const std::string &extension,
                                           FileType type, int &imagesPerPosition, std::string &messages) {
  messages.clear();
  try {
    plat::TStringList files;
    findImageFiles(&files, folder, imagesPerPosition, extension, type, nullptr);
    if (files.Count() == 0) {
      messages += NoFilesMessage(type, true) + folder;
      return nullptr;
    }
    int positions = 1;
    if (type == Dicom) {
      positions = files.Count() / imagesPerPosition;
      if (files.Count() % imagesPerPosition != 0) {
        messages +=
            "\nCannot determine number of slices / dynamic scans in image series: " + FolderOf(files.Get(0));
        return nullptr;
      }
    }
    return LoadCaseSeries(&files, positions, imagesPerPosition, type == Dicom, folder, messages);
  } catch (const std::exception &) {
    messages += "\nCorrupted or invalid image files encountered in directory: " + folder;
    return nullptr;
  }
}

WinDomainInterface *TBatchUnit::LoadCaseSeries(plat::TStringList *files, int positions, int imagesPerPosition,
                                               bool dicom, const std::string &folder, std::string &messages) {
  WinDomainInterface *before = host->getActiveDomainIF();
  // What the load would have shown is its refusal.
  std::string refusal;
  {
    const BatchMessageScope scope([&](const std::string &text) { refusal += text; });
    host->getMainFormIF()->loadImages(files, 1, positions, imagesPerPosition, false, nullptr, nullptr, dicom);
  }
  WinDomainInterface *window = host->getActiveDomainIF();
  if (refusal.empty())
    return window;
  messages += "\nCorrupted or invalid image files encountered in directory: " + folder + refusal;
  if (window && window != before)
    CloseDomainWindow(window);
  return nullptr;
}

bool TBatchUnit::Sort4D(WinDomainInterface *domain, bool byInstance, bool onlyWhenMultiDim,
                        const std::string &folder, std::string &messages) {
  static const std::string kNoPosition = "One of the images does not have a valid image position.";
  const std::string answer = domain->set4D(byInstance, onlyWhenMultiDim);
  if (answer != kNoPosition)
    return true;
  messages += "\nSorting of series failed in directory: " + folder + "\n" + answer;
  return false;
}

std::string TBatchUnit::SaveSeries(const std::string &folder, WinDomainInterface *domain, FileType type) {
  std::string message;
  std::error_code ec;
  // ".\" and "..\" as the settings write them.
  const std::string target = NormalizeSeparators(folder);
  fs::create_directories(target, ec);
  if (!MakeCurrent(target))
    message = "\nCannot create " + folder + ". Current dir used";
  std::string name;
  ImageList *images = domain->getActiveImageArray();
  if (images && images->Count() > 0) {
    name = fs::path(images->getItem(0)->filePath).stem().string();
    const auto hash = name.find('#');
    if (hash != std::string::npos)
      name.erase(hash);
  }
  name = TBatchAttrib::GetInstance()->sCoregFilePrefix + name;
  domain->setFileFilterIndex(type == Dicom ? 6 : 1);
  host->setCurrentDomainIF(domain);
  domain->saveStdImages(true, name);
  return message;
}

void TBatchUnit::CloseDomainWindow(WinDomainInterface *domain) {
  if (BaseWinInterface *window = domain ? domain->getBaseWinIF() : nullptr)
    window->CloseWindow();
}

std::vector<WinDomainInterface *> TBatchUnit::ResultWindows() const {
  std::vector<WinDomainInterface *> windows;
  if (!host)
    return windows;
  for (WinDomainInterface *d : HostWindows(*host))
    if (d->isDerivedWin())
      windows.push_back(d);
  return windows;
}

std::vector<WinDomainInterface *> TBatchUnit::RunCaseModule(const std::function<void()> &module,
                                                            bool toErrors) {
  const std::vector<WinDomainInterface *> before = ResultWindows();
  {
    const BatchMessageScope scope(toErrors ? RunFeedback::BatchMessageSink(&TBatchAttrib::AppendExternalError)
                                           : RunFeedback::batchMessageSink());
    module();
  }
  std::vector<WinDomainInterface *> added = ResultWindows();
  added.erase(std::remove_if(added.begin(), added.end(),
                             [&](WinDomainInterface *d) {
                               return std::find(before.begin(), before.end(), d) != before.end();
                             }),
              added.end());
  return added;
}

void TBatchUnit::CloseWindows(const std::vector<WinDomainInterface *> &windows) {
  for (WinDomainInterface *d : windows)
    CloseDomainWindow(d);
}

std::string TBatchUnit::NoFilesText(FileType type, bool loadSeries) {
  return NoFilesMessage(type, loadSeries);
}

const char *const TBatchUnit::SecondaryCaptureNote =
    "\nImages saved as Dicom secondary capture\nImage geometry information not available in saved data.";

void TBatchUnit::ShowRunMessages(const std::string &messages) {
  if (messages.empty())
    return;
  RunFeedback::ProcessPendingEvents(PendingEvents::All);
  showGeneralMessage(itInformation, dtOK, "Velmorane", messages);
  RunFeedback::ProcessPendingEvents(PendingEvents::All);
}

void TBatchUnit::RunCases(const CaseStep &step, std::string &messages, plat::TStringList *cases) {
  if (!cases && plugin)
    cases = plugin->getDirList();
  if (!cases || !plugin)
    return;
  BatchProgressBar *progress = plugin->getProgressBar();
  BatchStatusLabel *status = plugin->getStatusLabel();
  MainFormInterface *mainForm = host ? host->getMainFormIF() : nullptr;
  RunScreenScope screen(mainForm, TBatchAttrib::GetInstance()->bMinimizeWin);
  // What the writers and readers a case reaches would show goes into the
  // run's messages: an unattended run never waits for a click.
  const BatchMessageScope toMessages([&messages](const std::string &text) { messages += text; });
  if (progress)
    progress->setVisible(true);
  if (status)
    status->setVisible(true);
  const int n = cases->Count();
  int ran = 0, failed = 0;
  for (int i = 0; i < n; ++i) {
    const std::string folder = cases->Get(i);
    if (status)
      status->setCaption("Processing case # " + std::to_string(i + 1) + " of " + std::to_string(n));
    plugin->updateListIndex(i);
    if (progress)
      progress->stepIt();
    RunFeedback::ProcessPendingEvents(PendingEvents::All);
    bool lookForEscape = true;
    const size_t said = messages.size();
    ++ran;
    try {
      lookForEscape = step(i, folder);
    } catch (...) {
      // One failing case never stops the run, whatever it raised.
      messages += "\nProcessing failed for series in directory: " + folder + "\n" + CurrentExceptionText();
      if (mainForm)
        mainForm->closeAll();
    }
    // A case that had something to report failed, or went through with a
    // warning: the run's message tells which.
    if (messages.size() != said)
      ++failed;
    if (lookForEscape && BatchScreen::takeKey() && BatchScreen::takeKey()() == BatchScreen::Key::Escape)
      break;
  }
  if (progress)
    progress->setVisible(false);
  // A run ends with a word in the status line, messages or none.
  if (status && n > 0)
    status->setCaption(RunSummary(ran, n, failed));
  else if (status)
    status->setVisible(false);
}

std::string TBatchUnit::RunSummary(int ran, int cases, int failed) {
  std::string text = "Batch run finished: " + std::to_string(ran) + " of " + std::to_string(cases) +
                     (cases == 1 ? " case" : " cases") + " processed, " + std::to_string(failed) +
                     " failed or with warnings";
  if (ran < cases)
    text += " (stopped by the user)";
  return text;
}

void TBatchUnit::doImageConv() {
  if (!plugin || !plugin->getDirList())
    return;
  TBatchAttrib &batch = *TBatchAttrib::GetInstance();
  std::string messages;
  const bool runningNo = batch.bAddRunNo && batch.pDicomAttr;
  DicomSaveInfo kept;
  if (runningNo)
    kept = *batch.pDicomAttr;
  const FileType ipType = FileType(batch.imgConvIpFileType);
  const bool dicomOut = batch.imgConvOpFileType == 6;
  bool met4D = false;
  plat::TStringList files;

  RunCases(
      [&](int index, const std::string &folder) {
        int imagesPerPosition = 1;
        findImageFiles(&files, folder, imagesPerPosition, batch.sImgConvExt, ipType, nullptr);
        if (files.Count() == 0) {
          messages += NoFilesMessage(ipType, false) + folder;
          return false;
        }
        const std::string inputFolder = FolderOf(files.Get(0));
        int positions = 1;
        if (ipType == Dicom) {
          if (files.Count() % imagesPerPosition != 0) {
            messages += "\nCannot determine number of slices / dynamic scans for series: " + inputFolder;
            return false;
          }
          positions = files.Count() / imagesPerPosition;
        }
        WinDomainInterface *domain =
            LoadCaseSeries(&files, positions, imagesPerPosition, ipType == Dicom, inputFolder, messages);
        if (!domain)
          return false;
        if (domain->isMultiDim())
          met4D = true;
        if (ipType == Dicom && batch.bSortDcm &&
            !Sort4D(domain, !batch.bSortFromDicomTime, true, inputFolder, messages)) {
          CloseDomainWindow(domain);
          return true;
        }
        if (dicomOut) {
          batch.iImageAttrValue = 1;
          domain->setPalette(PaletteType(batch.iImgConvPalette));
          if (batch.iImgConvWinMin != 0) {
            if (nImage *current = domain->getCurrentImage())
              current->windowMin = int16_t(batch.iImgConvWinMin);
            domain->rescaleAll();
          }
          if (runningNo && batch.pDicomAttr) {
            const std::string no = std::to_string(index + 1);
            batch.pDicomAttr->patientName = kept.patientName + "_" + no;
            batch.pDicomAttr->patientId = no + "_" + kept.patientId;
            batch.pDicomAttr->accessionNumber = no + "_" + kept.accessionNumber;
          }
        }
        MakeCurrent(inputFolder);
        const std::string output = NormalizeSeparators(batch.sImgConvOpSubDir);
        std::error_code ec;
        if (!fs::is_directory(output, ec))
          fs::create_directories(output, ec);
        if (!MakeCurrent(output))
          messages += "\nCannot create " + output + ". Current dir used";
        domain->setFileFilterIndex(batch.imgConvOpFileType);
        domain->saveStdImages(true, batch.sImgConvPrefix);
        CloseDomainWindow(domain);
        return true;
      },
      messages);

  if (ipType == Nifti && dicomOut) {
    messages += SecondaryCaptureNote;
    if (met4D)
      messages +=
          "\nData contains 4D series. Multi-dimentional information was lost during conversion to Dicom "
          "secondary capture";
  }
  ShowRunMessages(messages);
  ReleaseDicomAttr(batch);
}

void TBatchUnit::smoothCase(WinDomainInterface *window) {
  const TBatchAttrib &b = *TBatchAttrib::GetInstance();
  GaussSmoothStruct kernel;
  nImage *current = window->getCurrentImage();
  window->setGaussRes(&kernel, current ? current->GetImageParameters() : nullptr);
  kernel.fwhhX = b.fKernelX;
  kernel.fwhhY = b.fKernelY;
  kernel.fwhhZ = b.fKernelZ;
  window->smoothImages(&kernel, b.bGauss3D, nullptr);
}
