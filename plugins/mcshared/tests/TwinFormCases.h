#pragma once
// A window over a multi-channel domain as its plug-in's actions open and
// close it, as one typed suite: the handshake with a fake Volumetrix, the
// modules and the domain it needs, the ways it closes, the domains it
// follows, the drops its panels take, the tools as the user reaches them and
// the form as a whole. Each plug-in instantiates it over a case of its own:
//   using Instance, Form, Frame      the instance, the window, the panel's widget
//   kPlugin, kPartner                the plug-in's and the partner module's names
//   kTitle, kObjectName, kFormCookie, kFrameParentCookie
//   kNoPartner, kNoDomain            the messages of a missing module and domain
//   kActiveModule, kMPRDomainCalls   the handshake's claim on the domain
//   kLookups                         the domain lookups on the window, each
//                                    whether the panel cookies were there yet
//   kStripAtViewers                  the strip exists when the viewers open
//   kFollowsReformatDomain, kOverlayActionVisible, kResetsMapCounts
//   kDumpFile                        the kept dump of the window
//   using Settings                   the settings the panel's zero-value box writes
//   kOwnPageRows                     the panel's own rows of the region pages
//                                    (TwinControlRow), beside kTwinPageRows
//   static void Install(), Remove()  the window maker of the plug-in
//   static QAction *Exit(Form &)     the "File" menu's "Exit"

#include "app/tests/AppTestSupport.h"
#include "parameters/MCAttrib.h"
#include "platform/rtl/Exception.h"
#include "plugins/mcshared/tests/TwinTestSupport.h"
#include "testsupport/ui/WidgetTreeDump.h"
#include "utilities/ui/TThumbnailForm.h"
#include "utilities/ui/tests/UiTestEnv.h"

#include "regionkit/ROIstruct.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QLocale>
#include <QMenuBar>
#include <QPointer>
#include <QSpinBox>
#include <QToolButton>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

// A control of the panel as the user meets it, found by its object name:
// the title of the group it stands in (null: not compared), its caption (a
// button's text, a group's title, else the nearest label before it in its
// layouts), its hint, and its state: "on"/"off" for a check or radio button,
// the items and the chosen index for a box, "min..max = value" for a spin
// edit, the text of an edit or "read-only"; "absent" when the panel has no
// control of that name.
struct TwinControlRow {
  const char *name, *group, *caption, *hint, *state;
};

// The rows of "ROI stats" and of the region controls of "Dynamic ROI
// analysis" that both panels have.
inline const std::vector<TwinControlRow> kTwinPageRows = {
    {"StatsGroupBox", "", "Active window: ", "", ""},
    {"MeanEdit1", "ROI Stats: ", "Mean", "", "read-only"},
    {"MedianEdit1", "ROI Stats: ", "Median", "", "read-only"},
    {"SDEdit1", "ROI Stats: ", "SD", "", "read-only"},
    {"MaxEdit1", "ROI Stats: ", "Max", "", "read-only"},
    {"MinEdit1", "ROI Stats: ", "Min", "", "read-only"},
    {"RoiAreaEdit1", "ROI dimensions", "Area (mm^2):", "", "read-only"},
    {"RoiVolEdit1", "ROI dimensions", "Volume (mL):", "", "read-only"},
    {"VoxCountEdit1", "ROI dimensions", "# voxels: ", "", "read-only"},
    {"DecimalsSpinEdit1", "Active window: ", "Number of decimals:", "", "0..8 = 1"},
    {"AutoDecCheckBox", "Active window: ", "Auto", "", "on"},
    {"CopyRoiStatsButton", "Active window: ", "Copy stats >>", "", ""},
    {"ROiExcludeZerovalsCheckBox", "", "Exclude zero-value pixels", "Exclude zero-value voxels from analysis",
     "on"},
    {"RoiSourceImUdlRadioButton", "ROI source", "Image underlay ", "", "on"},
    {"RoiSourceImOvlRadioButton", "ROI source", "Image overlay", "Get ROI statistics from image overlay",
     "off"},
    {"FixYaxisCheckBox", "", "Fix y-axis scale: ", "", "off"},
    {"MinYEdit", "", "Min:", "", "-1e+09..1e+09 = 0, 3 decimals"},
    {"MaxYEdit", "", "Max:", "", "-1e+09..1e+09 = 0, 3 decimals"},
    {"ROISizeComboBox", nullptr, "Cursror trace ROI size (pixels): ", "", "1|5|9 @0, editable"},
};

namespace twin_rows {

// The last label before `w` in the layout tree below `l`; false once `w` is met.
inline bool LabelBefore(QLayout *l, const QWidget *w, QString &label) {
  for (int i = 0; i < l->count(); ++i) {
    QLayoutItem *item = l->itemAt(i);
    if (item->widget() == w)
      return false;
    if (auto *text = qobject_cast<QLabel *>(item->widget()))
      label = text->text();
    if (item->layout() && !LabelBefore(item->layout(), w, label))
      return false;
  }
  return true;
}

inline QString Caption(QWidget *w) {
  if (auto *b = qobject_cast<QAbstractButton *>(w))
    return b->text();
  if (auto *g = qobject_cast<QGroupBox *>(w))
    return g->title();
  QString label;
  if (w->parentWidget() && w->parentWidget()->layout())
    LabelBefore(w->parentWidget()->layout(), w, label);
  return label;
}

inline QString Group(QWidget *w) {
  for (QWidget *p = w->parentWidget(); p; p = p->parentWidget())
    if (auto *g = qobject_cast<QGroupBox *>(p))
      return g->title();
  return {};
}

inline QString State(QWidget *w) {
  if (auto *b = qobject_cast<QAbstractButton *>(w))
    return b->isCheckable() ? (b->isChecked() ? "on" : "off") : "";
  if (auto *c = qobject_cast<QComboBox *>(w)) {
    QStringList items;
    for (int i = 0; i < c->count(); ++i)
      items << c->itemText(i);
    return QString("%1 @%2%3")
        .arg(items.join('|'))
        .arg(c->currentIndex())
        .arg(c->isEditable() ? ", editable" : "");
  }
  if (auto *s = qobject_cast<QSpinBox *>(w))
    return QString("%1..%2 = %3").arg(s->minimum()).arg(s->maximum()).arg(s->value());
  if (auto *s = qobject_cast<QDoubleSpinBox *>(w))
    return QString("%1..%2 = %3, %4 decimals")
        .arg(s->minimum())
        .arg(s->maximum())
        .arg(s->value())
        .arg(s->decimals());
  if (auto *e = qobject_cast<QLineEdit *>(w))
    return e->isReadOnly() ? "read-only" : e->text();
  return {};
}

inline void Check(QWidget *frame, const TwinControlRow &row) {
  SCOPED_TRACE(row.name);
  auto *w = frame->findChild<QWidget *>(row.name);
  if (std::string(row.state) == "absent") {
    EXPECT_EQ(w, nullptr);
    return;
  }
  ASSERT_NE(w, nullptr);
  if (row.group) {
    EXPECT_EQ(Group(w).toStdString(), row.group);
  }
  EXPECT_EQ(Caption(w).toStdString(), row.caption);
  EXPECT_EQ(w->toolTip().toStdString(), row.hint);
  EXPECT_EQ(State(w).toStdString(), row.state);
}

} // namespace twin_rows

// Notes, each time the multi-channel domain is looked up on it, whether the
// panel cookies were there yet.
class CarrierWindow : public TestWindow {
public:
  using TestWindow::TestWindow;
  std::vector<bool> panelsAtLookup;
  void *getCookie(std::string key) override {
    if (key == "MCDomainInterface")
      panelsAtLookup.push_back(TestWindow::getCookie("MPRImgPanel1") != nullptr);
    return TestWindow::getCookie(key);
  }
};

// Volumetrix as the window drives it: actions recorded, action 7 makes the
// multi-channel domain the cookie of the active window. The plug-in as the
// host reaches it by name: its actions are recorded and are the real ones.
template <class Case> struct TwinFormTest : ::testing::Test {
  using Calls = std::vector<std::string>;
  using Form = typename Case::Form;

  ListHost host;
  StateMCDomain domain;
  CarrierWindow window{"Structural"};
  QPointer<QWidget> owner = new QWidget;
  MessageCatcher messages;
  std::unique_ptr<typename Case::Instance> plugin;
  std::vector<unsigned> volumetrix, instanceActions;
  std::function<void(unsigned)> onVolumetrix;
  bool makeDomain = true;

  TwinFormTest() {
    Case::Install();
    *MCAttrib::GetInstance() = MCAttrib();
    window.AddImages(3, 16, 16, [](int i, int k) { return k + i; });
    window.component = owner;
    host.windows = {&window};
    host.active = &window;
    domain.r_getFrameWidth = 300;
    plugin = std::make_unique<typename Case::Instance>(&host);
    AddVolumetrix();
    host.Add(Case::kPartner);
    host.Add(Case::kPlugin).onPerform = [this](unsigned i) {
      instanceActions.push_back(i);
      plugin->performAction(i);
    };
  }
  ~TwinFormTest() override {
    delete owner;
    Flush();
    Case::Frame::deleteInstance();
    Case::Remove();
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
  Form *Open() {
    EXPECT_TRUE(plugin->performAction(0));
    return dynamic_cast<Form *>(plugin->getForm());
  }
  static void Flush() {
    QApplication::processEvents();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  // The cookies the window sets on the image window it was opened on.
  std::vector<std::string> Cookies() const {
    return {Case::kFormCookie, Case::kFrameParentCookie, "MPRImgPanel1",
            "MPRImgPanel2",    "MPRImgPanel3",           "MPRImgPanel4"};
  }
};

TYPED_TEST_SUITE_P(TwinFormTest);

TYPED_TEST_P(TwinFormTest, HandshakeSetsTheCookiesAndBindsPanelAndStripInOrder) {
  auto &f = *this;
  using Calls = std::vector<std::string>;
  bool cookiesAtViewers = false, stripAtViewers = false;
  f.onVolumetrix = [&](unsigned i) {
    if (i != 4)
      return;
    cookiesAtViewers = f.window.cookies[TypeParam::kFrameParentCookie] != nullptr;
    for (const char *c : {"MPRImgPanel1", "MPRImgPanel2", "MPRImgPanel3", "MPRImgPanel4"})
      cookiesAtViewers = cookiesAtViewers && f.window.cookies[c] != nullptr;
    cookiesAtViewers = cookiesAtViewers && f.domain.Count("setActiveModule") == 1;
    stripAtViewers = f.window.panelsAtLookup.size() == TypeParam::kLookups.size();
  };
  auto *form = f.Open();
  ASSERT_NE(form, nullptr);
  EXPECT_TRUE(f.messages.texts.empty());
  EXPECT_TRUE(cookiesAtViewers);
  EXPECT_EQ(stripAtViewers, TypeParam::kStripAtViewers);
  EXPECT_EQ(f.volumetrix, (std::vector<unsigned>{7, 4}));
  EXPECT_EQ(f.domain.Calls("setActiveModule"), Calls{TypeParam::kActiveModule});
  EXPECT_EQ(f.domain.Calls("setMPRDomain"), TypeParam::kMPRDomainCalls);
  // The window, the panel (and what it binds) and the strip look the domain
  // up, before or after the panel cookies are set.
  EXPECT_EQ(f.window.panelsAtLookup, TypeParam::kLookups);
  EXPECT_EQ(f.window.cookies[TypeParam::kFormCookie], static_cast<void *>(f.plugin->getForm()));
  EXPECT_EQ(f.window.cookies[TypeParam::kFrameParentCookie], static_cast<void *>(form->VolControlPanel));
  QFrame *panels[] = {form->Panel1, form->Panel2, form->Panel3, form->Panel4};
  for (int i = 0; i < 4; ++i)
    EXPECT_EQ(f.window.cookies["MPRImgPanel" + std::to_string(i + 1)], static_cast<void *>(panels[i])) << i;
  EXPECT_EQ(form->windowTitle(), TypeParam::kTitle);
  EXPECT_EQ(form->objectName(), TypeParam::kObjectName);
  EXPECT_EQ(form->Panel4Caption->text(), "Drag & Drop perfusion dataset here");
  // The hint goes while a viewer fills the functional panel, and comes back after.
  EXPECT_FALSE(form->Panel4Caption->isHidden());
  auto *viewer = new QWidget(form->Panel4);
  EXPECT_TRUE(form->Panel4Caption->isHidden());
  delete viewer;
  EXPECT_FALSE(form->Panel4Caption->isHidden());
  EXPECT_TRUE(form->isWindow());
  EXPECT_EQ(form->parentWidget(), f.owner.data());
  QStringList menus;
  for (QAction *a : form->menuBar()->actions())
    menus << a->text();
  EXPECT_EQ(menus, (QStringList{"File", "Measure"}));
  EXPECT_EQ(TypeParam::Exit(*form)->text(), "Exit");
  EXPECT_EQ(form->fVoiAction->shortcut(), QKeySequence("Ctrl+V"));
  EXPECT_FALSE(form->ToggleMaskAction->isVisible());
  EXPECT_EQ(form->ToggleOvlAction->isVisible(), TypeParam::kOverlayActionVisible);
  EXPECT_TRUE(form->PixTraceInteractionToolButton->isChecked());
  ASSERT_NE(form->DomainFrame(), nullptr);
  EXPECT_EQ(form->DomainFrame()->Thumbnails().size(), 1u);
  EXPECT_EQ(form->DomainFrame()->parentWidget(), form->DomainPanel);
  // In the analysis column (which may scroll it).
  EXPECT_TRUE(form->VolControlPanel->isAncestorOf(TypeParam::Frame::getInstance()));
  // Observes the multi-channel domain: pixel editing switched off elsewhere.
  f.domain.Send({52});
  EXPECT_EQ(f.domain.Calls("setPixEditState").back(), "setPixEditState(false, true)");
}

TYPED_TEST_P(TwinFormTest, AMissingDomainCookieFailsTheHandshake) {
  auto &f = *this;
  f.makeDomain = false;
  try {
    f.plugin->performAction(0);
    ADD_FAILURE() << "no exception";
  } catch (const plat::Exception &e) {
    EXPECT_EQ(std::string(e.what()), TypeParam::kNoDomain);
  }
  EXPECT_EQ(f.plugin->getForm(), nullptr);
  EXPECT_EQ(f.window.cookies[TypeParam::kFrameParentCookie], nullptr);
}

TYPED_TEST_P(TwinFormTest, WithoutVolumetrixOrThePartnerModuleTheWindowClosesItselfOnceShown) {
  auto &f = *this;
  for (const char *missing : {"Volumetrix", TypeParam::kPartner}) {
    SCOPED_TRACE(missing);
    f.host.plugins.erase(missing);
    f.messages.texts.clear();
    f.volumetrix.clear();
    QPointer<typename TypeParam::Form> form = f.Open();
    ASSERT_TRUE(form);
    EXPECT_EQ(f.messages.texts,
              (std::vector<std::string>{std::string(missing) == "Volumetrix" ? "3D module not found!"
                                                                             : TypeParam::kNoPartner}));
    f.Flush();
    f.Flush();
    EXPECT_FALSE(form); // it closed itself once shown
    EXPECT_EQ(f.plugin->getForm(), nullptr);
    EXPECT_EQ(f.window.cookies[TypeParam::kFormCookie], nullptr);
    // No teardown ran on a window without a domain.
    EXPECT_EQ(f.volumetrix, std::vector<unsigned>{});
    if (!f.host.plugins.count("Volumetrix"))
      f.AddVolumetrix();
    else
      f.host.Add(TypeParam::kPartner);
  }
}

TYPED_TEST_P(TwinFormTest, ClosingRunsTheInstancesCloseOnceAndFreesTheWindowAfterItsHandler) {
  auto &f = *this;
  const struct {
    const char *label;
    std::function<void(typename TypeParam::Form *, TestWindow &)> close;
  } paths[] = {
      {"Exit", [](typename TypeParam::Form *w, TestWindow &) { TypeParam::Exit(*w)->trigger(); }},
      {"structural window closing", [](typename TypeParam::Form *, TestWindow &w) { w.SendClosing(); }},
      {"functional window closing", [](typename TypeParam::Form *, TestWindow &w) { w.SendClosing(); }},
  };
  for (const auto &path : paths) {
    SCOPED_TRACE(path.label);
    TestWindow functional("Dynamic");
    f.host.windows = {&f.window, &functional};
    f.volumetrix.clear();
    f.instanceActions.clear();
    MCAttrib::GetInstance()->numR2Maps = 4;
    MCAttrib::GetInstance()->numDCEMaps = 2;
    QPointer<typename TypeParam::Form> form = f.Open();
    QPointer<typename TypeParam::Frame> frame = TypeParam::Frame::getInstance();
    f.domain.r_getFuncDomain = &functional;
    f.domain.Send({28});
    path.close(form, std::string(path.label).rfind("functional", 0) == 0 ? functional : f.window);
    EXPECT_TRUE(form); // still there: freed once the handler has returned
    EXPECT_EQ(f.instanceActions, (std::vector<unsigned>{1}));
    EXPECT_EQ(f.volumetrix, (std::vector<unsigned>{7, 4, 6}));
    EXPECT_FALSE(frame);
    EXPECT_EQ(f.plugin->getForm(), nullptr);
    f.Flush();
    EXPECT_FALSE(form);
    EXPECT_EQ(MCAttrib::GetInstance()->numR2Maps, TypeParam::kResetsMapCounts ? 0 : 4);
    EXPECT_EQ(MCAttrib::GetInstance()->numDCEMaps, TypeParam::kResetsMapCounts ? 0 : 2);
    for (const std::string &c : f.Cookies())
      EXPECT_EQ(f.window.cookies[c], nullptr) << c;
    // Nothing observes the windows any more.
    f.window.SendClosing();
    functional.SendClosing();
    EXPECT_EQ(f.volumetrix, (std::vector<unsigned>{7, 4, 6}));
  }
}

// Destroying the owning image window runs Volumetrix's close and the
// instance forgets the window, whether or not the host still lists it.
TYPED_TEST_P(TwinFormTest, DestroyingTheOwningImageWindowRunsVolumetrixCloseAndForgetsTheWindow) {
  auto &f = *this;
  for (const bool listed : {true, false}) {
    SCOPED_TRACE(listed ? "owner listed" : "owner gone first");
    f.volumetrix.clear();
    f.instanceActions.clear();
    f.host.windows = {&f.window};
    QPointer<typename TypeParam::Form> form = f.Open();
    MCAttrib::GetInstance()->numR2Maps = 4;
    MCAttrib::GetInstance()->numDCEMaps = 3;
    f.volumetrix.clear();
    f.instanceActions.clear();
    if (!listed)
      f.host.windows.clear();
    delete f.owner;
    f.Flush();
    EXPECT_FALSE(form);
    EXPECT_EQ(f.volumetrix, (std::vector<unsigned>{6}));
    EXPECT_EQ(f.instanceActions, (std::vector<unsigned>{2}));
    EXPECT_EQ(f.plugin->getForm(), nullptr);
    EXPECT_EQ(MCAttrib::GetInstance()->numR2Maps, TypeParam::kResetsMapCounts ? 0 : 4);
    EXPECT_EQ(MCAttrib::GetInstance()->numDCEMaps, TypeParam::kResetsMapCounts ? 0 : 3);
    // Only a listed owner has its cookies cleared.
    EXPECT_EQ(f.window.cookies["MPRImgPanel1"] == nullptr, listed);
    // Neither the window nor the strip observe the domain any more.
    f.domain.Send({40, 41, 52});
    f.window.cookies.clear();
    f.owner = new QWidget;
    f.window.component = f.owner;
  }
}

TYPED_TEST_P(TwinFormTest, ObservationFollowsTheFunctionalSeriesAndTheReformatDomainAsThePluginSays) {
  auto &f = *this;
  TestWindow second("Second"), funcA("A"), funcB("B");
  f.host.windows = {&f.window, &second, &funcA, &funcB};
  QPointer<typename TypeParam::Form> form = f.Open();
  f.domain.r_getMPRDomain = &second;
  f.domain.Send({41});
  EXPECT_EQ(form->WinDomain(), TypeParam::kFollowsReformatDomain ? &second : &f.window);
  // The window it left no longer closes it; the other one never did.
  (TypeParam::kFollowsReformatDomain ? f.window : second).SendClosing();
  f.domain.r_getFuncDomain = &funcA;
  f.domain.Send({28});
  f.domain.r_getFuncDomain = &funcB;
  f.domain.Send({28});
  EXPECT_EQ(form->FuncDomain(), &funcB);
  funcA.SendClosing();
  f.Flush();
  ASSERT_TRUE(form);
  EXPECT_EQ(f.volumetrix, (std::vector<unsigned>{7, 4}));
  funcB.SendClosing();
  EXPECT_EQ(f.volumetrix, (std::vector<unsigned>{7, 4, 6}));
  f.Flush();
  EXPECT_FALSE(form);
  for (const std::string &c : f.Cookies())
    EXPECT_EQ(f.window.cookies[c], nullptr) << c;
}

TYPED_TEST_P(TwinFormTest, PanelsTakeOnlyAThumbnailPicture) {
  auto &f = *this;
  auto *form = f.Open();
  auto *thumb = form->DomainFrame()->Thumbnails().front();
  QLabel other;
  EXPECT_TRUE(form->Panel4DragOver(thumb->fThumbImg));
  EXPECT_FALSE(form->Panel4DragOver(&other));
  EXPECT_FALSE(form->Panel4DragOver(nullptr));

  // The drop reads the active thumbnail: the structural panel sets the
  // structural series, the functional one refuses the same series.
  thumb->fThumbImgStartDrag();
  form->Panel1DragDrop();
  EXPECT_EQ(f.domain.Calls("setMPRDomain").back(), "setMPRDomain(ptr, true)");
  f.domain.r_getMPRDomain = &f.window;
  form->Panel4DragDrop();
  EXPECT_EQ(f.messages.texts.back(), "Sorry, cannot use same data for structural and functional series");
}

TYPED_TEST_P(TwinFormTest, ToolsReachTheDomainFromTheControls) {
  auto &f = *this;
  auto *form = f.Open();
  form->fRoiAction->trigger();
  EXPECT_TRUE(form->ImgInteractionToolButton->isChecked());
  EXPECT_TRUE(form->fRoiAction->isChecked());
  EXPECT_EQ(f.domain.r_getInteractionMode, TMCDomainInterface::imNone);
  form->fRoiAction->trigger();
  EXPECT_TRUE(form->PixTraceInteractionToolButton->isChecked());
  EXPECT_EQ(f.domain.r_getInteractionMode, TMCDomainInterface::imSliceWidget);

  f.domain.r_getPixEditOn = true;
  form->UpdateActions();
  EXPECT_FALSE(form->PixTraceInteractionToolButton->isEnabled());
  EXPECT_FALSE(form->ImgInteractionToolButton->isEnabled());
  EXPECT_FALSE(form->ToggleMaskAction->isEnabled());
  f.domain.r_getPixEditOn = false;
  f.domain.r_getActiveDispWin = 4;
  form->UpdateActions();
  EXPECT_FALSE(form->fVoiAction->isEnabled());
  EXPECT_FALSE(form->PixEditAction->isEnabled());
}

// The window as a whole, for a comparison of its builder before and after a
// change (the dump stays in the kept folder): opened twice, alike.
TYPED_TEST_P(TwinFormTest, TheWholeWindowDumpsAlikeEveryTime) {
  auto &f = *this;
  auto dump = [&f] {
    QPointer<typename TypeParam::Form> form = f.Open();
    const std::string tree = velm_test::SettledDump(form, velm_test::ThumbnailNames());
    TypeParam::Exit(*form)->trigger();
    f.Flush();
    EXPECT_FALSE(form);
    return tree;
  };
  const std::string first = dump();
  EXPECT_EQ(velm_test::FirstDifference(dump(), first), "");
  QFile file(uitest::KeptDir() + "/" + TypeParam::kDumpFile);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(first.data(), static_cast<qint64>(first.size()));
}

// "ROI stats" and the region controls of "Dynamic ROI analysis" as the
// opened window shows them: the rows both panels share, and each panel's own.
TYPED_TEST_P(TwinFormTest, TheRegionPagesShowTheirCaptionsHintsAndStartStates) {
  auto &f = *this;
  f.Open();
  QWidget *frame = TypeParam::Frame::getInstance();
  for (const TwinControlRow &row : kTwinPageRows)
    twin_rows::Check(frame, row);
  for (const TwinControlRow &row : TypeParam::kOwnPageRows)
    twin_rows::Check(frame, row);
}

// Show writes the zero-value setting into its box, so that a click turns
// the setting over; "Auto" starts on, and the statistics take the domain's
// decimals until it is cleared.
TYPED_TEST_P(TwinFormTest, ShowWritesTheZeroValueSettingAndTheStatisticsFollowAuto) {
  auto &f = *this;
  const bool kept = TypeParam::Settings::GetInstance()->roiExcludeZeroVals;
  for (const bool exclude : {false, true}) {
    SCOPED_TRACE(exclude ? "excluded" : "included");
    auto &setting = TypeParam::Settings::GetInstance()->roiExcludeZeroVals;
    setting = exclude;
    QPointer<typename TypeParam::Form> form = f.Open();
    auto *frame = TypeParam::Frame::getInstance();
    EXPECT_EQ(frame->ROiExcludeZerovalsCheckBox->isChecked(), exclude);
    frame->ROiExcludeZerovalsCheckBox->click();
    EXPECT_EQ(setting, !exclude);
    EXPECT_TRUE(frame->AutoDecCheckBox->isChecked());
    TypeParam::Exit(*form)->trigger();
    f.Flush();
    EXPECT_FALSE(form);
  }
  f.Open();
  auto *frame = TypeParam::Frame::getInstance();
  ROIstruct stats;
  stats.mean = 12.34567f;
  stats.area = 0.05f;
  f.domain.r_getRoiStats = &stats;
  f.domain.r_getNumberOfDecimals = 2;
  f.domain.Send({14});
  const std::string point = QString(QLocale().decimalPoint()).toStdString();
  EXPECT_EQ(frame->MeanEdit1->text().toStdString(), "12" + point + "35");
  frame->AutoDecCheckBox->click();
  frame->DecimalsSpinEdit1->setValue(3);
  EXPECT_EQ(frame->MeanEdit1->text().toStdString(), "12" + point + "346");
  EXPECT_EQ(frame->RoiAreaEdit1->text().toStdString(), "0" + point + "05000");
  f.domain.r_getRoiStats = nullptr;
  TypeParam::Settings::GetInstance()->roiExcludeZeroVals = kept;
}

REGISTER_TYPED_TEST_SUITE_P(TwinFormTest, HandshakeSetsTheCookiesAndBindsPanelAndStripInOrder,
                            AMissingDomainCookieFailsTheHandshake,
                            WithoutVolumetrixOrThePartnerModuleTheWindowClosesItselfOnceShown,
                            ClosingRunsTheInstancesCloseOnceAndFreesTheWindowAfterItsHandler,
                            DestroyingTheOwningImageWindowRunsVolumetrixCloseAndForgetsTheWindow,
                            ObservationFollowsTheFunctionalSeriesAndTheReformatDomainAsThePluginSays,
                            PanelsTakeOnlyAThumbnailPicture, ToolsReachTheDomainFromTheControls,
                            TheWholeWindowDumpsAlikeEveryTime,
                            TheRegionPagesShowTheirCaptionsHintsAndStartStates,
                            ShowWritesTheZeroValueSettingAndTheStatisticsFollowAuto);
