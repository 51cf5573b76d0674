// The query/retrieve page offscreen, on a fresh database without a server:
// the guards before a query or retrieve, Clear, the job list, the server and
// options tabs, and its scroll choice kept by the database window.
#include "plugins/studybase/ui/TQueryRetrievePage.h"

#include "platform/db/IBQuery.h"
#include "plugins/studybase/queryretrieve/tests/QRServer.h"
#include "plugins/studybase/tests/StudybaseTestEnv.h"
#include "plugins/studybase/ui/TDBForm.h"
#include "plugins/studybase/window/DicomDBAttrib.h"
#include "plugins/studybase/window/tests/DBWindowFixture.h"
#include "studydb/DicomDatabase.h"
#include "tagkit/InitUnit.h"
#include "tagkit/ReceptorAttrib.h"
#include "utilities/IniSeriesdesk.h"
#include "utilities/MessageSink.h"
#include "utilities/ui/tests/UiTestEnv.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using studydb::DicomDatabase;

namespace {

// A query server that takes associations and C-FIND requests and then says
// nothing, not even to a cancel; after half a minute it aborts, so that a
// client waiting for ever fails instead of hanging.
class SilentPeer : public qr_test::ScpPeer {
public:
  SilentPeer() : ScpPeer("SILENT", {UID_FINDStudyRootQueryRetrieveInformationModel}) { Start(); }
  ~SilentPeer() override { Stop(); }
  std::atomic<bool> cancelSeen{false}, abortSeen{false};

protected:
  OFCondition handleIncomingCommand(T_DIMSE_Message *msg, const DcmPresentationContextInfo &info) override {
    if (msg->CommandField != DIMSE_C_FIND_RQ)
      return DcmSCP::handleIncomingCommand(msg, info);
    T_DIMSE_C_FindRQ &rq = msg->msg.CFindRQ;
    DcmDataset *query = nullptr;
    OFCondition c = receiveFINDRequest(rq, info.presentationContextID, query);
    delete query;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (c.good() && !fStop && std::chrono::steady_clock::now() < end) {
      c = checkForCANCEL(info.presentationContextID, rq.MessageID);
      if (c.good())
        cancelSeen = true;
      else if (c == DIMSE_NODATAAVAILABLE)
        c = EC_Normal;
      else
        abortSeen = true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return c.good() ? DIMSE_ILLEGALASSOCIATION : c;
  }
};

// Runs the event loop until done() or ms have passed.
void Spin(int ms, const std::function<bool()> &done) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!done() && std::chrono::steady_clock::now() < end) {
    QApplication::processEvents();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

struct Recorder : MessageSink {
  int showMessage(EIconType, EDialogType, const std::string &headline, const std::string &text) override {
    messages.push_back(headline + "|" + text);
    return 1;
  }
  std::vector<std::string> messages;
};

class PageTest : public ::testing::Test {
protected:
  void SetUp() override {
    previous = setMessageSink(&recorder);
    lease = DicomDatabase::Acquire(db);
    page = std::make_unique<TQueryRetrievePage>(nullptr, &lease->Database(), nullptr);
    page->today = [] { return QDate(2024, 3, 15); };
  }
  void TearDown() override {
    page.reset();
    setMessageSink(previous);
  }
  void Exec(const std::string &sql, const std::vector<std::string> &params = {}) {
    plat::TIBTransaction tr(lease->Database());
    tr.StartTransaction();
    plat::TIBQuery q(lease->Database(), tr);
    q.SetSQL(sql);
    for (size_t i = 0; i < params.size(); ++i)
      q.SetString(int(i), params[i]);
    q.ExecSQL();
    tr.Commit();
  }

  std::string db = studybase_test::FreshDatabase();
  Recorder recorder;
  MessageSink *previous = nullptr;
  DicomDatabase::Lease lease;
  std::unique_ptr<TQueryRetrievePage> page;
};

TEST_F(PageTest, QueryWithoutCriteriaAsksFirstAndDecliningSendsNothing) {
  std::vector<std::string> asked;
  page->askQuestion = [&](const std::string &tag, const std::string &) {
    asked.push_back(tag);
    return 2;
  };
  page->QueryButtonClick();
  EXPECT_EQ(asked, std::vector<std::string>{"QueryAll"});
  EXPECT_EQ(page->qrUnit(), nullptr);
  // With a name the question is not asked; no server selected fails, and
  // the page ends on the results tab even from the queue.
  page->QRPatNamEdit->setText("DOE");
  page->QRTabs->setCurrentIndex(1);
  page->QueryButtonClick();
  EXPECT_EQ(asked.size(), 1u);
  EXPECT_EQ(page->QRTabs->currentIndex(), 0);
  ASSERT_EQ(recorder.messages.size(), 1u);
  EXPECT_EQ(recorder.messages[0], "ERROR|No Query-SCP/Server selected.");
}

TEST_F(PageTest, RetrieveGuards) {
  page->QRetrieveButtonClick();
  page->receptorOff = [] { return true; };
  page->QRPatNamEdit->setText("DOE");
  page->QueryButtonClick(); // makes the client (and fails: no server)
  recorder.messages.clear();
  page->QRetrieveButtonClick();
  ASSERT_EQ(recorder.messages.size(), 1u);
  EXPECT_EQ(recorder.messages[0],
            "WARNING|Receptor service is not running.\nReceptor service must be running in "
            "order to retrieve images, please restart the service under 'Settings'");
  // The empty result row has no Patient ID.
  page->QStudiesGrid->setCurrentCell(0, 0);
  page->UpdateActions();
  EXPECT_FALSE(page->QRetrieveButton->isEnabled());
}

TEST_F(PageTest, ClearResetsTheCriteria) {
  page->QRTodayButtonClick();
  page->QRPatNamEdit->setText("X");
  page->QRClearButtonClick();
  EXPECT_EQ(page->QRFromDate->date(), QDate(1980, 1, 1));
  EXPECT_EQ(page->QRToDate->date(), QDate(2024, 3, 15));
  EXPECT_FALSE(page->QRFromCheck->isChecked());
  EXPECT_FALSE(page->QRToCheck->isChecked());
  EXPECT_TRUE(page->QRPatNamEdit->text().isEmpty());
}

TEST_F(PageTest, ServerAndOptionsTabsShareOnePlace) {
  EXPECT_FALSE(page->QREntitiesGrid->isHidden());
  EXPECT_TRUE(page->QRSettingsPanel->isHidden());
  page->QRTabs2->setCurrentIndex(1);
  EXPECT_TRUE(page->QREntitiesGrid->isHidden());
  EXPECT_FALSE(page->QRSettingsPanel->isHidden());
  EXPECT_TRUE(page->QRMaxResults->isVisibleTo(page->QRSettingsPanel));
  page->QRTabs2->setCurrentIndex(0);
  EXPECT_FALSE(page->QREntitiesGrid->isHidden());
  EXPECT_TRUE(page->QRSettingsPanel->isHidden());
}

TEST_F(PageTest, JobListAndClear) {
  const int user = page->GetLogUID("active"), service = page->GetLogUID("%standard%");
  const int other = page->GetLogUID("someone else");
  Exec("INSERT INTO \"RemoteEntities\" (\"uid\", \"name\") VALUES (1, 'R')");
  int n = 0;
  for (int owner : {user, service, other})
    for (const char *status : {"Pending", "Finished", "Canceled", "Failed"})
      Exec("INSERT INTO \"QRLog\" (\"StuInsUID\", \"RemoteUID\", \"LogUID\", \"NumSeries\", \"NumImages\", "
           "\"RecSeries\", \"RecImages\", \"Start_datetime\", \"Status\") VALUES ('1.2', 1, ?, 0, -1, 0, 0, "
           "?, ?)",
           {std::to_string(owner), "2024.03.15 10:00:0" + std::to_string(n++), status});
  page->ShowTab(1);
  ASSERT_EQ(page->QRQueueGrid->rowCount(), 8);
  for (int c : {2, 3, 4, 5, 7})
    EXPECT_EQ(page->QRQueueGrid->item(0, c)->text(), " - ") << c;
  page->QRMoveClearButtonClick();
  EXPECT_EQ(page->QRQueueGrid->rowCount(), 2);
  EXPECT_EQ(studybase_test::Value(db, "SELECT COUNT(*) FROM \"QRLog\""), "6");
  EXPECT_EQ(studybase_test::Value(db, "SELECT COUNT(*) FROM \"QRLog\" WHERE \"Status\" = 'Pending'"), "3");
  // A job of -1 images is never loaded by the timer.
  std::vector<std::string> loaded;
  page->loadSeries = [&](const std::string &uid) { loaded.push_back(uid); };
  page->QRUpdateMoves();
  EXPECT_TRUE(loaded.empty());
}

// The worker asks for the load at the move's final response, which may come
// before the service has linked the job to its images: the job is tried again
// on the timer's turns, the query results shown, and loaded once its series
// are there and its count stands; a job whose final response counted nothing
// warns at once.
TEST_F(PageTest, LoadWhenRetrievedWaitsForTheJobsSeries) {
  const std::string user = std::to_string(page->GetLogUID("active"));
  Exec("INSERT INTO \"RemoteEntities\" (\"uid\", \"name\") VALUES (1, 'R')");
  auto job = [&](const std::string &images) {
    Exec("INSERT INTO \"QRLog\" (\"StuInsUID\", \"RemoteUID\", \"LogUID\", \"NumSeries\", \"NumImages\", "
         "\"RecSeries\", \"RecImages\", \"Start_datetime\", \"Status\") VALUES ('1.2.3', 1, ?, 0, ?, 0, 0, "
         "'2024.03.15 10:00:00', 'Finished')",
         {user, images});
    return std::stoi(studybase_test::Value(db, "SELECT MAX(\"LogQRUID\") FROM \"QRLog\""));
  };
  std::vector<std::string> loaded;
  page->loadSeries = [&](const std::string &uid) { loaded.push_back(uid); };
  page->QRTabs->setCurrentIndex(0);

  const int uncounted = job("-1");
  page->LoadRetrieved(uncounted);
  Spin(2000, [] { return false; });
  EXPECT_TRUE(loaded.empty());
  // The service links the job and counts its images.
  Exec("INSERT INTO \"StudiesLog\" (\"LogUID\", \"StuInsUID\", \"status\") VALUES (?, '1.2.3', 'Received')",
       {user});
  const std::string study = studybase_test::Value(db, "SELECT MAX(\"LogStUID\") FROM \"StudiesLog\"");
  for (const char *series : {"1.2.3.1", "1.2.3.2"})
    Exec("INSERT INTO \"SeriesLog\" (\"LogStUID\", \"SerInsUID\", \"status\") VALUES (?, ?, 'Received')",
         {study, series});
  Exec("UPDATE \"QRLog\" SET \"LogStUID\" = ?, \"RecSeries\" = 2, \"RecImages\" = 3 WHERE \"LogQRUID\" = ?",
       {study, std::to_string(uncounted)});
  Spin(10000, [&] { return loaded.size() >= 2; });
  std::sort(loaded.begin(), loaded.end());
  EXPECT_EQ(loaded, (std::vector<std::string>{"1.2.3.1", "1.2.3.2"}));
  Spin(3500, [] { return false; });
  page->LoadRetrieved(uncounted);
  EXPECT_EQ(loaded.size(), 2u);
  EXPECT_TRUE(recorder.messages.empty());

  page->LoadRetrieved(job("0"));
  Spin(5000, [&] { return !recorder.messages.empty(); });
  EXPECT_EQ(recorder.messages,
            std::vector<std::string>{"WARNING|No images were received for the retrieve job."});
  EXPECT_EQ(loaded.size(), 2u);
}

// In the database window the page's options come from the settings and go
// back to them, "Update when scrolling" included; Clear and Query suspend the
// box without changing the stored choice.
TEST(PageInTheWindow, OptionsPersistWithTheWindowsSettings) {
  uitest::ScratchDir();
  IniSeriesdesk::getInstance()->init("1.0");
  const std::string db = studybase_test::FreshDatabase();
  dbwindow_test::FakeHost host;
  dbwindow_test::FakeUserIO io;
  DicomDBAttrib::ResetDefaults();
  DicomDBAttrib::SaveToFile();
  {
    TDBForm form(nullptr, &host, nullptr, &io, db);
    form.ShowWindow();
    form.TabControl->setCurrentIndex(1);
    QApplication::processEvents();
    TQueryRetrievePage &page = *form.QRPage;
    EXPECT_FALSE(form.ScrollUpdateCheck->isChecked()); // "QrScroll" defaults to off
    EXPECT_TRUE(page.ScrollUpdateCheck == form.ScrollUpdateCheck);
    form.ScrollUpdateCheck->click();
    page.QRClearButtonClick();
    EXPECT_TRUE(form.ScrollUpdateCheck->isChecked());
    // The page's Help, question and Close are the window's.
    page.QRHelpButton->click();
    EXPECT_EQ(io.manual, std::vector<int>{2041});
    io.questionAnswer = 2;
    page.QueryButtonClick();
    EXPECT_EQ(io.questions.size(), 1u);
    EXPECT_EQ(page.qrUnit(), nullptr);
    page.QRMaxResults->setCurrentIndex(2);
    page.QRAppendCheck->setChecked(false);
    page.QRLoadCheck->setChecked(false);
    page.QRCloseButton->click();
    EXPECT_FALSE(form.isVisible());
    form.TabControl->setCurrentIndex(0);
    form.ScrollUpdateCheck->setChecked(false); // the database page's own choice
  }
  EXPECT_TRUE(DicomDBAttrib::QrScroll);
  EXPECT_FALSE(DicomDBAttrib::DbScroll);
  {
    TDBForm form(nullptr, &host, nullptr, &io, db);
    form.ShowWindow();
    form.TabControl->setCurrentIndex(1);
    QApplication::processEvents();
    EXPECT_TRUE(form.ScrollUpdateCheck->isChecked());
    EXPECT_EQ(form.QRPage->QRMaxResults->currentText(), "20");
    EXPECT_FALSE(form.QRPage->QRAppendCheck->isChecked());
    EXPECT_FALSE(form.QRPage->QRLoadCheck->isChecked());
  }
  DicomDBAttrib::ResetDefaults();
  DicomDBAttrib::SaveToFile();
}

// A service setup of its own with the query services in the toolkit's
// lists; the page's messages recorded.
class PageAgainstServer : public ::testing::Test {
protected:
  void SetUp() override {
    std::ofstream(setup.common + "Config/merge.ini", std::ios::app)
        << "[Query_SCU_Service_List]\nServices = STUDY_ROOT_QR_FIND, STUDY_ROOT_QR_MOVE\n";
    init = InitUnit::GetInstance(nullptr);
    ASSERT_TRUE(init->Init());
    // The move destination: this setup's receiving service, whatever an
    // earlier test of the program left in the settings.
    ReceptorAttrib::GetInstance()->LoadFromFile();
    ASSERT_EQ(ReceptorAttrib::GetInstance()->AETitle, setup.aeTitle);
    previous = setMessageSink(&recorder);
    lease = DicomDatabase::Acquire(setup.database);
  }
  void TearDown() override {
    lease.reset();
    setMessageSink(previous);
  }
  void AddServer(const std::string &title, int port) {
    plat::TIBTransaction tr(lease->Database());
    tr.StartTransaction();
    plat::TIBQuery q(lease->Database(), tr);
    q.SetSQL("INSERT INTO \"RemoteEntities\" (\"uid\", \"name\", \"querySCPTitle\", \"queryNode\", "
             "\"queryPort\") VALUES (1, 'Q', ?, '127.0.0.1', ?)");
    q.SetString(0, title);
    q.SetInteger(1, port);
    q.ExecSQL();
    tr.Commit();
  }
  // Two series of one study, images(s) images in series s.
  std::vector<std::string> TwoSeries(receptor_test::ImageSpec spec, const std::function<int(int)> &images) {
    std::vector<std::string> files;
    for (int s = 1; s <= 2; ++s) {
      spec.seriesNumber = s;
      spec.seriesUID = spec.studyUID + "." + std::to_string(s);
      auto f = receptor_test::WriteSeries(setup.common + "files/" + std::to_string(s), images(s), spec);
      files.insert(files.end(), f.begin(), f.end());
    }
    return files;
  }

  receptor_test::ServiceSetup setup;
  InitUnit *init = nullptr;
  Recorder recorder;
  MessageSink *previous = nullptr;
  DicomDatabase::Lease lease;
};

// Against dcmqrscp: which level a click leaves for the next retrieve.
TEST_F(PageAgainstServer, SeriesClickRetrievesTheSeriesStudyClickTheStudy) {
  qr_test::QRServer server(setup);
  receptor_test::ImageSpec spec;
  spec.patientName = "SER^ONE";
  spec.patientID = "ID-SER";
  spec.studyUID = "1.2.826.0.1.3680043.96.1";
  server.Fill(TwoSeries(spec, [](int s) { return s; }));
  AddServer("QRSCP", server.Port());
  {
    TQueryRetrievePage page(nullptr, &lease->Database(), init);
    page.QRLoadCheck->setChecked(false);
    page.QueryPageShow();
    page.QRPatNamEdit->setText("SER^ONE");
    page.QueryButtonClick();
    ASSERT_EQ(page.qrUnit()->getfResult().size(), 1u) << page.qrUnit()->getfLastError();
    page.SelectStudy(0);
    ASSERT_EQ(page.QSeriesGrid->rowCount(), 2);
    auto lastJob = [&] {
      return studybase_test::Value(setup.database,
                                   "SELECT FIRST 1 \"NumSeries\" || '/' || \"NumImages\" FROM "
                                   "\"QRLog\" ORDER BY \"LogQRUID\" DESC");
    };
    page.SelectSeries(1);
    page.QRetrieveButtonClick();
    EXPECT_EQ(lastJob().substr(0, 2), "1/");
    EXPECT_EQ(page.QRTabs->currentIndex(), 1);
    page.QRTabs->setCurrentIndex(0);
    page.SelectStudy(0);
    page.QRetrieveButtonClick();
    EXPECT_EQ(lastJob().substr(0, 2), "2/");
  }
}

// "Load when retrieved" against dcmqrscp moving into the receiving service:
// the study's series are handed to the window once they have arrived, while
// the query results are shown, and only once; a retrieve that brought
// nothing says so.
TEST_F(PageAgainstServer, LoadWhenRetrievedLoadsTheArrivedSeriesWhateverTabIsShown) {
  receptor_test::Receptor receiver(setup);
  qr_test::QRServer server(setup);
  receptor_test::ImageSpec spec;
  spec.patientName = "LOAD^ME";
  spec.patientID = "ID-LOAD";
  spec.studyUID = "1.2.826.0.1.3680043.97.1";
  server.Fill(TwoSeries(spec, [](int) { return 1; }));
  AddServer("QRSCP", server.Port());
  TQueryRetrievePage page(nullptr, &lease->Database(), init);
  std::vector<std::string> loaded;
  page.loadSeries = [&](const std::string &uid) { loaded.push_back(uid); };
  page.QRLoadCheck->setChecked(true);
  page.QueryPageShow();
  page.QRPatNamEdit->setText("LOAD^ME");
  page.QueryButtonClick();
  ASSERT_EQ(page.qrUnit()->getfResult().size(), 1u) << page.qrUnit()->getfLastError();
  page.SelectStudy(0);
  page.QRetrieveButtonClick();
  page.QRTabs->setCurrentIndex(0);
  Spin(20000, [&] { return loaded.size() >= 2; });
  std::sort(loaded.begin(), loaded.end());
  EXPECT_EQ(loaded, (std::vector<std::string>{spec.studyUID + ".1", spec.studyUID + ".2"}));
  // Later turns load it no more.
  Spin(3500, [] { return false; });
  EXPECT_EQ(loaded.size(), 2u);
  EXPECT_TRUE(recorder.messages.empty()) << recorder.messages.front();

  PatientStudyRecord missing;
  missing.studyInstanceUID = "1.2.826.0.1.3680043.97.2";
  missing.retrieveAETitle = "QRSCP";
  ASSERT_TRUE(page.qrUnit()->RetrieveSelected(&missing, -1)) << page.qrUnit()->getfLastError();
  Spin(10000, [&] { return !recorder.messages.empty(); });
  EXPECT_EQ(recorder.messages,
            std::vector<std::string>{"WARNING|No images were received for the retrieve job."});
  EXPECT_EQ(loaded.size(), 2u);
}

// A server that stays silent after the user's Esc, even to the cancel: the
// query gives up a few seconds later, aborts the association, names the
// server, and leaves the page usable.
TEST_F(PageAgainstServer, EscapeEndsAQueryToAServerThatStaysSilent) {
  SilentPeer peer;
  AddServer("SILENT", peer.Port());
  TQueryRetrievePage page(nullptr, &lease->Database(), init);
  page.QueryPageShow();
  page.QRPatNamEdit->setText("ANY*");
  QTimer::singleShot(1000, &page, [&] {
    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(&page, &esc);
  });
  const auto start = std::chrono::steady_clock::now();
  page.QueryButtonClick();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  EXPECT_EQ(recorder.messages,
            std::vector<std::string>{"Error|No answer from SILENT (127.0.0.1:" + std::to_string(peer.Port()) +
                                     ") after the query was cancelled."});
  EXPECT_TRUE(peer.cancelSeen);
  Spin(5000, [&] { return peer.abortSeen.load(); });
  EXPECT_TRUE(peer.abortSeen);
  EXPECT_TRUE(page.EscLabel->isHidden());
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  // The page takes the user's keys again.
  page.QRPatNamEdit->setFocus();
  QKeyEvent key(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, "X");
  QApplication::sendEvent(page.QRPatNamEdit, &key);
  EXPECT_EQ(page.QRPatNamEdit->text(), "ANY*X");
}

} // namespace
