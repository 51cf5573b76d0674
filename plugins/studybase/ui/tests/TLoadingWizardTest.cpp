// The wizard's dialog offscreen on a fresh database: the patient filter
// while typing, the series of the chosen patient, a stored volume type, a
// close without Finish, the thumbnails of the loaded series, each page's own
// buttons and help, and the lists' header sort.
#include "plugins/studybase/ui/TLoadingWizard.h"

#include "pixstore/nImage.h"
#include "platform/db/IBQuery.h"
#include "plugins/studybase/tests/StudybaseTestEnv.h"
#include "stagechain/PipeLineController.h"
#include "stagechain/tests/PipelineFakes.h"
#include "studydb/DicomDatabase.h"
#include "utilities/HelpSeriesdesk.h"
#include "utilities/MessageSink.h"
#include "utilities/ui/TIconManager.h"
#include "utilities/ui/TIconPainter.h"
#include "utilities/ui/TThumbnailForm.h"
#include "utilities/ui/tests/UiTestEnv.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableWidget>

#include <map>
#include <memory>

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
  auto lease = studydb::DicomDatabase::Acquire(path);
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

// A loaded series: its cookies, and one image of two pixels.
class ImageDomain : public FakeDomain {
public:
  explicit ImageDomain(std::string name) : name(std::move(name)) {
    image.width = 2;
    image.height = 1;
    image.pixels.reset(new int16_t[2]{100, 0});
    image.windowMin = image.windowMax = 50;
    images.Add(&image);
  }
  void setCookie(std::string key, void *value) override { cookies[key] = value; }
  void *getCookie(std::string key) override { return cookies.count(key) ? cookies[key] : nullptr; }
  void Delete() override {}
  std::string getContainerName() override { return name; }
  ImageList *getActiveImageArray() override { return &images; }
  std::string name;
  nImage image{nullptr};
  ImageList images;
  std::map<std::string, void *> cookies;
};

class CurrentHost : public FakeHost {
public:
  WinDomainInterface *getCurrentDomainIF() override { return current; }
  void setCurrentDomainIF(WinDomainInterface *d) override { current = d; }
  WinDomainInterface *current = nullptr;
};

struct Topics : ManualLauncher {
  void open(const std::string &topic) override { opened.push_back(topic); }
  std::vector<std::string> opened;
};

TEST(LoadingWizardDialog, ThumbnailGreyAndColour) {
  ImageDomain grey("g");
  QImage bitmap = TLoadingWizard::ThumbnailBitmap(&grey);
  ASSERT_EQ(bitmap.size(), QSize(2, 1));
  // A window of no width is taken 100 wide.
  EXPECT_EQ(bitmap.pixelIndex(0, 0), 127);
  EXPECT_EQ(bitmap.pixelIndex(1, 0), 0);
  ImageDomain colour("c");
  colour.image.isColour = true;
  colour.image.pixels[0] = 0x1234;
  colour.image.greenPixels.reset(new int16_t[2]{0x56, 0});
  colour.image.bluePixels.reset(new int16_t[2]{0x178, 0});
  bitmap = TLoadingWizard::ThumbnailBitmap(&colour);
  EXPECT_EQ(bitmap.pixel(0, 0), qRgb(0x34, 0x56, 0x78));
  StubWinDomain empty;
  EXPECT_TRUE(TLoadingWizard::ThumbnailBitmap(&empty).isNull());
}

class WizardSeriesTest : public ::testing::Test {
protected:
  void SetUp() override {
    previous = setMessageSink(&recorder);
    Insert(lease->Database(),
           {"INSERT INTO \"PatientLevel\" (\"PatNam\", \"PatID\", \"NumPatRelSer\") VALUES ('Doe', 'P1', 10)",
            "INSERT INTO \"PatientLevel\" (\"PatNam\", \"PatID\", \"NumPatRelSer\") VALUES ('Roe', 'P2', 2)",
            "INSERT INTO \"StudyLevel\" (\"StuInsUID\", \"PatParentID\", \"PatParentName\") VALUES ('1.1', "
            "'P1', 'Doe')",
            "INSERT INTO \"SeriesLevel\" (\"SerInsUID\", \"SerNum\", \"StuParent\", \"VolumeType\", "
            "\"SerDes\") VALUES ('1.1.2', 2, '1.1', 'DTI', 'b')",
            "INSERT INTO \"SeriesLevel\" (\"SerInsUID\", \"SerNum\", \"StuParent\", \"VolumeType\", "
            "\"SerDes\") VALUES ('1.1.10', 10, '1.1', 'Structural', 'A')"});
    host.Add("Actmap");
    diffusion = &host.Add("Anisoplug");
    Make();
  }
  // Loading a series makes a domain of its UID the current one.
  void Make() {
    wizard.reset();
    wizard =
        std::make_unique<TLoadingWizard>(nullptr, &lease->Database(), &host,
                                         [this](const std::string &uid, void (*)(int, int, void *), void *) {
                                           domains.push_back(std::make_unique<ImageDomain>(uid));
                                           host.current = domains.back().get();
                                         });
    wizard->resize(900, 600);
    wizard->show();
  }
  void TearDown() override {
    wizard.reset();
    PipeLineController::deleteInstance();
    setMessageSink(previous);
  }
  void ToSeries(const char *name) {
    for (int r = 0; r < wizard->PatientListBox->rowCount(); ++r)
      if (wizard->PatientListBox->item(r, 0)->text() == name)
        wizard->PatientListBox->selectRow(r);
    wizard->NextBtns[LoadingWizardFlow::PatientSheet]->click();
    ASSERT_EQ(wizard->flow().page, LoadingWizardFlow::SeriesSheet);
  }
  QStringList Column(QTableWidget *list, int column) {
    QStringList out;
    for (int r = 0; r < list->rowCount(); ++r)
      out << list->item(r, column)->text();
    return out;
  }

  Recorder recorder;
  MessageSink *previous = nullptr;
  std::string path = studybase_test::FreshDatabase();
  studydb::DicomDatabase::Lease lease = studydb::DicomDatabase::Acquire(path);
  CurrentHost host;
  FakePlugin *diffusion = nullptr;
  std::vector<std::unique_ptr<ImageDomain>> domains;
  std::unique_ptr<TLoadingWizard> wizard;
};

TEST_F(WizardSeriesTest, HeaderClicksSortAndMarksFollow) {
  // Sorting by "Series" is numeric; the same column again reverses.
  wizard->SortPatients(5);
  EXPECT_EQ(Column(wizard->PatientListBox, 0), QStringList({"Roe", "Doe"}));
  wizard->SortPatients(5);
  EXPECT_EQ(Column(wizard->PatientListBox, 0), QStringList({"Doe", "Roe"}));
  ToSeries("Doe");
  EXPECT_EQ(Column(wizard->SeriesListBox, 0), QStringList({"2", "10"}));
  wizard->SeriesListBox->selectRow(1); // series 10
  wizard->SeriesListBox->horizontalHeader()->sectionClicked(0);
  EXPECT_EQ(Column(wizard->SeriesListBox, 0), QStringList({"10", "2"}));
  ASSERT_EQ(wizard->SeriesListBox->selectionModel()->selectedRows().size(), 1);
  EXPECT_EQ(wizard->SeriesListBox->selectionModel()->selectedRows().front().row(), 0);
  // Another column sorts ascending, without regard to case.
  wizard->SeriesListBox->horizontalHeader()->sectionClicked(3);
  EXPECT_EQ(Column(wizard->SeriesListBox, 3), QStringList({"A", "b"}));
}

TEST_F(WizardSeriesTest, ThumbnailsButtonRowsAndHelp) {
  // With the icons loaded the buttons get their glyphs.
  const QString icons = uitest::ScratchDir() + "/Icons";
  ASSERT_TRUE(TIconPainter::WriteAll(icons));
  TIconManager::GetInstance()->SetImageDirectory(icons + "/");
  TIconManager::GetInstance()->UpdateImageList();
  Make();
  Topics topics;
  ManualLauncher *before = setManualLauncher(&topics);
  // Every page has its own row; the patient page cannot go back.
  for (int page = 0; page < 5; ++page) {
    QWidget *sheet = wizard->WizardPages->widget(page);
    for (QPushButton *b : {wizard->BackBtns[size_t(page)], wizard->NextBtns[size_t(page)],
                           wizard->CancelBtns[size_t(page)], wizard->HelpBtns[size_t(page)]})
      EXPECT_TRUE(sheet->isAncestorOf(b)) << page;
  }
  EXPECT_FALSE(wizard->BackBtns[0]->isEnabled());
  for (QPushButton *b : {wizard->NextBtns[0], wizard->BackBtns[1], wizard->CancelBtns[2], wizard->HelpBtns[3],
                         wizard->NextBtns[4], wizard->DTISettingsButton})
    EXPECT_FALSE(b->icon().isNull()) << b->text().toStdString();
  delete TIconManager::GetInstance();
  EXPECT_EQ(wizard->NextBtns[LoadingWizardFlow::SummarySheet]->text(), "Finish");
  wizard->HelpBtns[0]->click();
  ToSeries("Doe");
  wizard->HelpBtns[1]->click();
  HelpSeriesdesk::getInstance()->displaySection(20, 119);
  HelpSeriesdesk::getInstance()->displaySection(20, 115);
  ASSERT_EQ(topics.opened.size(), 4u);
  EXPECT_EQ(topics.opened[0], topics.opened[2]);
  EXPECT_EQ(topics.opened[1], topics.opened[3]);

  // DTI and structural: the DTI page shows both thumbnails, and its
  // settings form is handed the DTI one.
  void *handed = nullptr;
  diffusion->onPerform = [&](unsigned action) {
    auto *d = static_cast<ImageDomain *>(host.current);
    if (action == 5) {
      *static_cast<std::string *>(d->getCookie("CONFIG_NAME")) = "DTI 30";
      d->setCookie("DTISETTINGS_OK", d);
    } else if (action == 6) {
      handed = d->getCookie("DTI_THUMB");
    }
  };
  wizard->SeriesListBox->selectAll();
  wizard->NextBtns[LoadingWizardFlow::SeriesSheet]->click();
  ASSERT_EQ(wizard->flow().page, LoadingWizardFlow::DTISettingsSheet) << recorder.texts.size();
  EXPECT_EQ(wizard->DTIListBox->item(0, 0)->text(), "2");
  ASSERT_NE(wizard->dtiThumbnail, nullptr);
  EXPECT_EQ(wizard->dtiThumbnail->parentWidget(), wizard->DTIThumbnailPanel);
  EXPECT_EQ(wizard->dtiThumbnail->GetName(), "1.1.2");
  EXPECT_EQ(wizard->dtiThumbnail->GetWinMin(), 50);
  EXPECT_FALSE(wizard->StructuralThumbnailPanel2->isHidden());
  EXPECT_EQ(wizard->StructuralThumbnailPanel2->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly)
                .size(),
            1);
  wizard->DTISettingsButton->click();
  EXPECT_EQ(handed, wizard->dtiThumbnail);
  // No BOLD series: the summary shows the DTI and the structural series.
  wizard->NextBtns[LoadingWizardFlow::DTISettingsSheet]->click();
  ASSERT_EQ(wizard->flow().page, LoadingWizardFlow::SummarySheet);
  ASSERT_EQ(wizard->summaryThumbnails.size(), 2u);
  EXPECT_EQ(wizard->summaryThumbnails[0]->GetName(), "1.1.2");
  EXPECT_EQ(wizard->summaryThumbnails[1]->GetName(), "1.1.10");
  EXPECT_NE(wizard->summaryThumbnails[0]->pos(), wizard->summaryThumbnails[1]->pos());
  wizard->HelpActionExecute();
  HelpSeriesdesk::getInstance()->displaySection(20, 118);
  ASSERT_EQ(topics.opened.size(), 6u);
  EXPECT_EQ(topics.opened[4], topics.opened[5]);
  setManualLauncher(before);
}

} // namespace
