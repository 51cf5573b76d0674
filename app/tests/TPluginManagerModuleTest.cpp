/*
 * Loads real shared libraries built as fixtures into the plugin manager and checks what it
 * registers, finds and lets go, along with its handling of domains and series records. The Host
 * fixture creates the single manager on a FakeFrame and a FakeMenu, which record what it asks of
 * them, and deletes it before the fakes go. Fixture modules report back through cookies: named
 * pointers the manager keeps, one of them to a vector in which load functions note their names.
 * The later tests call the manager's series functions on domains filled in memory and compare
 * image pointers, counts and order flags.
 */
#include "app/host/TPluginManagerModule.h"

#include "app/domain/ImageSeries.h"
#include "app/domain/WinDomain.h"
#include "app/domain/WinDomainContainer.h"
#include "app/tests/AppTestSupport.h"
#include "modloader/ModloaderReference.h"
#include "modloader/VLMPluginInstanceInterface.h"
#include "platform/rtl/Exception.h"
#include "stagechain/tests/PipelineFakes.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

const std::string kModules = VELM_FIXTURE_MODULES;

// The "M&odules" menu as a list of captions.
class FakeMenu : public TMenuItem {
public:
  // The ampersand marks the menu's shortcut letter, so menu captions differ from action captions
  // by this one character and cannot be compared directly.
  void AddActionItem(TPluginAction *action) override { captions.push_back("&" + action->getCaption()); }
  int Count() override { return static_cast<int>(captions.size()); }
  std::string ItemCaption(int i) override { return captions[static_cast<size_t>(i)]; }
  void Remove(int i) override { captions.erase(captions.begin() + i); }
  std::vector<std::string> captions;
};

class FakeFrame : public HostFrameInterface {
public:
  MainFormInterface *getMainFormIF() override { return nullptr; }
  WinDomainInterface *getActiveChildDomainIF() override { return active; }
  WinDomainInterface *getChildDomainIF(int i) override {
    // An index out of range gives null, and so may an entry inside the range, as a child window
    // need not have a domain.
    return i >= 0 && i < static_cast<int>(children.size()) ? children[static_cast<size_t>(i)] : nullptr;
  }
  void bringToFront(QWidget *) override { ++raised; }
  void closeAllImageWindows() override { ++closedAll; }
  WinDomainInterface *active = nullptr;
  std::vector<WinDomainInterface *> children;
  int raised = 0;
  int closedAll = 0;
};

class Host : public ::testing::Test {
protected:
  void SetUp() override {
    cwd = std::filesystem::current_path();
    host = TPluginManagerModule::getInstance(&frame, &menu);
  }
  void TearDown() override {
    // Goes first, while frame and menu, which the host points to, still exist. Some tests have
    // already deleted the host, so this call must do nothing when there is none.
    TPluginManagerModule::deleteInstance();
    WinDomainContainer::deleteInstance();
    // Several tests change into the module folder to load by bare name; the folder belongs to the
    // process and would stay changed for the next test.
    std::filesystem::current_path(cwd);
  }
  // Loads the fixture folder; the failures' reasons in order.
  std::vector<std::string> LoadAll() {
    std::vector<std::string> failures;
    // Reports through two callbacks: one text for each module before it is tried, and one reason
    // for each that fails. A failure does not stop the others from loading.
    host->LoadModuleFolder(
        kModules, [&](const std::string &s) { status.push_back(s); },
        [&](const std::string &why) { failures.push_back(why); });
    return failures;
  }
  std::vector<std::string> Captions() const {
    std::vector<std::string> out;
    // Lists all registered actions. The menu holds fewer, since not every action is given a menu
    // item.
    for (const auto &a : host->PluginActionManager())
      out.push_back(a->getCaption());
    return out;
  }
  uintptr_t Performed(const std::string &name) {
    // The fixture module stores a number in the cookie's pointer value, not an address, so it must
    // not be dereferenced. An unknown cookie is null and reads as 0.
    return reinterpret_cast<uintptr_t>(host->getCookie(name + ".performed"));
  }

  FakeFrame frame;
  FakeMenu menu;
  TPluginManagerModule *host = nullptr;
  std::vector<std::string> status;
  std::filesystem::path cwd;
};

} // namespace

TEST_F(Host, LoadsInNameOrderIgnoringCaseAndSkipsBrokenModules) {
  std::vector<std::string> order;
  // The host keeps just the pointer to this local vector. The cookie is cleared at the end of the
  // test, because TearDown still unloads the modules after the vector is gone.
  host->setCookie("LoadOrder", &order);
  const std::string before = std::filesystem::current_path().string();
  const std::vector<std::string> failures = LoadAll();
  // Loading a folder may change the current folder on the way but has to restore it, even when
  // modules fail.
  EXPECT_EQ(std::filesystem::current_path().string(), before);

  // Sorted by plain character codes, Broken, Delta, Empty and Studybase would come before alpha;
  // ignoring case gives alpha, Broken, charlie, Delta.
  EXPECT_EQ(status, (std::vector<std::string>{
                        "Loading module: libalphaModule.so", "Loading module: libBrokenModule.so",
                        "Loading module: libcharlieModule.so", "Loading module: libDeltaModule.so",
                        "Loading module: libEmptyModule.so", "Loading module: libStudybaseModule.so"}));
  ASSERT_EQ(failures.size(), 2u);
  EXPECT_NE(failures[0].find("libBrokenModule.so has no function loadBroken"), std::string::npos)
      << failures[0];
  EXPECT_NE(failures[1].find("libDeltaModule.so failed while loading:\nfixture refuses to load"),
            std::string::npos)
      << failures[1];
  // Delta registered before it failed: its action is gone again.
  EXPECT_EQ(order, (std::vector<std::string>{"alpha", "charlie", "Delta", "Empty", "Studybase"}));
  EXPECT_EQ(Captions(), (std::vector<std::string>{"alpha action 0", "alpha action 1", "charlie action 0",
                                                  "charlie action 1", "Studybase action 0",
                                                  "Studybase action 1", "Studybase action 2"}));
  // Four of the seven actions reach the menu: the second one of alpha, of charlie and of Studybase
  // is registered without a menu item.
  EXPECT_EQ(menu.captions, (std::vector<std::string>{"&alpha action 0", "&charlie action 0",
                                                     "&Studybase action 0", "&Studybase action 2"}));
  plat::TStringList loaded;
  loaded.Add("libalphaModule.so");
  host->getLoadedPlugins(&loaded);
  // Names are added to what the list already holds, without a duplicate: alpha stays in front
  // because the test put it there. The new ones follow by character code, so capitals come before
  // charlie. Failed modules do not appear.
  EXPECT_EQ(loaded.Lines(), (std::vector<std::string>{"libalphaModule.so", "libEmptyModule.so",
                                                      "libStudybaseModule.so", "libcharlieModule.so"}));
  // The single instance has no lists: no shortcut, no modifier.
  for (const auto &a : host->PluginActionManager()) {
    EXPECT_EQ(a->getShortCut(), 0);
    EXPECT_EQ(a->getActionModifier().getKey(), 0);
  }
  host->setCookie("LoadOrder", nullptr);
}

TEST_F(Host, FindsModulesByPackageOrModuleName) {
  LoadAll();
  VLMPluginInstanceInterface *studybase = host->getPlugin("libStudybaseModule.so");
  ASSERT_NE(studybase, nullptr);
  // A module answers to its own name, with or without one of three endings, and to its library's
  // file name. Case counts here, in the name and in the ending. Empty loads as a library but
  // registers no plugin, so neither of its names finds one.
  const struct {
    const char *name;
    bool found;
  } cases[] = {{"Studybase", true},          {"Studybase.bpl", true},
               {"Studybase.dll", true},      {"Studybase.so", true},
               {"studybase", false},         {"Studybase.BPL", false},
               {"StudybaseModule", false},   {"Empty", false},
               {"libEmptyModule.so", false}, {"", false}};
  for (const auto &c : cases)
    EXPECT_EQ(host->getPlugin(c.name), c.found ? studybase : nullptr) << c.name;

  EXPECT_EQ(host->getActionIndex("Studybase action 2"), 2u);
  // Not found is the largest unsigned value, which turns into -1 when read as a signed int, as the
  // next check shows.
  EXPECT_EQ(host->getActionIndex("studybase action 2"), ~0u);
  EXPECT_EQ(static_cast<int>(host->getActionIndex("Unknown")), -1);

  // Actions run the module and follow its enabled state.
  TPluginAction &second = *host->PluginActionManager()[5];
  EXPECT_FALSE(second.getEnabled());
  EXPECT_TRUE(second.Execute());
  EXPECT_EQ(Performed("Studybase"), 2u);
  // An action without a plugin has nothing to call and answers false instead of crashing.
  TPluginAction orphan(nullptr, 0);
  EXPECT_FALSE(orphan.Execute());
  EXPECT_FALSE(orphan.Update());
}

TEST_F(Host, UnloadingNeedsThePackageName) {
  LoadAll();
  try {
    // getPlugin accepts the module name, but unloading works by library file name. A name that
    // matches a plugin yet is no file name throws and leaves the module loaded.
    host->unloadPlugin("Studybase");
    FAIL() << "no exception";
  } catch (const plat::Exception &e) {
    EXPECT_EQ(e.Message(), "Studybase was not found in the internal plugin list; unloading aborted!");
  }
  EXPECT_NE(host->getPlugin("Studybase"), nullptr);
  host->unloadPlugin("NoSuchModule"); // nothing to find: nothing happens

  host->unloadPlugin("libStudybaseModule.so");
  EXPECT_EQ(host->getPlugin("Studybase"), nullptr);
  // Unloading takes the module's three actions and its two menu items along; those of alpha and
  // charlie stay.
  EXPECT_EQ(menu.captions, (std::vector<std::string>{"&alpha action 0", "&charlie action 0"}));
  EXPECT_EQ(Captions().size(), 4u);
  // Loaded again, it registers anew.
  std::filesystem::current_path(kModules);
  // A bare file name is looked for in the current folder, which is why the test changes to the
  // module folder first.
  EXPECT_TRUE(host->loadPlugin("libStudybaseModule.so"));
  EXPECT_NE(host->getPlugin("Studybase"), nullptr);
  EXPECT_EQ(Captions().size(), 7u);
}

TEST_F(Host, LoadingTwiceLoadsOnceAndUnknownKindsLoadNothing) {
  std::filesystem::current_path(kModules);
  EXPECT_TRUE(host->loadPlugin("libalphaModule.so"));
  // The second call reports success without registering again, so the two actions of alpha are not
  // doubled.
  EXPECT_TRUE(host->loadPlugin("libalphaModule.so"));
  EXPECT_EQ(Captions().size(), 2u);
  EXPECT_FALSE(host->loadPlugin("notes.txt"));
  EXPECT_FALSE(host->loadPlugin("libMissingModule.so"));
  EXPECT_NE(host->GetLastLoadError().find("libMissingModule.so could not be loaded"), std::string::npos);

  const struct {
    // The kind depends on the ending alone, whatever its case; the file need not exist. A ".so"
    // library counts as "bpl", and any other ending, or none, as "unknown", which loadPlugin
    // refuses.
    const char *file, *type;
  } types[] = {{"a.bpl", "bpl"}, {"a.BPL", "bpl"},     {"liba.so", "bpl"}, {"a.dll", "dll"},
               {"a.Dll", "dll"}, {"a.txt", "unknown"}, {"a", "unknown"}};
  for (const auto &t : types)
    EXPECT_EQ(TPluginManagerModule::getPluginType(t.file), t.type) << t.file;
}

// The running program loads each module once by its bare name; tests and
// modules may name the same file by a path or a link.
TEST_F(Host, OneFileUnderAnyNameLoadsOnce) {
  std::vector<std::string> order;
  host->setCookie("LoadOrder", &order);
  std::filesystem::current_path(kModules);
  const char *scratch = std::getenv("VELM_TEST_TMP");
  const std::filesystem::path folder = std::filesystem::path(scratch && *scratch ? scratch : "/tmp") /
                                       ("host-link." + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  const std::string link = (folder / "liblinkedModule.so").string();
  std::filesystem::create_symlink(kModules + "/libalphaModule.so", link);
  // The bare name, the full path, a path that goes up and back down, and a symbolic link under
  // another file name all lead to one file. The third only resolves if the module folder is called
  // "host".
  for (const std::string &name : {std::string("libalphaModule.so"), kModules + "/libalphaModule.so",
                                  kModules + "/../host/libalphaModule.so", link})
    EXPECT_TRUE(host->loadPlugin(name)) << name;
  std::filesystem::remove_all(folder);
  EXPECT_EQ(order, std::vector<std::string>{"alpha"});
  EXPECT_EQ(Captions().size(), 2u);
  plat::TStringList loaded;
  host->getLoadedPlugins(&loaded);
  // The module is listed under the name it was first loaded by; the link's own name does not show
  // up.
  EXPECT_EQ(loaded.Lines(), std::vector<std::string>{"libalphaModule.so"});
  host->setCookie("LoadOrder", nullptr);
}

TEST_F(Host, APackageUnloadsByThePathItWasLoadedWith) {
  const std::string path = kModules + "/libStudybaseModule.so";
  ASSERT_TRUE(host->loadPlugin(path));
  ASSERT_NE(host->getPlugin("Studybase"), nullptr);
  // The path must be the one given to loadPlugin; the host then removes the plugin, its actions
  // and its menu items together.
  host->unloadPlugin(path);
  EXPECT_EQ(host->getPlugin("Studybase"), nullptr);
  EXPECT_TRUE(Captions().empty());
  EXPECT_TRUE(menu.captions.empty());
  // Loaded again by that path, it registers anew.
  EXPECT_TRUE(host->loadPlugin(path));
  EXPECT_EQ(Captions().size(), 3u);
}

// Outside any event handler: a module whose unload fails is reported, and
// its library is closed all the same, also when the host goes.
TEST_F(Host, AFailingUnloadIsReportedAndTheModuleGoes) {
  // Collects the messages the program would show, so the test can count them and no window waits
  // for a click.
  MessageCatcher messages;
  const std::string path = std::string(VELM_UNLOAD_FIXTURE_MODULES) + "/libEchoModule.so";
  ASSERT_TRUE(host->loadPlugin(path));
  ASSERT_NE(host->getPlugin("Echo"), nullptr);
  // The module throws while it unloads. The host turns that into a message and does not pass the
  // exception on, so callers need not catch it.
  host->unloadPlugin(path);
  EXPECT_EQ(host->getPlugin("Echo"), nullptr);
  EXPECT_EQ(messages.texts, std::vector<std::string>{"Unloading module Echo: fixture refuses to unload"});
  ASSERT_TRUE(host->loadPlugin(path));
  TPluginManagerModule::deleteInstance();
  // The module was loaded a second time and fails again when the host goes; its message is the
  // second one, which shows that deleting the host unloads what is left.
  EXPECT_EQ(messages.texts.size(), 2u);
}

// What the application object keeps of a module (a text of it as the X
// selection) may outlive the module and the host: its library stays mapped.
// Loaded again, it is the same library, and its load function runs again.
TEST_F(Host, AnUnloadedModuleStaysMappedAndLoadsAgain) {
  std::vector<std::string> order;
  const std::string path = kModules + "/libcharlieModule.so";
  const struct {
    const char *how;
    bool hostGoes;
  } cases[] = {{"unloaded by its name", false}, {"the host destroyed", true}};
  void *library = nullptr;
  for (const auto &c : cases) {
    host->setCookie("LoadOrder", &order);
    ASSERT_TRUE(host->loadPlugin(path)) << c.how;
    // RTLD_NOLOAD returns a handle only if the library is already mapped, and loads nothing. It
    // does add a reference, which the dlclose below gives back; otherwise the test itself would
    // keep the library mapped and prove nothing.
    void *now = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(now, nullptr) << c.how;
    dlclose(now);
    // The same handle in the second round means that the library from the first round is still in
    // use and not a fresh copy.
    EXPECT_TRUE(!library || now == library) << c.how;
    library = now;
    // An address inside the library, taken while it is loaded, to be looked up after unloading.
    void *entry = dlsym(library, "loadcharlie");
    ASSERT_NE(entry, nullptr) << c.how;
    if (c.hostGoes) {
      TPluginManagerModule::deleteInstance();
      host = TPluginManagerModule::getInstance(&frame, &menu);
    } else {
      host->unloadPlugin(path);
    }
    EXPECT_EQ(host->getPlugin("charlie"), nullptr) << c.how;
    Dl_info info{};
    // dladdr returns 0 if no mapped library contains the address, so any other value means the
    // code is still there.
    EXPECT_NE(dladdr(entry, &info), 0) << c.how << ": the library was unmapped";
  }
  // One entry for each round: loading again calls the load function even though the library never
  // left memory.
  EXPECT_EQ(order, (std::vector<std::string>{"charlie", "charlie"}));
  host->setCookie("LoadOrder", nullptr);
}

TEST_F(Host, CookiesIgnoreLetterCase) {
  int a = 1, b = 2;
  host->setCookie("Tracts", &a);
  host->setCookie("TRACTS", &b);
  // "TRACTS" replaced the value stored as "Tracts": all spellings share one entry, and the last
  // value set wins.
  EXPECT_EQ(host->getCookie("tracts"), &b);
  EXPECT_EQ(host->getCookie("Unknown"), nullptr);
}

TEST_F(Host, PublishesItselfAndLetsGoWhenDestroyed) {
  EXPECT_EQ(ModloaderReference::getInstance()->getReference(), host);
  // Once the single instance exists, getInstance returns it whatever frame is passed, so null is
  // fine here.
  EXPECT_EQ(TPluginManagerModule::getInstance(nullptr), host);
  EXPECT_EQ(host->getName(), "VLM Host Plugin Manager");
  TPluginManagerModule::deleteInstance();
  EXPECT_EQ(ModloaderReference::getInstance()->getReference(), nullptr);
  // peekInstance looks without creating. getInstance would make a new host and spoil the check.
  EXPECT_EQ(TPluginManagerModule::peekInstance(), nullptr);

  // Without a published host a module loads but registers nothing.
  TPluginManagerModule unpublished(&frame, &menu, nullptr, nullptr);
  std::filesystem::current_path(kModules);
  EXPECT_TRUE(unpublished.loadPlugin("libalphaModule.so"));
  EXPECT_TRUE(unpublished.PluginActionManager().empty());
  EXPECT_EQ(unpublished.getPlugin("alpha"), nullptr);
}

TEST_F(Host, ShortcutAndModifierListsOfAnOwnHost) {
  TShortCutList shortcuts;
  // List entries pair a qualified action name with its key text; the host matches them against
  // getQualifiedActionName when the plugin registers.
  shortcuts.Add("Fake::Open=Ctrl+F2");
  plat::TStringList modifiers;
  modifiers.Add("Fake::Open=Ctrl+x");
  TPluginManagerModule own(&frame, &menu, &shortcuts, &modifiers);

  class Listed : public FakePlugin {
  public:
    Listed() : FakePlugin("Fake") {}
    unsigned getNumActions() override { return 2; }
    std::string getActionName(unsigned i) override { return i == 0 ? "Open" : "Close"; }
    std::string getQualifiedActionName(unsigned i) override { return "Fake::" + getActionName(i); }
    bool isShortCutAction(unsigned i) override { return i == 0; }
    bool isCombinedAction(unsigned i) override { return i == 0; }
  } plugin;
  EXPECT_TRUE(own.registerPlugin(&plugin));
  const TShortCut ctrlF2 = TextToShortCut("Ctrl+F2");
  // The high bits hold the modifiers and the low byte the key: Ctrl is 0x4000 and F2 is 0x71.
  EXPECT_EQ(ctrlF2, 0x4000 | 0x71);
  EXPECT_EQ(own.getPlugin(ctrlF2), &plugin);
  EXPECT_EQ(own.getActionIndex(ctrlF2), 0u);
  EXPECT_EQ(own.getPlugin(TModifier("Ctrl+x")), &plugin);
  // An unmatched modifier gives the same not-found index as an unknown action name.
  EXPECT_EQ(own.getActionIndex(TModifier("Alt+x")), ~0u);
  EXPECT_EQ(own.getPlugin(TextToShortCut("Alt+F2")), nullptr);

  const struct {
    const char *text;
    TShortCut code;
  } texts[] = {{"A", 0x41},
               {"Shift+Ctrl+z", 0x6000 | 0x5A},
               {"Alt+F12", 0x8000 | 0x7B},
               {"Del", 0x2E},
               {"", 0},
               {"Ctrl+", 0},
               {"Hyper+Q", 0}};
  for (const auto &t : texts)
    EXPECT_EQ(TextToShortCut(t.text), t.code) << t.text;
}

TEST_F(Host, DomainsComeFromTheRegistryAndTheChildWindows) {
  StubWinDomain childDomain;
  frame.active = &childDomain;
  // Index 0 is a child window without a domain and 7 lies beyond the list; both must come back as
  // null.
  frame.children = {nullptr, &childDomain};
  EXPECT_EQ(host->getActiveDomainIF(), &childDomain);
  EXPECT_EQ(host->getDomainIF(1), &childDomain);
  EXPECT_EQ(host->getDomainIF(0), nullptr);
  EXPECT_EQ(host->getDomainIF(7), nullptr);

  auto *windowless = new WinDomain();
  WinDomainContainer::getInstance()->AddDomain(windowless, "perfusion", false);
  host->setCurrentDomainIF(windowless);
  // frame.active still points to the child's domain, so the current domain set on the host goes
  // before the frame's.
  EXPECT_EQ(host->getActiveDomainIF(), windowless);
  EXPECT_EQ(host->getCurrentDomainIF(), windowless);
  EXPECT_EQ(host->getNamedDomainIF("perfusion"), windowless);
  // Only domains in the container are counted; the two child entries of the frame are not.
  EXPECT_EQ(host->getNumberOfDomains(), 1);
  EXPECT_EQ(frame.raised, 0); // a windowless domain has no window to raise
  host->clearAllDomains();
  EXPECT_EQ(host->getNumberOfDomains(), 0);
  EXPECT_EQ(frame.closedAll, 1);
}

TEST_F(Host, CopiesTheNiftiFlagsOfOneSeriesRecordToAnother) {
  WinDomain from, to;
  for (int flags = 0; flags < 8; ++flags) {
    // Bit 0 stands for rows, bit 1 for columns and bit 2 for nifti, so flags = 5 sets rows and
    // nifti but not columns. Eight rounds cover every combination.
    const bool rows = flags & 1, columns = flags & 2, nifti = flags & 4;
    ImageSeries &a = *from.getImageSeries(), &b = *to.getImageSeries();
    a.rowsMirrored = rows;
    a.columnsMirrored = columns;
    a.fromNifti = nifti;
    // The target starts with the opposite of each flag, so one that is not copied, or is mixed up
    // with another, shows in some round.
    b.rowsMirrored = !rows;
    b.columnsMirrored = !columns;
    b.fromNifti = !nifti;
    host->copySeriesMirrorFlags(&from, &to);
    EXPECT_EQ(b.rowsMirrored, rows) << flags;
    EXPECT_EQ(b.columnsMirrored, columns) << flags;
    EXPECT_EQ(b.fromNifti, nifti) << flags;
  }
  // A domain without a record, or none, changes nothing.
  StubWinDomain noRecord;
  host->copySeriesMirrorFlags(&noRecord, &to);
  host->copySeriesMirrorFlags(&from, &noRecord);
  host->copySeriesMirrorFlags(nullptr, &to);
  host->copySeriesMirrorFlags(&from, nullptr);
  // The last round, flags = 7, left all three flags true, and the calls with a missing record must
  // not have reset them.
  EXPECT_TRUE(to.getImageSeries()->rowsMirrored && to.getImageSeries()->columnsMirrored &&
              to.getImageSeries()->fromNifti);
}

// A re-labelled record: the all-image and the active array hold `images` in
// that order, the counts and the order flags are as asked, and the sorted
// arrays are new and empty.
void ExpectRelabelled(const ImageSeries &s, const std::vector<nImage *> &images, int slices, int dynamics,
                      bool slicesFirst) {
  // A failed ASSERT leaves only this helper, not the test that called it. It protects the lines
  // below from null lists and from reading past the end.
  ASSERT_NE(s.allImageArray, nullptr);
  ASSERT_NE(s.activeImageArray, nullptr);
  ASSERT_EQ(s.allImageArray->Count(), int(images.size()));
  ASSERT_EQ(s.activeImageArray->Count(), int(images.size()));
  for (int i = 0; i < int(images.size()); ++i) {
    EXPECT_EQ(s.allImageArray->getItem(i), images[i]) << i;
    EXPECT_EQ(s.activeImageArray->getItem(i), images[i]) << i;
  }
  EXPECT_EQ(s.imageCount, int(images.size()));
  EXPECT_EQ(s.sliceCount, slices);
  EXPECT_EQ(s.dynScanCount, dynamics);
  EXPECT_EQ(s.seqSlices, slicesFirst);
  EXPECT_EQ(s.seqDynScans, !slicesFirst);
  ASSERT_NE(s.sliceSortImageArray, nullptr);
  ASSERT_NE(s.dynScanSortImageArray, nullptr);
  EXPECT_EQ(s.sliceSortImageArray->Count(), 0);
  EXPECT_EQ(s.dynScanSortImageArray->Count(), 0);
}

// Images loaded as one list whose stored order is not their acquisition
// order: the relabelled series keeps the stored order, whatever the
// instance numbers say.
TEST_F(Host, RelabelsASeriesAsSlicesByDynamicScansInItsStoredOrder) {
  // A mix of 0 to 11: the first stored image has instance number 8, the second 3. Any sorting by
  // instance number would therefore change the order and be noticed.
  const int order[] = {7, 2, 11, 0, 5, 9, 1, 10, 3, 6, 8, 4};
  WinDomain one;
  FillSeries(one, 12, [&](int i) {
    return NewImage(4, 4, [&](nImage &, ImagePar &p) { p.instanceNumber = order[i] + 1; });
  });
  std::vector<nImage *> stored;
  for (int i = 0; i < 12; ++i)
    stored.push_back(one.getActiveImageArray()->getItem(i));

  // A series that already has an all-image array, laid out slices first.
  WinDomain multi;
  FillSeries(multi, 12, [](int i) {
    return NewImage(4, 4, [i](nImage &, ImagePar &p) {
      p.modality = MOD_MR;
      // Positions run 0, 1, 2, 3 and start over, so the twelve images form three dynamic scans of
      // four slices, and the setup below recognises the order as slices first.
      p.imagePositionText = "0\\0\\" + std::to_string(i % 4);
    });
  });
  multi.imageSeries.sliceCount = 4;
  multi.imageSeries.dynScanCount = 3;
  multi.imageSeries.setupScrollParameters(&multi);
  ASSERT_TRUE(multi.imageSeries.seqSlices);
  multi.getImageSeries()->activeImageArray->Clear(); // as when browsing one slice's scans

  for (WinDomain *d : {&one, &multi}) {
    const ImageList *before = d->getAllImageArray();
    std::vector<nImage *> all;
    // The first series has no all-image array yet, so its expected images are those stored in the
    // active array. The second has one, and its active array is empty by now, so the images must
    // come from the all-image array.
    for (int i = 0; i < 12; ++i)
      all.push_back(before ? before->getItem(i) : stored[i]);
    // Changes the second series from 4 by 3 to 3 by 4. Only the labels change; the image pointers
    // must stay in the same order.
    host->relabelSeriesSlicesDynScans(d, 3, 4, SeriesOrder::DynamicsConsecutive, AllImages::Keep);
    ExpectRelabelled(*d->getImageSeries(), all, 3, 4, false);
  }

  // Without a record or any image list nothing happens.
  StubWinDomain noRecord;
  host->relabelSeriesSlicesDynScans(&noRecord, 3, 4, SeriesOrder::DynamicsConsecutive, AllImages::Keep);
  host->relabelSeriesSlicesDynScans(nullptr, 3, 4, SeriesOrder::DynamicsConsecutive, AllImages::Keep);
  WinDomain empty;
  host->relabelSeriesSlicesDynScans(&empty, 3, 4, SeriesOrder::DynamicsConsecutive, AllImages::Keep);
  EXPECT_EQ(empty.getImageSeries()->allImageArray, nullptr);
  // The count keeps its starting value of 1 and is not set to 3, as there are no images to label.
  EXPECT_EQ(empty.getImageSeries()->sliceCount, 1);
}

// Images a module has just added, slices first within each dynamic: the
// all-image array is made anew from the active array in its order, and a
// dynamics-first flag left from before goes.
TEST_F(Host, RelabelsTheImagesJustAddedSlicesFirst) {
  WinDomain d;
  FillSeries(d, 12, [](int) { return NewImage(4, 4); });
  ImageSeries &s = *d.getImageSeries();
  std::vector<nImage *> added;
  for (int i = 0; i < 12; ++i)
    added.push_back(s.activeImageArray->getItem(i));
  s.allImageArray = std::make_unique<ImageList>();
  // The old all-image array holds the same images in reverse. If it were kept, or used as the
  // source, the order check would fail.
  for (int i = 11; i >= 0; --i)
    s.allImageArray->Add(added[i]);
  // Left over from an earlier layout; relabelling has to clear it, or both order flags would be
  // set at once.
  s.seqDynScans = true;
  host->relabelSeriesSlicesDynScans(&d, 4, 3, SeriesOrder::SlicesConsecutive, AllImages::FromActive);
  ExpectRelabelled(s, added, 4, 3, true);

  // The layout values alone go to another record; its images stay.
  WinDomain copy;
  FillSeries(copy, 2, [](int) { return NewImage(4, 4); });
  // Takes over 4 slices by 3 scans although the target has only 2 images, so counts and images do
  // not match until the caller adds the rest.
  host->copySeriesLayout(&d, &copy);
  const ImageSeries &c = *copy.getImageSeries();
  EXPECT_EQ(c.sliceCount, 4);
  EXPECT_EQ(c.dynScanCount, 3);
  EXPECT_TRUE(c.seqSlices);
  EXPECT_FALSE(c.seqDynScans);
  EXPECT_EQ(c.imageCount, 2);
  EXPECT_EQ(c.allImageArray, nullptr);
  StubWinDomain noRecord;
  host->copySeriesLayout(&noRecord, &copy);
  host->copySeriesLayout(&d, &noRecord);
  host->copySeriesLayout(nullptr, &copy);
  EXPECT_EQ(copy.getImageSeries()->sliceCount, 4);
}
