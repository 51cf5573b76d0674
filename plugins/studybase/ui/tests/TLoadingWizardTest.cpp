// The wizard's dialog offscreen on a fresh database: the patient filter
// while typing, the series of the chosen patient, a stored volume type, and
// a close without Finish.
#include "plugins/studybase/ui/TLoadingWizard.h"

#include "platform/db/IBQuery.h"
#include "plugins/studybase/DicomDatabase.h"
#include "plugins/studybase/tests/StudybaseTestEnv.h"
#include "stagechain/PipeLineController.h"
#include "stagechain/tests/PipelineFakes.h"
#include "utilities/MessageSink.h"
#include "utilities/ui/tests/UiTestEnv.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTableWidget>

#include <gtest/gtest.h>

namespace {

struct Recorder : MessageSink {
  int showMessage(EIconType, EDialogType, const std::string &, const std::string &text) override {
    texts.push_back(text);
    return 1;
  }
  std::vector<std::string> texts;
};

void Insert(plat::TIBDatabase &db, const std::vector<const char *> &statements) {
  plat::TIBTransaction tr(db);
  tr.StartTransaction();
  for (const char *sql : statements) {
    plat::TIBQuery q(db, tr);
    q.SetSQL(sql);
    q.ExecSQL();
  }
  tr.Commit();
}

bool WaitFor(const std::function<bool()> &condition) {
  QElapsedTimer t;
  t.start();
  while (!condition() && t.elapsed() < 5000)
    QApplication::processEvents(QEventLoop::AllEvents, 20);
  return condition();
}

TEST(LoadingWizardDialog, FilterSeriesAndVolumeType) {
  Recorder recorder;
  MessageSink *previous = setMessageSink(&recorder);
  const std::string path = studybase_test::FreshDatabase();
  auto lease = studybase::DicomDatabase::Acquire(path);
  Insert(
      lease->Database(),
      {"INSERT INTO \"PatientLevel\" (\"PatNam\", \"PatID\", \"PatSex\") VALUES ('Smith', 'P1', 'M')",
       "INSERT INTO \"PatientLevel\" (\"PatNam\", \"PatID\", \"PatSex\") VALUES ('Jones', 'P2', 'F')",
       "INSERT INTO \"StudyLevel\" (\"StuInsUID\", \"PatParentID\", \"PatParentName\") VALUES ('1.1', 'P1', "
       "'Smith')",
       "INSERT INTO \"SeriesLevel\" (\"SerInsUID\", \"SerNum\", \"StuParent\") VALUES ('1.1.1', 1, '1.1')"});
  FakeHost host;
  host.Add("Actmap");
  host.Add("Anisoplug");
  {
    TLoadingWizard wizard(nullptr, &lease->Database(), &host, {});
    EXPECT_EQ(wizard.windowTitle(), "BOLD/DTI Wizard");
    EXPECT_EQ(wizard.PatientListBox->rowCount(), 2);
    wizard.PatNamEdit->setText("sm");
    ASSERT_TRUE(WaitFor([&] { return wizard.PatientListBox->rowCount() == 1; }));
    EXPECT_EQ(wizard.PatientListBox->item(0, 0)->text(), "Smith");
    wizard.PatientListBox->selectRow(0);
    wizard.NextClick();
    ASSERT_EQ(wizard.flow().page, LoadingWizardFlow::SeriesSheet);
    ASSERT_EQ(wizard.SeriesListBox->rowCount(), 1);
    EXPECT_EQ(wizard.SeriesListBox->item(0, 1)->text(), "UNKNOWN");
    wizard.SetVolumeType(0, "Structural");
    EXPECT_EQ(wizard.SeriesListBox->item(0, 1)->text(), "Structural");
    EXPECT_EQ(studybase_test::Value(path, "SELECT \"VolumeType\" FROM \"SeriesLevel\""), "Structural");
    wizard.NextClick(); // nothing selected
    EXPECT_EQ(recorder.texts.back(), "You have to select at least one series before you can proceed.");
    wizard.reject(); // a close without Finish
    EXPECT_TRUE(PipeLineController::getInstance()->GetTasks().empty());
  }
  PipeLineController::deleteInstance();
  setMessageSink(previous);
}

} // namespace
