/*
 * Launching is checked by listing what each fake module was asked to perform, and menu state by
 * asking for it again after each module is added to a fake host. Launch returns whether the
 * command found its module. Update returns separate flags for setting visibility and setting the
 * enabled state, so a command can leave either one untouched.
 */
#include "app/host/ModuleLaunchers.h"

#include "parameters/TBatchAttrib.h"
#include "stagechain/tests/PipelineFakes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using L = ModuleLaunchers;

TEST(ModuleLaunchers, EachCommandRunsItsModulesAction) {
  FakeHost host;
  const struct {
    L::Command command;
    const char *plugin;
    unsigned action;
  } cases[] = {{L::OpenDcmDb, "Studybase", 0}, {L::SaveDb, "Studybase", 1}, {L::OpenWizard, "Studybase", 5},
               {L::Perf, "Bolusflow", 1},      {L::DCE, "Ktransmap", 1},    {L::Rlx, "Decayfit", 2},
               {L::Bet, "Skullstrip", 1},      {L::B1Corr, "Fieldfix", 1},  {L::TumorSegm, "Lesionseg", 2},
               {L::ASL, "Spinlabel", 1},       {L::DWI, "Anisoplug", 9}};
  for (const auto &c : cases) {
    // Studybase serves three rows, so the refusal without a module is checked on its first row
    // only; from then on it stays in the host.
    if (!host.plugins.count(c.plugin)) {
      EXPECT_FALSE(L::Launch(&host, c.command)) << c.plugin; // not loaded: nothing
    }
    FakePlugin &p = host.Add(c.plugin);
    p.performed.clear();
    EXPECT_TRUE(L::Launch(&host, c.command));
    EXPECT_EQ(p.performed, std::vector<unsigned>{c.action}) << c.plugin;
  }
  // The vessel-architecture switch of the batch settings picks action 2.
  TBatchAttrib::GetInstance()->bDoVAIAnalysis = true;
  L::Launch(&host, L::Perf);
  // The settings object is shared by the whole process, so the switch goes back before anything
  // else launches Perf.
  TBatchAttrib::GetInstance()->bDoVAIAnalysis = false;
  EXPECT_EQ(host.plugins.at("Bolusflow").performed.back(), 2u);
  L::LaunchDecayfit(&host, false);
  L::LaunchDecayfit(&host, true);
  // The first 2 comes from the Rlx row of the table; false then adds 3 and true adds 2.
  EXPECT_EQ(host.plugins.at("Decayfit").performed, (std::vector<unsigned>{2, 3, 2}));
  EXPECT_FALSE(L::Launch(nullptr, L::Perf));
}

TEST(ModuleLaunchers, CommandsShowAndEnableByLoadedModulesAndWindow) {
  FakeHost host;
  auto state = [&](L::Command c, bool window) { return L::Update(&host, c, window); };
  // Without the database module its three commands are hidden.
  for (L::Command c : {L::OpenDcmDb, L::SaveDb, L::OpenWizard}) {
    EXPECT_TRUE(state(c, true).setsVisible);
    EXPECT_FALSE(state(c, true).visible);
  }
  EXPECT_FALSE(state(L::SaveDb, true).setsEnabled); // enabled state left alone
  host.Add("Studybase");
  EXPECT_TRUE(state(L::OpenDcmDb, false).visible);
  EXPECT_FALSE(state(L::OpenDcmDb, false).setsEnabled);
  EXPECT_TRUE(state(L::SaveDb, false).setsEnabled);
  EXPECT_FALSE(state(L::SaveDb, false).enabled);
  EXPECT_TRUE(state(L::SaveDb, true).enabled);
  // The wizard also needs the BOLD and the diffusion modules.
  EXPECT_FALSE(state(L::OpenWizard, true).visible);
  // Adding one module at a time shows that Actmap alone is not enough for the wizard.
  host.Add("Actmap");
  EXPECT_FALSE(state(L::OpenWizard, true).visible);
  host.Add("Anisoplug");
  EXPECT_TRUE(state(L::OpenWizard, true).visible);

  // Batch commands: shown with their module, enabled with an image window.
  EXPECT_FALSE(state(L::Perf, true).visible);
  host.Add("Bolusflow");
  EXPECT_TRUE(state(L::Perf, false).visible);
  EXPECT_FALSE(state(L::Perf, false).enabled);
  EXPECT_TRUE(state(L::Perf, true).enabled);
  // ASL and DWI have no rule.
  for (L::Command c : {L::ASL, L::DWI}) {
    EXPECT_FALSE(state(c, false).setsVisible);
    EXPECT_FALSE(state(c, false).setsEnabled);
  }
}
