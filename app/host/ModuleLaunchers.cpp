/*
 * Maps each command to a module name and an action number and performs that action through the
 * host. Launch hands both to Perform, which looks the module up on each call, so no plugin pointer
 * is kept here. Update works out separately how a command is to be shown and performs nothing.
 */
#include "app/host/ModuleLaunchers.h"

#include "modloader/VLMHostInterface.h"
#include "modloader/VLMPluginInstanceInterface.h"
#include "parameters/TBatchAttrib.h"
#include "utilities/ActionFailures.h"

namespace {

bool Loaded(VLMHostInterface *host, const char *name) { return host && host->getPlugin(name); }

// The command line reaches these outside any event handler: what the
// module lets out is reported here, with the action's name.
bool Perform(VLMHostInterface *host, const char *name, unsigned action) {
  VLMPluginInstanceInterface *plugin = host ? host->getPlugin(name) : nullptr;
  if (!plugin)
    return false;
  // The result of Perform says that the module was found, not that its action succeeded.
  RunReportingFailure(plugin->getActionName(action), [&] { plugin->performAction(action); });
  return true;
}

} // namespace

const char *ModuleLaunchers::PluginOf(Command command) {
  switch (command) {
  case OpenDcmDb:
  case SaveDb:
  case OpenWizard:
    return "Studybase";
  case Perf:
    return "Bolusflow";
  case DCE:
    return "Ktransmap";
  case Rlx:
    return "Decayfit";
  case Bet:
    return "Skullstrip";
  case B1Corr:
    return "Fieldfix";
  case TumorSegm:
    return "Lesionseg";
  case ASL:
    return "Spinlabel";
  case DWI:
    return "Anisoplug";
  }
  return "";
}

unsigned ModuleLaunchers::ActionOf(Command command) {
  switch (command) {
  case OpenDcmDb:
    return 0;
  case SaveDb:
    return 1;
  case OpenWizard:
    return 5;
  case Perf:
    // Read at launch, so the batch setting must be in place before Launch is called.
    return TBatchAttrib::GetInstance()->bDoVAIAnalysis ? 2 : 1;
  case Rlx:
  case TumorSegm:
    return 2;
  case DWI:
    return 9;
  case DCE:
  case Bet:
  case B1Corr:
  case ASL:
    return 1;
  }
  return 0;
}

bool ModuleLaunchers::Launch(VLMHostInterface *host, Command command) {
  return Perform(host, PluginOf(command), ActionOf(command));
}

bool ModuleLaunchers::LaunchDecayfit(VLMHostInterface *host, bool t1) {
  return Perform(host, "Decayfit", t1 ? 2 : 3);
}

ModuleLaunchers::State ModuleLaunchers::Update(VLMHostInterface *host, Command command,
                                               bool imageWindowActive) {
  State s;
  switch (command) {
  case Perf:
  case DCE:
  case Rlx:
  case Bet:
  case B1Corr:
  case TumorSegm:
    // Enabling depends on the window alone; a missing module hides the command instead.
    s.setsVisible = s.setsEnabled = true;
    s.visible = Loaded(host, PluginOf(command));
    s.enabled = imageWindowActive;
    break;
  case OpenDcmDb:
    s.setsVisible = true;
    s.visible = Loaded(host, "Studybase");
    break;
  case SaveDb:
    s.setsVisible = true;
    s.visible = Loaded(host, "Studybase");
    // Without the module the command is hidden and its enabled state is left alone.
    s.setsEnabled = s.visible;
    s.enabled = imageWindowActive;
    break;
  case OpenWizard:
    s.setsVisible = true;
    // The action belongs to Studybase, yet the command is shown only when all three modules are
    // loaded.
    s.visible = Loaded(host, "Studybase") && Loaded(host, "Actmap") && Loaded(host, "Anisoplug");
    break;
  case ASL:
  case DWI:
    break;
  }
  return s;
}
