#pragma once
// "BOLD/DTI Wizard": from the local database to a queue of analysis tasks.
// Pick a patient (filtered while typing), mark and select that patient's
// series by volume type, load them as domains without windows, prepare the
// diffusion and BOLD analyses and, on Finish, queue the co-registrations and
// start the pipeline. The pages' rules live in LoadingWizardFlow; this
// dialog shows them. Closing it only ends the modal loop: whoever showed it
// frees it.

#include "plugins/studybase/wizard/FilterThread.h"
#include "plugins/studybase/wizard/LoadingWizardFlow.h"

#include <QDialog>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QStackedWidget;
class QTableWidget;

namespace plat {
class TIBDatabase;
}

class TLoadingWizard : public QDialog {
  Q_OBJECT
public:
  // Loads a series by UID without a window, reporting progress through
  // SetProgress with the given bar.
  using LoadFn = std::function<void(const std::string &uid, void (*progress)(int, int, void *), void *bar)>;
  TLoadingWizard(QWidget *owner, plat::TIBDatabase *database, VLMHostInterface *host, LoadFn loadSeries);
  ~TLoadingWizard() override;

  // Raises the bar's maximum and position, never lowering either.
  static void SetProgress(int position, int maximum, void *bar);

  void LoadPatients();
  void FilterChange();
  void LoadSeries();
  void SetVolumeType(int row, const std::string &type);
  void NextClick();
  void BackClick();
  void FinishClick();

  LoadingWizardFlow &flow() { return *fFlow; }
  FilterThread &filterThread() { return *fFilter; }

  QStackedWidget *WizardPages;
  QLineEdit *PatNamEdit, *PatIDEdit;
  QRadioButton *MaleRadio, *AnyRadio, *FemaleRadio, *OtherRadio;
  QTableWidget *PatientListBox, *SeriesListBox;
  QLabel *PatientLabel, *DataLoadingLabel;
  QProgressBar *LoadProgress;
  QLabel *CurrentConfigLabel, *DTIndirLabel, *Nob0Label, *bZeroLabel;
  QCheckBox *CoregisterDtiCheckBox, *CoregisterBoldCheckBox;
  QListWidget *DesignFileListBox;
  QPlainTextEdit *SummaryMemo;
  QPushButton *BackBtn, *NextBtn, *CancelBtn;

protected:
  void done(int result) override;

private:
  void ShowPatients(const std::vector<std::string> &rows);
  void ShowPage(LoadingWizardFlow::Page page);
  void UpdatePage();

  plat::TIBDatabase *fDatabase;
  LoadFn fLoad;
  std::vector<std::string> patientRows;
  std::unique_ptr<LoadingWizardFlow> fFlow;
  std::unique_ptr<FilterThread> fFilter;
};
