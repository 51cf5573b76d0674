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
#include <QImage>

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QCheckBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QStackedWidget;
class QTableWidget;
class TThumbnailForm;
class WinDomainInterface;
class nImage;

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
  // F1 or "Help": the manual's section of the page shown.
  void HelpActionExecute();
  // Chapter and section of the manual for a page.
  static std::pair<int, int> HelpTopic(int page);
  // A header click: the same column again reverses, another sorts ascending.
  void SortPatients(int column);
  void SortSeries(int column);

  // The picture of a domain's middle image: grey images through the
  // domain's palette with the image's window, colour images from their
  // three planes. Null when the domain has no image; `image` receives it.
  static QImage ThumbnailBitmap(WinDomainInterface *domain, nImage **image = nullptr);
  // A thumbnail of the domain on the panel, owned by the wizard: in the
  // next grid cell when row and column are given, else filling the panel.
  TThumbnailForm *DisplayThumbnail(WinDomainInterface *domain, QWidget *panel, int *row = nullptr,
                                   int *column = nullptr);

  LoadingWizardFlow &flow() { return *fFlow; }
  FilterThread &filterThread() { return *fFilter; }

  QStackedWidget *WizardPages;
  QLineEdit *PatNamEdit, *PatIDEdit;
  QRadioButton *MaleRadio, *AnyRadio, *FemaleRadio, *OtherRadio;
  QTableWidget *PatientListBox, *SeriesListBox;
  // The series of the DTI or BOLD page shown, in one line.
  QTableWidget *DTIListBox, *BOLDListBox;
  QLabel *PatientLabel, *DataLoadingLabel;
  QProgressBar *LoadProgress;
  QLabel *CurrentConfigLabel, *DTIndirLabel, *Nob0Label, *bZeroLabel;
  QCheckBox *CoregisterDtiCheckBox, *CoregisterBoldCheckBox;
  QListWidget *DesignFileListBox;
  QPlainTextEdit *SummaryMemo;
  QWidget *DTIThumbnailPanel, *StructuralThumbnailPanel2, *BOLDThumbnailPanel, *StructuralThumbnailPanel,
      *SummaryThumbnailPanel;
  QPushButton *DTISettingsButton;
  // Every page's own row, indexed by page: "Back", "Next" ("Finish" on the
  // summary), "Cancel", "Help".
  std::array<QPushButton *, 5> BackBtns{}, NextBtns{}, CancelBtns{}, HelpBtns{};
  TThumbnailForm *dtiThumbnail = nullptr;
  std::vector<TThumbnailForm *> summaryThumbnails;

protected:
  void done(int result) override;

private:
  void ShowPatients(const std::vector<std::string> &rows);
  void ShowPage(LoadingWizardFlow::Page page);
  void UpdatePage();
  void ShowThumbnails(LoadingWizardFlow::Page page);
  QHBoxLayout *ButtonRow(QWidget *page, int index);
  // The wizard's pages, each added to WizardPages in page order.
  void BuildPatientPage();
  void BuildSeriesPage();
  void BuildDTIPage();
  void BuildBOLDPage();
  void BuildSummaryPage();
  void ShowSeriesItems();

  plat::TIBDatabase *fDatabase;
  LoadFn fLoad;
  std::vector<std::string> patientRows;
  std::unique_ptr<LoadingWizardFlow> fFlow;
  std::unique_ptr<FilterThread> fFilter;
  // The rows the patient list shows, before its sort.
  std::vector<std::string> shownPatients;
  int patientSortColumn = 0, seriesSortColumn = 0;
  bool patientDescending = false, seriesDescending = false;
  // The thumbnails of the DTI and BOLD pages besides dtiThumbnail.
  std::vector<TThumbnailForm *> pageThumbnails;
};
