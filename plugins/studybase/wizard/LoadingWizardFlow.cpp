/*
 * Drives the loading wizard from page to page and carries the chosen series through to the task
 * pipeline. NextFromSeries checks the selection, loads a domain for each planned series and opens
 * the first DTI or BOLD page, which works on the domain at its cursor. To talk to a plug-in, the
 * flow makes that domain the host's current one, sets cookies pointing at its own variables,
 * performs a numbered action and looks for answering cookies. Tasks gather in the shared pipeline
 * until Finish starts it; going back to the series page or closing earlier clears them and deletes
 * the domains.
 */
#include "plugins/studybase/wizard/LoadingWizardFlow.h"

#include "modloader/VLMHostInterface.h"
#include "modloader/VLMPluginInstanceInterface.h"
#include "pixstore/WinDomainInterface.h"
#include "stagechain/PipeLineController.h"
#include "stagechain/Task.h"
#include "utilities/MessageSink.h"

#include <cstdint>

using namespace studybase::wizard;

namespace {
void Warn(const std::string &caption, const std::string &text, EIconType icon = itWarning) {
  showGeneralMessage(icon, dtOK, caption, text);
}
} // namespace

LoadingWizardFlow::LoadingWizardFlow(VLMHostInterface *host, Hooks hooks)
    : fHost(host), fHooks(std::move(hooks)) {
  // Without a host both pointers stay null, and NextFromPatient then reports the missing modules
  // and asks for the wizard to close.
  if (fHost) {
    boldPlugin = fHost->getPlugin("Actmap");
    diffusionPlugin = fHost->getPlugin("Anisoplug");
  }
}

LoadingWizardFlow::~LoadingWizardFlow() = default;

void LoadingWizardFlow::Show(Page p) {
  page = p;
  if (fHooks.showPage)
    fHooks.showPage(p);
}

bool LoadingWizardFlow::NextFromPatient(bool patientSelected, const std::string &name, const std::string &id,
                                        bool &relist) {
  relist = false;
  // Runs before the checks, so even a refused step drops the domains loaded earlier.
  DeleteData();
  if (!boldPlugin || !diffusionPlugin) {
    Warn("Load Error", "The BOLD and/or Diffusion Module has not been loaded.", itError);
    if (fHooks.close)
      fHooks.close();
    return false;
  }
  if (!patientSelected) {
    Warn("Load Warning", "You have to select a patient before you can proceed to selecting series.");
    return false;
  }
  // The same patient chosen again keeps the series already listed; name and ID must both agree for
  // that.
  if (name != listedPatientName || id != listedPatientID) {
    listedPatientName = name;
    listedPatientID = id;
    relist = true;
  }
  Show(SeriesSheet);
  return true;
}

bool LoadingWizardFlow::NextFromSeries(const std::vector<int> &selected) {
  std::vector<std::pair<int, std::string>> typed;
  // Positions outside the list are dropped here, because LoadData, PrepareDTI and PrepareBold
  // index seriesItems with the stored ones unchecked. The list must therefore keep its rows until
  // a new selection is made.
  for (int p : selected)
    if (p >= 0 && p < int(seriesItems.size()))
      typed.emplace_back(p, Part(seriesItems[size_t(p)], 1));
  const std::string warning = CheckSelection(typed, selection);
  if (!warning.empty()) {
    Warn("LOAD WARNING", warning);
    return false;
  }
  dtiCursor = boldCursor = 0;
  LoadData();
  if (!selection.dti.empty())
    PrepareDTI(true);
  else if (!selection.bold.empty())
    PrepareBold(true);
  else
    Show(SummarySheet);
  return true;
}

void LoadingWizardFlow::LoadData() {
  // DeleteData clears this flag, and both ways back to the series page go through it, so a new
  // selection is loaded afresh.
  if (dataLoaded)
    return;
  for (const LoadStep &step : LoadPlan(selection)) {
    if (fHooks.progress)
      fHooks.progress(step.label);
    if (fHooks.loadSeries)
      fHooks.loadSeries(Part(seriesItems[size_t(step.position)], 6));
    // Has to be fetched before the next step loads another series and replaces the current domain.
    // It is pushed even when null: the domain lists then keep the order and length of
    // selection.bold and selection.dti, and one cursor fits both.
    WinDomainInterface *d = fHost ? fHost->getCurrentDomainIF() : nullptr;
    if (step.type == stBold)
      boldDomains.push_back(d);
    else if (step.type == stDTI)
      dtiDomains.push_back(d);
    else
      structuralDomain = d;
  }
  dataLoaded = true;
}

void LoadingWizardFlow::DeleteData() {
  for (auto *d : boldDomains)
    if (d)
      d->Delete();
  for (auto *d : dtiDomains)
    if (d)
      d->Delete();
  if (structuralDomain)
    structuralDomain->Delete();
  boldDomains.clear();
  dtiDomains.clear();
  structuralDomain = nullptr;
  dataLoaded = false;
}

void LoadingWizardFlow::ShowSeriesSheet() {
  // The queued BOLD tasks were given pointers to these domains, so they go before the domains are
  // deleted.
  PipeLineController::getInstance()->ClearAllTasks();
  DeleteData();
  Show(SeriesSheet);
}

namespace {
// The cursors count from 1; 0 is before the first series of a kind.
WinDomainInterface *AtCursor(const std::vector<WinDomainInterface *> &domains, int cursor) {
  return cursor >= 1 && cursor <= int(domains.size()) ? domains[size_t(cursor - 1)] : nullptr;
}
// Moves the cursor one series on or back; false past either end.
bool StepCursor(int &cursor, const std::vector<int> &chosen, bool forward) {
  if (chosen.empty())
    return false;
  // The cursor moves even when the step fails, ending at 0 or one past the last. With two series,
  // a forward step from 2 gives 3 and false; a backward step from there returns to 2, the last
  // series.
  cursor += forward ? 1 : -1;
  return cursor >= 1 && cursor <= int(chosen.size());
}
} // namespace

WinDomainInterface *LoadingWizardFlow::CurrentDTI() const { return AtCursor(dtiDomains, dtiCursor); }

WinDomainInterface *LoadingWizardFlow::CurrentBold() const { return AtCursor(boldDomains, boldCursor); }

// Also false when the plug-in is missing. The callers here ignore the result and go by the cookies
// instead.
bool LoadingWizardFlow::PerformBold(unsigned action) {
  return boldPlugin && boldPlugin->performAction(action);
}
bool LoadingWizardFlow::PerformDiffusion(unsigned action) {
  return diffusionPlugin && diffusionPlugin->performAction(action);
}

bool LoadingWizardFlow::PrepareDTI(bool forward) {
  if (!StepCursor(dtiCursor, selection.dti, forward))
    return false;
  Show(DTISettingsSheet);
  currentItem = seriesItems[size_t(selection.dti[size_t(dtiCursor - 1)])];
  ExtractDTISettings();
  return true;
}

bool LoadingWizardFlow::PrepareBold(bool forward) {
  if (!StepCursor(boldCursor, selection.bold, forward))
    return false;
  Show(BOLDSettingsSheet);
  currentItem = seriesItems[size_t(selection.bold[size_t(boldCursor - 1)])];
  FillDesignList();
  return true;
}

void LoadingWizardFlow::ExtractDTISettings() {
  WinDomainInterface *d = CurrentDTI();
  if (!d || !fHost)
    return;
  fHost->setCurrentDomainIF(d);
  int32_t dirs = 0, reps = 0, bval = 0, b0 = 0;
  std::string config;
  // These cookies carry the addresses of locals for the plug-in to fill, so they must be cleared
  // before this method returns.
  d->setCookie("NUM_DIR", &dirs);
  d->setCookie("NUM_REP", &reps);
  d->setCookie("B_VALUE", &bval);
  d->setCookie("NUM_B0", &b0);
  d->setCookie("CONFIG_NAME", &config);
  PerformDiffusion(5);
  for (const char *c : {"NUM_DIR", "NUM_REP", "B_VALUE", "NUM_B0", "CONFIG_NAME"})
    d->setCookie(c, nullptr);
  // The plug-in's sign that the values were filled in; without it the labels keep their earlier
  // text. It is removed afterwards so that the next call cannot take it for its own answer.
  if (d->getCookie("DTISETTINGS_OK")) {
    directions = DirectionsLabel(dirs, reps);
    b0Images = std::to_string(b0);
    bValue = std::to_string(bval);
    currentConfig = config;
    fHost->setCurrentDomainIF(d);
    d->setCookie("DTISETTINGS_OK", nullptr);
  }
}

void LoadingWizardFlow::DTISettingsButtonClick(void *thumbnail) {
  WinDomainInterface *d = CurrentDTI();
  if (!d || !fHost)
    return;
  fHost->setCurrentDomainIF(d);
  d->setCookie("DTI_THUMB", thumbnail);
  PerformDiffusion(6);
  d->setCookie("DTI_THUMB", nullptr);
  ExtractDTISettings();
}

void LoadingWizardFlow::NextDTIClick() {
  // currentConfig starts with this text, and the flow replaces it only when ExtractDTISettings
  // gets an answer.
  if (currentConfig == kNotSpecified) {
    Warn("LOAD WARNING", std::string("Acqusition parameters has not been configured.") +
                             "Click the 'Settings' button to specify the parameters manually.");
    return;
  }
  if (fHost)
    fHost->setCurrentDomainIF(CurrentDTI());
  PerformDiffusion(8);
  if (!PrepareBold(true))
    Show(SummarySheet);
}

void LoadingWizardFlow::BackDTIClick() {
  if (!PrepareDTI(false))
    ShowSeriesSheet();
}

bool LoadingWizardFlow::FillDesignList() {
  // The selection is dropped along with the names, as an old index need not fit the new list.
  // After an import, a creation or a deletion a design must therefore be selected again.
  designList.Clear();
  selectedDesign = -1;
  WinDomainInterface *d = CurrentBold();
  if (!d || !fHost)
    return false;
  fHost->setCurrentDomainIF(d);
  d->setCookie("DESIGN_LIST", &designList);
  PerformBold(3);
  d->setCookie("DESIGN_LIST", nullptr);
  // Here DESIGN_OK answers for the list. It is removed because DesignFileListBoxSelect uses the
  // same cookie for a single design.
  if (d->getCookie("DESIGN_OK")) {
    fHost->setCurrentDomainIF(d);
    d->setCookie("DESIGN_OK", nullptr);
    return true;
  }
  Warn("LOAD WARNING", "An error occured while loading design list.");
  return false;
}

void LoadingWizardFlow::DesignFileListBoxSelect(int index) {
  WinDomainInterface *d = CurrentBold();
  if (index < 0 || index >= designList.Count() || !d || !fHost)
    return;
  selectedDesign = index;
  fSelectedName = designList.Get(index);
  fHost->setCurrentDomainIF(d);
  d->setCookie("SELECTED_DESIGN", &fSelectedName);
  // Cleared first, so that after action 4 its presence speaks for this design alone; the settings,
  // edit and next buttons test it.
  d->setCookie("DESIGN_OK", nullptr);
  PerformBold(4);
  d->setCookie("SELECTED_DESIGN", nullptr);
}

WinDomainInterface *LoadingWizardFlow::SelectedDesignSeries(const char *noDesign) {
  WinDomainInterface *d = CurrentBold();
  if (selectedDesign < 0) {
    Warn("DESIGN ERROR", noDesign, itError);
    return nullptr;
  }
  if (!d || !fHost)
    return nullptr;
  fHost->setCurrentDomainIF(d);
  return d;
}

void LoadingWizardFlow::BOLDSettingsButtonClick() {
  WinDomainInterface *d = SelectedDesignSeries("Please select a design from the list.");
  if (!d)
    return;
  if (d->getCookie("DESIGN_OK"))
    PerformBold(6);
}

void LoadingWizardFlow::ImportBOLDDesignButtonClick() {
  if (fHost)
    fHost->setCurrentDomainIF(CurrentBold());
  PerformBold(9);
  FillDesignList();
}

void LoadingWizardFlow::CreateBOLDDesignButtonClick() {
  if (fHost)
    fHost->setCurrentDomainIF(CurrentBold());
  PerformBold(10);
  FillDesignList();
}

void LoadingWizardFlow::EditBOLDDesignButtonClick() {
  WinDomainInterface *d = SelectedDesignSeries("Please select a design from the list.");
  if (!d)
    return;
  if (d->getCookie("DESIGN_OK")) {
    PerformBold(11);
    // Selecting the same index again repeats action 4 for the edited design.
    if (d->getCookie("EDIT_DESIGN"))
      DesignFileListBoxSelect(selectedDesign);
  }
}

void LoadingWizardFlow::DeleteBOLDDesignButtonClick() {
  WinDomainInterface *d = SelectedDesignSeries("No design selected.");
  if (!d)
    return;
  fSelectedName = designList.Get(selectedDesign);
  d->setCookie("SELECTED_DESIGN", &fSelectedName);
  PerformBold(12);
  d->setCookie("SELECTED_DESIGN", nullptr);
  FillDesignList();
}

void LoadingWizardFlow::NextBoldClick() {
  if (selectedDesign < 0) {
    Warn("LOAD WARNING", "You must select a design before proceeding.");
    return;
  }
  WinDomainInterface *d = CurrentBold();
  if (!d || !fHost)
    return;
  fHost->setCurrentDomainIF(d);
  if (!d->getCookie("DESIGN_OK"))
    return; // the design did not load: nothing queued, the page stays
  d->setCookie("DESIGN_OK", nullptr);
  // The task is only queued here; Finish starts the pipeline.
  PipeLineController::getInstance()->AddTask(new BoldTask(5, d));
  if (!PrepareBold(true))
    Show(SummarySheet);
}

void LoadingWizardFlow::BackBoldClick() {
  if (PrepareBold(false))
    return;
  if (!PrepareDTI(false))
    ShowSeriesSheet();
}

std::vector<std::string> LoadingWizardFlow::SummaryLines() const {
  return {"Number of BOLD datasets: " + std::to_string(boldDomains.size()),
          "",
          "Number of DTI datasets: " + std::to_string(dtiDomains.size()),
          "",
          "",
          "Click 'Finish' to start processing."};
}

void LoadingWizardFlow::Finish(bool coregisterDti, bool coregisterBold) {
  PipeLineController *pipe = PipeLineController::getInstance();
  if (structuralDomain) {
    if (coregisterDti)
      for (auto it = dtiDomains.rbegin(); it != dtiDomains.rend(); ++it)
        pipe->AddTask(new InterCoregTask(8, structuralDomain, *it));
    // Queued from the last series to the first: three BOLD series go in as 3, 2, 1, after the
    // tasks that the BOLD pages added.
    if (coregisterBold)
      for (auto it = boldDomains.rbegin(); it != boldDomains.rend(); ++it)
        pipe->AddTask(new InterCoregTask(8, structuralDomain, *it));
    structuralDomain->setContainerName("Structural", true);
    structuralDomain->doMPR();
  }
  pipe->StartIteration();
  // Makes FormClose leave the tasks and domains alone, since the started pipeline still needs
  // them.
  finished = true;
}

void LoadingWizardFlow::FormClose() {
  if (finished)
    return;
  PipeLineController::getInstance()->ClearAllTasks();
  DeleteData();
}
