// The reformat window's scan of all planes and the commands of its menus.

#include "app/mpr/ui/TMPRForm.h"

#include "app/domain/WinDomain.h"
#include "app/ui/TBaseWin.h"
#include "app/ui/TMainForm.h"
#include "app/ui/TOverlaySettingsForm.h"
#include "app/ui/TWinLWForm.h"
#include "pixstore/BaseWinInterface.h"
#include "platform/thread/Thread.h"
#include "stagechain/TManCoregDomainInterface.h"
#include "stagechain/ui/TInteractionFrames.h"
#include "utilities/HelpSeriesdesk.h"
#include "utilities/MessageSink.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QFileDialog>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QMenuBar>
#include <QPainter>
#include <QProgressDialog>
#include <QStatusTipEvent>
#include <QTimer>

#include <algorithm>
#include <exception>

// ---- scan of all planes

void TMPRForm::ScanAllPlanes() {
  // A second call during a running scan does nothing, and neither does a call before the volumes
  // are built. The action is disabled here by hand; UpdateCommandStates works out the same state
  // from ScanRunning when it next runs.
  if (!model.IsBuilt() || model.ScanRunning())
    return;
  Action("fResampleAllPlanes")->setEnabled(false);
  model.StartScan();
  // The timer is made on the first scan and reused for later ones. With interval 0 it fires
  // whenever the event loop is free, so painting and input still get their turn between two scan
  // steps.
  if (!scanTimer) {
    scanTimer = new QTimer(this);
    scanTimer->setInterval(0);
    connect(scanTimer, &QTimer::timeout, this, [this] { ServeScan(); });
  }
  scanTimer->start();
}

// The scan's steps run here, on the main thread, between the window's events.
void TMPRForm::ServeScan() {
  plat::CheckSynchronize(5);
  if (!model.ScanRunning()) {
    // The scan may have queued a last step after the call above returned and before ScanRunning
    // turned false. Once the timer is stopped nothing here would serve that step, so the queue is
    // emptied once more first.
    plat::CheckSynchronize(0);
    scanTimer->stop();
    SyncAnnotations();
  }
}

// Returns null when there is no domain or when the derived domain is not a WinDomain, so callers
// must test the result before copying into it. An image window gets a derived window of its own;
// for other components the domain creates the derived one and it is made visible here.
WinDomain *TMPRForm::CopyTarget() {
  if (!domain)
    return nullptr;
  WinDomain *target = nullptr;
  QWidget *window = domain->getComponent();
  if (qobject_cast<TBaseWin *>(window)) {
    // A child of the main window, as every image window.
    auto *derived = new TDerivedWin(window, true);
    ShowImageWindow(derived, window);
    target = derived->getDomain();
  } else {
    target = dynamic_cast<WinDomain *>(domain->newDerivedDomainIF(false, false, true, nullptr));
    if (target)
      target->makeVisible();
  }
  // Beside the new window, as the data panel places itself.
  if (target && target->getComponent()) {
    // A maximised window has to return to its normal state before a move can place it. Only the x
    // position changes: with the new window's left edge at global x 100 and a width of 600, this
    // window goes to x 700 and keeps its y.
    showNormal();
    QWidget *w = target->getComponent();
    move(w->mapToGlobal(QPoint(0, 0)).x() + w->width(), y());
  }
  return target;
}

void TMPRForm::fCopyCurrToMainActionExecute() {
  if (!model.IsBuilt())
    return;
  // Override cursors form a stack in Qt, so each set needs exactly one restore. The early return
  // for an unbuilt model therefore stands before this line, and a null target still runs on to the
  // restore.
  QApplication::setOverrideCursor(Qt::WaitCursor);
  if (WinDomain *target = CopyTarget())
    model.CopyCurrToDomain(*target);
  QApplication::restoreOverrideCursor();
}

void TMPRForm::fCopyAllToMainActionExecute() {
  if (!model.IsBuilt())
    return;
  showNormal();
  QApplication::setOverrideCursor(Qt::WaitCursor);
  if (WinDomain *target = CopyTarget()) {
    // The dialog counts in slice distance, not in slices: the maximum is the plane count times the
    // pixel spacing, and the callback scales its step count the same way. With 256 planes at 0.5
    // the range is 0 to 128, and step 100 shows as 50.
    QProgressDialog dlg("Copying to main...", QString(), 0, static_cast<int>(model.fPlnDim * model.fPxlSpc),
                        this);
    dlg.setCancelButton(nullptr);
    dlg.setMinimumDuration(500);
    const double spacing = model.fPxlSpc;
    // Starting at 0 lets volume 0 run under the dialog's first caption; the first callback with
    // another volume number resets the bar and changes the text.
    int shown = 0;
    model.CopyAllToDomain(*target, [&dlg, &shown, spacing](int volume, int done, int) {
      // Each overlay's copy starts its own run of the dialog.
      if (volume != shown) {
        shown = volume;
        dlg.reset();
        dlg.setLabelText("Copying overlay to main...");
      }
      dlg.setValue(static_cast<int>(done * spacing));
    });
  }
  QApplication::restoreOverrideCursor();
}

void TMPRForm::closeEvent(QCloseEvent *event) {
  // Closing mid-scan: stop it between steps and wait before anything is freed.
  if (scanTimer)
    scanTimer->stop();
  // Runs on each close event, even after the owner has been told, so no scan survives the window.
  // It has to come before the message below, because the owner may let go of the window in answer
  // to it.
  model.StopScan();
  event->accept();
  if (closingSent)
    return;
  FormCloseWarning();
  if (split.maxPanel == 4)
    TogglePanelMaxState(4);
  // Set before the message goes out, so a further close event raised while the owner handles it
  // returns early and the closing is reported once.
  closingSent = true;
  if (auto *main = qobject_cast<TMainForm *>(owner)) {
    TMessage m;
    m.Msg = 0x823A;
    main->Dispatch(m);
  }
}

// ---- commands of the menus

void TMPRForm::CreateCommandActions() {
  // Text behind a tab is drawn in the menu's shortcut column without registering a shortcut. The
  // key is shown to the user while eventFilter does the work; the fourth Win/Level preset below
  // uses the same means.
  QAction *copy = AddAction("fCopyToClpbdAction", "&Copy");
  // Ctrl+C and Ctrl+F4 are taken by the key hook while this window has the key.
  copy->setText("&Copy\tCtrl+C");
  connect(copy, &QAction::triggered, this, [this] { CopyToClipboard(); });
  QAction *all = AddAction("fCopyAllToMainAction", "Copy &all to main", "Ctrl+B");
  QAction *curr = AddAction("fCopyCurrToMainAction", "Copy c&urrent to main", "Ctrl+D");
  connect(all, &QAction::triggered, this, [this] { fCopyAllToMainActionExecute(); });
  connect(curr, &QAction::triggered, this, [this] { fCopyCurrToMainActionExecute(); });

  QAction *dlg = AddAction("fWinLWAction", "Edit Win/Level...", "Ctrl+W");
  connect(dlg, &QAction::triggered, this, [this] {
    // winLWForm is a QPointer and turns null by itself when the form is destroyed. A form that
    // still exists is brought back to the front, and a second one is made only after the first is
    // gone.
    if (winLWForm) {
      winLWForm->show();
      winLWForm->raise();
      return;
    }
    if (!model.IsBuilt())
      return;
    auto *f = new TWinLWForm(this, model.fUdlVol.get());
    winLWForm = f;
    f->show();
  });
  QAction *rst = AddAction("fWinLWRstAction", "Reset Win/Level", "Ctrl+F5");
  connect(rst, &QAction::triggered, this, [this] { SetLWPrst(-1); });
  for (int i = 0; i < 4; ++i) {
    // Names and captions count from 1 while SetLWPrst counts from 0: fWinLWPrst3Action has Ctrl+F3
    // and calls SetLWPrst(2). The value -1, used by the reset action above, is the one call
    // outside 0 to 3.
    QAction *a = AddAction(qPrintable(QString("fWinLWPrst%1Action").arg(i + 1)),
                           QString("Win/Level preset %1").arg(i + 1),
                           i < 3 ? QString("Ctrl+F%1").arg(i + 1) : QString());
    if (i == 3)
      a->setText("Win/Level preset 4\tCtrl+F4");
    connect(a, &QAction::triggered, this, [this, i] { SetLWPrst(i); });
  }

  // An action group is exclusive by default, so checking one order unchecks the other and one of
  // the two stays checked.
  auto *orderGroup = new QActionGroup(this);
  QAction *revert = AddAction("fRevSliceOrderAction", "Revert slice order", "Ctrl+Alt+R", {}, true);
  QAction *invert = AddAction("fInvSliceOrderAction", "Invert slice order", "Ctrl+Alt+I", {}, true);
  for (QAction *a : {revert, invert})
    orderGroup->addAction(a);
  revert->setChecked(true);
  connect(invert, &QAction::triggered, this, [this] {
    model.SetSliceOrder(true);
    Action("fInvSliceOrderAction")->setChecked(true);
  });
  connect(revert, &QAction::triggered, this, [this] {
    model.SetSliceOrder(false);
    Action("fRevSliceOrderAction")->setChecked(true);
  });
  QAction *pxl = AddAction("fViewPxlCrdLblsAction", "Pixel coordinates", "Ctrl+Alt+P", {}, true);
  QAction *mgn = AddAction("fViewMgnCrdLblsAction", "Magnet coordinates", "Ctrl+Alt+A", {}, true);
  // These two are not in an action group because both may be off. Qt has already toggled self when
  // triggered arrives, so isChecked gives the new state: with pixel labels shown, choosing magnet
  // unchecks pixel and sets state 2, and choosing magnet again sets 0. Unchecking other does not
  // emit triggered, so its handler is not called in turn.
  auto labels = [this](QAction *self, QAction *other, int state) {
    other->setChecked(false);
    model.SetCrdLblsState(self->isChecked() ? state : 0);
    SyncAnnotations();
  };
  connect(pxl, &QAction::triggered, this, [labels, pxl, mgn] { labels(pxl, mgn, 1); });
  connect(mgn, &QAction::triggered, this, [labels, pxl, mgn] { labels(mgn, pxl, 2); });

  QAction *load = AddAction("fLoadOverlayAction", "Load...");
  QAction *modify = AddAction("fModifyOverlaysAction", "Modify...", "Ctrl+O");
  QAction *del = AddAction("fDeleteOverlayAction", "Delete", "Del");
  QAction *zero = AddAction("fOvlMinAction", "Zero below threshold", "Ctrl+F10");
  connect(load, &QAction::triggered, this, [this] {
    if (domain)
      domain->loadOverlay();
  });
  connect(modify, &QAction::triggered, this, [this] {
    if (ovlSetForm) {
      ovlSetForm->show();
      ovlSetForm->raise();
      return;
    }
    // Repeats the condition under which UpdateCommandStates enables the action, since that state
    // is refreshed at certain moments only and may lag behind the model.
    if (!model.HasOverlays() || model.fActvComp != 0)
      return;
    // The list is a member because the form receives its address and stays open after this handler
    // has returned. Its pointers are borrowed; the volumes stay owned by model.fOvlVols.
    ovlVolPtrs.clear();
    for (auto &v : model.fOvlVols)
      ovlVolPtrs.push_back(v.get());
    auto *f = new TOverlaySettingsForm(this, &ovlVolPtrs, model.fCurrOvlIndex);
    ovlSetForm = f;
    f->show();
  });
  connect(del, &QAction::triggered, this, [this] { DeleteOverlay(false); });
  connect(zero, &QAction::triggered, this, [this] { model.ZeroBelowThreshold(); });
  QAction *helpAction = AddAction("fHelpAction", "MPR &Help...", "F1");
  connect(helpAction, &QAction::triggered, this, [] { HelpSeriesdesk::getInstance()->displaySection(6, 4); });

  // The co-registration view keys.
  QAction *saveAs =
      AddAction("fSaveAsAction", "Save &As...", {}, "Save As|Saves the data set with a new name");
  connect(saveAs, &QAction::triggered, this, [this] {
    QString selected;
    // An empty name means the dialog was cancelled. The format follows the chosen filter text and
    // not the file extension: a filter starting with "Dicom" gives 2, anything else 1.
    const QString f = QFileDialog::getSaveFileName(this, "Save as", {},
                                                   "NIfTI (.nii) (*.nii);;Dicom (.dcm) (*.dcm)", &selected);
    if (!f.isEmpty())
      SaveAs(f.toStdString(), selected.startsWith("Dicom") ? 2 : 1);
  });

  struct CoregKey {
    const char *name, *caption, *key;
    int which;
  } const keys[] = {{"fCoregCheckerAction", "Overlay as checker board", "F6", 0},
                    {"fCoregHideAction", "Hide overlay", "F7", 1},
                    {"fCoregPreviewAction", "Preview transformation", "F8", 2}};
  for (const CoregKey &k : keys) {
    QAction *a = AddAction(k.name, k.caption, k.key);
    a->setShortcutContext(Qt::WindowShortcut);
    connect(a, &QAction::triggered, this, [which = k.which] {
      // Fetched anew at each key press, because the interface is absent while no manual
      // co-registration runs; the keys then do nothing. Each key reads the current flag and sets
      // its opposite, so no toggle state is kept here that could drift from the domain's.
      TManCoregDomainInterface *c = TInteractionFrames::GetInstance()->GetManCoregDomainIF();
      if (!c)
        return;
      if (which == 0)
        c->SetCheckerBoard(!c->GetCheckerBoard());
      else if (which == 1)
        c->SetHidden(!c->GetHidden());
      else
        c->SetPreview(!c->GetPreview());
    });
  }
}

// The menus of the window and of its views, built from the actions. The
// pop-up's Transform menu also holds the transformation files; its Mode menu
// only MIP and co-registration.
void TMPRForm::BuildMenus(QMenuBar *bar, QMenu *popup) {
  // A non-null bar selects the main menu and popup is then not touched; with a null bar, popup
  // must be valid.
  const bool main = bar != nullptr;
  // Keeps object names distinct between the two menus, such as fTrfMI1 in the main menu and
  // fTrfMI2 in the pop-up.
  const QString suffix = main ? "1" : "2";
  // Both menus hold the same QAction objects, so a check mark or enabled state set once shows in
  // both. The actions must be created before this runs, as Action returns null for a name it does
  // not know.
  auto fill = [this](QMenu *m, std::initializer_list<const char *> names) {
    for (const char *n : names) {
      if (QString(n) == "-")
        m->addSeparator();
      else
        m->addAction(Action(n));
    }
  };
  auto sub = [&](QMenu *parent, const QString &caption, const char *name) {
    QMenu *m = parent->addMenu(caption);
    if (name)
      m->setObjectName(name + suffix);
    return m;
  };
  auto top = [&](const QString &mainCaption, const QString &popupCaption) {
    return main ? bar->addMenu(mainCaption) : popup->addMenu(popupCaption);
  };
  if (main) {
    QMenu *file = bar->addMenu("&File");
    file->setObjectName("fFileMenu");
    fill(file, {"fSaveAsAction", "-", "fImpTrfAction", "fExpTrfAction", "-", "fImpPixLblsAction", "-",
                "fExitAction"});
  }
  // The pop-up has no Edit menu: its entries go straight to the top level, which is why edit is
  // the pop-up itself there.
  QMenu *edit = main ? bar->addMenu("&Edit") : popup;
  fill(edit, {"fCopyToClpbdAction"});
  fill(sub(edit, "Copy to main", "fCopyToMnMI"), {"fCopyAllToMainAction", "fCopyCurrToMainAction"});
  fill(sub(edit, "Intensity/Contrast", nullptr),
       {"fWinLWAction", "fWinLWRstAction", "-", "fWinLWPrst1Action", "fWinLWPrst2Action", "fWinLWPrst3Action",
        "fWinLWPrst4Action"});
  QMenu *transform = sub(edit, "Transform", "fTrfMI");
  fill(transform, {"fRotAction", "fTransAction", "fSclAction", "-", "fRstRotAction", "fRstTransAction",
                   "fRstSclAction", "fRstVtxAction", "fRstTrfAction"});
  if (main)
    fill(edit, {"fResampleAllPlanes"});
  else
    fill(transform, {"-", "fImpTrfAction", "fExpTrfAction"});
  QMenu *view = top("View", "View");
  fill(sub(view, "Coordinate system", "fCoordMI"), {"fViewVolTrfAction", "fViewMgnTrfAction"});
  fill(sub(view, "Interpolation", "fIntrplMI"), {"fIntrplNrNbrAction", "fIntrplTriLnrAction",
                                                 "fIntrplTriCbcAction", "-", "fViewSmplIntrmIntrplAction"});
  fill(sub(view, "Slice order", "fSlcOrdrMI"), {"fRevSliceOrderAction", "fInvSliceOrderAction"});
  fill(sub(view, main ? "Coordinate labels" : "Coordinate lables", "fViewCrdLblsMI"),
       {"fViewPxlCrdLblsAction", "fViewMgnCrdLblsAction"});
  fill(view, {"fViewCrossHairsAction", "fViewOriLabelsAction", "fViewColBarAction", "fViewPixLblsAction"});
  QMenu *mode = top("Mode", "Mode");
  if (main)
    fill(mode,
         {"fMIPAction", "fCoregAction", "fDTIAction", "fBOLDAction", "fReportAction", "fDataPanelAction"});
  else
    fill(mode, {"fMIPAction", "fCoregAction"});
  // The loaded plug-ins may have changed since the menu was last open, so visibility is worked out
  // just before it shows. The Overlay menu refreshes its enabled states in the same way.
  connect(mode, &QMenu::aboutToShow, this, [this] { UpdateModeActions(); });
  QMenu *overlay = top("&Overlay", "Overlay");
  fill(overlay, {"fLoadOverlayAction", "fModifyOverlaysAction", "fDeleteOverlayAction", "fOvlMinAction"});
  connect(overlay, &QMenu::aboutToShow, this, [this] { UpdateCommandStates(); });
  if (main) {
    fill(bar->addMenu("&Help"), {"fHelpAction"});
  } else {
    // An item of the form without a command.
    QAction *report = popup->addAction("Add to report...");
    report->setObjectName("fAddToReportMI");
  }
}

// The switch set by ToggleMenuItems overrides each condition below. With an overlay loaded and
// fActvComp at 1, Modify and Delete are off while the threshold and colour bar actions stay on. A
// disabled action also ignores its shortcut.
void TMPRForm::UpdateCommandStates() {
  const bool on = menuItemsEnabled;
  const bool ovl = model.HasOverlays();
  Action("fModifyOverlaysAction")->setEnabled(on && ovl && model.fActvComp == 0);
  Action("fDeleteOverlayAction")->setEnabled(on && ovl && model.fActvComp == 0);
  Action("fOvlMinAction")->setEnabled(on && ovl);
  Action("fViewPixLblsAction")->setEnabled(on && !model.fPixLbls.empty());
  Action("fViewColBarAction")->setEnabled(on && ovl);
  Action("fResampleAllPlanes")->setEnabled(on && model.IsBuilt() && !model.ScanRunning());
}

void TMPRForm::ImportPixLbls(const std::string &fileName) {
  try {
    model.ImportPixLbls(fileName);
  } catch (const std::exception &e) {
    showGeneralMessage(itError, dtOK, "MPR", e.what());
  }
  // Reached after a failed import too, so the pixel label action matches whatever list the model
  // holds now.
  UpdateCommandStates();
}

void TMPRForm::DisplayHint(const QString &hint) {
  // The long part of a "short|long" hint.
  const int bar = hint.indexOf('|');
  // "Save As|Saves the data set with a new name" shows the part behind the bar; a hint without a
  // bar is shown whole.
  status[3]->setText(bar < 0 ? hint : hint.mid(bar + 1));
}

void TMPRForm::DeleteOverlay(bool all) {
  if (!domain)
    return;
  domain->deleteOverlay(all);
}

void TMPRForm::SetLWPrst(int preset) {
  model.SetLWPrst(preset);
  SyncAnnotations();
}

QImage TMPRForm::CopyToBitmap() {
  // fActvPanel may lie outside the three views; the clamp then takes the nearest one, so 4 gives
  // view 3.
  const int k = std::clamp(model.fActvPanel, 1, 3);
  const TRGBBitmap &pic = model.fViewPics[static_cast<size_t>(k - 1)];
  // A view not yet composed, or a buffer shorter than its size promises, gives a null image. A
  // picture of 256 by 256 needs 196608 bytes.
  if (pic.width <= 0 || pic.pixels.size() < static_cast<size_t>(pic.width) * pic.height * 3)
    return {};
  // The row length is passed explicitly because the rows are packed, while QImage would otherwise
  // expect them padded to four bytes. This constructor only refers to the model's pixels;
  // rgbSwapped makes a separate image, so the painting below leaves the view's own picture
  // unchanged.
  QImage img = QImage(pic.pixels.data(), pic.width, pic.height, pic.width * 3, QImage::Format_RGB888)
                   .rgbSwapped()
                   .convertToFormat(QImage::Format_RGB32);
  const bool cross = Action("fViewCrossHairsAction")->isChecked();
  const bool bar = Action("fViewColBarAction")->isChecked() && model.HasOverlays();
  const bool ori = Action("fViewOriLabelsAction")->isChecked();
  if (!cross && !bar && !ori)
    return img;
  QPainter p(&img);
  p.setPen(QPen(Qt::white, 1, Qt::DotLine));
  p.setBrush(Qt::black);
  // Lines and labels are placed in control coordinates, but the picture has N pixels a side. With
  // N 256 and a control 512 wide, a line at 300 is drawn at 150. The lower bound of 1 avoids a
  // division by zero for a view without a size.
  const int N = model.fPlnDim;
  const MPRModel::ViewGeom &g = model.GetViewGeometry(k);
  if (cross && model.fLineProps[0]) {
    const int x = N * model.VLine(k).fLeft / std::max(1, g.W);
    const int y = model.HLine(k).fTop * N / std::max(1, g.H);
    p.drawLine(x, 0, x, img.height());
    p.drawLine(0, y, img.width(), y);
  }
  if (bar) {
    const QPixmap pm = palImg->pixmap(Qt::ReturnByValue);
    if (!pm.isNull())
      p.drawPixmap(13, 64, pm);
  }
  auto text = [&](const MPRLabel &l, int height, bool italic) {
    if (!l.visible)
      return;
    QFont f("Arial");
    f.setPixelSize(height);
    f.setItalic(italic);
    p.setFont(f);
    p.setPen(l.grey ? QColor(128, 128, 128) : QColor(Qt::white));
    const QFontMetrics fm(f);
    // For a label centred at x 266 in the panel, a view offset of 10, a text width of 20 and the
    // sizes above, lx is (266 - 10 - 10) * 256 / 512 = 123. The position is scaled, the font size
    // is not.
    const QString t = QString::fromStdString(l.text);
    // The label's top left, from its centre in the panel to the picture.
    const int lx = (l.x - g.offX - fm.horizontalAdvance(t) / 2) * N / std::max(1, g.W);
    const int ly = (l.y - g.offY - fm.height() / 2) * N / std::max(1, g.H);
    p.drawText(QRect(lx, ly, fm.horizontalAdvance(t), fm.height()), t);
  };
  if (ori) {
    text(model.fUdlOriLbls[static_cast<size_t>(k - 1)], 25, false);
    text(model.fOvlOriLbls[static_cast<size_t>(k - 1)], 18, true);
  }
  return img;
}

void TMPRForm::CopyToClipboard() {
  const QImage img = CopyToBitmap();
  // A null image leaves the clipboard's present content alone.
  if (!img.isNull())
    QGuiApplication::clipboard()->setImage(img);
}

bool TMPRForm::eventFilter(QObject *watched, QEvent *event) {
  if (event->type() == QEvent::Resize)
    for (int v = 0; v < 3; ++v)
      if (watched == panels[v] && views[v]) {
        // Keeps each view inside the square that PaneSquare gives for its panel. There is no
        // return here, so the panel still handles its own resize.
        const app::detail::MPRRect r = app::detail::PaneSquare(panels[v]->width(), panels[v]->height());
        views[v]->setGeometry(r.left, r.top, r.width, r.height);
      }
  // The interaction pages follow the panel when its splitter moves.
  if (watched == rightPanel && event->type() == QEvent::Resize) {
    // The frames object is shared through GetInstance and may sit in another parent, so it is
    // resized only while it is active and lies in this panel.
    TInteractionFrames *frames = TInteractionFrames::GetInstance();
    if (frames->IsActive() && frames->parentWidget() == rightPanel)
      frames->ResizeToParent();
    return false;
  }
  if (event->type() == QEvent::StatusTip)
    DisplayHint(static_cast<QStatusTipEvent *>(event)->tip());
  if (event->type() != QEvent::KeyPress || !watched->isWidgetType())
    return QWidget::eventFilter(watched, event);
  // The cast relies on the isWidgetType test above, which has already sent other objects to the
  // base class.
  auto *w = static_cast<QWidget *>(watched);
  // Only keys meant for this window or one of its children (its pages).
  if (w->window() != this && !isAncestorOf(w))
    return QWidget::eventFilter(watched, event);
  auto *key = static_cast<QKeyEvent *>(event);
  // Only the Ctrl bit is tested, so Ctrl+Shift+C copies as well.
  if (!(key->modifiers() & Qt::ControlModifier))
    return QWidget::eventFilter(watched, event);
  if (key->key() == Qt::Key_F4) {
    // Index 3 is preset 4. Returning true consumes the key, so Ctrl+F4 does not go on to the
    // focused widget or its window.
    SetLWPrst(3);
    return true;
  }
  if (key->key() == Qt::Key_C) {
    CopyToClipboard();
    return true;
  }
  return QWidget::eventFilter(watched, event);
}
