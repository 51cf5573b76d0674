// The reformat window's life cycle, modes, options, observer reactions and
// data panel on the offscreen platform, with stand-in plug-ins found by name.

#include "app/domain/WinDomainContainer.h"
#include "app/fileio/FileIOFactory.h"
#include "app/mpr/tests/FakeCoreg.h"
#include "app/mpr/tests/MPRTestSupport.h"
#include "app/mpr/ui/TMPRForm.h"
#include "app/mpr/ui/TWinDomainFrame.h"
#include "app/ui/TBaseWin.h"
#include "app/ui/TMainForm.h"
#include "pixstore/BaseWinInterface.h"
#include "pixstore/tests/PatientAnswers.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/SysUtils.h"
#include "stagechain/PipeLineController.h"
#include "stagechain/TDiffusionDomainInterface.h"
#include "stagechain/Task.h"
#include "stagechain/tests/PipelineFakes.h"
#include "stagechain/ui/TInteractionFrames.h"
#include "utilities/geometry/TGeomTransformationUtils.h"
#include "utilities/ui/TThumbnailForm.h"
#include "utilities/ui/tests/UiTestEnv.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPointer>
#include <QSplitter>
#include <QStatusTipEvent>
#include <QTemporaryDir>

#include <fstream>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

using GU = TGeomTransformationUtils;

// A pipeline task of a given kind that runs nothing.
class NamedTask : public Task {
public:
  // The description is set in the constructor, since the form has it to go by as soon as the task
  // is current. The tests here pass "InterCoreg", which is what switches co-registration on; the
  // other arguments are the same for each instance.
  explicit NamedTask(const char *descr) : Task("Aligner", 99, nullptr, nullptr) { SetTaskDescr(descr); }
};

// Turns aspect numbers into the bit mask that observers receive: {3, 4} gives 8 + 16 = 24 and {18}
// gives 1 << 18. The shift starts from 1ULL, so numbers up to 63 fit; a number given twice changes
// nothing, and an empty list gives 0.
unsigned long long Aspects(std::initializer_list<int> a) {
  unsigned long long s = 0;
  for (int i : a)
    s |= 1ULL << i;
  return s;
}

// Forms are locals of the test bodies, so they are destroyed before TearDown and before the
// series, plug-in host and co-registration state that they point to. A form stored as a member
// would have to be declared after those to keep that order.
class MPRModes : public ::testing::Test {
protected:
  // GeneralSettings is one shared instance and tests below change it (the warning switch, the
  // window presets), so the defaults are set again before each test. The series is 32 x 32 x 8,
  // and its overlay has the same geometry because its spec is a copy.
  void SetUp() override {
    DefaultMPRSettings();
    SeriesSpec s;
    s.nx = s.ny = 32;
    s.nz = 8;
    MakeSeries(d, s);
    SeriesSpec o = s;
    // The overlay is 0 in columns 0 to 16 and 900 in columns 17 to 31. The save test reads columns
    // 16 and 17 of the written file to tell the overlay's pixels from the underlay's.
    o.value = [](int x, int, int) { return static_cast<short>(x > 16 ? 900 : 0); };
    AddOverlaySeries(d, o);
    // The plug-ins' pages: start and clear actions register and remove a tab.
    // The frames are looked up at each call: a closed window takes its panel's instance along.
    struct Page {
      // The codes are the action numbers handed to the plug-in's perform call. Clearing is 2 for
      // the first two plug-ins and 3 for the last two, so a handler can't assume one common
      // number.
      const char *plugin, *mode;
      unsigned start, clear;
    } const pages[] = {{"Aligner", "Coreg", 1, 2},
                       {"Actmap", "BOLD", 1, 2},
                       {"Lesionfind", "Tumor", 1, 3},
                       {"Regionflood", "Seed", 1, 3}};
    for (const Page &p : pages) {
      FakePlugin &plugin = host.Add(p.plugin);
      // The page entry is captured by value because the table is local to SetUp, while the handler
      // runs later from the test body. The copied pointers stay valid since they point to string
      // literals.
      plugin.onPerform = [p](unsigned a) {
        TInteractionFrames *frames = TInteractionFrames::GetInstance();
        if (a == p.start)
          frames->RegisterMode(p.mode);
        else if (a == p.clear)
          frames->ClearMode(p.mode);
      };
    }
    // Replaces the handler that the loop has just given this plug-in. Co-registration needs more
    // than a tab: the start action also hands the fake state to the shared frames, and the clear
    // action takes it back, which is what IsCoregActive and the notifications build on.
    host.plugins.at("Aligner").onPerform = [this](unsigned a) {
      TInteractionFrames *frames = TInteractionFrames::GetInstance();
      if (a == 1) {
        frames->RegisterMode("Coreg");
        frames->SetManCoregDomainIF(&coreg);
      } else if (a == 2) {
        frames->ClearMode("Coreg");
        frames->SetManCoregDomainIF(nullptr);
      }
    };
  }
  // Pending deletions run first, while modes and state still exist. The frames instance outlives
  // the fixture, so its pointer to the coreg member is reset before that member is destroyed; a
  // later test would otherwise reach a dead object.
  void TearDown() override {
    Settle();
    PipeLineController::getInstance()->ClearModes();
    TInteractionFrames::GetInstance()->SetManCoregDomainIF(nullptr);
  }
  // processEvents alone doesn't run deleteLater requests made outside a running event loop, so
  // they are sent explicitly. Several rounds are needed because handling one event can post
  // another, such as a close that queues a deletion.
  static void Settle(int rounds = 5) {
    for (int i = 0; i < rounds; ++i) {
      QApplication::processEvents();
      QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
  }
  // Builds a window owned by the caller. Deletion on close is switched off, as the unique_ptr
  // would otherwise free the window a second time; this also lets tests read the form's state
  // after close().
  std::unique_ptr<TMPRForm> Form() {
    auto f = std::make_unique<TMPRForm>(nullptr, &d);
    f->setAttribute(Qt::WA_DeleteOnClose, false);
    // Stands in for the warning dialog: the text is recorded and the result is the answer to
    // whether to warn again. With warnAgainAnswer left false, the result is false whatever is
    // passed in, and the form switches MPRWarnTransf off.
    f->onTransfWarning = [this](const QString &text, bool again) {
      warnings.push_back(text.toStdString());
      return warnAgainAnswer && again;
    };
    return f;
  }
  WinDomain d;
  FakeHost host;
  FakeCoreg coreg;
  std::vector<std::string> warnings;
  bool warnAgainAnswer = false;
};

// The three blocks share the warnings list and the setting, so their order matters. The count goes
// 0, then 1, then stays 1, because the answer given in the second block silences the third.
TEST_F(MPRModes, ClosingWarnsOnlyAboutUserTransformations) {
  GeneralSettings *g = GeneralSettings::GetInstance();
  {
    auto f = Form();
    f->show();
    Settle();
    // The transformation is changed by taking a copy of its 4 x 4 matrix, editing one element and
    // setting it back. Row 2, column 3, counted from zero, is the offset along the third axis.
    TMatrixD slice(f->Model().fSlcTrfs[0]->GetTranslation());
    slice(2, 3) = 3;
    f->Model().fSlcTrfs[0]->SetTranslation(slice);
    f->close();
    EXPECT_TRUE(warnings.empty()) << "a moved slice is no transformation";
  }
  {
    auto f = Form();
    f->show();
    Settle();
    // The user transformation itself is turned here, not a slice, and this is what the closing
    // check reacts to. The third block makes the same change, so only the setting differs between
    // the two.
    f->Model().fUdlMgnTrf->SetRotation(GU::GetRotationMatrix(2, 0.3));
    f->close();
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0], "The transformations applied in MPR have not been applied to the image series for "
                           "which MPR was started.");
    EXPECT_FALSE(g->MPRWarnTransf) << "the check box sets the setting";
  }
  {
    auto f = Form();
    f->show();
    Settle();
    f->Model().fUdlMgnTrf->SetRotation(GU::GetRotationMatrix(2, 0.3));
    f->close();
    EXPECT_EQ(warnings.size(), 1u) << "the setting is off";
    EXPECT_FALSE(g->MPRWarnTransf);
  }
}

// Both calls pass the series that is already shown. With false the call keeps the user's rotation;
// with true the model is set up afresh and the transformation is back to unity. Callers that must
// not lose the user's work therefore pass false.
TEST_F(MPRModes, SetWinDomainRebuildsOnlyWhenForced) {
  auto f = Form();
  f->show();
  Settle();
  f->Model().fUdlMgnTrf->SetRotation(GU::GetRotationMatrix(2, 0.3));
  f->SetWinDomain(&d, false);
  EXPECT_FALSE(f->Model().fUdlMgnTrf->HasUnitRotation());
  f->SetWinDomain(&d, true);
  ASSERT_TRUE(f->IsBuilt());
  EXPECT_TRUE(f->Model().fUdlMgnTrf->IsUnitTransformation());
}

// Each trigger toggles a checkable action, and a refused one has to fall back to unchecked. The
// sequence is MIP on, DTI refused, MIP off, DTI on, MIP refused, which gives two messages in that
// order.
TEST_F(MPRModes, DTIAndMIPRefuseEachOther) {
  host.Add("Anisoplug");
  host.Add("Volumetrix");
  auto f = Form();
  MessageCatcher messages;
  f->Action("fMIPAction")->trigger();
  ASSERT_TRUE(f->Action("fMIPAction")->isChecked());
  f->Action("fDTIAction")->trigger();
  EXPECT_FALSE(f->Action("fDTIAction")->isChecked());
  f->Action("fMIPAction")->trigger();
  f->Action("fDTIAction")->trigger();
  ASSERT_TRUE(f->Action("fDTIAction")->isChecked());
  f->Action("fMIPAction")->trigger();
  EXPECT_FALSE(f->Action("fMIPAction")->isChecked());
  ASSERT_EQ(messages.texts.size(), 2u);
  EXPECT_EQ(messages.texts[0],
            "In order to enable DTI mode, disable the MIP mode first from the Mode->MIP... menu.");
  EXPECT_EQ(messages.texts[1],
            "In order to enable MIP mode, disable the DTI mode first from the Mode->DTI... menu.");
  f->ClearModes();
}

TEST_F(MPRModes, ADTIPipelineMaximisesTheFourthPanel) {
  // The mode is entered before the form exists, so the test covers a form that picks up a running
  // mode while it is being set up, with no action triggered by the user.
  PipeLineController::getInstance()->AddMode(PipeLineController::DTIMode);
  auto f = Form();
  f->show();
  Settle();
  EXPECT_TRUE(f->Action("fDTIAction")->isChecked());
  EXPECT_EQ(f->Split().maxPanel, 4);
  EXPECT_EQ(f->Split().bar0, 0);
  // The left operand guards against a null action, so the check also holds if the form has no such
  // action; the copy action on the next line is expected to exist.
  EXPECT_FALSE(f->Action("fSaveAsAction") && f->Action("fSaveAsAction")->isEnabled());
  EXPECT_FALSE(f->Action("fCopyToClpbdAction")->isEnabled());
  EXPECT_TRUE(f->Action("fDataPanelAction")->isChecked());
  f->close();
  EXPECT_EQ(f->Split().maxPanel, 0) << "closing restores the panel";
}

// The main form makes this window itself, so the fixture's Form() is not used and deletion on
// close stays as the form sets it. QPointer turns null when the object is destroyed, which shows
// that the window is really gone and not just hidden.
TEST_F(MPRModes, ClosingTellsTheMainFormWhichForgetsTheWindow) {
  TMainForm main;
  main.launchMPR(&d);
  QPointer<TMPRForm> f = main.getMPRWin(&d);
  ASSERT_TRUE(f);
  f->onTransfWarning = nullptr;
  f->close();
  Settle();
  EXPECT_TRUE(f.isNull());
  EXPECT_EQ(main.getMPRWin(&d), nullptr);
}

TEST_F(MPRModes, SliceOrderPresetsAndOverlayCommands) {
  auto f = Form();
  f->show();
  Settle();
  MPRModel &m = f->Model();
  // The two commands set an order and do not toggle it. Two triggers of the first leave the volume
  // inverse and two of the second leave it normal; with toggling, each pair would cancel out. The
  // overlay volumes follow the underlay.
  f->Action("fInvSliceOrderAction")->trigger();
  f->Action("fInvSliceOrderAction")->trigger();
  EXPECT_TRUE(m.fUdlVol->IsInverseSliceOrder()) << "twice reverses once";
  EXPECT_TRUE(m.fOvlVols[0]->IsInverseSliceOrder());
  f->Action("fRevSliceOrderAction")->trigger();
  f->Action("fRevSliceOrderAction")->trigger();
  EXPECT_FALSE(m.fUdlVol->IsInverseSliceOrder());
  GeneralSettings *g = GeneralSettings::GetInstance();
  // A stored width below 1 is raised to 1 when the preset is applied, so both 0 and -7 end as 1.
  // The level is taken over unchanged, and entry 0 of the table belongs to the first preset.
  for (int width : {0, -7}) {
    g->winLW[0].Level = 300;
    g->winLW[0].Width = width;
    f->Action("fWinLWPrst1Action")->trigger();
    EXPECT_EQ(m.fUdlVol->width, 1);
    EXPECT_EQ(m.fUdlVol->level, 300);
  }
  // The preset loop has left the width at 1, so reset has something to undo and must return to the
  // default that the volume itself holds.
  f->Action("fWinLWRstAction")->trigger();
  EXPECT_EQ(m.fUdlVol->width, m.fUdlVol->defaultWidth);
  // The overlay dialog's "Delete overlay(s)" deletes as the Delete command does.
  ASSERT_EQ(d.getNumberOfContainedDomains(), 1);
  TMessage del;
  del.Msg = 0x8474;
  del.WParam = 1;
  f->Dispatch(del);
  Settle();
  EXPECT_EQ(d.getNumberOfContainedDomains(), 0);
  // The views let go of the overlays with the domain (their volumes read its pixels).
  EXPECT_FALSE(m.HasOverlays());
  EXPECT_EQ(m.fOvlSpecs, nullptr);
}

// An overlay made on the series itself (an empty one to draw in) has no
// series of its own to show from: the views keep what they show and say nothing.
TEST_F(MPRModes, AnOverlayWithoutItsOwnSeriesIsNotTaken) {
  auto f = Form();
  ASSERT_EQ(f->Model().OverlayCount(), 1);
  MessageCatcher messages;
  // After this the series lists two overlays and the model still one, so a position in the series'
  // list can't be used as an index into the model's overlays without a check.
  d.createEmptyOverlay();
  ASSERT_EQ(d.getOverlaySpecList()->size(), 2u);
  EXPECT_EQ(f->Model().OverlayCount(), 1);
  // Sends a further update after the one that came with the new overlay, to show that a repeated
  // notification neither takes the overlay in nor raises a message.
  d.notifyUpdateBitmap();
  EXPECT_EQ(f->Model().OverlayCount(), 1);
  EXPECT_TRUE(messages.texts.empty());
}

// A menu's items as shown: "-" for a separator, a sub-menu by its title.
std::vector<std::string> Items(const QMenu *menu) {
  // Texts are returned raw, with the ampersand of the mnemonic and the tab before a shortcut, so
  // expected lists must contain them too ("&Copy\tCtrl+C"). Separators are tested first because
  // they have no text of their own to show.
  std::vector<std::string> items;
  for (const QAction *a : menu->actions())
    items.push_back(a->isSeparator() ? "-"
                    : a->menu()      ? a->menu()->title().toStdString()
                                     : a->text().toStdString());
  return items;
}

// Looks only at the direct entries of the given menu and returns null if no title matches. Deeper
// levels are reached by chaining calls, and the outer menu must not be null, which is why tests
// assert each level first.
const QMenu *SubMenu(const QMenu *menu, const char *title) {
  for (const QAction *a : menu->actions())
    if (a->menu() && a->menu()->title() == title)
      return a->menu();
  return nullptr;
}

TEST_F(MPRModes, MenuTreesPixelLabelsAndHints) {
  auto f = Form();
  f->show();
  Settle();
  const QMenu *popup = f->PopupMenu();
  ASSERT_TRUE(popup);
  // The complete list is compared, so a new, renamed or moved entry fails here and the expected
  // list has to change along with the menu.
  EXPECT_EQ(Items(popup),
            (std::vector<std::string>{"&Copy\tCtrl+C", "Copy to main", "Intensity/Contrast", "Transform",
                                      "View", "Mode", "Overlay", "Add to report..."}));
  const QMenu *transform = SubMenu(popup, "Transform");
  ASSERT_TRUE(transform);
  EXPECT_EQ(Items(transform).back(), "Export transformation...");
  ASSERT_TRUE(SubMenu(popup, "Mode"));
  // QMenu::actions() lists hidden entries as well, so this checks what the tree contains and not
  // what the user sees. The MIP entry is listed although no plug-in for it was added in this test.
  EXPECT_EQ(Items(SubMenu(popup, "Mode")), (std::vector<std::string>{"MIP", "Coregister..."}));
  ASSERT_TRUE(SubMenu(popup, "View"));
  EXPECT_TRUE(SubMenu(SubMenu(popup, "View"), "Coordinate lables"));
  std::vector<std::string> bar;
  for (const QAction *a : f->MenuBar()->actions())
    bar.push_back(a->text().toStdString());
  EXPECT_EQ(bar, (std::vector<std::string>{"&File", "&Edit", "View", "Mode", "&Overlay", "&Help"}));
  const QMenu *file = f->MenuBar()->actions()[0]->menu();
  EXPECT_EQ(Items(file), (std::vector<std::string>{"Save &As...", "-", "Import transformation...",
                                                   "Export transformation...", "-", "Import pixel labels...",
                                                   "-", "&Exit"}));
  EXPECT_EQ(Items(f->MenuBar()->actions()[1]->menu()).back(), "Scan all planes...");

  // Pixel labels: the toggle waits for a list.
  QAction *labels = f->Action("fViewPixLblsAction");
  // Nothing has been imported yet, so there are no labels to switch on. The action becomes
  // available through ImportPixLbls and not through a view update.
  EXPECT_FALSE(labels->isEnabled());
  QTemporaryDir dir;
  const std::string list = dir.filePath("MyPixelValues.txt").toStdString();
  // The stream is a temporary, so the file is flushed and closed at the end of this statement,
  // before the import reads it. Each line is one label, and its position is its index: "zero" is 0
  // and "one" is 1.
  std::ofstream(list) << "zero\none\n";
  f->ImportPixLbls(list);
  EXPECT_TRUE(labels->isEnabled());
  EXPECT_EQ(f->Model().fPixLbls, (std::vector<std::string>{"zero", "one"}));

  // The full fourth panel disables the commands in both trees, and only until restored.
  EXPECT_TRUE(f->Action("fViewColBarAction")->isEnabled()) << "the series has an overlay";
  // The label list is loaded and the overlay present at this point, so both actions would be
  // available on their own account. That they go off shows that the switch overrides those
  // conditions.
  f->ToggleMenuItems(false);
  EXPECT_FALSE(labels->isEnabled());
  EXPECT_FALSE(f->Action("fViewColBarAction")->isEnabled());
  EXPECT_FALSE(transform->isEnabled());
  EXPECT_FALSE(f->findChild<QMenu *>("fTrfMI1")->isEnabled());
  // The annotation update sets action states of its own. It runs here while the commands are
  // switched off, to check that it doesn't enable one of them again behind the switch's back.
  f->SyncAnnotations();
  EXPECT_FALSE(f->Action("fResampleAllPlanes")->isEnabled());
  f->ToggleMenuItems(true);
  EXPECT_TRUE(labels->isEnabled());
  EXPECT_TRUE(transform->isEnabled());
  EXPECT_TRUE(f->Action("fResampleAllPlanes")->isEnabled());

  // The application's hints, from any window, show their long part.
  QWidget other;
  // A hint holds a short and a long part divided by a bar, and the status panel shows what follows
  // the bar. The second event has no bar, and its text is shown whole. The first is sent to a
  // widget unrelated to the form.
  QStatusTipEvent tip("Save As|Saves the data set with a new name");
  QApplication::sendEvent(&other, &tip);
  EXPECT_EQ(f->StatusPanel(3)->text(), "Saves the data set with a new name");
  QStatusTipEvent plain("Move axes.");
  QApplication::sendEvent(f->ViewImage(1), &plain);
  EXPECT_EQ(f->StatusPanel(3)->text(), "Move axes.");
}

TEST_F(MPRModes, CopiedPictureWithAndWithoutCrossHairs) {
  auto f = Form();
  f->resize(500, 500);
  f->show();
  Settle();
  MPRModel &m = f->Model();
  // With cross-hairs, orientation labels and colour bar off, nothing is drawn over the view, so
  // the copied picture must equal the view's own pixels exactly. A further annotation that is on
  // by default would have to be switched off here too.
  for (const char *a : {"fViewCrossHairsAction", "fViewOriLabelsAction", "fViewColBarAction"})
    f->Action(a)->setChecked(false);
  const int N = m.fPlnDim;
  QImage plain = f->CopyToBitmap();
  ASSERT_EQ(plain.size(), QSize(N, N));
  const TRGBBitmap &pic = m.fViewPics[0];
  // Steps of 7 rows and 5 columns give a sample across the whole picture without comparing every
  // pixel.
  for (int y = 0; y < N; y += 7)
    for (int x = 0; x < N; x += 5) {
      // Rows are N pixels of three bytes with no padding, stored blue, green, red. Pixel (5, 7)
      // thus starts at byte 3 * (7 * N + 5), and qRgb gets the bytes in reverse. The cast makes
      // the multiplication run in size_t.
      const uint8_t *p = &pic.pixels[3 * (static_cast<size_t>(y) * N + x)];
      EXPECT_EQ(plain.pixel(x, y), qRgb(p[2], p[1], p[0]));
    }
  f->Action("fViewCrossHairsAction")->setChecked(true);
  const MPRModel::ViewGeom &g = m.GetViewGeometry(1);
  // The line positions are in the view's coordinates and are scaled to picture pixels by N / W and
  // N / H. For example, with N = 256 and W = 512 a line at 100 lies in column 50. Multiplying
  // before the integer division keeps the precision.
  const int x = N * m.VLine(1).fLeft / g.W, y = m.HLine(1).fTop * N / g.H;
  const QImage lines = f->CopyToBitmap();
  // Counts white pixels down the column of the vertical line; the second count runs along the row
  // of the horizontal one. A dotted line gives more than a third of N but not all of it, so the
  // exact dot pattern may change without failing the test.
  int white = 0;
  for (int r = 0; r < N; ++r)
    white += lines.pixel(x, r) == qRgb(255, 255, 255);
  EXPECT_GT(white, N / 3) << "dotted, not solid";
  EXPECT_LT(white, N);
  white = 0;
  for (int c = 0; c < N; ++c)
    white += lines.pixel(c, y) == qRgb(255, 255, 255);
  EXPECT_GT(white, N / 3);
}

TEST_F(MPRModes, DoubleClicksMaximiseAndRestoreAView) {
  auto f = Form();
  f->show();
  Settle();
  MPRViewImage *img = f->ViewImage(2);
  // The event is sent straight to the view, so the test doesn't depend on the system's
  // double-click interval. The same lambda is used for both directions, as the view's reaction
  // depends on the present split.
  auto dbl = [img] {
    QMouseEvent e(QEvent::MouseButtonDblClick, QPoint(5, 5), img->mapToGlobal(QPoint(5, 5)), Qt::LeftButton,
                  Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(img, &e);
  };
  dbl();
  // Maximising this view moves the bars from 50/50 to 25/75 and doesn't push the others out
  // entirely. The second double click restores 50/50 and leaves no panel marked as maximised.
  EXPECT_EQ(f->Split().bar0, 25);
  EXPECT_EQ(f->Split().bar1, 75);
  dbl();
  EXPECT_EQ(f->Split().bar0, 50);
  EXPECT_EQ(f->Split().bar1, 50);
  EXPECT_EQ(f->Split().maxPanel, 0);
}

TEST_F(MPRModes, KeyHookTakesCtrlKeysOnlyInItsOwnWindow) {
  auto f = Form();
  f->show();
  Settle();
  // Entry 3 belongs to Ctrl+F4, since the table counts from 0. The values 444 and 222 are picked
  // to differ from what the series starts with, so a change of level can only come from this
  // preset.
  GeneralSettings::GetInstance()->winLW[3] = {444, 222, "x"};
  // Counts the key presses that reach a foreign window. If the form's hook swallowed either of the
  // two keys, the count would stay below 2.
  struct Other : QWidget {
    void keyPressEvent(QKeyEvent *) override { ++keys; }
    int keys = 0;
  } other;
  other.show();
  // The clipboard is shared by the whole application and may hold a picture from an earlier test.
  // Only after clearing it does an image prove that the key press copied one.
  QGuiApplication::clipboard()->clear();
  auto press = [](QWidget *w, int key) {
    QKeyEvent e(QEvent::KeyPress, key, Qt::ControlModifier);
    QApplication::sendEvent(w, &e);
  };
  press(&other, Qt::Key_C);
  press(&other, Qt::Key_F4);
  EXPECT_EQ(other.keys, 2);
  EXPECT_TRUE(QGuiApplication::clipboard()->image().isNull());
  EXPECT_NE(f->Model().fUdlVol->level, 444);
  press(f->ViewImage(1), Qt::Key_C);
  EXPECT_FALSE(QGuiApplication::clipboard()->image().isNull());
  press(f->ViewImage(1), Qt::Key_F4);
  EXPECT_EQ(f->Model().fUdlVol->level, 444);
  EXPECT_EQ(f->Model().fUdlVol->width, 222);
}

TEST_F(MPRModes, InteractionPanelOpensWithTheFirstModeAndClosesAfterTheLast) {
  auto f = Form();
  f->resize(600, 500);
  // The width is read back after the resize instead of assuming 600, since a window's minimum size
  // can overrule the request. All later widths are compared with this value; if it is 600, the
  // open panel gives 862.
  const int w0 = f->width();
  f->Action("fBOLDAction")->trigger();
  // The form is never shown in this test, so isVisible() would be false for all its children.
  // isVisibleTo asks whether the panel would appear if the form were shown.
  EXPECT_TRUE(f->RightPanel()->isVisibleTo(f.get()));
  EXPECT_EQ(f->width(), w0 + 262);
  f->Action("fTumorExtractionAction")->trigger();
  EXPECT_EQ(f->width(), w0 + 262) << "a second mode leaves the width";
  f->Action("fBOLDAction")->trigger();
  EXPECT_TRUE(f->RightPanel()->isVisibleTo(f.get())) << "one mode is left";
  EXPECT_EQ(f->width(), w0 + 262);
  f->Action("fTumorExtractionAction")->trigger();
  EXPECT_FALSE(f->RightPanel()->isVisibleTo(f.get()));
  EXPECT_EQ(f->width(), w0);
  // Seed growing clears its page too, so the panel closes.
  f->Action("fSeedGrowingAction")->trigger();
  f->Action("fSeedGrowingAction")->trigger();
  // The fake records the action codes in order: 1 from switching on and 3 from switching off. The
  // clear code must be the one this plug-in's page listens to, or the tab and with it the panel
  // would stay.
  EXPECT_EQ(host.plugins.at("Regionflood").performed, (std::vector<unsigned>{1, 3}));
  EXPECT_FALSE(TInteractionFrames::GetInstance()->IsActive());
  EXPECT_EQ(f->width(), w0);
}

TEST_F(MPRModes, AModeWithoutAPageLeavesNoEmptyColumn) {
  host.Add("Volumetrix"); // the MIP viewer goes into panel 4 and adds no page
  auto f = Form();
  f->resize(600, 500);
  const int w0 = f->width();
  // This plug-in is added without a handler, so triggering its mode registers no tab. The panel
  // has to follow the registered pages and not the count of active modes, or an empty column would
  // open.
  f->Action("fMIPAction")->trigger();
  EXPECT_FALSE(f->RightPanel()->isVisibleTo(f.get()));
  EXPECT_EQ(f->width(), w0);
  // A mode with a page opens the panel beside it, and it closes after.
  f->Action("fBOLDAction")->trigger();
  EXPECT_TRUE(f->RightPanel()->isVisibleTo(f.get()));
  EXPECT_EQ(f->width(), w0 + 262);
  f->Action("fBOLDAction")->trigger();
  EXPECT_FALSE(f->RightPanel()->isVisibleTo(f.get()));
  EXPECT_EQ(f->width(), w0);
  f->Action("fMIPAction")->trigger();
  EXPECT_FALSE(f->Action("fMIPAction")->isChecked());
  EXPECT_EQ(f->width(), w0);
}

TEST_F(MPRModes, TheInteractionPanelWidensWithItsSplitterAndItsPagesFollow) {
  // Its controls (the fibre viewer's too) may need more than the designed width.
  auto f = Form();
  f->resize(900, 600);
  f->show();
  Settle();
  f->Action("fBOLDAction")->trigger();
  Settle();
  auto *split = f->findChild<QSplitter *>("fRightSplitter");
  ASSERT_TRUE(split);
  ASSERT_EQ(split->widget(1), f->RightPanel());
  const int designed = f->RightPanel()->width();
  EXPECT_GE(designed, 262);
  // Moves 150 pixels from the left part to the panel. The two sizes add up to the splitter's
  // width, so the request can be met as it stands if the left part may shrink that far.
  split->setSizes({split->width() - designed - 150, designed + 150});
  Settle();
  EXPECT_EQ(f->RightPanel()->width(), designed + 150);
  TInteractionFrames *frames = TInteractionFrames::GetInstance();
  // The pages may be up to 50 pixels narrower than the panel, which leaves room for frames and
  // margins. Pages that kept their old width would fail, because the panel has grown by 150.
  EXPECT_GE(frames->width(), designed + 100) << "the pages follow the panel";
  // Never narrower than designed.
  split->setSizes({split->width(), 0});
  Settle();
  EXPECT_GE(f->RightPanel()->width(), 262);
  f->Action("fBOLDAction")->trigger();
}

TEST_F(MPRModes, InterCoregTasksSwitchCoregistrationAndTheLastClosesTheWindow) {
  PipeLineController *p = PipeLineController::getInstance();
  auto *t1 = new NamedTask("InterCoreg");
  auto *t2 = new NamedTask("InterCoreg");
  p->AddTask(t1);
  p->AddTask(t2);
  // Made with new and watched by a QPointer, because here the window has to free itself. Form()
  // would switch that off, and the final null check could never hold.
  QPointer<TMPRForm> f = new TMPRForm(nullptr, &d);
  f->onTransfWarning = nullptr;
  f->show();
  Settle();
  p->SetCurrentTask(t1);
  p->NotifyTaskRunning();
  EXPECT_TRUE(f->Action("fCoregAction")->isChecked());
  EXPECT_TRUE(f->DataFrame() != nullptr) << "the data panel opens with co-registration";
  // The first task ends while the second is still listed, so the window and the mode must both
  // survive, even after the pending events have run.
  p->FinishTask(false);
  Settle();
  ASSERT_TRUE(f);
  EXPECT_TRUE(f->Action("fCoregAction")->isChecked()) << "another task is pending";
  p->SetCurrentTask(t2);
  // Ends the last task. The form is called from inside this notification, so it may only queue its
  // closing: the pointer is still valid on the next line and null once the events have run.
  p->FinishTask(false);
  ASSERT_TRUE(f) << "nothing is freed inside the notification";
  Settle();
  EXPECT_TRUE(f.isNull());
  EXPECT_FALSE(TInteractionFrames::GetInstance()->IsActive());
}

TEST_F(MPRModes, CoregistrationStateNotifications) {
  auto f = Form();
  f->show();
  Settle();
  f->Action("fCoregAction")->trigger();
  MPRModel &m = f->Model();
  // Makes the overlay the active component. UpdateActvComp has to follow the write to fActvComp,
  // before fActvAxlTrf is used, so that the active transformation belongs to the new component.
  m.fActvComp = 1;
  m.UpdateActvComp();
  m.fActvAxlTrf->SetRotation(GU::GetRotationMatrix(2, 0.2));
  TMatrixD t(m.fActvAxlTrf->GetTranslation());
  t(0, 3) = 4;
  m.fActvAxlTrf->SetTranslation(t);
  // Aspects 3 and 4 arrive in one mask, 24. The handler acts on the first that applies and skips
  // the other, so the translation is reset while the rotation of 0.2 stays. With separate checks
  // both would be lost.
  coreg.notify(Aspects({3, 4}));
  EXPECT_TRUE(m.fActvAxlTrf->HasUnitTranslation());
  EXPECT_FALSE(m.fActvAxlTrf->HasUnitRotation()) << "only the first of the chain";
  // Aspect 18 without a task: the underlay is active again, co-registration stays on.
  coreg.notify(Aspects({18}));
  EXPECT_EQ(m.fActvComp, 0);
  EXPECT_TRUE(f->Action("fCoregAction")->isChecked());
  // F6 inverts the checkerboard of the state.
  f->Action("fCoregCheckerAction")->trigger();
  EXPECT_TRUE(coreg.checker);
  // The second trigger runs the plug-in's clear action, whose handler in SetUp removes the page
  // and hands the frames a null state. That is what ends IsCoregActive.
  f->Action("fCoregAction")->trigger();
  EXPECT_FALSE(TInteractionFrames::GetInstance()->IsCoregActive());
}

TEST_F(MPRModes, ModeActionsFollowTheLoadedPlugins) {
  auto f = Form();
  EXPECT_TRUE(f->Action("fCoregAction")->isVisible());
  EXPECT_EQ(f->Action("fCoregAction")->text(), "Coregister...");
  // Removing the plug-in from the host doesn't change the menu by itself; the visibility is worked
  // out again in UpdateModeActions. The DTI action is hidden too, as no plug-in for it was ever
  // added here.
  host.plugins.erase("Aligner");
  f->UpdateModeActions();
  EXPECT_FALSE(f->Action("fCoregAction")->isVisible());
  EXPECT_FALSE(f->Action("fDTIAction")->isVisible());
}

// nibabel's view of a written file: the top three affine rows, then the
// first image row of slice 0; empty when Debian's nibabel is not installed.
std::vector<double> Nibabel(const std::string &file) {
  // Probes for the module first, so that a missing installation gives an empty result, which the
  // test turns into a skip and not a failure.
  if (std::system("/usr/bin/python3 -c 'import nibabel' 2>/dev/null") != 0)
    return {};
  const std::string out = file + ".txt";
  const std::string script = file + ".py";
  std::ofstream(script) << "import sys, nibabel, numpy\n"
                           "img = nibabel.load(sys.argv[1])\n"
                           "v = list(img.affine[:3].ravel()) + list(numpy.asanyarray(img.dataobj)[:, 0, 0])\n"
                           "open(sys.argv[2], 'w').write(' '.join('%.6g' % x for x in v))\n";
  // A script that fails gives a single value instead of none. The caller expects 12 + 32 = 44
  // values, so a file that nibabel can't read fails the size check and isn't taken for a missing
  // installation.
  if (std::system(("/usr/bin/python3 " + script + " " + file + " " + out).c_str()) != 0)
    return {-1};
  std::ifstream in(out);
  std::vector<double> v;
  for (double x; in >> x;)
    v.push_back(x);
  return v;
}

// The sform rows of a written NIfTI-1 file (bytes 280 to 327).
std::array<float, 12> SformRows(const std::string &file) {
  // Twelve floats of 4 bytes are the 48 bytes of the three rows, in row order: element 4 * r + c,
  // with the offsets at 3, 7 and 11. The array starts as zeros, so a file that can't be read gives
  // zeros.
  std::array<float, 12> rows{};
  std::ifstream in(file, std::ios::binary);
  in.seekg(280);
  in.read(reinterpret_cast<char *>(rows.data()), sizeof rows);
  return rows;
}

TEST_F(MPRModes, SaveAsFoldsTheUserTransformationIntoTheAffine) {
  setupFileHandlers();
  QTemporaryDir dir;
  auto f = Form();
  f->show();
  Settle();
  const std::string plain = dir.filePath("plain.nii").toStdString();
  // Written before the transformation is touched, this file gives the reference affine for all
  // later comparisons. The second argument picks the file type: 1 writes NIfTI here, and the DICOM
  // tests pass 2.
  f->SaveAs(plain, 1);
  const std::array<float, 12> before = SformRows(plain);
  TMatrixD t(f->Model().fUdlMgnTrf->GetTranslation());
  t(0, 3) = 7;
  t(1, 3) = -3;
  f->Model().fUdlMgnTrf->SetTranslation(t);
  // Only the trailing extension goes: the folder's ".nii" stays.
  QDir(dir.path()).mkdir("a.nii.d");
  f->SaveAs(dir.filePath("a.nii.d/scan.nii").toStdString(), 1);
  const std::string moved = dir.filePath("a.nii.d/scan.nii").toStdString();
  ASSERT_TRUE(QFile::exists(QString::fromStdString(moved)))
      << QDir(dir.path()).entryList().join(",").toStdString() << " / "
      << QDir(dir.filePath("a.nii.d")).entryList().join(",").toStdString();
  const std::array<float, 12> after = SformRows(moved);
  // The rotation part stays; the offsets move by the translation (up to the file's axis signs).
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c)
      EXPECT_FLOAT_EQ(after[4 * r + c], before[4 * r + c]);
  // Absolute differences are compared because the file may store an axis with the opposite sign,
  // so a move of 7 can appear as -7. The third offset must not change, as only the first two were
  // moved.
  EXPECT_NEAR(std::fabs(after[3] - before[3]), 7, 1e-4);
  EXPECT_NEAR(std::fabs(after[7] - before[7]), 3, 1e-4);
  EXPECT_NEAR(after[11], before[11], 1e-4);

  // An independent reader: nibabel sees the same affine. During co-registration
  // the overlay series is written, moved by the overlay's own transformation.
  const std::vector<double> shown = Nibabel(moved);
  // The checks up to here read the file's bytes directly and run everywhere. Only the rest depends
  // on nibabel, so the skip comes this late.
  if (shown.empty())
    GTEST_SKIP() << "nibabel is not installed";
  ASSERT_EQ(shown.size(), 12u + 32u);
  for (int i = 0; i < 12; ++i)
    EXPECT_NEAR(shown[size_t(i)], after[size_t(i)], 1e-4) << i;
  // The first 12 values are the affine, so index 12 + 17 is column 17 of the first row. The
  // underlay holds 17 there and the overlay 900, which tells the two series apart.
  EXPECT_EQ(shown[12 + 17], 17) << "the underlay's values";
  MPRModel &m = f->Model();
  m.fActvComp = 1;
  m.UpdateActvComp();
  TMatrixD o(m.fOvlMgnTrf->GetTranslation());
  o(2, 3) = 5;
  m.fOvlMgnTrf->SetTranslation(o);
  const std::string overlay = dir.filePath("overlay.nii").toStdString();
  f->SaveAs(overlay, 1);
  const std::vector<double> ovl = Nibabel(overlay);
  ASSERT_EQ(ovl.size(), 12u + 32u);
  EXPECT_EQ(ovl[12 + 17], 900) << "the overlay's values";
  EXPECT_EQ(ovl[12 + 16], 0);
  // Both series have the same geometry, so the underlay's unmoved file serves as reference for the
  // overlay as well. Offsets 3 and 7 must equal it although the underlay has been moved by 7 and
  // -3; only the overlay's own 5 shows, in offset 11.
  for (int i : {3, 7})
    EXPECT_NEAR(ovl[size_t(i)], before[size_t(i)], 1e-4) << "the underlay's move is not the overlay's";
  EXPECT_NEAR(std::fabs(ovl[11] - before[11]), 5, 1e-4);
  m.fActvComp = 0;
  m.UpdateActvComp();
}

// The DICOM filter through the real writer: the series' own images (read
// from raw files, so they become new objects), one file per slice under the
// name without ".dcm", read back as they were.
TEST_F(MPRModes, SaveAsDicomWritesTheSeries) {
  setupFileHandlers();
  QTemporaryDir dir;
  for (int i = 0; i < d.getImageCount(); ++i)
    d.getActiveImageArray()->getItem(i)->GetImageParameters()->fileType = FT_RAW;
  auto f = Form();
  f->show();
  Settle();
  MessageCatcher messages;
  f->SaveAs(dir.filePath("study.dcm").toStdString(), 2);
  // The streamed part of a gtest check is evaluated only when the check fails, so front() is not
  // called on an empty list.
  EXPECT_TRUE(messages.texts.empty()) << messages.texts.front();
  const QStringList files = QDir(dir.path()).entryList({"*.dcm"}, QDir::Files, QDir::Name);
  ASSERT_EQ(files.size(), d.getImageCount()) << files.join(",").toStdString();
  plat::TStringList list;
  for (const QString &file : files) {
    // The given name loses its extension before the slice part is added, so files start with
    // "study" but never with "study.dcm".
    EXPECT_TRUE(file.startsWith("study") && !file.startsWith("study.dcm")) << file.toStdString();
    list.Add(dir.filePath(file).toStdString());
  }
  WinDomain back;
  back.loadImages(&list, 1, files.size(), 1, nullptr, nullptr);
  ASSERT_EQ(back.getImageCount(), d.getImageCount());
  // Comparing the first and the last image also catches a reversed slice order, which one image in
  // the middle might not show.
  for (int i : {0, d.getImageCount() - 1}) {
    const nImage *a = d.getActiveImageArray()->getItem(i), *b = back.getActiveImageArray()->getItem(i);
    ASSERT_EQ(b->width, a->width);
    ASSERT_EQ(b->height, a->height);
    EXPECT_TRUE(std::equal(a->pixels.get(), a->pixels.get() + a->width * a->height, b->pixels.get())) << i;
  }
}

// The series a folder of DICOM files holds, read through the real reader.
void LoadFolder(WinDomain &into, const QString &folder) {
  // The names are sorted, so the load order doesn't depend on how the file system lists the
  // folder. The byte comparison in the next test pairs files and images by this order.
  const QStringList files = QDir(folder).entryList({"*.dcm"}, QDir::Files, QDir::Name);
  plat::TStringList list;
  for (const QString &file : files)
    list.Add(QDir(folder).filePath(file).toStdString());
  into.loadImages(&list, 1, files.size(), 1, nullptr, nullptr);
}

QByteArray Bytes(const QString &file) {
  QFile f(file);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A moved series saved as DICOM carries the folded affine in every image, as
// new objects of a new series; unmoved, the files are copied as they are.
TEST_F(MPRModes, SaveAsDicomWritesTheFoldedGeometry) {
  setupFileHandlers();
  QTemporaryDir dir;
  // The source: DICOM files with a turned, shifted, anisotropic geometry.
  SeriesSpec spec;
  // Spacing, rotation and offset are all away from their plain values, so that factors multiplied
  // in the wrong order, or a spacing lost on the way, give visibly different numbers.
  spec.nx = spec.ny = 24;
  spec.nz = 5;
  spec.dx = spec.dy = 0.9;
  spec.dz = 2.5;
  spec.rot = RotXYZ(10, 0, 25);
  spec.offset = {-30, 12, 40};
  {
    // The block ends the life of this series once it is written, so what is compared later comes
    // from the files alone.
    WinDomain written;
    MakeSeries(written, spec);
    const auto a = spec.Affine();
    for (int i = 0; i < spec.nz; ++i) {
      nImage *im = written.getActiveImageArray()->getItem(i);
      ImagePar *p = im->GetImageParameters();
      p->fileType = FT_RAW;
      p->spacingBetweenSlices = p->sliceThickness = float(spec.dz);
      // Numbers start at 1. They travel with the image through saving, and the check of the moved
      // series uses number - 1 to find the source image again, whatever order the files are read
      // in.
      p->instanceNumber = i + 1;
      im->pixelSpacingKnown = true;
      // The affine is stored by rows: elements 2, 6 and 10 are the step from one slice to the
      // next, and 3, 7 and 11 the offset. Image 0 therefore lies at the offset and image i lies i
      // steps further.
      p->imagePositionText =
          plat::Format("%.6f\\%.6f\\%.6f", a[2] * i + a[3], a[6] * i + a[7], a[10] * i + a[11]);
      // The first three numbers are column 0 of the rotation and the last three column 1, the
      // directions of the image's two axes. That is why the first index runs while the second
      // stays.
      p->imageOrientationText =
          plat::Format("%.6f\\%.6f\\%.6f\\%.6f\\%.6f\\%.6f", spec.rot[0][0], spec.rot[1][0], spec.rot[2][0],
                       spec.rot[0][1], spec.rot[1][1], spec.rot[2][1]);
    }
    QDir(dir.path()).mkdir("source");
    written.setFileFilterIndex(6);
    written.saveImages(true, dir.filePath("source/src").toStdString(), nullptr);
  }
  WinDomain source;
  LoadFolder(source, dir.filePath("source"));
  ASSERT_EQ(source.getImageCount(), spec.nz);
  // Values are copied out before anything is saved, because the end of the test checks that saving
  // left the source series as it was. Pointers into the images would only compare them with
  // themselves.
  struct Kept {
    std::string position, orientation, sop, series;
    float row, column, slice;
  };
  std::vector<Kept> kept;
  for (int i = 0; i < spec.nz; ++i) {
    const ImagePar *p = source.getActiveImageArray()->getItem(i)->GetImageParameters();
    ASSERT_TRUE(p->imagePositionText && p->imageOrientationText && p->sopInstanceUid);
    kept.push_back({*p->imagePositionText, *p->imageOrientationText, *p->sopInstanceUid,
                    p->seriesInstanceUid.value_or(""), p->pixelSpacingRow, p->pixelSpacingColumn,
                    p->sliceSpacing});
  }
  // The series' matrix is indexed from 1 and the copy from 0, hence the + 1 on both indices. The
  // final loop uses the same shift.
  float ownM[4][4];
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j)
      ownM[i][j] = source.imageSeries.geometry.M[i + 1][j + 1];

  // Built by hand because Form() always shows the fixture's own series. The closing warning is
  // answered with false and not recorded.
  auto f = std::make_unique<TMPRForm>(nullptr, &source);
  f->setAttribute(Qt::WA_DeleteOnClose, false);
  f->onTransfWarning = [](const QString &, bool) { return false; };
  f->show();
  Settle();
  MessageCatcher messages;

  // Unmoved: byte-identical copies of the source files.
  QDir(dir.path()).mkdir("same");
  f->SaveAs(dir.filePath("same/study.dcm").toStdString(), 2);
  const QStringList same = QDir(dir.filePath("same")).entryList({"*.dcm"}, QDir::Files, QDir::Name);
  ASSERT_EQ(same.size(), spec.nz);
  for (int i = 0; i < spec.nz; ++i)
    EXPECT_EQ(Bytes(dir.filePath("same/" + same[i])),
              Bytes(QString::fromStdString(source.getActiveImageArray()->getItem(i)->filePath)))
        << i;

  // Moved and turned.
  MPRModel &m = f->Model();
  // Translation and rotation are both set before the combined matrix is read, as U has to be the
  // transformation that SaveAs will fold in.
  TMatrixD t(m.fUdlMgnTrf->GetTranslation());
  t(0, 3) = 6.5;
  t(1, 3) = -4;
  t(2, 3) = 11;
  m.fUdlMgnTrf->SetTranslation(t);
  m.fUdlMgnTrf->SetRotation(GU::GetRotationMatrix(1, 0.35) * GU::GetRotationMatrix(2, -0.2));
  const TMatrixD U = m.fUdlMgnTrf->GetMatrix();
  QDir(dir.path()).mkdir("moved");
  f->SaveAs(dir.filePath("moved/study.dcm").toStdString(), 2);
  EXPECT_TRUE(messages.texts.empty()) << messages.texts.front();
  WinDomain moved;
  LoadFolder(moved, dir.filePath("moved"));
  ASSERT_EQ(moved.getImageCount(), spec.nz);

  // The folded affine U x M: its columns give directions and spacings.
  double F[3][4];
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 4; ++c) {
      // Each element is row r of U times column c of the series' matrix. U stands on the left
      // because the user's move applies to positions already in patient space; only the top three
      // rows are needed.
      F[r][c] = 0;
      for (int k = 0; k < 4; ++k)
        F[r][c] += U(r, k) * ownM[k][c];
    }
  // The length of column c is the spacing along that axis, and the column divided by it is the
  // unit direction. A move and a turn leave lengths alone, so norm gives about 0.9, 0.9 and 2.5
  // here.
  auto norm = [&](int c) { return std::sqrt(F[0][c] * F[0][c] + F[1][c] * F[1][c] + F[2][c] * F[2][c]); };
  std::vector<bool> seen(size_t(spec.nz), false);
  for (int j = 0; j < spec.nz; ++j) {
    const ImagePar *p = moved.getActiveImageArray()->getItem(j)->GetImageParameters();
    // j is the place in the read series and i the source image it came from. Marking i in seen
    // makes a number that is missing, out of range or used twice fail before it serves as an
    // index.
    const int i = p->instanceNumber - 1;
    ASSERT_TRUE(i >= 0 && i < spec.nz && !seen[size_t(i)]) << p->instanceNumber;
    seen[size_t(i)] = true;
    const auto pos = p->getPositionParameters();
    const auto ori = p->getOrientationParameters();
    ASSERT_TRUE(pos && ori) << j;
    // Position: the source image's place moved by the user transformation.
    const auto was = source.getActiveImageArray()->getItem(i)->GetImageParameters()->getPositionParameters();
    for (int r = 0; r < 3; ++r) {
      // The source position is taken as a point, so the translation in column 3 is added. The
      // directions below come from the columns of F and take no translation.
      const double expected = U(r, 0) * was[0] + U(r, 1) * was[1] + U(r, 2) * was[2] + U(r, 3);
      EXPECT_NEAR(pos[size_t(r)], expected, 1e-3) << "image " << i << " axis " << r;
      EXPECT_NEAR(ori[size_t(r)], F[r][0] / norm(0), 1e-3) << i;
      EXPECT_NEAR(ori[size_t(3 + r)], F[r][1] / norm(1), 1e-3) << i;
    }
    EXPECT_NEAR(p->pixelSpacingRow, norm(0), 1e-3);
    EXPECT_NEAR(p->pixelSpacingColumn, norm(1), 1e-3);
    // A new series of new objects.
    ASSERT_TRUE(p->sopInstanceUid && p->seriesInstanceUid);
    // Compared with all source images, not just its own: an identifier taken over from a
    // neighbouring slice would be as wrong as an unchanged one.
    for (const Kept &k : kept)
      EXPECT_NE(*p->sopInstanceUid, k.sop);
    EXPECT_NE(*p->seriesInstanceUid, kept[0].series);
  }
  // Neighbouring slices lie one folded slice step apart.
  const auto first = moved.getActiveImageArray()->getItem(0)->GetImageParameters()->getPositionParameters();
  const auto second = moved.getActiveImageArray()->getItem(1)->GetImageParameters()->getPositionParameters();
  // Sums the squared differences of two neighbouring positions; the root is their distance, about
  // 2.5. This ties the written positions to the slice step and would catch slices that were all
  // placed alike.
  double step = 0;
  for (int r = 0; r < 3; ++r)
    step += (second[size_t(r)] - first[size_t(r)]) * (second[size_t(r)] - first[size_t(r)]);
  EXPECT_NEAR(std::sqrt(step), norm(2), 1e-3);

  // The source series keeps its images' geometry and its affine.
  for (int i = 0; i < spec.nz; ++i) {
    // These comparisons are exact, with no tolerance, since the folded geometry belongs in the
    // written files only. Had it been written into the source images, a second save would apply
    // the move twice.
    const ImagePar *p = source.getActiveImageArray()->getItem(i)->GetImageParameters();
    EXPECT_EQ(*p->imagePositionText, kept[size_t(i)].position);
    EXPECT_EQ(*p->imageOrientationText, kept[size_t(i)].orientation);
    EXPECT_EQ(*p->sopInstanceUid, kept[size_t(i)].sop);
    EXPECT_EQ(p->pixelSpacingRow, kept[size_t(i)].row);
    EXPECT_EQ(p->pixelSpacingColumn, kept[size_t(i)].column);
    EXPECT_EQ(p->sliceSpacing, kept[size_t(i)].slice);
  }
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j)
      EXPECT_EQ(source.imageSeries.geometry.M[i + 1][j + 1], ownM[i][j]);
  f->close();
  Settle();
}

TEST_F(MPRModes, CopiesOfAWindowlessDomainGetAWindow) {
  TMainForm main;
  main.launchMPR(&d);
  QPointer<TMPRForm> f = main.getMPRWin(&d);
  ASSERT_TRUE(f);
  f->onTransfWarning = nullptr;
  Settle();
  // Counts the image windows among all widgets of the application. The test compares counts before
  // and after, so windows that already exist don't matter.
  auto windows = [] {
    int n = 0;
    for (QWidget *w : QApplication::allWidgets())
      n += qobject_cast<TBaseWin *>(w) != nullptr;
    return n;
  };
  const int before = windows();
  f->Action("fCopyCurrToMainAction")->trigger();
  Settle();
  EXPECT_EQ(windows(), before + 1);
  f->close();
  Settle();
}

// ---- data panel

class MPRDataPanel : public MPRModes {
protected:
  // The base set-up comes first, because it fills the series that is then registered. The names
  // matter to the tests: "a" is the shown series, "b" a second visible one, and "c" is registered
  // as invisible.
  void SetUp() override {
    MPRModes::SetUp();
    SeriesSpec s;
    MakeSeries(second, s);
    MakeSeries(hidden, s);
    WinDomainContainer *c = WinDomainContainer::getInstance();
    c->AddDomain(&d, "a", true);
    c->AddDomain(&second, "b", true);
    c->AddDomain(&hidden, "c", false);
  }
  // The registry is shared and holds plain pointers to fixture members, so they are taken out
  // before they die. HasDomain is asked because a test may already have removed one, as the
  // thumbnail test does with the second series.
  void TearDown() override {
    WinDomainContainer *c = WinDomainContainer::getInstance();
    for (WinDomain *w : {&d, &second, &hidden})
      if (c->HasDomain(w))
        c->RemoveDomain(w);
    MPRModes::TearDown();
  }
  static QStringList Names(TWinDomainFrame *frame) {
    QStringList n;
    for (TThumbnailForm *t : frame->Thumbnails())
      n << t->GetName();
    return n;
  }
  WinDomain second, hidden;
};

TEST_F(MPRDataPanel, ThumbnailsFollowTheRegistry) {
  auto f = Form();
  f->show();
  f->Action("fDataPanelAction")->trigger();
  TWinDomainFrame *frame = f->DataFrame();
  ASSERT_TRUE(frame);
  EXPECT_EQ(Names(frame), (QStringList{"a", "b"})) << "the invisible domain has none";
  auto extra = std::make_unique<WinDomain>();
  MakeSeries(*extra, SeriesSpec{});
  WinDomainContainer::getInstance()->AddDomain(extra.get(), "0first", true);
  // A new series is appended at once, without waiting for events, so it comes last although its
  // name sorts first. Only the next rebuild puts it in registry order.
  EXPECT_EQ(Names(frame), (QStringList{"a", "b", "0first"}));
  WinDomainContainer::getInstance()->RemoveDomain(&second);
  // The removal merely queues the rebuild, so events must run before the new order can be seen.
  // The names go from a, b, 0first to 0first, a, and the first thumbnail starts again at the top
  // left.
  Settle();
  EXPECT_EQ(Names(frame), (QStringList{"0first", "a"})) << "rebuilt in registry order";
  EXPECT_EQ(frame->Thumbnails()[0]->pos(), QPoint(0, 0));
  // This series is a local of the test and unknown to TearDown, so it has to leave the registry
  // here, before it is destroyed.
  WinDomainContainer::getInstance()->RemoveDomain(extra.get());
  Settle();
  f->Action("fDataPanelAction")->trigger();
  EXPECT_EQ(f->DataFrame(), nullptr);
}

TEST_F(MPRDataPanel, MenuRefusalsAndClose) {
  auto f = Form();
  f->show();
  f->SetUpDataFrame();
  TWinDomainFrame *frame = f->DataFrame();
  MessageCatcher messages;
  // "Close" is disabled for the shown series.
  frame->Thumbnails()[0]->fMouseDown(Qt::LeftButton, QPoint(1, 1));
  frame->ViewIn3DActionUpdate();
  EXPECT_FALSE(frame->DeleteItem->isEnabled());
  // Calls the command directly, past the disabled menu entry, to check that the shown series is
  // kept even then.
  frame->DeleteDomain("a");
  EXPECT_TRUE(f->IsBuilt());
  frame->SaveDomain("b");
  ASSERT_EQ(messages.texts.size(), 1u);
  EXPECT_EQ(messages.texts[0], "DICOM Database not available!");
  FakePlugin &db = host.Add("Studybase");
  frame->SaveDomain("b");
  // Only the second attempt reaches the database plug-in, as it was added after the first had been
  // refused. One entry also shows that the series was saved once.
  EXPECT_EQ(db.performed, (std::vector<unsigned>{1}));
  // During co-registration the view stays.
  PipeLineController *p = PipeLineController::getInstance();
  // A current task of this kind is enough to count as co-registration; the mode's action isn't
  // triggered here. It is finished at the end because the controller is shared with later tests.
  auto *task = new NamedTask("InterCoreg");
  p->AddTask(task);
  p->SetCurrentTask(task);
  frame->DisplayDomain("b");
  EXPECT_EQ(f->getDomain(), &d);
  EXPECT_EQ(messages.texts.back(), "You can not change the MPR view while in co-registration mode.");
  p->FinishTask(false);
  Settle();
}

TEST_F(MPRDataPanel, ColourSeriesAreRefusedAndADroppedThumbnailIsShown) {
  auto f = Form();
  f->show();
  f->SetUpDataFrame();
  TWinDomainFrame *frame = f->DataFrame();
  MessageCatcher messages;
  nImage *im = second.getActiveImageArray()->getItem(0);
  // The image gets its flag and two more planes of the same pixel count, filled with zeros, and
  // the series gets its own flag. Both flags are set, so that image and series agree on being
  // coloured.
  im->isColour = true;
  im->greenPixels.reset(new int16_t[im->pixelCount]());
  im->bluePixels.reset(new int16_t[im->pixelCount]());
  second.imageSeries.RGBimages = true;
  frame->DisplayDomain("b");
  EXPECT_EQ(f->getDomain(), &d);
  ASSERT_EQ(messages.texts.size(), 1u);
  EXPECT_EQ(messages.texts[0],
            "You can not visualize RGB (colored) images in the MPR viewer. Drag the dataset "
            "onto the 3D window to display these images.");
  // With the flags cleared, the same series is accepted below. The earlier refusal therefore came
  // from the colour alone and left nothing behind that blocks it.
  second.imageSeries.RGBimages = false;
  im->isColour = false;
  // A thumbnail dropped on a view: the active thumbnail's series is shown.
  frame->Thumbnails()[1]->fMouseDown(Qt::LeftButton, QPoint(1, 1));
  frame->DisplayActiveThumbnail();
  EXPECT_EQ(f->getDomain(), &second);
  EXPECT_TRUE(f->IsBuilt());
}

// The fibre view of the DTI mode as the data panel sees it: the series under the fibres.
class FibreView : public TDiffusionDomainInterface {
public:
  // Only this pair holds state, and the tests read the outcome from ref. The remaining overrides
  // exist so that the class can be created; they do nothing or return a fixed neutral value.
  void ChangeRefDomain(WinDomainInterface *d) override { ref = d; }
  WinDomainInterface *GetRefDomain() override { return ref; }
  WinDomainInterface *ref = nullptr;

  void SetCurrentPosition(double, double, double) override {}
  void SetSliceIndex(int, int) override {}
  void ProjectView(int) override {}
  void SetPlaneOpacity(float) override {}
  void SetHasFibers(bool) override {}
  void SetHasOverlay(bool) override {}
  void AddCurrentVoi(VoxelList *) override {}
  void SetVolumeClippingRange(int, double) override {}
  void SetVolumeClippingPlanesPos(int, double *) override {}
  void SetActiveVolumeClippingPlane(int) override {}
  void SetWindowLevel(double, double) override {}
  void SetZoomFactor(float) override {}
  void VoiOn() override {}
  void VoiOff() override {}
  void RoiOn() override {}
  void RoiOff() override {}
  void SetExportFormat(int) override {}
  void SetHasDTIOverlay(bool) override {}
  VoiType GetVoiType(int) override { return AND; }
  int GetCurrentVoiIndex() override { return 0; }
  FiberGroup *GetFiberGroup(int) override { return nullptr; }
  int GetCurrentGroupIndex() override { return 0; }
  VoiType GetPendingVoiType() override { return AND; }
  bool HasFibers() override { return false; }
  bool GetPlaneVisibility(int) override { return false; }
  int GetSliceIndex(int) override { return 0; }
  float GetPlaneOpacity() override { return 1; }
  float GetFiberOpacity() override { return 1; }
  bool GetHideOverlays() override { return false; }
  bool GetVolumeView() override { return false; }
  void GetVolumeClippingPlanesPos(int, double *) override {}
  int GetActiveVolumeClippingPlane() override { return 0; }
  void GetWindowLevel(double &, double &) override {}
  float GetAzimuthRot() override { return 0; }
  float GetElevationRot() override { return 0; }
  float GetRollRot() override { return 0; }
  float GetZoomFactor() override { return 1; }
  bool GetZoomIn() override { return false; }
  EAnimationOutput GetAnimationOutput() override { return ImageStack; }
  int GetAnimationSteps() override { return 1; }
  float GetCameraAngle(int) override { return 0; }
  std::string GetVoiDescription() override { return {}; }
  float GetVoxelFAValue(short *) override { return 0; }
  float GetTrackingFAThreshold() override { return 0; }
  int GetExportFormat() override { return 0; }
  bool GetHasDTIOverlay() override { return false; }
  bool GetDTIOpacityControl() override { return false; }
};

TEST_F(MPRDataPanel, AnotherPatientsDroppedThumbnailIsShownOnlyWithYes) {
  // Both series get the same patient number and differ only in the name, so a different name alone
  // has to be enough to raise the question.
  for (auto [series, name] : {std::pair{&d, "Doe^Jane"}, std::pair{&second, "Roe^Rick"}}) {
    ImageList *images = series->getActiveImageArray();
    for (int i = 0; i < images->Count(); ++i)
      velm_test::NamePatient(images->getItem(i), "42", name);
  }
  auto f = Form();
  f->show();
  f->SetUpDataFrame();
  TWinDomainFrame *frame = f->DataFrame();
  frame->Thumbnails()[1]->fMouseDown(Qt::LeftButton, QPoint(1, 1));
  // The refusal must come first: it leaves the old series shown, so the same drop asks again in
  // the second round. After a yes the patient would already be the dropped one. A fresh answers
  // object per round keeps the count at one.
  for (bool yes : {false, true}) {
    velm_test::PatientAnswers answers(yes);
    frame->DisplayActiveThumbnail();
    EXPECT_EQ(answers.questions.size(), 1u) << yes;
    EXPECT_EQ(f->getDomain(), yes ? &second : &d) << yes;
  }
}

// "View in 3D window" puts another patient's series under the fibres only
// after the question; a series of the same patient goes at once.
TEST_F(MPRDataPanel, ViewIn3DAsksBeforeAnotherPatientsSeriesGoesUnderTheFibres) {
  auto patient = [](WinDomain &series, const char *name) {
    ImageList *images = series.getActiveImageArray();
    for (int i = 0; i < images->Count(); ++i)
      velm_test::NamePatient(images->getItem(i), "42", name);
  };
  patient(d, "Doe^Jane");
  patient(second, "Roe^Rick");
  auto f = Form();
  f->show();
  f->SetUpDataFrame();
  TWinDomainFrame *frame = f->DataFrame();
  FibreView fibres;
  fibres.ref = &d;
  // The frames instance is shared and keeps a plain pointer to this local object, so it has to be
  // set back to null at the end of the test, before the object goes out of scope.
  TInteractionFrames::GetInstance()->SetDiffusionDomainIF(&fibres);
  frame->Thumbnails()[1]->fMouseDown(Qt::LeftButton, QPoint(1, 1));
  // The entry's state is refreshed for the active thumbnail first, because trigger() on a disabled
  // QAction does nothing and the checks below would then see no question at all.
  frame->ViewIn3DActionUpdate();
  ASSERT_TRUE(frame->ViewIn3DItem->isEnabled());
  for (bool yes : {false, true}) {
    velm_test::PatientAnswers answers(yes);
    frame->ViewIn3DItem->trigger();
    EXPECT_EQ(answers.questions.size(), 1u) << yes;
    EXPECT_EQ(fibres.ref, yes ? &second : &d) << yes;
  }
  // Now number and name agree in both series. The reference goes back to the first series, since
  // the last round had already put the second one under the fibres and a command without effect
  // would pass unnoticed.
  patient(second, "Doe^Jane");
  fibres.ref = &d;
  velm_test::PatientAnswers answers;
  frame->ViewIn3DItem->trigger();
  EXPECT_TRUE(answers.questions.empty());
  EXPECT_EQ(fibres.ref, &second);
  TInteractionFrames::GetInstance()->SetDiffusionDomainIF(nullptr);
}

} // namespace
