// The multi-channel window as Layerblend's actions open and close it: the
// handshake with a fake Volumetrix, the two teardown paths, the domains it
// follows, the drops its panels take and the tools as the user reaches them.

#include "app/tests/AppTestSupport.h"
#include "parameters/MCAttrib.h"
#include "platform/rtl/Exception.h"
#include "plugins/layerblend/MCPluginInstance.h"
#include "plugins/layerblend/ui/TMCForm.h"
#include "plugins/layerblend/ui/TMCVolRendFrame.h"
#include "plugins/layerblend/ui/TMCWinDomainFrame.h"
#include "plugins/mcshared/tests/TwinTestSupport.h"
#include "testsupport/ui/WidgetTreeDump.h"
#include "utilities/ui/TThumbnailForm.h"
#include "utilities/ui/tests/UiTestEnv.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QMenuBar>
#include <QPointer>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

using Calls = std::vector<std::string>;

// Volumetrix as the window drives it: actions recorded, action 7 makes the
// multi-channel domain the cookie of the active window.
struct FormFixture : ::testing::Test {
  ListHost host;
  StateMCDomain domain;
  TestWindow window{"Structural"};
  QPointer<QWidget> owner = new QWidget;
  MessageCatcher messages;
  std::unique_ptr<MCPluginInstance> plugin;
  MCWindowInterface::Maker previous;
  std::vector<unsigned> volumetrix;
  std::function<void(unsigned)> onVolumetrix;
  bool makeDomain = true;

  FormFixture() {
    InstallLayerblendWindows();
    *MCAttrib::GetInstance() = MCAttrib();
    window.AddImages(3, 16, 16, [](int i, int k) { return k + i; });
    window.component = owner;
    host.windows = {&window};
    host.active = &window;
    domain.r_getFrameWidth = 300;
    plugin = std::make_unique<MCPluginInstance>(&host);
    AddVolumetrix();
    host.Add("Ktransmap");
  }
  ~FormFixture() override {
    delete owner;
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    TMCVolRendFrame::deleteInstance();
    RemoveLayerblendWindows();
  }
  void AddVolumetrix() {
    host.Add("Volumetrix").onPerform = [this](unsigned i) {
      volumetrix.push_back(i);
      if (i == 7 && makeDomain)
        host.active->setCookie("MCDomainInterface", static_cast<TMCDomainInterface *>(&domain));
      if (onVolumetrix)
        onVolumetrix(i);
    };
  }
  TMCForm *Open() {
    EXPECT_TRUE(plugin->performAction(0));
    return dynamic_cast<TMCForm *>(plugin->getForm());
  }
  static void Flush() {
    QApplication::processEvents();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
};

TEST_F(FormFixture, HandshakeSetsTheCookiesBeforeTheReformatViewersOpen) {
  bool ready = false;
  onVolumetrix = [&](unsigned i) {
    if (i != 4)
      return;
    ready = window.cookies["MCVolRendFrameParent"] != nullptr;
    for (const char *c : {"MPRImgPanel1", "MPRImgPanel2", "MPRImgPanel3", "MPRImgPanel4"})
      ready = ready && window.cookies[c] != nullptr;
    ready = ready && domain.Count("setActiveModule") == 1 &&
            domain.Calls("setMPRDomain") == Calls{"setMPRDomain(ptr, false)"};
  };
  TMCForm *form = Open();
  ASSERT_NE(form, nullptr);
  EXPECT_TRUE(ready);
  EXPECT_EQ(volumetrix, (std::vector<unsigned>{7, 4}));
  EXPECT_EQ(domain.Calls("setActiveModule"), Calls{"setActiveModule(1)"});
  EXPECT_EQ(window.cookies["MCForm"], static_cast<void *>(plugin->getForm()));
  EXPECT_EQ(window.cookies["MPRImgPanel4"], static_cast<void *>(form->Panel4));
  EXPECT_EQ(window.cookies["MCVolRendFrameParent"], static_cast<void *>(form->VolControlPanel));
  EXPECT_EQ(form->windowTitle(), "MultiChannel Perfusion Module (beta version)");
  EXPECT_EQ(form->Panel4Caption->text(), "Drag & Drop perfusion dataset here");
  EXPECT_TRUE(form->isWindow());
  EXPECT_EQ(form->parentWidget(), owner.data());
  QStringList menus;
  for (QAction *a : form->menuBar()->actions())
    menus << a->text();
  EXPECT_EQ(menus, (QStringList{"File", "Measure"}));
  EXPECT_EQ(form->fVoiAction->shortcut(), QKeySequence("Ctrl+V"));
  EXPECT_FALSE(form->ToggleMaskAction->isVisible());
  EXPECT_TRUE(form->PixTraceInteractionToolButton->isChecked());
  ASSERT_NE(form->DomainFrame(), nullptr);
  EXPECT_EQ(form->DomainFrame()->Thumbnails().size(), 1u);
  EXPECT_EQ(form->DomainFrame()->parentWidget(), form->DomainPanel);
  EXPECT_EQ(TMCVolRendFrame::getInstance()->parentWidget(), form->VolControlPanel);
  // Observes the multi-channel domain: pixel editing switched off elsewhere.
  domain.Send({52});
  EXPECT_EQ(domain.Calls("setPixEditState").back(), "setPixEditState(false, true)");
}

TEST_F(FormFixture, AMissingDomainCookieFailsTheHandshake) {
  makeDomain = false;
  try {
    plugin->performAction(0);
    ADD_FAILURE() << "no exception";
  } catch (const plat::Exception &e) {
    EXPECT_EQ(std::string(e.what()), "TMCForm():\tTMCDomain interface not found.");
  }
  EXPECT_EQ(plugin->getForm(), nullptr);
  EXPECT_EQ(window.cookies["MCVolRendFrameParent"], nullptr);
}

TEST_F(FormFixture, WithoutVolumetrixOrTheDceModuleTheWindowClosesItselfOnceShown) {
  for (const char *missing : {"Volumetrix", "Ktransmap"}) {
    SCOPED_TRACE(missing);
    host.plugins.erase(missing);
    messages.texts.clear();
    volumetrix.clear();
    QPointer<TMCForm> form = Open();
    ASSERT_TRUE(form);
    EXPECT_EQ(messages.texts,
              Calls{std::string(missing) == "Volumetrix" ? "3D module not found!" : "DCE module not found!"});
    Flush();
    EXPECT_FALSE(form);
    EXPECT_EQ(plugin->getForm(), nullptr);
    EXPECT_EQ(window.cookies["MCForm"], nullptr);
    // No teardown ran on a window without a domain.
    EXPECT_EQ(volumetrix, std::vector<unsigned>{});
    if (!host.plugins.count("Volumetrix"))
      AddVolumetrix();
    else
      host.Add("Ktransmap");
  }
}

TEST_F(FormFixture, ClosingRunsLayerblendsCloseOnceAndFreesTheWindowAfterItsHandler) {
  const struct {
    const char *label;
    std::function<void(TMCForm *, TestWindow &)> close;
  } paths[] = {
      {"Exit", [](TMCForm *f, TestWindow &) { f->ExitItem->trigger(); }},
      {"structural window closing", [](TMCForm *, TestWindow &w) { w.SendClosing(); }},
      {"functional window closing", [](TMCForm *, TestWindow &f) { f.SendClosing(); }},
  };
  for (const auto &path : paths) {
    SCOPED_TRACE(path.label);
    TestWindow functional("Dynamic");
    host.windows = {&window, &functional};
    volumetrix.clear();
    MCAttrib::GetInstance()->numR2Maps = 4;
    MCAttrib::GetInstance()->numDCEMaps = 2;
    QPointer<TMCForm> form = Open();
    QPointer<TMCVolRendFrame> frame = TMCVolRendFrame::getInstance();
    domain.r_getFuncDomain = &functional;
    domain.Send({28});
    path.close(form, std::string(path.label).rfind("functional", 0) == 0 ? functional : window);
    EXPECT_TRUE(form); // still there: freed once the handler has returned
    EXPECT_EQ(volumetrix, (std::vector<unsigned>{7, 4, 6}));
    EXPECT_FALSE(frame);
    EXPECT_EQ(plugin->getForm(), nullptr);
    Flush();
    EXPECT_FALSE(form);
    EXPECT_EQ(MCAttrib::GetInstance()->numR2Maps, 0);
    EXPECT_EQ(MCAttrib::GetInstance()->numDCEMaps, 0);
    for (const char *c : {"MCForm", "MCVolRendFrameParent", "MPRImgPanel1", "MPRImgPanel4"})
      EXPECT_EQ(window.cookies[c], nullptr) << c;
    // Nothing observes the windows any more.
    window.SendClosing();
    functional.SendClosing();
    EXPECT_EQ(volumetrix, (std::vector<unsigned>{7, 4, 6}));
  }
}

TEST_F(FormFixture, DestroyingTheOwningImageWindowRunsVolumetrixCloseAndForgetsTheWindow) {
  QPointer<TMCForm> form = Open();
  MCAttrib::GetInstance()->numR2Maps = 4;
  delete owner;
  EXPECT_FALSE(form);
  EXPECT_EQ(volumetrix, (std::vector<unsigned>{7, 4, 6}));
  EXPECT_EQ(plugin->getForm(), nullptr);
  EXPECT_EQ(MCAttrib::GetInstance()->numR2Maps, 0);
  EXPECT_EQ(window.cookies["MPRImgPanel1"], nullptr);
  // Neither the window nor the strip observe the domain any more.
  domain.Send({40, 41, 52});
}

TEST_F(FormFixture, ObservationMovesWithTheStructuralAndTheFunctionalWindow) {
  TestWindow second("Second"), funcA("A"), funcB("B");
  host.windows = {&window, &second, &funcA, &funcB};
  QPointer<TMCForm> form = Open();
  domain.r_getMPRDomain = &second;
  domain.Send({41});
  EXPECT_EQ(form->WinDomain(), &second);
  window.SendClosing(); // the first no longer closes it
  domain.r_getFuncDomain = &funcA;
  domain.Send({28});
  domain.r_getFuncDomain = &funcB;
  domain.Send({28});
  funcA.SendClosing();
  Flush();
  ASSERT_TRUE(form);
  EXPECT_EQ(volumetrix, (std::vector<unsigned>{7, 4}));
  second.SendClosing();
  EXPECT_EQ(volumetrix, (std::vector<unsigned>{7, 4, 6}));
  Flush();
  EXPECT_FALSE(form);
}

TEST_F(FormFixture, PanelsTakeOnlyAThumbnailPicture) {
  TMCForm *form = Open();
  TMCThumbnailForm *thumb = form->DomainFrame()->Thumbnails().front();
  QLabel other;
  EXPECT_TRUE(form->Panel4DragOver(thumb->fThumbImg));
  EXPECT_FALSE(form->Panel4DragOver(&other));
  EXPECT_FALSE(form->Panel4DragOver(nullptr));

  // The drop reads the active thumbnail: the structural panel sets the
  // structural series, the functional one refuses the same series.
  thumb->fThumbImgStartDrag();
  form->Panel1DragDrop();
  EXPECT_EQ(domain.Calls("setMPRDomain").back(), "setMPRDomain(ptr, true)");
  domain.r_getMPRDomain = &window;
  form->Panel4DragDrop();
  EXPECT_EQ(messages.texts.back(), "Sorry, cannot use same data for structural and functional series");
}

TEST_F(FormFixture, ToolsReachTheDomainFromTheControls) {
  TMCForm *form = Open();
  form->fRoiAction->trigger();
  EXPECT_TRUE(form->ImgInteractionToolButton->isChecked());
  EXPECT_TRUE(form->fRoiAction->isChecked());
  EXPECT_EQ(domain.r_getInteractionMode, TMCDomainInterface::imNone);
  form->fRoiAction->trigger();
  EXPECT_TRUE(form->PixTraceInteractionToolButton->isChecked());
  EXPECT_EQ(domain.r_getInteractionMode, TMCDomainInterface::imSliceWidget);

  form->RectangleItem->trigger();
  EXPECT_EQ(domain.Calls("setRoiType"), Calls{"setRoiType(2)"});
  domain.r_getPixEditOn = true;
  form->UpdateActions();
  EXPECT_FALSE(form->PixTraceInteractionToolButton->isEnabled());
  EXPECT_FALSE(form->ImgInteractionToolButton->isEnabled());
  EXPECT_FALSE(form->ToggleMaskAction->isEnabled());
  domain.r_getPixEditOn = false;
  domain.r_getActiveDispWin = 4;
  form->UpdateActions();
  EXPECT_FALSE(form->fVoiAction->isEnabled());
  EXPECT_FALSE(form->PixEditAction->isEnabled());
}

} // namespace

namespace {

// The window as a whole, for a comparison of its builder before and after a
// change (the dump stays in the kept folder): opened twice, alike.
TEST_F(FormFixture, TheWholeWindowDumpsAlikeEveryTime) {
  auto dump = [this] {
    QPointer<TMCForm> form = Open();
    velm_test::IdleTicks();
    const std::string tree = velm_test::DumpWidgetTree(form, velm_test::ThumbnailNames());
    form->ExitItem->trigger();
    Flush();
    EXPECT_FALSE(form);
    return tree;
  };
  const std::string first = dump();
  EXPECT_EQ(velm_test::FirstDifference(dump(), first), "");
  QFile file(uitest::KeptDir() + "/MCForm-tree.txt");
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(first.data(), static_cast<qint64>(first.size()));
}

} // namespace
