// The wizard's pages over plug-ins that record their actions and cookies.
#include "plugins/studybase/wizard/LoadingWizardFlow.h"

#include "stagechain/PipeLineController.h"
#include "stagechain/Task.h"
#include "stagechain/tests/PipelineFakes.h"
#include "utilities/MessageSink.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>

namespace {

// Runs the wizard's page handlers against fake plug-ins, then checks pages, messages, tasks and
// domains. A handler performs a numbered action on a plug-in; the fake's onPerform answers by
// writing cookies on host.current, which the flow reads back. The loadSeries hook creates one
// CookieDomain per load and makes it current, so domains follows the load order, not the order of
// the series list. Tasks collect in the PipeLineController singleton, which has to be emptied
// between tests.
struct Recorder : MessageSink {
  int showMessage(EIconType, EDialogType, const std::string &, const std::string &text) override {
    texts.push_back(text);
    return 1;
  }
  std::vector<std::string> texts;
};

// A domain that keeps its cookies and counts its deletion.
class CookieDomain : public FakeDomain {
public:
  void setCookie(std::string name, void *value) override { cookies[name] = value; }
  // The count test keeps a lookup from adding an entry. A cookie set to null and one never set
  // both answer null.
  void *getCookie(std::string name) override { return cookies.count(name) ? cookies[name] : nullptr; }
  // Frees nothing: the fixture's domains vector owns the object, so a test can still read it after
  // the flow has deleted it.
  void Delete() override { ++deleted; }
  void setContainerName(std::string name, bool) override { container = name; }
  void doMPR() override { ++mprs; }
  std::map<std::string, void *> cookies;
  int deleted = 0, mprs = 0;
  std::string container;
};

class CurrentHost : public FakeHost {
public:
  WinDomainInterface *getCurrentDomainIF() override { return current; }
  void setCurrentDomainIF(WinDomainInterface *d) override { current = d; }
  WinDomainInterface *current = nullptr;
};

// Cookies are plain pointers, so a flag is just a non-null value; it must not be dereferenced.
void *const kFlag = reinterpret_cast<void *>(1);

// Members are destroyed in reverse order, so flow, declared last, goes before the host and domains
// it works on.
class FlowTest : public ::testing::Test {
protected:
  void SetUp() override {
    previous = setMessageSink(&recorder);
    bold = &host.Add("Actmap");
    diffusion = &host.Add("Anisoplug");
    // Action 3 lists two designs; 4 loads the selected one.
    bold->onPerform = [this](unsigned a) {
      auto *d = static_cast<CookieDomain *>(host.current);
      if (a == 3) {
        // The cookie must already hold the address of a live list, as it is used without a null
        // check.
        auto *list = static_cast<plat::TStringList *>(d->getCookie("DESIGN_LIST"));
        list->Add("design A");
        list->Add("design B");
        d->setCookie("DESIGN_OK", kFlag);
      } else if (a == 4 && d->getCookie("SELECTED_DESIGN")) {
        // Without a SELECTED_DESIGN cookie, action 4 leaves DESIGN_OK unset.
        d->setCookie("DESIGN_OK", kFlag);
      }
    };
    diffusion->onPerform = [this](unsigned a) {
      auto *d = static_cast<CookieDomain *>(host.current);
      // The results go through pointers the flow has left in the cookies. With configured false
      // nothing is written and DTISETTINGS_OK stays unset.
      if (a == 5 && configured) {
        *static_cast<int32_t *>(d->getCookie("NUM_DIR")) = 30;
        *static_cast<int32_t *>(d->getCookie("NUM_REP")) = 4;
        *static_cast<std::string *>(d->getCookie("CONFIG_NAME")) = "DTI 30";
        d->setCookie("DTISETTINGS_OK", kFlag);
      }
    };
    LoadingWizardFlow::Hooks hooks;
    hooks.loadSeries = [this](const std::string &uid) {
      domains.push_back(std::make_unique<CookieDomain>());
      loadedUids.push_back(uid);
      host.current = domains.back().get();
    };
    hooks.progress = [this](const std::string &label) { labels.push_back(label); };
    flow = std::make_unique<LoadingWizardFlow>(&host, hooks);
  }
  void TearDown() override {
    // The singleton outlives a test and its tasks point to this fixture's domains, so it is
    // deleted while they still exist and before the next test counts tasks.
    PipeLineController::deleteInstance();
    setMessageSink(previous);
  }
  // Series items: number;type;...;uid
  void List(const std::vector<std::string> &types) {
    // For {"DTI", "BOLD"} the first item is "1;DTI;MR;;;10;uid1". Numbers and uids count from 1,
    // but the positions given to NextFromSeries count from 0, so position 1 loads uid2.
    flow->seriesItems.clear();
    for (size_t i = 0; i < types.size(); ++i)
      flow->seriesItems.push_back(std::to_string(i + 1) + ";" + types[i] + ";MR;;;10;uid" +
                                  std::to_string(i + 1));
  }
  size_t Tasks() { return PipeLineController::getInstance()->GetTasks().size(); }

  Recorder recorder;
  MessageSink *previous = nullptr;
  CurrentHost host;
  FakePlugin *bold = nullptr, *diffusion = nullptr;
  bool configured = true;
  std::vector<std::unique_ptr<CookieDomain>> domains;
  std::vector<std::string> loadedUids, labels;
  std::unique_ptr<LoadingWizardFlow> flow;
};

TEST_F(FlowTest, SamePatientKeepsTheListAnotherRelists) {
  bool relist = false;
  ASSERT_TRUE(flow->NextFromPatient(true, "DOE", "1", relist));
  EXPECT_TRUE(relist);
  ASSERT_TRUE(flow->NextFromPatient(true, "DOE", "1", relist));
  EXPECT_FALSE(relist);
  // The ID is still "1"; the changed name alone makes it another patient.
  ASSERT_TRUE(flow->NextFromPatient(true, "ROE", "1", relist));
  EXPECT_TRUE(relist);
  EXPECT_FALSE(flow->NextFromPatient(false, "", "", relist));
  EXPECT_EQ(recorder.texts.back(),
            "You have to select a patient before you can proceed to selecting series.");
}

TEST_F(FlowTest, RefusedSelectionLoadsNothing) {
  List({"DTI", "BOLD"});
  EXPECT_FALSE(flow->NextFromSeries({0, 1}));
  EXPECT_EQ(recorder.texts.back(), "You need to select a Structural dataset.");
  // The selection is checked before the first load, so a refusal leaves no domain to clean up.
  EXPECT_TRUE(loadedUids.empty());
}

TEST_F(FlowTest, DtiPageLabelsAndUnconfiguredWarning) {
  List({"DTI", "Structural"});
  configured = false;
  ASSERT_TRUE(flow->NextFromSeries({0, 1}));
  EXPECT_EQ(flow->page, LoadingWizardFlow::DTISettingsSheet);
  EXPECT_EQ(flow->directions, "Not specified");
  flow->NextDTIClick();
  EXPECT_EQ(recorder.texts.back(),
            "Acqusition parameters has not been configured.Click the 'Settings' button to "
            "specify the parameters manually.");
  // Opening the page and the refused Next performed action 5 once between them and never reached
  // action 8.
  EXPECT_EQ(diffusion->performed, (std::vector<unsigned>{5}));
  configured = true;
  flow->DTISettingsButtonClick(nullptr);
  // The fake wrote 4 to NUM_REP; the label shows one more.
  EXPECT_EQ(flow->directions, "30  (5 rep.)");
  EXPECT_EQ(flow->currentConfig, "DTI 30");
  // The flag and the NUM_DIR pointer are taken off the domain after reading, so a later action
  // can't find a stale result or address there.
  EXPECT_EQ(domains[0]->getCookie("DTISETTINGS_OK"), nullptr);
  EXPECT_EQ(domains[0]->getCookie("NUM_DIR"), nullptr);
  flow->NextDTIClick();
  EXPECT_EQ(diffusion->performed.back(), 8u);
  EXPECT_EQ(flow->page, LoadingWizardFlow::SummarySheet);
  flow->BackBtn5Click();
  // Back from the summary skips the DTI page and gives up both loaded domains, so the series must
  // be loaded again.
  EXPECT_EQ(flow->page, LoadingWizardFlow::SeriesSheet);
  EXPECT_EQ(domains[0]->deleted, 1);
  EXPECT_EQ(domains[1]->deleted, 1);
}

TEST_F(FlowTest, TwoBoldPagesForwardBackAndFinish) {
  List({"BOLD", "Structural", "BOLD", "Other"});
  ASSERT_TRUE(flow->NextFromSeries({0, 1, 2, 3}));
  // Both BOLD series load first and the structural one last. "Other" is not loaded, yet the total
  // of 4 in the label counts it.
  EXPECT_EQ(loadedUids, (std::vector<std::string>{"uid1", "uid3", "uid2"}));
  EXPECT_EQ(labels.front(), "Loading BOLD data... (Series 1 of 4)");
  ASSERT_EQ(flow->page, LoadingWizardFlow::BOLDSettingsSheet);
  EXPECT_EQ(flow->designList.Count(), 2);
  flow->NextBoldClick();
  EXPECT_EQ(recorder.texts.back(), "You must select a design before proceeding.");
  flow->DesignFileListBoxSelect(1);
  flow->NextBoldClick();
  EXPECT_EQ(flow->boldCursor, 2);
  // Only the accepted Next queued a task; the refused one before it added none.
  EXPECT_EQ(Tasks(), 1u);
  flow->BackBoldClick(); // back to the first BOLD series
  EXPECT_EQ(flow->boldCursor, 1);
  EXPECT_EQ(flow->page, LoadingWizardFlow::BOLDSettingsSheet);
  flow->BackBoldClick(); // and to the series page, tasks and domains gone
  EXPECT_EQ(flow->page, LoadingWizardFlow::SeriesSheet);
  EXPECT_EQ(Tasks(), 0u);
  EXPECT_EQ(domains[0]->deleted, 1);

  // Again, to the end.
  domains.clear();
  // With domains emptied, the indexes start at 0 again: 0 and 1 are the BOLD series, 2 the
  // structural one. loadedUids still holds the first run's entries.
  ASSERT_TRUE(flow->NextFromSeries({0, 1, 2}));
  for (int i = 0; i < 2; ++i) {
    flow->DesignFileListBoxSelect(0);
    flow->NextBoldClick();
  }
  ASSERT_EQ(flow->page, LoadingWizardFlow::SummarySheet);
  EXPECT_EQ(flow->SummaryLines()[0], "Number of BOLD datasets: 2");
  FakePlugin &aligner = host.Add("Aligner");
  flow->Finish(false, true);
  EXPECT_EQ(aligner.performed.size(), 1u); // the pipeline started
  CookieDomain *structural = domains[2].get();
  const auto &tasks = PipeLineController::getInstance()->GetTasks();
  ASSERT_GE(tasks.size(), 2u);
  // The co-registrations were queued last BOLD first, after the BOLD tasks.
  std::vector<WinDomainInterface *> coregSources;
  for (Task *t : tasks)
    if (t->GetTaskDescr() == "InterCoreg") {
      // The structural domain is the fixed reference of each co-registration, and a BOLD domain
      // its source.
      EXPECT_EQ(t->GetRefDomain(), structural);
      coregSources.push_back(t->GetSrcDomain());
    }
  EXPECT_EQ(coregSources, (std::vector<WinDomainInterface *>{domains[1].get(), domains[0].get()}));
  EXPECT_EQ(structural->container, "Structural");
  EXPECT_EQ(structural->mprs, 1);
  EXPECT_TRUE(flow->finished);
  flow->FormClose(); // finished: tasks and domains stay
  EXPECT_EQ(structural->deleted, 0);
}

TEST_F(FlowTest, DesignButtonsNeedASelectedDesign) {
  List({"BOLD", "Structural"});
  ASSERT_TRUE(flow->NextFromSeries({0, 1}));
  ASSERT_EQ(flow->page, LoadingWizardFlow::BOLDSettingsSheet);
  struct Case {
    void (LoadingWizardFlow::*click)();
    const char *warning;
    unsigned action;
  };
  const Case cases[] = {
      {&LoadingWizardFlow::BOLDSettingsButtonClick, "Please select a design from the list.", 6},
      {&LoadingWizardFlow::EditBOLDDesignButtonClick, "Please select a design from the list.", 11},
      {&LoadingWizardFlow::DeleteBOLDDesignButtonClick, "No design selected.", 12},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.action);
    // Loading the series has already performed actions, so the record is emptied to show what this
    // click alone does.
    bold->performed.clear();
    (flow.get()->*c.click)();
    EXPECT_EQ(recorder.texts.back(), c.warning);
    EXPECT_TRUE(bold->performed.empty());
  }
  for (const Case &c : cases) {
    SCOPED_TRACE(c.action);
    // Selected anew for each button, so no case depends on what the previous click left selected.
    flow->DesignFileListBoxSelect(0);
    bold->performed.clear();
    recorder.texts.clear();
    (flow.get()->*c.click)();
    EXPECT_TRUE(recorder.texts.empty());
    ASSERT_FALSE(bold->performed.empty());
    // Just the first action is compared; the handler may perform others after it.
    EXPECT_EQ(bold->performed.front(), c.action);
    // The structural series was loaded last and became current, so the handler has to make the
    // BOLD domain current again before it performs the action.
    EXPECT_EQ(host.current, domains[0].get());
  }
}

TEST_F(FlowTest, ClosingWithoutFinishClearsTasksAndDomains) {
  List({"BOLD", "Structural"});
  ASSERT_TRUE(flow->NextFromSeries({0, 1}));
  flow->DesignFileListBoxSelect(0);
  flow->NextBoldClick();
  ASSERT_EQ(Tasks(), 1u);
  // The flow has not been finished here, so closing drops the queued task and deletes the
  // structural domain as well as the BOLD one.
  flow->FormClose();
  EXPECT_EQ(Tasks(), 0u);
  EXPECT_EQ(domains[0]->deleted, 1);
  EXPECT_EQ(domains[1]->deleted, 1);
}

TEST_F(FlowTest, MissingPluginCloses) {
  host.plugins.erase("Actmap");
  bool closed = false, relist = false;
  LoadingWizardFlow::Hooks hooks;
  hooks.close = [&] { closed = true; };
  // A second flow, built after the plug-in is gone. The patient passed to it is valid, so the
  // refusal comes from the missing plug-in; one of the two missing is enough.
  LoadingWizardFlow f(&host, hooks);
  EXPECT_FALSE(f.NextFromPatient(true, "DOE", "1", relist));
  EXPECT_TRUE(closed);
  EXPECT_EQ(recorder.texts.back(), "The BOLD and/or Diffusion Module has not been loaded.");
}

} // namespace
