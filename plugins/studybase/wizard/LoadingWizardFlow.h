#pragma once
// The loading wizard's pages without widgets: the chosen patient, the
// selected series loaded as window domains, one DTI page and one page per
// BOLD series that talk to the diffusion and BOLD plug-ins through cookies
// on the series' domain, and Finish, which queues the co-registrations and
// starts the task pipeline. The dialog shows what the flow decides; every
// refusal goes out as a styled message.

#include "platform/rtl/Classes.h"
#include "plugins/studybase/wizard/LoadingWizardRules.h"

#include <functional>
#include <string>
#include <vector>

class VLMHostInterface;
class VLMPluginInstanceInterface;
class WinDomainInterface;

class LoadingWizardFlow {
public:
  enum Page { PatientSheet, SeriesSheet, DTISettingsSheet, BOLDSettingsSheet, SummarySheet };
  static constexpr const char *kNotSpecified = "Not specified";

  struct Hooks {
    // Loads a series by UID without a window; the host's current domain is
    // the new one afterwards.
    std::function<void(const std::string &uid)> loadSeries;
    // Before each series: the label, the window repainted.
    std::function<void(const std::string &label)> progress;
    // The wizard is to close (plug-ins missing).
    std::function<void()> close;
    // The page shown changed.
    std::function<void(Page page)> showPage;
  };

  LoadingWizardFlow(VLMHostInterface *host, Hooks hooks);
  ~LoadingWizardFlow();
  LoadingWizardFlow(const LoadingWizardFlow &) = delete;
  LoadingWizardFlow &operator=(const LoadingWizardFlow &) = delete;

  // ---- Patient and series pages
  // Next on the patient page; true when the series page is shown. `relist`
  // tells whether the series must be listed afresh (another patient).
  bool NextFromPatient(bool patientSelected, const std::string &name, const std::string &id, bool &relist);
  // The series list as the dialog shows it (items as in SeriesRows).
  std::vector<std::string> seriesItems;
  // Next on the series page with the selected list positions.
  bool NextFromSeries(const std::vector<int> &selected);
  void LoadData();
  void DeleteData();
  void ShowSeriesSheet();

  // ---- DTI and BOLD pages
  bool PrepareDTI(bool forward);
  bool PrepareBold(bool forward);
  void ExtractDTISettings();
  void DTISettingsButtonClick(void *thumbnail);
  void NextDTIClick();
  void BackDTIClick();
  // The designs of the current BOLD series; false (with a warning) when
  // the plug-in reported none loaded.
  bool FillDesignList();
  void DesignFileListBoxSelect(int index);
  void BOLDSettingsButtonClick();
  void ImportBOLDDesignButtonClick();
  void CreateBOLDDesignButtonClick();
  void EditBOLDDesignButtonClick();
  void DeleteBOLDDesignButtonClick();
  void NextBoldClick();
  void BackBoldClick();
  void BackBtn5Click() { BackBoldClick(); }

  // ---- Summary and the end
  std::vector<std::string> SummaryLines() const;
  void Finish(bool coregisterDti, bool coregisterBold);
  // Closing without Finish: the queued tasks go and the domains are deleted.
  void FormClose();

  // ---- State the dialog shows
  Page page = PatientSheet;
  studybase::wizard::Selection selection;
  int dtiCursor = 0, boldCursor = 0;
  std::vector<WinDomainInterface *> dtiDomains, boldDomains;
  WinDomainInterface *structuralDomain = nullptr;
  bool dataLoaded = false, finished = false;
  std::string listedPatientName, listedPatientID;
  // DTI page labels.
  std::string currentConfig = kNotSpecified, directions = kNotSpecified, b0Images = kNotSpecified,
              bValue = kNotSpecified;
  // BOLD page: the design names and the selected one (-1 none).
  plat::TStringList designList;
  int selectedDesign = -1;
  // The item shown in the page's one-line list.
  std::string currentItem;

private:
  WinDomainInterface *CurrentDTI() const;
  WinDomainInterface *CurrentBold() const;
  // The current BOLD series made the host's current one, when a design is
  // selected (else the warning `noDesign`) and there is a series.
  WinDomainInterface *SelectedDesignSeries(const char *noDesign);
  bool PerformBold(unsigned action);
  bool PerformDiffusion(unsigned action);
  void Show(Page p);

  VLMHostInterface *fHost;
  Hooks fHooks;
  VLMPluginInstanceInterface *boldPlugin = nullptr, *diffusionPlugin = nullptr;
  std::string fSelectedName;
};
