// The main window's commands: its action list with menus and tool bars, the
// update cycle over the command rules, the loading roads into image windows
// and windowless domains, the drop target and the message map.

#include "app/ui/TMainForm.h"

#include "app/MainActionRules.h"
#include "app/domain/LinkedWindows.h"
#include "app/domain/WinDomain.h"
#include "app/domain/WinDomainContainer.h"
#include "app/fileio/DicomFileIO.h"
#include "app/mpr/ui/TMPRForm.h"
#include "app/ui/TAboutForm.h"
#include "app/ui/TBaseWin.h"
#include "io/ImageRead.h"
#include "parameters/GeneralSettings.h"
#include "parameters/RoiAttrib.h"
#include "parameters/ui/TGenSettingsForm.h"
#include "pixstore/BaseWinInterface.h"
#include "pixstore/TPaletteManager.h"
#include "platform/rtl/Exception.h"
#include "seriesdesk/ui/SeriesBrowsers.h"
#include "tagkit/DicomIO.h"
#include "utilities/Clipboard.h"
#include "utilities/HelpSeriesdesk.h"
#include "utilities/MessageSink.h"
#include "utilities/NApplicationGlobals.h"
#include "utilities/RunFeedback.h"
#include "utilities/ui/TGeneralDialogForm.h"
#include "utilities/ui/TIconManager.h"
#include "utilities/ui/TUiGlobals.h"
#include "utilities/ui/WindowPlacement.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QComboBox>
#include <QDesktopServices>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QMouseEvent>
#include <QStatusBar>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <new>
#include <optional>
#include <typeinfo>
#include <vector>

namespace {

// One row of the command table. BuildActions makes a QAction from it whose object name is `name`,
// and Action() finds the command again by that string, so names must be unique among the form's
// children. The strings may be empty but not null, because the first character is read: an empty
// hint lets the tool tip fall back to the caption, and empty keys mean no shortcut.
struct ActionEntry {
  const char *name, *caption, *hint, *keys;
  bool checkable;
};

// Every command of the action list besides the module launchers, which the
// form makes first.
const ActionEntry kActions[] = {
    {"fFileOpenAction", "File &Open...", "Open Image File(s) using std. Win. dialog", "Ctrl+O", false},
    {"fFileOpenDcmAction", "&DICOM Reader...", "Load images from Dicom Reader ", "Ctrl+D", false},
    {"fFileOpenSpmAction", "NIfTI file Reader...", "Open NIfTI images via the file manager", "Ctrl+N", false},
    {"fFileSplitMosaicAction", "Split mosaic...", "", "", false},
    {"fFileCloseAllAction", "&Close All", "Close all image windows", "", false},
    {"fFileSaveAction", "&Save to file...", "Save image(s) or other data", "Ctrl+V", false},
    {"fEditCopyToClpbdAction", "&Copy", "Copy current image to clipboard", "Ctrl+C", false},
    // Ctrl+N and Ctrl+V belong to the File menu's commands; these show them only.
    {"fEditDuplicateAction", "to &New Window", "Duplicate current image in separate window", "", false},
    {"fEditCopyColbarAction", "Copy Colorbar", "Copy colorbar to clipboard", "", false},
    {"fEditDeleteAction", "&Delete Image", "Delete current image from series", "Ctrl+Del", false},
    {"fModifyLevelWidthAction", "Intensity/Contrast...", "Change image intensity/contrast", "Ctrl+W", false},
    {"fModifySmoothAction", "&Smooth", "Smooth (interpolate) image", "", true},
    {"fModifyZoomAction", "&Zoom", "Zoom image", "", true},
    {"fModifyPanAction", "Pan", "Pan zoomed image", "", true},
    {"fModifyImgSizeAction", "Expand image", "Enlarge image size ", "Ctrl+E", false},
    {"fModifyGreyPalAction", "Greyscale", "Set default greyscale palette", "", true},
    {"fModifyPerfPalAction", "Perfusion", "Set perfusion palette", "", true},
    {"fModifyHotPalAction", "Hot", "", "", true},
    {"fModifyCardPalAction", "Cardiac", "", "", true},
    {"fModifyFlowPalAction", "Flow", "", "", true},
    {"fModifyBonePalAction", "Bone", "", "", true},
    {"fModifyJetPalAction", "Jet", "", "", true},
    {"fModifyModelPalAction", "Model", "", "", true},
    {"fModifyInvPalAction", "Inverte &Palette", "", "", true},
    {"fModiyDcmEditAction", "Image Header Edit...", "Edit (and anonymize) Dicom/Analyze header", "", false},
    {"fModifyPixelEditorAction", "fModifyPixelEditorAction", "Pixel Editing", "", true},
    {"fViewInfoAction", "&Image Info...", "View image header info", "Ctrl+I", false},
    {"fViewMovieAction", "&Movie", "Run series as movie", "", false},
    {"fViewZoomPanAction", "Zoom/Pan Info...", "Show Zoom/Pan Info window", "", false},
    {"fMeasureRoiMeasureAction", "&Measure ", "Measure pixel statistics from Region of Interest", "", true},
    {"fMeasureRoiStatAction", "ROI &Statistics", "Display ROI statistics", "", true},
    {"fMeasureRoiHistAction", "ROI &Histogram", "Display ROI histogram window", "Ctrl+H", true},
    {"fMeasureRoiBufferAction", "ROI Buffer", "Show ROI Buffer", "", true},
    {"fMeasureRoiCurveAction", "ROI &Intensity Curves", "Show ROI intensity curve(s)", "", false},
    {"fMeasureRoiLdBfrAction", "Load...", "Load ROI Buffer and apply to active data set", "", false},
    {"fMeasureRoiSvBfrAction", "Save...", "Save current ROI buffer to disk", "", false},
    {"fMeasureRoiToBfrAction", "ROI->Buffer", "Save current ROI to buffer", "Ctrl+R", false},
    {"fMeasureRoiClrBfrAction", "Clear", "Clear content of the ROI buffer", "", false},
    {"fMeasureRoiLdAction", "Load...", "Load single ROI from disk", "", false},
    {"fMeasureRoiSvAction", "Save...", "Save current ROI to disk", "", false},
    {"fMeasureRoiCpAction", "Copy", "Copy current ROI to clipboard", "Ctrl+K", false},
    {"fMeasureRoiPstAction", "Paste", "Paste ROI from clipboard", "", false},
    {"fMeasureRoiMskAction", "ROI Mask...",
     "Clear (null) all pixels inside or outside current ROI or make 1/0 mask", "", false},
    {"fMeasureLnPrflAction", "Draw", "Draw intensity profile along selected line", "", true},
    {"fMeasureLinePrflCopyAction", "Copy", "", "Ctrl+Alt+K", false},
    {"fMeasureLinePrfPasteAction", "Paste", "", "Ctrl+Alt+V", false},
    {"fMeasureDistAction", "&Distance", "Measure distance", "", true},
    {"fProcessMprAction", "&Multi Planar Reconstruction...", "Launch multi-planar reconstruction tool", "",
     false},
    {"fProcessArthmAction", "Image Arithmetics...", "Perform arithmetic image operations", "Ctrl+A", false},
    {"fProcessClpsAction", "Image &Collapse", "Collapse all images into compsite (average) image", "", false},
    {"fProcessSbtrAction", "SubtractAction", "Subtract all images from current", "", false},
    {"fProcessSegmAction", "Segmentation...", "Segment image(s)  based on pixel thresholding", "", false},
    {"fProcessRslcAction", "Reslice", "Reslice motion corrected SPM volumes", "", false},
    {"fProcessGsSmoothAction", "Gaussian Smoothing...", "Gaussian Smoothing", "", false},
    {"fProcessMPRrfmAction", "MPRreformat", "", "Ctrl+F", false},
    {"fOptionsGnrlAction", "General options...", "Edit general options", "", false},
    {"fWindowCscdAction", "&Cascade", "", "", false},
    {"fWindowTlAction", "&Tile", "", "", false},
    {"fWindowMinAllAction", "&Minimize All", "", "", false},
    {"fHelpManualAction", "Users manual", "", "F1", false},
    {"fWebAction", "Velmorane Resources", "", "", false},
};

// The shortcut a command shows in its menu without owning the key.
const std::pair<const char *, const char *> kSharedKeys[] = {{"fEditDuplicateAction", "Ctrl+N"},
                                                             {"fMeasureRoiPstAction", "Ctrl+V"}};

// The ROI shape items and the button images of the shapes.
const char *const kRoiShapes[5] = {"Ellipse", "Rectangular", "Freehand", "Polygon", "Scatter"};
// Runs parallel to kRoiShapes and is indexed by the same shape number. For shape 1 the item is
// "Rectangular" and the measure button gets picture 60. A new shape needs an entry in both arrays,
// and the bounds of 5 used with them must follow.
const int kRoiShapeImages[5] = {25, 60, 29, 57, 63};

// A class name for a message, without namespace.
std::string ClassNameOf(const std::exception &e) {
  // The demangler returns a buffer from malloc, hence std::free as the deleter. A non-zero status
  // leaves the raw type name in use, so the caller gets some text either way. typeid looks at the
  // thrown object itself, so a subclass caught by its base reports its own name.
  int status = 0;
  std::unique_ptr<char, void (*)(void *)> name(
      abi::__cxa_demangle(typeid(e).name(), nullptr, nullptr, &status), std::free);
  std::string n = status == 0 && name ? name.get() : typeid(e).name();
  // Keeps what follows the last "::". For "plat::EAbort" rfind gives 4 and the text from position
  // 6 is "EAbort"; a name without "::" is returned whole.
  const size_t colons = n.rfind("::");
  return colons == std::string::npos ? n : n.substr(colons + 2);
}

// Passes null through, so callers can chain it to ActiveImageWin() and test a single pointer.
WinDomain *DomainOfWin(TBaseWin *win) { return win ? win->getDomain() : nullptr; }

const char *const kReadingError = "An error occurred when reading file!";

// The window of a series that was loaded without one.
class TDomainWin : public TBaseWin {
public:
  // Takes a domain that already exists instead of making one. CreateImageWin(WinDomain *) uses it
  // for domains that are not derived; the derived ones get a TDerivedWin.
  TDomainWin(QWidget *owner, WinDomain *domain) : TBaseWin(owner, domain) {}
  bool IamADerivedWin() const override { return false; }
};

} // namespace

// ---- Building

QAction *TMainForm::Action(const char *name) const { return findChild<QAction *>(name); }

// Works in a fixed order: first the commands of the table, then the menus and tool bars that look
// them up by name, last the handlers. The module launchers, the tool bars, the palette box and the
// tool bar, plug-in and ROI menus must exist before the call, since they are used here and not
// created. It is meant for one call per form: a second one would add another set of commands under
// the same names.
void TMainForm::BuildActions() {
  for (const ActionEntry &entry : kActions) {
    auto *a = new QAction(entry.caption, this);
    a->setObjectName(entry.name);
    a->setStatusTip(entry.hint);
    // "fFileSplitMosaicAction" has an empty hint, for example, so its tool tip is "Split
    // mosaic...".
    a->setToolTip(*entry.hint ? entry.hint : entry.caption);
    if (*entry.keys)
      a->setShortcut(QKeySequence(entry.keys));
    a->setCheckable(entry.checkable);
    // Registers the command with the main window itself, which is what makes its shortcut work
    // without a menu entry. "fEditCopyToClpbdAction" depends on this: the menu holds only a proxy
    // for it and no tool bar shows it, so Ctrl+C reaches it through this line.
    addAction(a);
  }
  // The menu shows the key; the File menu's command receives it.
  for (const auto &[name, keys] : kSharedKeys) {
    Action(name)->setShortcut(QKeySequence(keys));
    // Ctrl+N already belongs to "fFileOpenSpmAction" and Ctrl+V to "fFileSaveAction". Qt treats
    // one key on two commands of the same window as ambiguous and triggers neither, so the second
    // holder gets the narrower widget context.
    Action(name)->setShortcutContext(Qt::WidgetShortcut);
  }
  // These marks are the starting values of the two ROI views. UpdateActions hands a command's
  // present mark to its rule as ownChecked, so the rules see them from the first cycle on.
  Action("fMeasureRoiStatAction")->setChecked(true);
  Action("fMeasureRoiHistAction")->setChecked(true);

  // A menu item with a caption of its own that runs a command.
  auto item = [this](QMenu *menu, const char *name, const char *caption, const char *hint = nullptr) {
    // A proxy is needed where the menu words a command differently from its tool button, as with
    // "Colorbar" in the Copy submenu for "Copy Colorbar". The proxy has no logic of its own, so
    // rules and handlers are attached to the target alone.
    QAction *target = Action(name);
    QAction *proxy = menu->addAction(caption);
    // The suffix keeps the names apart: Action("fEditCopyColbarAction") must go on finding the
    // command and not its menu item.
    proxy->setObjectName(QString(name) + "Item");
    proxy->setStatusTip(hint ? hint : target->statusTip());
    proxy->setCheckable(target->isCheckable());
    // The item shows the command's key; the command receives it.
    proxy->setShortcut(target->shortcut());
    proxy->setShortcutContext(Qt::WidgetShortcut);
    // trigger() does nothing on a disabled command, so the proxy cannot get round the target's
    // enabled state.
    connect(proxy, &QAction::triggered, target, [target] { target->trigger(); });
    // State flows one way, from target to proxy. Caption and status tip are left out on purpose of
    // the proxy, which has its own. The copy happens only when the target changes, so a state the
    // target had before the proxy was made is not taken over until its next change. setChecked()
    // does not emit triggered, so no loop arises with the connection above.
    connect(target, &QAction::changed, proxy, [target, proxy] {
      proxy->setEnabled(target->isEnabled());
      proxy->setVisible(target->isVisible());
      proxy->setChecked(target->isChecked());
      proxy->setIcon(target->icon());
    });
    return proxy;
  };
  // Names are looked up as object names and must belong to commands that exist by now; an entry
  // starting with '-' becomes a separator instead.
  auto add = [this](QMenu *menu, std::initializer_list<const char *> names) {
    for (const char *name : names)
      if (*name == '-')
        menu->addSeparator();
      else
        menu->addAction(Action(name));
  };

  QMenuBar *bar = menuBar();
  bar->clear();
  QMenu *file = bar->addMenu("&File");
  add(file, {"fFileOpenAction", "fFileOpenDcmAction"});
  item(file, "fFileOpenSpmAction", "NiFTI Reader...", "Open NiFTI images via file reader");
  add(file, {"fFileOpenDcmDbAction", "fFileOpenWizardAction", "-", "fFileSplitMosaicAction", "-",
             "fFileCloseAllAction", "fFileSaveDbAction", "fFileSaveAction", "-", "fFileExitAction"});
  QMenu *edit = bar->addMenu("&Edit");
  QMenu *copy = edit->addMenu("Copy");
  item(copy, "fEditCopyToClpbdAction", "to &Clipboard");
  add(copy, {"fEditDuplicateAction"});
  item(copy, "fEditCopyColbarAction", "Colorbar");
  add(edit, {"fEditDeleteAction"});
  QMenu *modify = bar->addMenu("&Modify");
  add(modify, {"fModifyLevelWidthAction", "fModifySmoothAction", "-", "fModifyZoomAction", "fModifyPanAction",
               "-", "fModifyImgSizeAction"});
  QMenu *palette = modify->addMenu("Palette");
  add(palette,
      {"fModifyGreyPalAction", "fModifyPerfPalAction", "fModifyHotPalAction", "fModifyCardPalAction",
       "fModifyFlowPalAction", "fModifyBonePalAction", "fModifyJetPalAction", "fModifyModelPalAction", "-"});
  item(palette, "fModifyInvPalAction", "Invert &Palette");
  add(modify, {"-", "fModiyDcmEditAction"});
  QMenu *view = bar->addMenu("&View");
  add(view, {"fViewInfoAction", "fViewMovieAction", "fViewZoomPanAction", "-"});
  // This menu, like PluginMenu further down, is only put in its place here; its items come from
  // elsewhere.
  view->addMenu(ToolbarsMenu);
  QMenu *measure = bar->addMenu("Me&asure");
  QMenu *roi = measure->addMenu("&ROI");
  add(roi, {"fMeasureRoiMeasureAction"});
  QMenu *roiView = roi->addMenu("View");
  add(roiView, {"fMeasureRoiStatAction", "fMeasureRoiHistAction"});
  item(roiView, "fMeasureRoiBufferAction", "ROI Buffer", "Display ROI Buffer");
  item(roiView, "fMeasureRoiCurveAction", "ROI &Intensity Curves", "Display ROI intensity curve(s)");
  add(roi->addMenu("ROI Buffer"), {"fMeasureRoiLdBfrAction", "fMeasureRoiSvBfrAction",
                                   "fMeasureRoiToBfrAction", "fMeasureRoiClrBfrAction"});
  add(roi->addMenu("Current ROI"),
      {"fMeasureRoiLdAction", "fMeasureRoiSvAction", "fMeasureRoiCpAction", "fMeasureRoiPstAction"});
  add(roi, {"fMeasureRoiMskAction"});
  add(measure->addMenu("&Line Profile"),
      {"fMeasureLnPrflAction", "fMeasureLinePrflCopyAction", "fMeasureLinePrfPasteAction"});
  add(measure, {"fMeasureDistAction"});
  add(bar->addMenu("&Process"), {"fProcessMprAction", "-", "fProcessArthmAction", "-", "fProcessSegmAction",
                                 "fProcessRslcAction", "fProcessGsSmoothAction", "fProcessMPRrfmAction"});
  bar->addMenu(PluginMenu);
  add(bar->addMenu("&Options"), {"fOptionsGnrlAction"});
  add(bar->addMenu("&Window"), {"fWindowCscdAction", "fWindowTlAction", "fWindowMinAllAction"});
  QMenu *help = bar->addMenu("&Help");
  add(help, {"fHelpManualAction"});
  // Added through its member pointer because it is not a row of kActions.
  help->addAction(fHelpAboutAction);
  add(help, {"fWebAction"});

  // Tool bars, buttons in order.
  auto buttons = [this](QToolBar *tools, std::initializer_list<const char *> names) {
    for (const char *name : names)
      tools->addAction(Action(name));
  };
  // Emptied first, so the buttons stand exactly in the order of the list below.
  DataToolBar->clear();
  buttons(DataToolBar,
          {"fFileOpenDcmAction", "fFileOpenSpmAction", "fFileOpenDcmDbAction", "fFileOpenWizardAction",
           "fFileSaveAction", "fEditDeleteAction", "fEditDuplicateAction", "fViewInfoAction"});
  buttons(EditToolBar, {"fModifyImgSizeAction", "fModifyZoomAction", "fModifyPanAction",
                        "fModifySmoothAction", "fModifyLevelWidthAction"});
  fRoiShapeBtn = new QToolButton(this);
  fRoiShapeBtn->setObjectName("fRoiShapeBtn");
  // As default action the measure command lends the button its icon and check mark. UpdateActions
  // relies on this: giving the command the picture of the current shape changes the button too. A
  // click on the button runs the command, and only the arrow beside it opens the shape menu.
  fRoiShapeBtn->setDefaultAction(Action("fMeasureRoiMeasureAction"));
  fRoiShapeBtn->setMenu(ROIPopupMenu);
  fRoiShapeBtn->setPopupMode(QToolButton::MenuButtonPopup);
  MeasureToolBar->addWidget(fRoiShapeBtn);
  buttons(MeasureToolBar,
          {"fMeasureRoiToBfrAction", "fMeasureRoiCurveAction", "fMeasureLnPrflAction", "fMeasureDistAction"});
  // Puts the two commands in front of whatever the bar already holds. With buttons A and B
  // present, the first insertion gives Movie, A, B and the second goes before index 1: Movie,
  // reconstruction, A, B. On an empty bar value() yields null, and insertAction() then appends.
  VisualToolBar->insertAction(VisualToolBar->actions().value(0), Action("fViewMovieAction"));
  VisualToolBar->insertAction(VisualToolBar->actions().value(1), Action("fProcessMprAction"));
  buttons(ArithmeticToolBar, {"fProcessArthmAction", "fProcessClpsAction", "fProcessSbtrAction"});
  buttons(PreProcessingToolBar, {"fModifyPixelEditorAction", "fProcessGsSmoothAction"});
  PaletteComboBox->setToolTip("Select active color palette");

  // An action group is exclusive by default, so checking one shape unchecks the others.
  // UpdateActions counts on that and checks only the current one.
  auto *shapes = new QActionGroup(this);
  for (int i = 0; i < 5; ++i) {
    QAction *shape = ROIPopupMenu->addAction(kRoiShapes[i]);
    // Gives names such as "Ellipse1". UpdateActions builds the same string to find the item, so
    // the two must be changed together.
    shape->setObjectName(QString(kRoiShapes[i]) + "1");
    shape->setCheckable(true);
    shape->setChecked(i == 0);
    shapes->addAction(shape);
    // Listens to triggered and not to toggled: UpdateActions also checks these items, and that
    // must not come back as a choice by the user.
    connect(shape, &QAction::triggered, this, [this, i] { SetRoiShape(i); });
  }

  // Execute handlers.
  auto on = [this](const char *name, auto handler) {
    // triggered comes from a click, a key or trigger(), never from setChecked(), so the marks that
    // UpdateActions sets do not run commands. The toggling handlers below read the old state from
    // the domain and not from the action's mark, which makes the domain the one place where the
    // state lives.
    connect(Action(name), &QAction::triggered, this, handler);
  };
  on("fFileOpenAction", [this] { fOpenClick(); });
  // Browsers this build does not have are not offered.
  Action("fFileOpenDcmAction")->setVisible(DicomBrowserAvailable());
  // Must come after the menus are built: the change signal also hides the proxy item "NiFTI
  // Reader...", which would miss a change made before it existed.
  Action("fFileOpenSpmAction")->setVisible(NiftiBrowserAvailable());
  on("fFileOpenDcmAction", [this] { fFileOpenDcmActionExecute(); });
  on("fFileOpenSpmAction", [this] { fFileOpenSpmActionExecute(); });
  on("fFileSplitMosaicAction", [this] {
    TBaseWin *win = ActiveImageWin();
    if (!win)
      return;
    // A null result means that no new series was made, and then the source window stays as it is.
    // Otherwise it is minimized, if it sits in an MDI frame, and the new series gets its display
    // size.
    if (WinDomainInterface *made = win->getDomain()->splitMosaic(true, false)) {
      if (auto *sub = qobject_cast<QMdiSubWindow *>(win->parentWidget()))
        sub->showMinimized();
      made->setImageSize(Size256);
    }
  });
  on("fFileCloseAllAction", [this] { closeAllImageWindows(); });
  on("fFileSaveAction", [this] { OnActive([](TBaseWin &w) { w.DoSave(); }); });
  on("fEditCopyToClpbdAction", [this] { OnActive([](TBaseWin &w) { w.DoCopy(); }); });
  on("fEditDuplicateAction", [this] { OnActive([](TBaseWin &w) { w.DoDuplicate(); }); });
  on("fEditCopyColbarAction", [this] { OnActive([](TBaseWin &w) { w.DoCopyColorbar(); }); });
  on("fEditDeleteAction", [this] { OnActive([](TBaseWin &w) { w.DoDeleteImage(); }); });
  on("fModifyLevelWidthAction", [this] { OnActive([](TBaseWin &w) { w.DoChangeWinLW(); }); });
  on("fModifySmoothAction", [this] {
    OnActive([](TBaseWin &w) { w.getDomain()->setSmooth(!w.getDomain()->getSmoothOn(), true); });
  });
  on("fModifyZoomAction",
     [this] { OnActive([](TBaseWin &w) { w.getDomain()->setZoom(!w.getDomain()->getZoomOn(), true); }); });
  on("fModifyPanAction",
     [this] { OnActive([](TBaseWin &w) { w.getDomain()->setPan(!w.getDomain()->getPanOn()); }); });
  on("fModifyImgSizeAction", [this] {
    OnActive([](TBaseWin &w) {
      DisplaySize next;
      // `next` holds a usable size only when the call returns true; otherwise the window keeps its
      // present size.
      if (NextDisplaySize(w.getDomain()->getImageSize(), next))
        w.ChangeImSize(next);
    });
  });
  // Connects the palette commands by asking the rule table which palette type a name stands for.
  // Names whose type lies outside 0 to 7 are passed over. `type` is captured by value, so each
  // handler keeps the number of its own round.
  for (int type = 0; type < 8; ++type)
    for (const std::string &name : MainActionRuleNames())
      if (PaletteTypeOfAction(name) == type)
        on(name.c_str(), [this, type] { SetPaletteActionExecute(static_cast<PaletteType>(type)); });
  on("fModifyInvPalAction", [this] {
    OnActive([](TBaseWin &w) { w.getDomain()->setPaletteInverted(!w.getDomain()->getPaletteInverted()); });
  });
  on("fModifyPixelEditorAction", [this] {
    OnActive([](TBaseWin &w) {
      // The toggle goes first, because pixelEditorOn is read below as the new state: on opens the
      // overlay for editing, off asks whether the overlay is to go. Whatever the answer, the
      // bitmap is refreshed at the end.
      w.togglePixelEditorMode();
      WinDomain &d = *w.getDomain();
      if (d.pixelEditorOn) {
        w.ModifyOverlay();
      } else if (showGeneralMessage(itWarning, dtYesNo, "Velmorane",
                                    std::string("You are now closing Pixel editor.") +
                                        "\n\nDo you want to remove the overlay from the image?") == 6) {
        d.deleteOverlay(true);
      }
      d.notifyUpdateBitmap();
    });
  });
  on("fViewInfoAction", [this] { OnActive([](TBaseWin &w) { w.DoDisplayInfo(); }); });
  on("fModiyDcmEditAction", [this] { OnActive([](TBaseWin &w) { w.DoEditDicom(); }); });
  on("fMeasureRoiStatAction", [this] { OnActive([](TBaseWin &w) { w.DoShowRoiData(); }); });
  on("fMeasureRoiBufferAction", [this] { OnActive([](TBaseWin &w) { w.toggleShowRoiBuffer(); }); });
  on("fViewMovieAction", [this] {
    OnActive([](TBaseWin &w) {
      // Asked again at the moment of the click, since the command's enabled state dates from the
      // last update cycle.
      if (w.getDomain()->canMovie())
        w.DoMovie();
    });
  });
  on("fViewZoomPanAction", [this] { OnActive([](TBaseWin &w) { w.DoShowZoomInfo(); }); });
  on("fMeasureRoiMeasureAction",
     [this] { OnActive([](TBaseWin &w) { w.getDomain()->setRoi(!w.getDomain()->getRoiOn()); }); });
  on("fMeasureRoiHistAction", [this] {
    OnActive([](TBaseWin &w) { w.getDomain()->setRoiHistogram(!w.getDomain()->showHistogram); });
  });
  on("fMeasureRoiCurveAction", [this] {
    OnActive([](TBaseWin &w) {
      if (w.getDomain()->canShowRoiCurve())
        w.getDomain()->showRoiCurve(true);
    });
  });
  on("fMeasureRoiLdBfrAction", [this] { OnActive([](TBaseWin &w) { w.getDomain()->loadRoiBuffer(); }); });
  on("fMeasureRoiSvBfrAction", [this] { OnActive([](TBaseWin &w) { w.getDomain()->saveRoiBuffer(); }); });
  on("fMeasureRoiToBfrAction",
     [this] { OnActive([](TBaseWin &w) { w.getDomain()->roiToBuffer(0xFFFFFF); }); });
  on("fMeasureRoiClrBfrAction", [this] { OnActive([](TBaseWin &w) { w.getDomain()->clearRoiBuffer(); }); });
  // The flag separates two pairs of commands that share the domain's methods: true for Load and
  // Save, which work with a file, and false for Copy and Paste, which use the clipboard.
  on("fMeasureRoiLdAction", [this] { OnActive([](TBaseWin &w) { w.getDomain()->loadRoiPos(true); }); });
  on("fMeasureRoiSvAction", [this] { OnActive([](TBaseWin &w) { w.getDomain()->saveRoiPos(true); }); });
  on("fMeasureRoiCpAction", [this] { OnActive([](TBaseWin &w) { w.getDomain()->saveRoiPos(false); }); });
  on("fMeasureRoiPstAction", [this] { OnActive([](TBaseWin &w) { w.getDomain()->loadRoiPos(false); }); });
  on("fMeasureRoiMskAction", [this] { OnActive([](TBaseWin &w) { w.DoImageRoiMask(); }); });
  on("fMeasureLnPrflAction", [this] {
    OnActive([](TBaseWin &w) { w.getDomain()->setLineProfile(!w.getDomain()->getLineProfileOn()); });
  });
  on("fMeasureLinePrflCopyAction",
     [this] { OnActive([](TBaseWin &w) { w.getDomain()->copyLineProfile(); }); });
  on("fMeasureLinePrfPasteAction", [this] {
    OnActive([](TBaseWin &w) {
      w.getDomain()->pasteLineProfile();
      w.getLine();
    });
  });
  on("fMeasureDistAction", [this] {
    OnActive([](TBaseWin &w) { w.getDomain()->setMeasureDistance(!w.getDomain()->getDistanceOn()); });
  });
  on("fProcessMprAction", [this] {
    // The domain comes from the plug-in host and not from ActiveImageWin(). Without a host,
    // `active` stays null; launchMPR then raises a viewer that is already open or reports that
    // there is no image.
    WinDomainInterface *active = nullptr;
    if (TPluginManagerModule *host = TPluginManagerModule::peekInstance())
      active = host->getActiveDomainIF();
    launchMPR(active);
  });
  on("fProcessArthmAction", [this] { OnActive([](TBaseWin &w) { w.DoImageArithm(); }); });
  on("fProcessClpsAction", [this] { OnActive([](TBaseWin &w) { w.DoCollapse(); }); });
  on("fProcessSbtrAction", [this] { OnActive([](TBaseWin &w) { w.DoSubtract(); }); });
  on("fProcessSegmAction", [this] { OnActive([](TBaseWin &w) { w.getDomain()->setSegment(true); }); });
  on("fProcessRslcAction", [this] { OnActive([](TBaseWin &w) { w.getDomain()->reslice(); }); });
  on("fProcessGsSmoothAction", [this] { OnActive([](TBaseWin &w) { w.getDomain()->doGaussSmooth(); }); });
  on("fProcessMPRrfmAction", [this] { runMPRReformat(); });
  on("fOptionsGnrlAction", [this] {
    TGenSettingsForm settings(this);
    // Only an accepted dialog with a changed voxel setting leads to an update, and only the active
    // window's domain receives it.
    if (settings.exec() == QDialog::Accepted && settings.UserChangedVoxel())
      if (WinDomain *d = DomainOfWin(ActiveImageWin()))
        d->doUpdateGenParameters();
  });
  on("fWindowCscdAction", [this] { MdiArea->cascadeSubWindows(); });
  on("fWindowTlAction", [this] { TileSideBySide(); });
  on("fWindowMinAllAction", [this] {
    for (QMdiSubWindow *child : MdiArea->subWindowList())
      child->showMinimized();
  });
  on("fHelpManualAction", [] { HelpSeriesdesk::getInstance()->displayManual(); });
  on("fWebAction",
     [] { QDesktopServices::openUrl(QUrl(QStringLiteral(VELMORANE_RESOURCES_SITE "HelpAll/Velmorane/"))); });
  // activated is emitted for a choice by the user and not for setCurrentIndex(). That lets
  // setPaletteCombo() run in every update cycle without setting the window's palette again each
  // time.
  connect(PaletteComboBox, QOverload<int>::of(&QComboBox::activated), this,
          [this] { PaletteComboBoxChange(); });

  statusBar()->showMessage("Load image(s) using Explorer drag&drop, <File><Open> or <File><Dicom Reader>");
  setAcceptDrops(true);
  // Clicks on the empty area between the image windows go to the viewport and not to the form, so
  // eventFilter() has to be installed there.
  MdiArea->viewport()->installEventFilter(this);
}

// shownPictures remembers the last picture number per command. An icon set directly on an action
// bypasses that record, and a later call with the remembered number would then change nothing, so
// pictures of these commands should go through here.
void TMainForm::SetPicture(QAction *action, int image) {
  // Set only on a change: a new icon is a change the menus and buttons redraw for.
  auto shown = shownPictures.find(action);
  if (shown != shownPictures.end() && shown->second == image)
    return;
  const QIcon icon = TIconManager::Icon(image);
  // A missing picture leaves the old icon and is not recorded, so the next call tries again.
  if (icon.isNull())
    return;
  action->setIcon(icon);
  shownPictures[action] = image;
}

// Finds the window when the command runs and not when the handler is connected, and does nothing
// without one; the commands can therefore take a reference and skip the null test. The template is
// defined in this source file, so only code in it can use it.
template <class F> void TMainForm::OnActive(F command) {
  if (TBaseWin *win = ActiveImageWin())
    command(*win);
}

// ---- Update cycle

TBaseWin *TMainForm::ActiveImageWin() const {
  // The current child stays the one the commands act on while another
  // window of the program (a browser, a tool window) has the focus.
  QMdiSubWindow *child = MdiArea->currentSubWindow();
  // Gives null when no child is current and also when the current child holds something other than
  // an image window.
  return child ? qobject_cast<TBaseWin *>(child->widget()) : nullptr;
}

void TMainForm::TileSideBySide() {
  // The image windows keep their display sizes: side by side from the left,
  // a new row where the frame's width ends, every row inside the frame; the
  // main window keeps its size.
  std::vector<QMdiSubWindow *> shown;
  // Kept in step with `shown`: entry i of both belongs to the same window, and the places returned
  // below are read with the same index.
  std::vector<QSize> sizes;
  // Creation order keeps the arrangement the same whichever window is active. Hidden and minimized
  // windows take no place and are not moved.
  for (QMdiSubWindow *child : MdiArea->subWindowList(QMdiArea::CreationOrder))
    if (child->isVisible() && !child->isMinimized()) {
      shown.push_back(child);
      sizes.push_back(child->size());
    }
  const std::vector<QPoint> places = placement::TileRows(MdiArea->viewport()->size(), sizes);
  for (size_t i = 0; i < shown.size(); ++i)
    shown[i]->move(places[i]);
}

// Counts every child of the area, including minimized and hidden ones that TileSideBySide() leaves
// out.
int TMainForm::ImageWindowCount() const { return MdiArea->subWindowList().size(); }

// Collects one snapshot of the program's state in `c`, asks the rule of each command what that
// means for it, and then brings the shape items, the size command and the palette box in line with
// the active domain. The rules see only the snapshot, so a new condition has to be added to the
// context first.
void TMainForm::UpdateActions() {
  TBaseWin *win = ActiveImageWin();
  MainActionContext c;
  c.active = DomainOfWin(win);
  c.anyWindow = ImageWindowCount() > 0;
  // Without a window the picture size and the buffer flag keep the defaults of MainActionContext.
  if (win) {
    c.pictureWidth = win->Picture().width;
    c.pictureHeight = win->Picture().height;
    c.roiBufferViewOpen = win->ValueBufferWinShown();
  }
  c.clipboardHasText = !clipboard().getText().empty();
  c.loading = CurrentImageWinLoaders::getNumberOfLoadingFrames() != 0;
  // The commands without a rule that act on the active series, and the palette box.
  for (const char *name : {"fFileSplitMosaicAction", "fProcessMPRrfmAction"})
    Action(name)->setEnabled(!c.loading);
  PaletteComboBox->setEnabled(!c.loading);
  // The host's active domain is held apart from c.active, as the two come from different sources.
  // The cast yields null when the host returns nothing or an object that is no WinDomain.
  if (TPluginManagerModule *host = TPluginManagerModule::peekInstance())
    c.hostActiveDomain = dynamic_cast<WinDomain *>(host->getActiveDomainIF());
  for (const std::string &name : MainActionRuleNames()) {
    QAction *a = Action(name.c_str());
    if (!a)
      continue;
    // The context is shared by all rounds of the loop, so this field must be set anew before each
    // rule; otherwise a rule would see the mark of the command before it.
    c.ownChecked = a->isChecked();
    const MainActionState s = MainActionRule(name, c);
    a->setEnabled(s.enabled);
    // A rule that does not set the mark leaves it as the user or a handler put it.
    if (s.setsChecked && a->isCheckable())
      a->setChecked(s.checked);
  }
  if (c.active) {
    // New regions take the shape of the active window's editor.
    const RoiType shape = c.active->getActiveRoiType();
    // The active domain overwrites the shared shape in every cycle. A shape chosen by the user
    // must therefore reach the domain as well, which SetRoiShape does through updateRoiShape(); a
    // choice left only in RoiAttrib would be replaced here.
    RoiAttrib::GetInstance()->roiType = shape;
    // Guards the two arrays of five: a shape value outside 0 to 4 leaves the menu and the picture
    // alone.
    if (shape >= 0 && shape < 5) {
      if (QAction *item = findChild<QAction *>(QString(kRoiShapes[shape]) + "1"))
        item->setChecked(true);
      SetPicture(Action("fMeasureRoiMeasureAction"), kRoiShapeImages[shape]);
    }
    const ImageSizeLabel label = ImageSizeCommandLabel(c.active->getImageSize());
    // The caption changes with the display size, because the command steps to the next one; text,
    // hint and picture come from one label so that they agree.
    QAction *size = Action("fModifyImgSizeAction");
    size->setText(QString::fromStdString(label.caption));
    size->setStatusTip(QString::fromStdString(label.hint));
    size->setToolTip(QString::fromStdString(label.hint));
    SetPicture(size, label.imageIndex);
    setPaletteCombo();
  }
}

// ---- Palette and ROI shape

void TMainForm::SetPaletteActionExecute(PaletteType type) {
  OnActive([type](TBaseWin &w) { w.DoSetPalette(type); });
}

void TMainForm::setPaletteCombo() {
  // Without an active window the box keeps its last entry.
  if (WinDomain *d = DomainOfWin(ActiveImageWin()))
    PaletteComboBox->setCurrentIndex(TPaletteManager::UnderlayPaletteTypeToIndex(d->getActivePaletteType()));
}

// Applies the box's entry to the active window. Besides the user's choice, both CreateImageWin
// methods call it right after setPaletteCombo(), so that a new window is given the palette the box
// has just taken from its domain.
void TMainForm::PaletteComboBoxChange() {
  TBaseWin *win = ActiveImageWin();
  if (!win)
    return;
  // Colour images are not given a palette: the box goes back to its first entry and DoSetPalette()
  // is not reached. setCurrentIndex() does not emit activated, so this method is not called again.
  if (win->getDomain()->hasRGBimages()) {
    PaletteComboBox->setCurrentIndex(0);
    return;
  }
  win->DoSetPalette(TPaletteManager::UnderlayIndexToPaletteType(PaletteComboBox->currentIndex()));
}

void TMainForm::SetRoiShape(int shape) {
  // `shape` is the index into kRoiShapes and is cast without a check, so callers must pass 0 to 4.
  // With no window open the choice is only stored, until an active domain brings its own shape in
  // UpdateActions.
  RoiAttrib::GetInstance()->roiType = static_cast<RoiType>(shape);
  if (WinDomain *d = DomainOfWin(ActiveImageWin()))
    d->updateRoiShape();
}

// ---- Image windows

bool TMainForm::CreateImageWin(plat::TStringList *files, LoadProgressCallback progress, void *userData,
                               bool isDicom) {
  if (!files)
    return false;
  // Off for the length of the load. The catch-all below lets the usual failures run on to the line
  // that enables it again, so no early return may be added in between.
  fRoiShapeBtn->setEnabled(false);
  // A guarded pointer, because the window could be destroyed while it loads. It then reads as
  // null, which the clean-up and the final test both check.
  QPointer<TMainWin> win;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  bool kept = false;
  try {
    win = new TMainWin(this);
    // Reads the layout from the file only when the caller gave none, that is, with one DICOM file
    // and 1/1/1. A multi-frame file opened on its own thus gets its real counts, while a layout of
    // 2 echoes and 10 slices from the browser is left as it is. The results go into the members
    // and stay there until the next load sets them.
    if (isDicom && files->Count() == 1 && echoes == 1 && slices == 1 && dynamics == 1) {
      DicomIO io;
      io.MultiframeScrollSortParameters(files->Get(0), &echoes, &slices, &dynamics);
    }
    // The window is placed in the MDI area before loading starts, so a failed load leaves a
    // visible frame that has to be removed below.
    ShowImageWindow(win, MdiArea);
    win->LoadImages(files, echoes, slices, dynamics, progress, userData);
    if (ActiveImageWin()) {
      setPaletteCombo();
      PaletteComboBoxChange();
    }
    // Set only after the last step that may throw; every exception leaves it false and so leads to
    // the clean-up.
    kept = true;
  } catch (const std::bad_alloc &) {
    // During a batch run the case's messages name the failure, and the case
    // counts as refused.
    RunFeedback::Tell(itWarning, "Too many images loaded: Out of memory!");
  } catch (const EEncapsulatedDocument &) {
    // A document, not a reading error: the reader has written it out already.
  } catch (const plat::EAbort &e) {
    // Handlers are tried from top to bottom, so the types with a message of their own stand above
    // the general ones. This one shows the class name and the text, as in "EAbort: ...".
    RunFeedback::Tell(itWarning, ClassNameOf(e) + ": " + e.Message());
  } catch (const EDamagedFile &e) {
    // The parentheses are needed: they make a std::string of "\n" and the message first, as two
    // plain character pointers cannot be added.
    RunFeedback::Tell(itError, kReadingError + ("\n" + e.Message()));
  } catch (const plat::Exception &) {
    RunFeedback::Tell(itError, kReadingError);
  } catch (...) {
    RunFeedback::Tell(itError, kReadingError);
  }
  if (!kept && win) {
    // The frame is fetched before the window is deleted, since the window can no longer be asked
    // afterwards. If the failure came before the window had a frame, the parent is not a
    // QMdiSubWindow and must not be deleted.
    QWidget *frame = win->parentWidget();
    delete win.data();
    if (qobject_cast<QMdiSubWindow *>(frame))
      delete frame;
  }
  // The caller's list is emptied after success and failure alike, so anything needed from it, such
  // as the count, has to be read before the call.
  files->Clear();
  QApplication::restoreOverrideCursor();
  fRoiShapeBtn->setEnabled(true);
  if (!kept || !win)
    return false;
  WinDomain *d = win->getDomain();
  // The flag is false for a mosaic series and true for any other.
  d->setContainerName("", !d->isMosaic());
  return true;
}

void TMainForm::CreateImageDomain(plat::TStringList *files, LoadProgressCallback progress, void *userData,
                                  bool isDicom) {
  (void)isDicom; // one file always describes its own layout here
  if (!files)
    return;
  // Owns the domain until loading has succeeded; an exception on the way destroys it.
  std::unique_ptr<WinDomain> domain;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  try {
    domain = std::make_unique<WinDomain>();
    // Unlike the road with a window, this one reads the layout of a single file even when the
    // caller supplied counts, and overwrites them.
    if (files->Count() == 1) {
      DicomIO io;
      io.MultiframeScrollSortParameters(files->Get(0), &echoes, &slices, &dynamics);
    }
    domain->loadImages(files, echoes, slices, dynamics, progress, userData);
    domain->setContainerName("", !domain->isMosaic());
    // Stands last in the block on purpose: released any earlier, the domain would have no owner if
    // a following step threw.
    domain.release(); // the registry holds it as its current domain
  } catch (const std::bad_alloc &) {
    RunFeedback::Tell(itWarning, "Too many images loaded: Out of memory!");
  } catch (const plat::Exception &e) {
    RunFeedback::Tell(itWarning, ClassNameOf(e) + ": " + e.Message());
  } catch (...) {
    RunFeedback::Tell(itError, kReadingError);
  }
  // Reached after every handled failure too, so the list is emptied and the wait cursor, which Qt
  // keeps on a stack, is taken off exactly once.
  files->Clear();
  QApplication::restoreOverrideCursor();
}

void TMainForm::CreateImageWin(WinDomain *domain) {
  // A domain that already has a window is left alone, so a repeated request does not open a second
  // one.
  if (!domain || domain->isVisual())
    return;
  TBaseWin *win = nullptr;
  if (domain->isDerivedWin())
    win = new TDerivedWin(this, domain);
  else
    win = new TDomainWin(this, domain);
  ShowImageWindow(win, MdiArea);
  // Sent after the window is shown, so the window is already in place when the domain announces
  // its dimensions.
  domain->notifyUpdateSeriesDim();
  if (ActiveImageWin()) {
    setPaletteCombo();
    PaletteComboBoxChange();
  }
}

void TMainForm::loadImages(plat::TStringList *files, int e, int s, int d, bool noWindow,
                           LoadProgressCallback progress, void *userData, bool isDicom) {
  // The layout travels through these members: CreateImageWin and CreateImageDomain take no counts
  // but read them from here, so they must be set before either call.
  echoes = e;
  slices = s;
  dynamics = d;
  if (!files)
    return;
  if (noWindow)
    CreateImageDomain(files, progress, userData, isDicom);
  else
    CreateImageWin(files, progress, userData, isDicom);
}

// ---- The reformat viewer

void TMainForm::launchMPR(WinDomain *domain) {
  // There is one viewer at a time. An open one is restored and brought to the front, and the
  // domain passed in is then ignored, even if it is a different one.
  if (mprForm) {
    mprForm->showNormal();
    mprForm->setEnabled(true);
    mprForm->show();
    mprForm->raise();
    mprForm->activateWindow();
    return;
  }
  // The viewer's planes are sized from the middle image: a series must hold one.
  if (!domain || !domain->getActiveImageArray() || domain->getActiveImageArray()->Count() == 0) {
    showGeneralMessage(itError, dtOK, "Velmorane", "The series holds no image.");
    return;
  }
  auto *form = new TMPRForm(this, domain);
  mprForm = form;
  // A plain pointer that does not notice when the domain goes away. It is to be used only for
  // comparison and together with mprForm, as getMPRWin() does.
  mprDomain = domain;
  KeepAboveMainWindow(form);
  form->show();
  form->setWindowTitle("Multi-Planar Reformat");
}

// A null pointer or an object that is no WinDomain arrives as null in the other overload, which
// reports it unless a viewer is open.
void TMainForm::launchMPR(WinDomainInterface *domain) { launchMPR(dynamic_cast<WinDomain *>(domain)); }

TMPRForm *TMainForm::getMPRWin(WinDomain *domain) {
  // Returns the viewer only to the domain it was opened for; any other domain gets null although a
  // viewer exists.
  return mprForm && mprDomain == domain ? qobject_cast<TMPRForm *>(mprForm.data()) : nullptr;
}

void TMainForm::runMPRReformat() {
  // An open viewer is left undisturbed, and the command then does nothing. Going on would replace
  // mprForm and lose track of that viewer.
  if (mprForm)
    return;
  WinDomainInterface *active = nullptr;
  if (TPluginManagerModule *host = TPluginManagerModule::peekInstance())
    active = host->getActiveDomainIF();
  auto *form = new TMPRForm(this, dynamic_cast<WinDomain *>(active));
  // The form is deleted by hand below, so closing it during the copy must not delete it as well.
  form->setAttribute(Qt::WA_DeleteOnClose, false);
  // Registered for the length of the run, so getMPRWin() finds the form while it copies its
  // images. The domain is taken from the form itself, not from the pointer handed to it.
  mprForm = form;
  mprDomain = form->getDomain();
  // Showing the form makes Qt create its window and deliver its show event before the copy starts;
  // it is then hidden, and the copy works without a visible viewer.
  form->show();
  form->showMinimized();
  form->hide();
  form->fCopyAllToMainActionExecute();
  delete form;
  mprForm = nullptr;
  // mprForm becomes null by itself when the form is deleted, but this plain pointer does not and
  // has to be reset.
  mprDomain = nullptr;
}

// ---- Open commands and browsers

void TMainForm::fOpenClick() {
  // The members still hold the layout of the last load, so they go back to 1/1/1 before a new
  // choice.
  echoes = slices = dynamics = 1;
  QFileDialog dialog(
      this, "", "",
      "DICOM (.dcm/.dc) (*.dcm *.dc);;NIfTI-1 (.nii) (*.nii);;JPEG (.jpg/.jpeg) (*.jpg *.jpeg);;"
      "Bitmap (.bmp) (*.bmp);;Raw (.raw) (*.raw);;All files (*)");
  dialog.setObjectName("FileOpenDialog1");
  dialog.selectFile("Open Files");
  dialog.setFileMode(QFileDialog::ExistingFiles);
  dialog.setDefaultSuffix("dcm");
  if (dialog.exec() != QDialog::Accepted)
    return;
  plat::TStringList chosen;
  for (const QString &f : dialog.selectedFiles())
    chosen.Add(f.toStdString());
  // Each chosen file counts as one slice: 12 files load as 1 echo, 12 slices and 1 dynamic. This
  // has to precede the load, which empties the list.
  slices = chosen.Count();
  CreateImageWin(&chosen, nullptr, nullptr, false);
}

void TMainForm::LMDFMDrop1FMDragDrop(int count, const QStringList &files) {
  plat::TStringList list;
  for (const QString &f : files)
    list.Add(f.toStdString());
  echoes = 1;
  slices = list.Count();
  dynamics = 1;
  if (count <= 0)
    return;
  // On false the load has already dealt with any message, and the steps below must not run, as the
  // current domain could be an earlier series.
  if (!CreateImageWin(&list, nullptr, nullptr, false))
    return;
  WinDomain *d = WinDomainContainer::getInstance()->GetCurrentDomain();
  // The sorting and geometry steps below are for series that do not come from NIfTI.
  if (!d || d->imageSeries.fromNifti)
    return;
  // Sorting goes first so that the following steps work on the series in its new order; the jump
  // to the first image comes last and shows the result.
  d->sortImages(true);
  d->extractDicomImageGeometry();
  d->set4D(true, false);
  d->scrollAndUpdate(0, true);
}

void TMainForm::dragEnterEvent(QDragEnterEvent *event) {
  // Without this acceptance Qt does not deliver the drop, so drags that carry no URLs are turned
  // away here.
  if (event->mimeData()->hasUrls())
    event->acceptProposedAction();
}

void TMainForm::dropEvent(QDropEvent *event) {
  QStringList files;
  // Remote URLs are skipped. If nothing local remains, the count is 0 and LMDFMDrop1FMDragDrop
  // returns before it opens a window.
  for (const QUrl &url : event->mimeData()->urls())
    if (url.isLocalFile())
      files << url.toLocalFile();
  event->acceptProposedAction();
  LMDFMDrop1FMDragDrop(files.size(), files);
}

bool TMainForm::eventFilter(QObject *watched, QEvent *event) {
  // A click on the frame's background unlinks every linked window.
  if (watched == MdiArea->viewport() && event->type() == QEvent::MouseButtonPress)
    LinkedWindows::getInstance()->unlinkAllWindows();
  // The click is observed, not consumed: returning true after the unlinking would keep it from the
  // MDI area.
  return QMainWindow::eventFilter(watched, event);
}

// ---- Messages

void TMainForm::Dispatch(TMessage &message) {
  switch (message.Msg) {
  case 0x823A:
    // Only forgets the viewer and deletes nothing. The next launchMPR() then builds a new one
    // instead of raising the old. The two browser messages that clear their pointers below work in
    // the same way.
    mprForm = nullptr;
    mprDomain = nullptr;
    break;
  case 0x8244:
    niftiBrowser = nullptr;
    break;
  case 0x824E:
    CmAcrLoadAll();
    break;
  case 0x8258:
    CmAcrLoadSelected();
    break;
  case 0x8262:
    dicomBrowser = nullptr;
    break;
  case 0x826C:
    CmDcmLoadAll();
    break;
  case 0x8276:
    CmDcmLoadSelected();
    break;
  case 0x827B:
    CmDcmLoadNotSelected();
    break;
  case 0x8640:
    // Does the same as the "fModifyInvPalAction" command, and like it has no effect without an
    // active image window.
    OnActive([](TBaseWin &w) { w.getDomain()->setPaletteInverted(!w.getDomain()->getPaletteInverted()); });
    break;
  default:
    break;
  }
}

// ---- The browsers' hand-over

void TMainForm::fFileOpenDcmActionExecute() {
  // A browser that is still open is reused, with its state, and not created a second time.
  if (dicomBrowser) {
    dicomBrowser->showNormal();
    dicomBrowser->raise();
    dicomBrowser->activateWindow();
    return;
  }
  // The result may be null, in which case nothing is shown and the next call tries again. The
  // owner is set before show(), so the window has it from its first appearance.
  dicomBrowser = NewDicomBrowser(this);
  if (dicomBrowser) {
    KeepAboveMainWindow(dicomBrowser);
    dicomBrowser->show();
  }
}

void TMainForm::KeepAboveMainWindow(QWidget *window) {
  // As the browsers were owned forms.
  TUiGlobals::KeepAboveMainForm(window);
}

void TMainForm::fFileOpenSpmActionExecute() {
  if (niftiBrowser) {
    niftiBrowser->showNormal();
    niftiBrowser->setEnabled(true);
    niftiBrowser->show();
    niftiBrowser->raise();
    niftiBrowser->activateWindow();
    // A reused browser may show an old listing, so its folder is brought up to date; a new one
    // needs no such step here. The member is a plain QWidget pointer, hence the cast.
    if (auto *browser = dynamic_cast<NiftiBrowserWindow *>(niftiBrowser.data()))
      browser->UpdateCurrentDir();
    return;
  }
  niftiBrowser = NewNiftiBrowser(this);
  if (niftiBrowser) {
    KeepAboveMainWindow(niftiBrowser);
    niftiBrowser->show();
  }
}

namespace {

// The reader stays open, but not over the series it has just loaded: beside
// the new window, made smaller where the work area has no room for it whole.
// (Minimised, it would take the main window, its owner, along.)
void UncoverLoaded(QMdiArea *images, QWidget *reader) {
  QMdiSubWindow *loaded = images->currentSubWindow();
  if (!reader || !loaded || !reader->isVisible() || reader->isMinimized())
    return;
  // The loaded window lies inside the MDI area while the reader is a top-level window, so the
  // rectangle is converted to screen coordinates before the two are compared.
  const QRect target(loaded->mapToGlobal(QPoint(0, 0)), loaded->size());
  const QRect frame = reader->frameGeometry();
  if (!frame.intersects(target))
    return;
  const QMargins margins = TUiGlobals::FrameMargins(reader);
  // The smallest frame the reader may shrink to. With a size hint of 200 x 300 and margins of 8
  // left, right and below and 30 above, the floor of 320 x 240 gives 320 x 300, and the margins
  // make it 336 x 338.
  const QSize minimum = reader->minimumSizeHint().expandedTo(QSize(320, 240)).grownBy(margins);
  // The search works with outer frames, whereas setGeometry() expects the area inside the frame,
  // so the margins come off again. If no place is found, the reader stays where it is.
  if (std::optional<QRect> at = placement::Beside(TUiGlobals::WorkArea(), frame.size(), minimum, target))
    reader->setGeometry(at->marginsRemoved(margins));
}

} // namespace

void TMainForm::CmDcmLoadAll() {
  if (auto *browser = dynamic_cast<DicomBrowserWindow *>(dicomBrowser.data())) {
    // The browser fills in the three counts while the argument is evaluated, so they are set
    // before CreateImageWin reads them. Should the browser be gone, the cast gives null and the
    // message has no effect.
    CreateImageWin(browser->GetAllFileNames(&echoes, &slices, &dynamics), nullptr, nullptr, true);
    UncoverLoaded(MdiArea, dicomBrowser);
  }
}

void TMainForm::CmDcmLoadSelected() {
  if (auto *browser = dynamic_cast<DicomBrowserWindow *>(dicomBrowser.data())) {
    // The selection comes without counts, so those of an earlier load must not linger. With a
    // single selected file, CreateImageWin then reads the layout from the file itself.
    echoes = slices = dynamics = 1;
    CreateImageWin(browser->GetSelectedFileNames(), nullptr, nullptr, true);
    UncoverLoaded(MdiArea, dicomBrowser);
  }
}

void TMainForm::CmDcmLoadNotSelected() {
  if (auto *browser = dynamic_cast<DicomBrowserWindow *>(dicomBrowser.data())) {
    echoes = slices = dynamics = 1;
    CreateImageWin(browser->GetNOTSelectedFileNames(), nullptr, nullptr, true);
    UncoverLoaded(MdiArea, dicomBrowser);
  }
}

void TMainForm::CmAcrLoadAll() {
  if (auto *browser = dynamic_cast<NiftiBrowserWindow *>(niftiBrowser.data())) {
    // Resets the layout as for a DICOM selection, but the load is called with isDicom false, so
    // the counts stay 1/1/1 even for a single file. The browser is not moved aside afterwards.
    echoes = slices = dynamics = 1;
    CreateImageWin(browser->GetAllFileNames(), nullptr, nullptr, false);
  }
}

void TMainForm::CmAcrLoadSelected() {
  if (auto *browser = dynamic_cast<NiftiBrowserWindow *>(niftiBrowser.data())) {
    echoes = slices = dynamics = 1;
    CreateImageWin(browser->GetSelectedFileNames(), nullptr, nullptr, false);
  }
}
