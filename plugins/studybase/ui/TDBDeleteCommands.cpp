/*
 * Runs each delete command through one sequence: question, StartBar, deletion, error message,
 * StopBar with the grids' refresh. The constructor hooks the bar to the deletion's Step callback,
 * so the bar moves while the deletion works. DeleteNamedPatient is the part of DeletePatient that
 * follows the question, shared with the delete-many list.
 */
#include "plugins/studybase/ui/TDBDeleteCommands.h"

#include "plugins/studybase/maintenance/TDBDeletion.h"
#include "utilities/MessageSink.h"

#include <QProgressBar>

TDBDeleteCommands::TDBDeleteCommands(studybase::TDBDeletion &deletion, QProgressBar *bar,
                                     std::function<void()> refresh)
    : fDeletion(deletion), fBar(bar), fRefresh(std::move(refresh)) {
  // The callback captures this and stays set, so the deletion must not run a step once this object
  // is gone.
  fDeletion.Step = [this] {
    // The sum is capped at the maximum: with 100 and a step of 10, the tenth step fills the bar
    // and an eleventh leaves it full.
    if (fBar)
      fBar->setValue(std::min(fBar->maximum(), fBar->value() + fStep));
  };
}

void TDBDeleteCommands::StartBar(int maximum, int step) {
  fStep = step;
  if (!fBar)
    return;
  fBar->setMaximum(maximum);
  fBar->setValue(0);
  fBar->setEnabled(true);
}

void TDBDeleteCommands::StopBar() {
  if (fRefresh)
    fRefresh();
  if (fBar) {
    fBar->setValue(0);
    fBar->setEnabled(false);
  }
}

bool TDBDeleteCommands::Ask(const std::string &caption, const std::string &text) {
  // Only Yes deletes: a question closed without an answer keeps the rows.
  return showGeneralMessage(itWarning, dtYesNo, caption, text) == 6;
}

void TDBDeleteCommands::Error(const std::string &text) { showGeneralMessage(itError, dtOK, "ERROR", text); }

void TDBDeleteCommands::NothingSelected() {
  showGeneralMessage(itInformation, dtOK, "Delete", "No item was selected for deletion");
}

bool TDBDeleteCommands::DeletePatient(const std::string &patNam, const std::string &patID) {
  if (!Ask("Delete patient", studybase::TDBDeletion::PatientQuestion(patNam, patID)))
    return false;
  return DeleteNamedPatient(patNam, patID);
}

bool TDBDeleteCommands::DeleteNamedPatient(const std::string &patNam, const std::string &patID) {
  StartBar(100, 10);
  const studybase::TDeleteOutcome out = fDeletion.DeletePatient(patNam, patID);
  // The message comes before StopBar, so the grids are re-read after it.
  if (!out.error.empty())
    Error(out.error);
  StopBar();
  return out.deleted;
}

void TDBDeleteCommands::DeleteStudy(const std::string &stuInsUID, const std::string &stuID,
                                    const std::string &patNam, const std::string &patID) {
  if (!Ask("Delete study", studybase::TDBDeletion::StudyQuestion(stuID, patNam, patID)))
    return;
  StartBar(100, 10);
  const studybase::TDeleteOutcome out = fDeletion.DeleteStudy(stuInsUID);
  if (!out.error.empty())
    Error(out.error);
  StopBar();
}

void TDBDeleteCommands::DeleteSeries(const std::string &serParentStudy,
                                     const std::vector<std::string> &uids) {
  std::string name, id;
  // The question names the patient, so the owner is looked up first. A failed lookup leaves before
  // StartBar, and so needs no StopBar.
  if (!fDeletion.StudyOwner(serParentStudy, name, id)) {
    showGeneralMessage(itError, dtOK, "Delete series",
                       "Failed to find series information in database. Series can't be deleted.");
    return;
  }
  if (!Ask("Delete series", studybase::TDBDeletion::SeriesQuestion(int(uids.size()), name, id)))
    return;
  // Seven steps of 1 are reckoned for each series: three series give a maximum of 21.
  StartBar(7 * int(uids.size()), 1);
  const studybase::TDeleteOutcome out = fDeletion.DeleteSeries(uids);
  if (!out.error.empty())
    Error(out.error);
  StopBar();
}

void TDBDeleteCommands::DeleteImages(const std::string &imageSeries, const std::vector<std::string> &uids) {
  std::string name, id;
  // Images find their patient through the series, and the bar again counts seven steps for each
  // UID.
  if (!fDeletion.SeriesOwner(imageSeries, name, id)) {
    showGeneralMessage(itError, dtOK, "Delete image",
                       "Failed to find image information in database. Images can't be deleted.");
    return;
  }
  if (!Ask("Delete image", studybase::TDBDeletion::ImagesQuestion(int(uids.size()), name, id)))
    return;
  StartBar(7 * int(uids.size()), 1);
  const studybase::TDeleteOutcome out = fDeletion.DeleteImages(uids);
  if (!out.error.empty())
    Error(out.error);
  StopBar();
}
