// Windows of their own placed by their frames inside the work area.

#include "utilities/ui/TUiGlobals.h"

#include "plugins/actmap/BOLDAttrib.h"
#include "plugins/actmap/tests/BoldTestSupport.h"
#include "plugins/actmap/ui/ActmapWindows.h"
#include "plugins/actmap/ui/TBoldForm.h"
#include "utilities/MessageSink.h"
#include "utilities/NApplicationGlobals.h"
#include "utilities/ui/TGaussSmoothForm.h"
#include "utilities/ui/TGeneralDialogForm.h"
#include "utilities/ui/TMessageBoxes.h"
#include "utilities/ui/tests/UiTestEnv.h"

#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QInputDialog>
#include <QMainWindow>
#include <QMdiArea>
#include <QMenuBar>
#include <QMessageBox>
#include <QTimer>
#include <QToolBar>
#include <QWidget>
#include <QWindow>

#include <gtest/gtest.h>

#include <functional>

namespace {

TEST(UiGlobals, FramesArePlacedInsideTheWorkArea) {
  const QRect screen(0, 30, 1280, 770); // a panel along the top
  const QMargins frame(4, 24, 4, 4);
  const struct {
    QSize client;
    QPoint wanted, client_at;
  } cases[] = {
      {{600, 400}, {100, 100}, {104, 124}},  // fits: the frame where asked, the client inside it
      {{600, 400}, {0, 0}, {4, 54}},         // the title bar below the panel, not above the edge
      {{600, 400}, {1000, 600}, {676, 396}}, // moved back until the frame's far edges fit
      {{600, 400}, {-50, -30}, {4, 54}},
      {{1400, 900}, {200, 200}, {4, 54}}, // larger than the area: the title bar stays in it
  };
  for (const auto &c : cases)
    EXPECT_EQ(TUiGlobals::ClientPlace(screen, c.client, frame, c.wanted), c.client_at)
        << c.wanted.x() << "," << c.wanted.y();
}

TEST(UiGlobals, WindowsCentreOnTheirOwnerWithinTheWorkArea) {
  QWidget owner;
  owner.setGeometry(100, 100, 600, 400);
  owner.show();
  QWidget tool(&owner, Qt::Window);
  tool.resize(200, 100);
  TUiGlobals::CentreOn(&tool, &owner);
  const QPoint off = tool.geometry().center() - owner.frameGeometry().center();
  EXPECT_LE(off.manhattanLength(), 2) << off.x() << "," << off.y();
  TUiGlobals::MoveInsideWorkArea(&tool, -500, -500);
  EXPECT_TRUE(TUiGlobals::WorkArea().contains(tool.frameGeometry())) << "the frame inside";
}

// A message belongs to the window the user works in, also one that stays on
// top (a curve window), and stays on top itself. It blocks every window, and
// is transient for none: the window manager keeps it above each of them, so
// it never opens, nor goes, where no click reaches it.
TEST(UiGlobals, MessagesOpenAboveTheActiveWindowWhateverStaysOnTop) {
  QWidget main;
  QWidget *const before = NApplicationGlobals::GetInstance()->mainForm;
  NApplicationGlobals::GetInstance()->mainForm = &main;
  main.show();
  QWidget curves(nullptr, Qt::Window | Qt::WindowStaysOnTopHint);
  curves.show();
  QApplication::setActiveWindow(&curves);
  ASSERT_EQ(TUiGlobals::MessageOwner(), &curves);

  QWidget *owner = nullptr;
  bool onTop = false, shown = false;
  QWindow *boxTransient = curves.windowHandle();
  QTimer::singleShot(0, [&] {
    auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
    if (!box)
      return;
    owner = box->parentWidget();
    onTop = box->windowFlags() & Qt::WindowStaysOnTopHint;
    shown = box->isVisible();
    boxTransient = box->windowHandle() ? box->windowHandle()->transientParent() : nullptr;
    box->accept();
  });
  TMessageBoxes::ShowMessage("No series has been selected.");
  EXPECT_EQ(owner, &curves);
  EXPECT_TRUE(onTop);
  EXPECT_TRUE(shown);
  EXPECT_EQ(boxTransient, nullptr);

  // The program's own message box: not the window's child, and transient for
  // no single window either.
  QWindow *transient = curves.windowHandle();
  TGeneralDialogForm::ModalHook() = [&](TGeneralDialogForm &dialog) {
    transient = dialog.windowHandle() ? dialog.windowHandle()->transientParent() : nullptr;
    EXPECT_EQ(dialog.parentWidget(), nullptr);
    EXPECT_TRUE(dialog.windowFlags() & Qt::WindowStaysOnTopHint);
  };
  TGeneralDialogForm::InstallAsMessageSink();
  QApplication::setActiveWindow(&curves);
  showGeneralMessage(itInformation, dtOK, "", "X-axis scale must be set to 'Image Time'");
  TGeneralDialogForm::ModalHook() = nullptr;
  setMessageSink(nullptr);
  EXPECT_EQ(transient, nullptr);

  // Without an active window: the main form.
  curves.hide();
  QApplication::setActiveWindow(nullptr);
  EXPECT_EQ(TUiGlobals::MessageOwner(), &main);
  NApplicationGlobals::GetInstance()->mainForm = before;
}

// Whatever their owner (a normal window, one that stays on top, none), modal
// windows open above the windows that stay on top; windows that do not block
// the program keep their own layer. A window that blocks the program is
// transient for no single window while it shows (the window manager keeps it
// above every window of the program, those that stay on top included, however
// they are raised), or for the blocking window it opens from (above that one,
// which takes it along): so is a message shown as a dialog closes, when no
// window is active (the DCE window's Options, then Cancel), and the same
// message shown again. A window that is only sometimes modal (the BOLD window
// as a series' settings) gives the hint back when it closes, so that as the
// analysis window it does not stay above every window, and is transient for
// its own owner again; a dialog that stays on top by itself keeps its hint.
TEST(UiGlobals, ModalWindowsOpenAboveTheWindowsThatStayOnTop) {
  QWidget images(nullptr, Qt::Window), curves(nullptr, Qt::Window | Qt::WindowStaysOnTopHint);
  images.show();
  curves.show();
  FakeSeries series(4, 4, 1, 3);
  ActmapWindows bold;
  bold.CreateWindow(&series, nullptr);
  QWidget *const boldWindow = TBoldForm::GetInstance(&series);
  ASSERT_TRUE(boldWindow);
  GaussSmoothStruct widths;
  widths.voxelX = widths.voxelY = 1;
  widths.voxelZ = 5;
  bool threeD = false;
  TGaussSmoothForm smoothing(&images, &widths, &threeD);
  // The modal windows that others open from: a settings dialog of the window
  // that stays on top, and a wizard of a window that has gone.
  QDialog settings(&curves), wizard;
  settings.setWindowTitle("Kinetic modelling Settings");
  wizard.setWindowTitle("BOLD/DTI Wizard");
  TGeneralDialogForm::InstallAsMessageSink();
  // Opens `inner` from the dialog's modal run, which ends with it.
  auto from = [](QDialog &outer, std::function<void()> inner) {
    QTimer::singleShot(0, &outer, [&outer, inner] {
      inner();
      outer.accept();
    });
    outer.exec();
  };
  // A message as the dialog of the window closes: then no window is active.
  auto afterClosing = [&curves] {
    {
      QDialog options(&curves);
      QTimer::singleShot(0, &options, &QDialog::reject);
      options.exec();
    }
    showGeneralMessage(itWarning, dtOK, "", "Population based AIF assumes conversion of concentration");
  };
  auto type = [](const char *name) { return [name](QWidget &w) { return w.inherits(name); }; };
  auto titled = [](const char *title) { return [title](QWidget &w) { return w.windowTitle() == title; }; };
  const struct {
    const char *site;
    QWidget *owner;
    std::function<void(QWidget *)> open;
    // A window that outlives its modal run, read once `then` has run (and
    // closed after): whether it still stays on top.
    QWidget *after = nullptr;
    std::function<void()> then = nullptr;
    bool keepsHint = false;
    // The modal window to read (the first one without), and the blocking
    // window it opens from.
    std::function<bool(QWidget &)> which = nullptr;
    QWidget *from = nullptr;
  } cases[] = {
      {"dialog", &images, [](QWidget *o) { QDialog(o).exec(); }},
      {"file dialog", &images, [](QWidget *o) { QFileDialog(o, "Save as").exec(); }},
      {"folder dialog", &images, [](QWidget *o) { QFileDialog::getExistingDirectory(o, "Select folder"); }},
      {"text question", nullptr, [](QWidget *o) { QInputDialog::getText(o, "Series Descriptor", "Enter:"); }},
      {"dialog of the stay-on-top window", &curves, [](QWidget *o) { QDialog(o).exec(); }},
      {"message as the dialog of the stay-on-top window closes", &curves, [&](QWidget *) { afterClosing(); },
       nullptr, nullptr, false, type("TGeneralDialogForm")},
      {"the same message again", &curves, [&](QWidget *) { afterClosing(); }, nullptr, nullptr, false,
       type("TGeneralDialogForm")},
      {"message of the window's settings dialog", &curves,
       [&](QWidget *) { from(settings, [] { TMessageBoxes::ShowMessage("Manual not found"); }); }, nullptr,
       nullptr, false, type("QMessageBox"), &settings},
      {"the settings dialog again, as a dialog of its own", &curves, [&](QWidget *) { settings.exec(); },
       nullptr, nullptr, false, titled("Kinetic modelling Settings")},
      {"BOLD window as settings, then as the analysis window", nullptr,
       [&](QWidget *) { bold.ShowAsSettings(&series); }, boldWindow, [&] { bold.ShowWindow(&series); }},
      {"BOLD window as settings again", nullptr, [&](QWidget *) { bold.ShowAsSettings(&series); },
       boldWindow},
      {"BOLD window as settings from the wizard", nullptr,
       [&](QWidget *) { from(wizard, [&] { bold.ShowAsSettings(&series); }); }, boldWindow, nullptr, false,
       titled("BOLD General Linear Model Analysis"), &wizard},
      {"dialog that stays on top by itself", &images, [&](QWidget *) { smoothing.exec(); }, &smoothing,
       nullptr, true},
  };
  for (const auto &c : cases) {
    if (c.after)
      c.after->winId();
    const QWindow *own = c.after ? c.after->windowHandle()->transientParent() : nullptr;
    const uitest::ModalSeen seen = uitest::SeeModalOf([&] { c.open(c.owner); }, c.which);
    EXPECT_TRUE(seen.shown) << c.site;
    EXPECT_TRUE(seen.onTop) << c.site;
    EXPECT_TRUE(seen.nativeOnTop) << c.site;
    EXPECT_EQ(seen.transientParent, c.from ? c.from->windowHandle() : nullptr) << c.site;
    if (!c.after)
      continue;
    if (c.then)
      c.then();
    const uitest::ModalSeen later = uitest::See(*c.after);
    EXPECT_EQ(later.onTop, c.keepsHint) << c.site << ", afterwards";
    EXPECT_EQ(later.nativeOnTop, c.keepsHint) << c.site << ", afterwards (native window)";
    EXPECT_EQ(later.transientParent, own) << c.site << ", afterwards (its own owner)";
    c.after->close();
  }
  setMessageSink(nullptr);
  QDialog tool(&images);
  tool.show();
  EXPECT_FALSE(tool.windowFlags() & Qt::WindowStaysOnTopHint) << "not modal";
  EXPECT_EQ(tool.windowHandle()->transientParent(), images.windowHandle()) << "not modal";
  ActmapWindows::CloseAll();
  BOLDAttrib::ClearInstances();
}

TEST(UiGlobals, WindowsOfTheirOwnOpenBelowTheMainWindowsBarsAndDoNotCoverEachOther) {
  QMainWindow main;
  main.menuBar()->addMenu("File");
  main.addToolBar("Tools")->addAction("Open");
  auto *images = new QMdiArea;
  main.setCentralWidget(images);
  main.setGeometry(TUiGlobals::WorkArea());
  main.show();
  QApplication::processEvents();
  NApplicationGlobals::GetInstance()->mainForm = &main;
  const int top = images->mapToGlobal(QPoint(0, 0)).y();
  ASSERT_GT(top, TUiGlobals::WorkArea().top()) << "the bars take room";
  EXPECT_EQ(TUiGlobals::FreeWorkArea().top(), top);

  QWidget first(nullptr, Qt::Window), second(nullptr, Qt::Window), large(nullptr, Qt::Window);
  first.resize(200, 150);
  second.resize(200, 150);
  TUiGlobals::PlaceInWorkArea(&first);
  first.show();
  TUiGlobals::PlaceInWorkArea(&second);
  second.show();
  EXPECT_GE(first.frameGeometry().top(), top);
  EXPECT_GE(second.frameGeometry().top(), top);
  EXPECT_NE(first.frameGeometry().topLeft(), second.frameGeometry().topLeft());
  // Larger than the room below the bars: made smaller, whole inside it.
  large.resize(TUiGlobals::WorkArea().size() + QSize(100, 100));
  TUiGlobals::PlaceInWorkArea(&large);
  EXPECT_TRUE(TUiGlobals::FreeWorkArea().contains(large.geometry()));
  // A stored position below the bars is kept; one over them is not.
  const QPoint stored(40, top + 20);
  TUiGlobals::PlaceInWorkArea(&first, stored);
  EXPECT_EQ(first.frameGeometry().topLeft(), stored);
  TUiGlobals::PlaceInWorkArea(&first, QPoint(40, 0));
  EXPECT_GE(first.frameGeometry().top(), top);
  NApplicationGlobals::GetInstance()->mainForm = nullptr;
}

} // namespace
