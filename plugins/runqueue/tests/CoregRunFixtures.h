#pragma once
// Fixtures of the co-registration and motion correction run tests: series
// held in memory that the fixture main form "loads" from a case folder's
// file list, a host that finds them by name, and an Aligner whose silent
// registration answers a known motion and cost per input folder and whose
// motion correction warns as often as a test asks.
//
// A loaded series takes its traits from its folder's name: "mosaic" makes a
// mosaic, "badsplit" one that cannot be split, "unsortable" a series whose
// sorting fails. Saving writes an empty file <name>.nii or <name>.dcm in
// the current folder and records it.

#include "parameters/TBatchAttrib.h"
#include "parameters/TCoregAttrib.h"
#include "pixstore/nImage.h"
#include "pixstore/tests/StubWinDomain.h"
#include "platform/rtl/Classes.h"
#include "plugins/runqueue/BatchPluginInstance.h"
#include "plugins/runqueue/tests/BatchTestSupport.h"
#include "stagechain/TCoregResultInterface.h"
#include "testsupport/FakeHost.h"
#include "utilities/MessageSink.h"
#include "utilities/RunFeedback.h"
#include "utilities/geometry/TGeomTransformationUtils.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace coreg_fixture {

namespace fs = std::filesystem;

class Windows;

class Series : public StubWinDomain {
public:
  Series(Windows *windows, const std::vector<std::string> &files, int slices, int dynamics)
      : windows(windows), slices(slices), dynamics(dynamics) {
    setFiles(files);
    if (!files.empty()) {
      folder = fs::path(files.front()).parent_path().filename().string();
      container = folder;
    }
  }
  void setFiles(const std::vector<std::string> &files) {
    owned.clear();
    active.Clear();
    for (const std::string &f : files) {
      owned.push_back(std::make_unique<nImage>(nullptr, f));
      active.Add(owned.back().get());
    }
  }
  bool has(const char *trait) const { return folder.find(trait) != std::string::npos; }

  ImageList *getActiveImageArray() override { return &active; }
  nImage *getCurrentImage() override { return active.Count() ? active.getItem(0) : nullptr; }
  int getImageCount() override { return active.Count(); }
  int getSliceCount() override { return slices; }
  int getDynScanCount() override { return dynamics; }
  void setContainerName(std::string name, bool) override { container = name; }
  std::string getContainerName() override { return container; }
  bool isMosaic() override { return has("mosaic"); }
  std::string sortImages(bool) override {
    ++sorts;
    return {};
  }
  std::string set4D(bool, bool) override {
    ++sorts;
    return has("unsortable") ? "no slice positions." : "";
  }
  WinDomainInterface *splitMosaic(bool, bool) override;
  WinDomainInterface *newDerivedDomainIF(bool, bool, bool, QWidget *) override;
  void copyImages(WinDomainInterface *source, bool, std::string *, bool, int, int) override {
    std::vector<std::string> files;
    ImageList *images = source->getActiveImageArray();
    for (int i = 0; images && i < images->Count(); ++i)
      files.push_back(images->getItem(i)->filePath);
    setFiles(files);
    folder = static_cast<Series *>(source)->folder;
  }
  void addContainedDomainIF(WinDomainInterface *d) override { contained.push_back(d); }
  void clearContainedDomains() override { contained.clear(); }
  WinDomainInterface *getContainedDomainIF(int i) const override {
    return i < int(contained.size()) ? contained[size_t(i)] : nullptr;
  }
  void setFileFilterIndex(int index) override { filter = index; }
  using StubWinDomain::scrollComboChange;
  void scrollComboChange(unsigned) override { ++scrolled; }
  void saveStdImages(bool, std::string name) override;

  Windows *windows;
  std::vector<std::unique_ptr<nImage>> owned;
  ImageList active;
  std::string folder, container;
  int slices, dynamics, sorts = 0, filter = -1, scrolled = 0;
  std::vector<WinDomainInterface *> contained;
  bool closed = false;
};

// What a series saved: the folder it was saved in, the name and the format.
struct Saved {
  std::string folder, name;
  int filter;
  Series *series;
};

// The main form: its windows are series; closing them all counts the open ones.
class Windows : public batch_test::CountingMainForm {
public:
  explicit Windows(velm_test::FakeHost &host) : host(host) { host.mainFormIF = this; }
  void loadImages(plat::TStringList *files, int, int slices, int dynamics, bool, LoadProgressCallback, void *,
                  bool) override {
    host.active = Add(files->Lines(), slices, dynamics);
  }
  Series *Add(const std::vector<std::string> &files, int slices, int dynamics) {
    series.push_back(std::make_unique<Series>(this, files, slices, dynamics));
    return series.back().get();
  }
  int Open() const {
    int n = 0;
    for (const auto &s : series)
      n += !s->closed;
    return n;
  }
  void closeAll() override {
    closedAtOnce.push_back(Open());
    for (const auto &s : series)
      s->closed = true;
    host.active = host.current = nullptr;
  }

  velm_test::FakeHost &host;
  std::vector<std::unique_ptr<Series>> series;
  std::vector<Saved> saved;
  std::vector<int> closedAtOnce;
};

inline WinDomainInterface *Series::splitMosaic(bool, bool) {
  if (has("badsplit"))
    return nullptr;
  std::vector<std::string> files;
  for (int i = 0; i < active.Count(); ++i)
    files.push_back(active.getItem(i)->filePath);
  Series *split = windows->Add(files, slices, 1);
  split->container = container + "_split";
  return split;
}

inline WinDomainInterface *Series::newDerivedDomainIF(bool, bool, bool, QWidget *) {
  return windows->Add({}, slices, dynamics);
}

inline void Series::saveStdImages(bool, std::string name) {
  const std::string here = fs::current_path().generic_string();
  windows->saved.push_back({here, name, filter, this});
  std::ofstream(here + "/" + name + (filter == 6 ? ".dcm" : ".nii"));
}

// A host whose named series are the fixture windows' series.
class Host : public velm_test::FakeHost {
public:
  WinDomainInterface *getNamedDomainIF(const std::string &name) override {
    for (const auto &s : windows->series)
      if (!s->closed && s->container == name)
        return s.get();
    return nullptr;
  }
  Windows *windows = nullptr;
};

// Aligner: action 14 registers the current series' contained series and
// answers the motion, cost and message of the input's folder; with brain
// extraction on it leaves the reference's "_SkullStripped" series. Action 11
// warns `warnings[folder]` times for a series of that folder, then corrects;
// for a folder of `errors` it reports that error every time instead.
class Aligner : public velm_test::FakePlugin, public TCoregResultInterface {
public:
  struct Answer {
    double cost = 0.5;
    std::string message;
    bool stripsBrain = true;
  };
  explicit Aligner(Host &host) : FakePlugin("Aligner"), host(host) {
    onPerform = [this](unsigned action) {
      if (action == 14)
        Register();
      if (action == 11)
        Correct();
    };
  }
  void Register() {
    auto *reference = static_cast<Series *>(this->host.getCurrentDomainIF());
    auto *moved = static_cast<Series *>(reference->getContainedDomainIF(0));
    reference->clearContainedDomains();
    registered.push_back({reference, moved});
    const Answer a = answers[moved->folder];
    cost = a.cost;
    message = a.message;
    if (TCoregAttrib::GetInstance()->fBrainExtraction && a.stripsBrain)
      host.windows->Add({reference->folder + "/brain.dcm"}, 1, 1)->container =
          reference->getContainerName() + "_SkullStripped";
  }
  void Correct() {
    auto *series = static_cast<Series *>(this->host.getCurrentDomainIF());
    TBatchAttrib &b = *TBatchAttrib::GetInstance();
    corrected.push_back(series);
    if (b.bRunning && b.bMoCoRunning && warned[series->folder]++ < warnings[series->folder]) {
      b.bMoCoFailed = true;
      return;
    }
    // As Aligner reports a registration that stopped on an error.
    if (const auto error = errors.find(series->folder); error != errors.end()) {
      if (!RunFeedback::PassToBatch("\nCoreg error: " + error->second))
        showGeneralMessage(itError, dtOK, "Coreg error", error->second);
      return;
    }
    if (b.bSaveMCResults) {
      b.pMoCoList.reset(new plat::TStringList());
      b.pMoCoList->Add("scan 1;0.5;0.25");
      b.pMoCoList->Add("scan 2;1.5;0.75");
      const float means[2] = {1.0f, 0.5f};
      std::memcpy(&b.pMoCoData, means, sizeof means);
    }
  }
  // Moved by (4, -2, 1) mm and 3 degrees about z.
  TGeomTransformation GetCoregResult() override {
    const TMatrixD t = TGeomTransformationUtils::GetTranslationMatrix(4, -2, 1);
    const TMatrixD r = TGeomTransformationUtils::GetRotationMatrix(0, 0, 3 * TEulerAngles::kPi / 180);
    return TGeomTransformation(&t, &r);
  }
  std::string GetErrorMessage() override { return message; }
  double GetCoregCost() override { return cost; }

  Host &host;
  std::map<std::string, Answer> answers;
  std::map<std::string, int> warnings, warned;
  std::map<std::string, std::string> errors; // series folder -> the error its corrections stop on
  std::vector<std::pair<Series *, Series *>> registered;
  std::vector<Series *> corrected;
  double cost = 0;
  std::string message;
};

// A settings window as the runner sees it.
class View : public BatchSettingsView, public BatchProgressBar, public BatchStatusLabel {
public:
  plat::TStringList *getDirList() override { return &cases; }
  plat::TStringList *getImgList() override { return &images; }
  BatchProgressBar *getProgressBar() override { return this; }
  BatchStatusLabel *getStatusLabel() override { return this; }
  void updateListIndex(int) override {}
  void showWindow() override {}
  void setVisible(bool) override {}
  void setMaximum(int) override {}
  void setPosition(int) override {}
  int position() const override { return 0; }
  void stepIt() override {}
  void setCaption(const std::string &) override {}
  std::string caption() const override { return {}; }
  plat::TStringList cases, images;
};

} // namespace coreg_fixture
