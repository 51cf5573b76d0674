#pragma once
// A stand-in program for the perfusion runs: a host whose windows are the
// ones its main form loaded (the newest open one is active, result windows
// close with their case unless a test keeps them open), and fixture modules: a perfusion module that
// records the settings it ran with, makes one result window per requested
// map and leaves a quality record, an AIF and an external error as a test
// asks; a tumour module that makes one result window.

#include "app/tests/AppTestSupport.h"
#include "parameters/PerfusionAttrib.h"
#include "parameters/Stats.h"
#include "parameters/TBatchAttrib.h"
#include "pixstore/ImagePar.h"
#include "pixstore/tests/ImageTestSupport.h"
#include "pixstore/tests/StubWinDomain.h"
#include "plugins/runqueue/tests/BatchTestSupport.h"
#include "testsupport/FakeHost.h"
#include "utilities/RunFeedback.h"

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace batch_test {

struct SavedSeries {
  std::string folder, name;
  int filter = 0, seriesNumber = 0;
};

class ProgramWindow : public StubWinDomain {
public:
  ProgramWindow(std::vector<SavedSeries> *saves, ProgramWindow *owner) : saves(saves), owner(owner) {}
  BaseWinInterface *getBaseWinIF() override { return &frame; }
  bool isDerivedWin() override { return owner != nullptr; }
  std::string getSeriesDescription() override { return description; }
  ImageList *getActiveImageArray() override { return &images; }
  nImage *getCurrentImage() override { return images.Count() ? images.First() : nullptr; }
  bool isMultiDim() override { return multiDim; }
  void addWinDomainAsOverlay(WinDomainInterface *, bool) override { ++overlays; }
  void setFileFilterIndex(int index) override { filter = index; }
  void smoothImages(GaussSmoothStruct *, bool, void (*)(int, int, void *)) override { ++smoothed; }
  void saveStdImages(bool, std::string name) override {
    const ImagePar *par = images.Count() ? images.First()->GetImageParameters() : nullptr;
    saves->push_back({std::filesystem::current_path().string(), name, filter, par ? par->seriesNumber : 0});
  }
  bool open() const { return !frame.closed && (!owner || !closesWithCase || owner->open()); }
  // One image carrying the series' attributes.
  void addImage(int seriesNumber, const std::string &patient) {
    owned.emplace_back(NewImage(2, 2, [&](nImage &, ImagePar &par) {
      par.seriesNumber = seriesNumber;
      par.patientName = patient;
    }));
    images.Add(owned.back().get());
  }

  ChildWindow frame;
  std::vector<std::string> files;
  int slices = 0, dynamics = 0, overlays = 0, filter = 0, smoothed = 0;
  bool multiDim = true, closesWithCase = true;
  std::string description;

private:
  std::vector<SavedSeries> *saves;
  ProgramWindow *owner;
  ImageList images;
  std::vector<std::unique_ptr<nImage>> owned;
};

// What the fixture perfusion module saw when it ran.
struct PerfusionCall {
  std::string folder; // of the case window's first file
  int baselineMin = 0;
  bool fixedT1 = false, adcImage = false, carriedOn = false;
  float te = 0, te2 = 0;
  int overlays = 0, smoothed = 0;
  std::vector<float> aif;
};

class FakeProgram : public velm_test::FakeHost, public CountingMainForm {
public:
  FakeProgram() { mainFormIF = this; }

  WinDomainInterface *getActiveDomainIF() override {
    for (auto it = windows.rbegin(); it != windows.rend(); ++it)
      if ((*it)->open())
        return it->get();
    return nullptr;
  }
  int getNumberOfDomains() override { return int(Open().size()); }
  WinDomainInterface *getDomainIF(int index) override {
    const auto open = Open();
    return index >= 0 && index < int(open.size()) ? open[size_t(index)] : nullptr;
  }
  void loadImages(plat::TStringList *files, int, int slices, int dynamics, bool, LoadProgressCallback, void *,
                  bool) override {
    if (files->Count() == 0 || (refuseLoad && refuseLoad(files->Get(0))))
      return;
    windows.push_back(std::make_unique<ProgramWindow>(&saves, nullptr));
    ProgramWindow &w = *windows.back();
    for (int i = 0; i < files->Count(); ++i)
      w.files.push_back(files->Get(i));
    w.slices = slices;
    w.dynamics = dynamics;
    w.multiDim = std::filesystem::path(files->Get(0)).parent_path() != flatSeries;
    const std::string folder = std::filesystem::path(files->Get(0)).parent_path().string();
    w.addImage(seriesNumber, patients.count(folder) ? patients[folder] : "Case^Test");
  }
  // The fixture perfusion module, on the active window.
  void runBolusflow() override {
    auto *source = static_cast<ProgramWindow *>(getActiveDomainIF());
    if (!source)
      return;
    PerfusionAttrib &p = *PerfusionAttrib::GetInstance();
    TBatchAttrib &b = *TBatchAttrib::GetInstance();
    PerfusionCall call;
    call.folder = std::filesystem::path(source->files.front()).parent_path().string();
    call.baselineMin = p.fBaselineMin;
    call.fixedT1 = p.fFixedT1Baseline;
    call.adcImage = b.bVAIUseADCImg;
    call.carriedOn = b.bAIFCarriedOn;
    call.te = p.fTE;
    call.te2 = p.fTE2;
    call.overlays = source->overlays;
    call.smoothed = source->smoothed;
    if (b.pAIF)
      for (const auto &v : b.pAIF->Samples)
        call.aif.push_back(*v);
    calls.push_back(call);
    const int index = int(calls.size());
    if (refuse && refuse(index)) {
      b.sExternalErrors += "\nThe input dataset contains RGB images. \nAnalysis aborted.";
      return;
    }
    const std::pair<bool, const char *> maps[] = {{p.fMakeBFmap, "rBF"}, {p.fMakeBVmap, "rBV"}};
    for (const auto &[wanted, name] : maps)
      if (wanted)
        AddResult(source, name).addImage(seriesNumber, "Case^Test");
    if (b.bSaveImageQA) {
      auto record = std::make_unique<ImageQA>();
      record->totalVariance = float(index);
      record->bat = index;
      b.qualityRecord = std::move(record);
    }
    if (b.iAIFMode == 1 && leaveAIF) {
      leftAIF = std::make_unique<AIFAttrib>();
      for (float v : leaveAIF(index))
        leftAIF->Samples.push_back(std::make_unique<float>(v));
      b.pAIF = leftAIF.get();
    }
    // As the module reports: into the batch errors while the run passes them there.
    if (!RunFeedback::PassToBatch("\nfixture note " + std::to_string(index)))
      showGeneralMessage(itWarning, dtOK, "", "fixture note");
  }
  void runLesionseg() override {
    auto *source = static_cast<ProgramWindow *>(getActiveDomainIF());
    if (!withLesionseg) {
      showGeneralMessage(itInformation, dtOK, "", "Tumor segmentation module not found");
      return;
    }
    if (refuse && refuse(++segmentations))
      return;
    AddResult(source, "tumour");
  }
  // A result window of the source window's series.
  ProgramWindow &AddResult(ProgramWindow *source, const std::string &description) {
    windows.push_back(std::make_unique<ProgramWindow>(&saves, source));
    windows.back()->description = description;
    windows.back()->closesWithCase = !resultsOutliveCase;
    return *windows.back();
  }
  void closeAll() override {
    CountingMainForm::closeAll();
    for (auto &w : windows)
      w->frame.closed = true;
  }

  std::vector<ProgramWindow *> Open() const {
    std::vector<ProgramWindow *> open;
    for (const auto &w : windows)
      if (w->open())
        open.push_back(w.get());
    return open;
  }

  std::vector<std::unique_ptr<ProgramWindow>> windows;
  std::vector<SavedSeries> saves;
  std::vector<PerfusionCall> calls;
  std::map<std::string, std::string> patients; // series folder -> patient name
  int seriesNumber = 7;
  std::string flatSeries; // the series folder whose window holds no dynamic data
  std::function<bool(const std::string &firstFile)> refuseLoad;
  std::function<bool(int call)> refuse;
  std::function<std::vector<float>(int call)> leaveAIF;
  std::unique_ptr<AIFAttrib> leftAIF;
  bool withLesionseg = true;
  int segmentations = 0;
  // Result windows stay open after their case window closes, as the main
  // program's own windows do.
  bool resultsOutliveCase = false;
};

} // namespace batch_test
