// The plug-in as the host and other modules see it: its actions, loading
// with and without a host, the window and wizard actions, and the routes,
// questions and messages of the storage actions.

#include "plugins/studybase/entry/DBPlugin.h"
#include "pixstore/ImagePar.h"
#include "pixstore/nImage.h"
#include "pixstore/tests/StubWinDomain.h"
#include "platform/dicomtk/DicomToolkit.h"
#include "plugins/studybase/window/tests/DBWindowFixture.h"
#include "tagkit/InitUnit.h"
#include "utilities/filesFolders.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>

using namespace dbwindow_test;

namespace {

// Stands in for the database window. The shown counter tells whether an action brought it up, and
// SeriesExists answers yes for the one UID a test puts in stored.
class FakeWindow : public TDBWindow {
public:
  void ShowWindow() override { ++shown; }
  bool SeriesExists(const std::string &uid) override { return stored == uid; }
  int shown = 0;
  std::string stored;
};

// Notes each call with the arguments that matter for its route, so a test can tell which saver an
// action chose and what it handed over.
class RecordingStorage : public TDBStorage {
public:
  void StoreImages(WinDomainInterface *w, TSaveHost *, TDBFormServices *) override {
    calls.push_back({"store", w, nullptr, false});
    // The call is noted before the throw, so a failing save still counts as attempted.
    if (failStore)
      throw std::runtime_error("store broke");
  }
  int CreateSCSeries(ImageList *list, TDBFormServices *, bool geometry, TSaveHost *,
                     std::string &error) override {
    calls.push_back({"sc", nullptr, list, geometry});
    // The text is set on every call, also when result is 1, so a test sees whether the plug-in
    // goes by the result or by the text.
    error = "no disk";
    return result;
  }
  int SaveModifiedSeries(ImageList *list, TDBFormServices *, TSaveHost *, std::string &) override {
    calls.push_back({"modified", nullptr, list, false});
    return 1;
  }
  int SaveCoRegInfo(WinDomainInterface *w, TSaveHost *h, std::string &error) override {
    calls.push_back({"coreg", w, nullptr, false});
    // With real set, the call goes on to the base class, so the message shown carries the base
    // saver's own error text.
    return real ? TDBStorage::SaveCoRegInfo(w, h, error) : 1;
  }
  int ImportImage(const std::string &, std::string &) override {
    calls.push_back({"import", nullptr, nullptr, false});
    return 2;
  }
  struct Call {
    std::string what;
    WinDomainInterface *window;
    ImageList *list;
    bool geometry;
  };
  std::vector<Call> calls;
  int result = 1;
  bool real = false;
  bool failStore = false;
};

class Window : public StubWinDomain {
public:
  // The UID set here is the one a test puts into FakeWindow::stored to make this series count as
  // already saved.
  explicit Window(ImageFileType type = FT_DICOM) : image(nullptr, "/data/1.dcm") {
    image.GetImageParameters()->fileType = type;
    image.GetImageParameters()->seriesInstanceUid = "1.2.3";
  }
  nImage *getCurrentImage() override { return &image; }
  bool isDerivedWin() override { return parent != nullptr; }
  WinDomainInterface *getParentDomainIF() override { return parent; }
  bool getIsMultiFrame() override { return multiFrame; }
  bool getZoomOn() override { return zoom; }
  bool getPanOn() override { return pan; }
  ImageList *getActiveImageArray() override { return &images; }
  // One flag drives both the matrix and the reference UID, so a window is either wholly
  // co-registered or not at all.
  float *getCoregTrfMatrix() override { return coregistered ? matrix : nullptr; }
  std::string getRefSeriesInsUID() override { return coregistered ? "9.9" : "0"; }
  nImage image;
  ImageList images;
  WinDomainInterface *parent = nullptr;
  bool multiFrame = false, zoom = false, pan = false, coregistered = false;
  float matrix[16] = {};
};

class PluginTest : public ::testing::Test {
protected:
  // The hooks are statics of the plug-in and point into this fixture. TearDown has to put them
  // back, or a later test would use objects that are gone.
  void SetUp() override {
    // The toolkit starts from its configuration file, as an installed program does.
    std::filesystem::create_directories(filesFolders::getConfigFolder());
    // A failed assertion here skips the test body, but TearDown still runs.
    ASSERT_EQ(plat::MC_Write_Default_MergeINI(InitUnit::getMergeIniPath().c_str()),
              plat::MC_NORMAL_COMPLETION);
    DBPlugin::UserIO() = &io;
    DBPlugin::Storage() = &storage;
    TDBWindow::setMaker([this](VLMHostInterface *, InitUnit *) -> TDBWindow * {
      // Counted before the throw, so a failed attempt to open the window counts too.
      ++made;
      if (fail)
        throw std::runtime_error("cannot open");
      return &window;
    });
    loadDB();
    plugin = dbPluginInstance();
    ASSERT_NE(plugin, nullptr);
  }
  void TearDown() override {
    // Unloading comes first, while the fake user interface and storage are still in place.
    unloadDB();
    DBPlugin::UserIO() = nullptr;
    DBPlugin::Storage() = saved;
    TDBWindow::setMaker({});
    DBPlugin::RunWizard() = nullptr;
    DBPlugin::ImportOldDB() = nullptr;
  }
  FakeHost host;
  FakeUserIO io;
  RecordingStorage storage;
  // Read when the fixture is constructed, before SetUp puts the recording storage in its place.
  TDBStorage *saved = DBPlugin::Storage();
  FakeWindow window;
  DBPlugin *plugin = nullptr;
  int made = 0;
  bool fail = false;
};

// The count is 7, yet number 7 still has a description and 9 still gets a name; 8 is refused
// without a message and without a window being made.
TEST_F(PluginTest, NamesAndActions) {
  EXPECT_EQ(host.getPlugin("Studybase"), plugin);
  EXPECT_EQ(plugin->getNumActions(), 7u);
  EXPECT_EQ(plugin->getQualifiedActionName(1), "Studybase::Save to Database");
  EXPECT_EQ(plugin->getQualifiedActionName(9), "Studybase::DicomDB");
  EXPECT_EQ(plugin->getActionDescription(7),
            "Imports a copy of the dicom file at the given path to the database");
  for (unsigned i = 0; i < 8; ++i)
    EXPECT_FALSE(plugin->isMenuAction(i) || plugin->isShortCutAction(i) || plugin->isCombinedAction(i));
  EXPECT_EQ(plugin->getPackageName(), "libStudybaseModule.so");
  EXPECT_FALSE(plugin->getVersion().empty());
  EXPECT_FALSE(plugin->performAction(8));
  EXPECT_EQ(made, 0);
  EXPECT_TRUE(io.messages.empty());
}

// A plain TEST, so no fake host is constructed and the host reference is cleared by hand.
// Unloading must also cope with a plug-in that was never made.
TEST(PluginLoadTest, NothingWithoutAHost) {
  ModloaderReference::getInstance()->setReference(nullptr);
  loadDB();
  EXPECT_EQ(dbPluginInstance(), nullptr);
  unloadDB();
}

// The first call goes through the maker and the second reuses its window: one made, two shown.
TEST_F(PluginTest, WindowIsMadeOnceAndShownEachTime) {
  EXPECT_TRUE(plugin->performAction(0));
  EXPECT_TRUE(plugin->performAction(0));
  EXPECT_EQ(made, 1);
  EXPECT_EQ(window.shown, 2);
  EXPECT_EQ(DBPlugin::DBForm(), &window);
}

TEST_F(PluginTest, WithoutAWindowFactoryTheSaversStillRun) {
  // Clearing the maker after SetUp still takes effect, because loading makes no window; the first
  // action that needs one does.
  TDBWindow::setMaker({});
  Window plain;
  host.active = &plain;
  EXPECT_TRUE(plugin->performAction(1));
  ASSERT_EQ(storage.calls.size(), 1u);
  EXPECT_EQ(storage.calls[0].what, "store");
  // A window object exists even without a maker. It knows no series, so a save finds nothing
  // already stored and goes ahead.
  ASSERT_NE(DBPlugin::DBForm(), nullptr);
  EXPECT_FALSE(DBPlugin::DBForm()->SeriesExists("1.2.3"));
  EXPECT_TRUE(plugin->performAction(0)); // nothing to show
  EXPECT_TRUE(io.messages.empty());
}

TEST_F(PluginTest, UnopenableDatabase) {
  fail = true;
  EXPECT_FALSE(plugin->performAction(0));
  ASSERT_EQ(io.messages.size(), 1u);
  // The exception's text follows a fixed heading and a blank line, and no half-made window is left
  // in DBForm.
  EXPECT_EQ(io.messages[0].text, "Failed to open database window. \n\ncannot open");
  EXPECT_EQ(io.messages[0].headline, "ERROR");
  EXPECT_EQ(io.messages[0].icon, 2);
  EXPECT_EQ(DBPlugin::DBForm(), nullptr);
}

// With windows open the wizard needs the answer 1 first. Cancelling leaves the windows alone but
// still counts as a performed action.
TEST_F(PluginTest, WizardAsksBeforeClosingWindows) {
  int wizards = 0;
  DBPlugin::RunWizard() = [&](TDBWindow *) { ++wizards; };
  host.domains = 2;
  io.answers = {2}; // Cancel
  EXPECT_TRUE(plugin->performAction(5));
  EXPECT_EQ(io.messages.size(), 1u);
  EXPECT_EQ(host.cleared, 0);
  EXPECT_EQ(wizards, 0);
  EXPECT_EQ(window.shown, 0);

  // The accepted question is the second message in all. The next call asks nothing, so the
  // messages stay at 2 while the wizard count goes to 2.
  io.answers = {1};
  EXPECT_TRUE(plugin->performAction(5));
  EXPECT_EQ(host.cleared, 1);
  EXPECT_EQ(wizards, 1);
  EXPECT_TRUE(plugin->performAction(5)); // no windows: no question
  EXPECT_EQ(io.messages.size(), 2u);
  EXPECT_EQ(wizards, 2);
}

// One action, three routes: a non-DICOM series is refused, a window derived from a multi-frame
// parent is saved as secondary capture, and a plain DICOM window is stored.
TEST_F(PluginTest, SaveRoutes) {
  Window nifti(FT_NIFTI);
  host.active = &nifti;
  EXPECT_TRUE(plugin->performAction(1));
  ASSERT_EQ(io.messages.size(), 1u);
  EXPECT_EQ(io.messages[0].text,
            "Only Dicom images can be saved to the database.\nThis series is not DICOM, and "
            "can therefore not be saved to the database.");
  EXPECT_TRUE(storage.calls.empty());
  // The busy state must be off again on every way out, here after a refusal and below after an
  // exception.
  EXPECT_EQ(io.busy, 0);

  Window parent, derived;
  // The flag is set on the parent only; the derived window itself reports no multi-frame, and it
  // is still its own image list that is saved.
  parent.multiFrame = true;
  derived.parent = &parent;
  host.active = &derived;
  plugin->performAction(1);
  ASSERT_EQ(storage.calls.size(), 1u);
  EXPECT_EQ(storage.calls[0].what, "sc");
  EXPECT_EQ(storage.calls[0].list, &derived.images);

  Window plain;
  host.active = &plain;
  storage.calls.clear();
  plugin->performAction(1);
  ASSERT_EQ(storage.calls.size(), 1u);
  EXPECT_EQ(storage.calls[0].what, "store");
  // Still the one message from the NIfTI window: neither successful save says anything.
  EXPECT_EQ(io.messages.size(), 1u);

  // A failure inside the saver is shown, not thrown into the event loop.
  storage.failStore = true;
  EXPECT_FALSE(plugin->performAction(1));
  ASSERT_EQ(io.messages.size(), 2u);
  EXPECT_EQ(io.messages[1].text, "store broke");
  EXPECT_EQ(io.busy, 0);
}

// The question needs both a co-registration and a series already stored, so stored is set to the
// UID that Window gives its image.
TEST_F(PluginTest, StoredCoregisteredSeriesAsks) {
  Window w;
  w.coregistered = true;
  window.stored = "1.2.3";
  host.active = &w;
  io.answers = {6, 7};
  plugin->performAction(1); // Yes: the co-registration only
  plugin->performAction(1); // No: the images
  ASSERT_EQ(io.messages.size(), 2u);
  EXPECT_EQ(io.messages[0].headline, "WARNING");
  EXPECT_EQ(io.messages[0].buttons, 2);
  ASSERT_EQ(storage.calls.size(), 2u);
  EXPECT_EQ(storage.calls[0].what, "coreg");
  EXPECT_EQ(storage.calls[1].what, "store");
  window.stored.clear(); // not in the database: no question
  // The window is still co-registered, but SeriesExists now says no, so the message count stays at
  // 2.
  plugin->performAction(1);
  EXPECT_EQ(io.messages.size(), 2u);
}

// Geometry is passed on only for the window's own images without zoom. The third call has zoom off
// again, but its list comes from the cookie, so geometry stays false.
TEST_F(PluginTest, SecondaryCaptureGeometryAndFailure) {
  Window w;
  host.active = &w;
  plugin->performAction(2);
  w.zoom = true;
  plugin->performAction(2);
  ImageList cookie;
  host.setCookie("DicomImageList", &cookie);
  w.zoom = false;
  // The saver sets its error text every time; only this result, unlike the 1 before, makes the
  // plug-in show it.
  storage.result = 4011;
  plugin->performAction(2);
  ASSERT_EQ(storage.calls.size(), 3u);
  EXPECT_TRUE(storage.calls[0].geometry);
  EXPECT_FALSE(storage.calls[1].geometry);
  EXPECT_EQ(storage.calls[2].list, &cookie);
  EXPECT_FALSE(storage.calls[2].geometry);
  ASSERT_EQ(io.messages.size(), 1u);
  EXPECT_EQ(
      io.messages[0].text,
      "Failed to create Secondary Capture image and insert it into the Dicom DataBase. \nProblem:\nno disk");
}

TEST_F(PluginTest, OldArchiveOfferedOnce) {
  int imports = 0;
  DBPlugin::ImportOldDB() = [&](TDBWindow *, InitUnit *) { ++imports; };
  // The folder lies on disk and outlasts the fixture, so it is removed before the test and again
  // at its end.
  std::filesystem::remove_all(DBPlugin::OldArchiveFolder());
  EXPECT_TRUE(plugin->performAction(3));
  EXPECT_TRUE(io.questions.empty());
  std::filesystem::create_directories(DBPlugin::OldArchiveFolder());
  plugin->performAction(3);
  plugin->performAction(3);
  EXPECT_EQ(io.questions.size(), 2u); // the second is answered by the switched-off tag
  EXPECT_EQ(imports, 1);
  EXPECT_EQ(io.suppressed, std::vector<std::string>{"importDB"});
  std::filesystem::remove_all(DBPlugin::OldArchiveFolder());
}

// A missing cookie is no error: both actions report success and call no saver.
TEST_F(PluginTest, ActionsWithoutTheirCookie) {
  EXPECT_TRUE(plugin->performAction(4));
  EXPECT_TRUE(plugin->performAction(7));
  EXPECT_TRUE(storage.calls.empty());
  std::string path = "/nowhere/x.dcm";
  // The cookie is the address of a local string, which has to live until the action has run.
  host.setCookie("ImportImagePath", &path);
  plugin->performAction(7);
  ASSERT_EQ(storage.calls.size(), 1u);
  EXPECT_EQ(storage.calls[0].what, "import");
  EXPECT_EQ(made, 0); // action 7 needs no window
}

TEST_F(PluginTest, CoregistrationFailureShowsTheSaversText) {
  Window w;
  host.active = &w;
  storage.real = true;
  plugin->performAction(6);
  ASSERT_EQ(io.messages.size(), 1u);
  const std::string head =
      "Failed to save Co-Register information to image headers.\n No changes made to images. "
      "\nProblem:\n";
  // Only the fixed heading is compared in full; the length check then shows that some reason from
  // the saver follows it.
  EXPECT_EQ(io.messages[0].text.substr(0, head.size()), head);
  EXPECT_GT(io.messages[0].text.size(), head.size());
  EXPECT_EQ(made, 0);
}

} // namespace
