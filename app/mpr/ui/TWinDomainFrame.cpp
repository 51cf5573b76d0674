/*
 * Shows the visible series as thumbnails in a source box and a derived box beside the reformat
 * window, and runs the commands of their popup menu. The frame observes the series container: an
 * added series gets a thumbnail at once, while a removal queues a rebuild of the whole list. Menu
 * commands work on the active thumbnail's name and look the series up again, because it may have
 * closed in the meantime. Viewing in the MPR or main window and saving are refused while
 * co-registration is the current task. The thumbnail list and the column and row counters belong
 * together and are reset together.
 */
#include "app/mpr/ui/TWinDomainFrame.h"

#include "app/domain/WinDomain.h"
#include "app/domain/WinDomainContainer.h"
#include "app/mpr/ui/TMPRForm.h"
#include "app/ui/TBaseWin.h"
#include "modloader/ModloaderReference.h"
#include "modloader/VLMHostInterface.h"
#include "modloader/VLMPluginInstanceInterface.h"
#include "pixstore/SeriesPatient.h"
#include "pixstore/ui/ThumbnailQImage.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/Exception.h"
#include "stagechain/PipeLineController.h"
#include "stagechain/TDiffusionDomainInterface.h"
#include "stagechain/Task.h"
#include "stagechain/ui/TInteractionFrames.h"
#include "utilities/MessageSink.h"
#include "utilities/ui/TThumbnailForm.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QScrollArea>
#include <QTimer>

namespace {

QScrollArea *ThumbBox(QWidget *parent, const char *name) {
  auto *box = new QScrollArea(parent);
  box->setObjectName(name);
  box->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  box->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  box->setStyleSheet("background: black;");
  auto *contents = new QWidget;
  contents->setObjectName(QString(name) + "Contents");
  // The scroll area takes ownership of the contents but does not resize them, since it is not set
  // to widgetResizable. AddThumbnail therefore grows the height and ResizeToParent adjusts the
  // width.
  contents->resize(262, 10);
  box->setWidget(contents);
  return box;
}

QLabel *Header(QFrame *panel, const char *name, const char *caption) {
  auto *l = new QLabel(caption, panel);
  l->setObjectName(name);
  l->setStyleSheet("color: white; background: black; font: bold 11px Tahoma;");
  return l;
}

void Place(QWidget *w, const app::detail::MPRRect &r) { w->setGeometry(r.left, r.top, r.width, r.height); }

} // namespace

// The frame starts without a parent. The caller has to set one before layout, because
// ResizeToParent throws without it.
TWinDomainFrame::TWinDomainFrame(TMPRForm *owner) : QFrame(nullptr), fOwner(owner) {
  setObjectName("TWinDomainFrame");
  setStyleSheet("#TWinDomainFrame { background: black; }");
  resize(263, 619);
  Panel1 = new QFrame(this);
  Panel1->setObjectName("Panel1");
  SourcePanel = Header(Panel1, "SourcePanel", "Source datasets:");
  fSourceThumbBox = ThumbBox(this, "fSourceThumbBox");
  Panel2 = new QFrame(this);
  Panel2->setObjectName("Panel2");
  DerivedPanel = Header(Panel2, "DerivedPanel", "Derived datasets:");
  fDerivedThumbBox = ThumbBox(this, "fDerivedThumbBox");
  fPopupMenu = new QMenu(this);
  fPopupMenu->setObjectName("fPopupMenu");
  ViewItem = fPopupMenu->addAction("View in MPR");
  ViewIn3DItem = fPopupMenu->addAction("View in 3D window");
  ViewInWorkspaceItem = fPopupMenu->addAction("View in main");
  fPopupMenu->addSeparator();
  SaveToDBItem = fPopupMenu->addAction("Save to Database...");
  fPopupMenu->addSeparator();
  DeleteItem = fPopupMenu->addAction("Close");
  // Each item runs after its menu has closed, so a rebuild cannot free the running thumbnail.
  auto later = [this](auto f) {
    return [this, f] {
      // The name is read when the item is triggered, not when the queued call runs, as another
      // thumbnail could be active by then.
      const std::string name = ActiveName();
      if (name.empty())
        return;
      QPointer<TWinDomainFrame> self(this);
      QTimer::singleShot(0, this, [self, f, name] {
        if (self)
          (self->*f)(name);
      });
    };
  };
  connect(ViewItem, &QAction::triggered, this, later(&TWinDomainFrame::DisplayDomain));
  connect(ViewInWorkspaceItem, &QAction::triggered, this, later(&TWinDomainFrame::DisplayDomainInWorkspace));
  connect(DeleteItem, &QAction::triggered, this, later(&TWinDomainFrame::DeleteDomain));
  connect(SaveToDBItem, &QAction::triggered, this, later(&TWinDomainFrame::SaveDomain));
  // This item is not queued and takes no name; its handler reads the active thumbnail itself.
  connect(ViewIn3DItem, &QAction::triggered, this, [this] { ViewIn3DActionExecute(); });
  connect(fPopupMenu, &QMenu::aboutToShow, this, [this] { ViewIn3DActionUpdate(); });
  // Attached last, so a notification finds the boxes and the menu already built.
  WinDomainContainer::getInstance()->attach(this);
}

TWinDomainFrame::~TWinDomainFrame() {
  // The container may already be gone, in which case there is nothing to detach from. Detaching
  // comes before the thumbnails are deleted, so no notification can reach a half-cleared list.
  if (WinDomainContainer *c = WinDomainContainer::peekInstance())
    c->detach(this);
  ClearThumbnails();
}

// Only stores the values; they take effect at the next ResizeToParent.
void TWinDomainFrame::SetParentMargins(short left, short widthReduction, short top, short heightReduction) {
  fLeft = left;
  fWidthReduction = widthReduction;
  fTop = top;
  fHeightReduction = heightReduction;
}

// Accepts only widgets. A null parent throws too, since the cast then gives null. Qt hides a
// widget when its parent changes, so the caller has to show the frame afterwards, as
// SetUpDataFrame does.
void TWinDomainFrame::setParent(QObject *parent) {
  auto *w = qobject_cast<QWidget *>(parent);
  if (!w)
    throw plat::Exception("TWinDomainFrame::setParent(): Improper parent.");
  QFrame::setParent(w);
}

void TWinDomainFrame::ResizeToParent() {
  QWidget *p = parentWidget();
  if (!p)
    throw plat::Exception("TInteractionFrameHandler::resizeToParent(): Missing parent.");
  const app::detail::DataFrameLayout l =
      app::detail::LayoutDataFrame(p->width(), p->height(), fLeft, fWidthReduction, fTop, fHeightReduction);
  Place(this, l.frame);
  Place(Panel1, l.panel1);
  Place(SourcePanel, l.sourcePanel);
  Place(fSourceThumbBox, l.sourceBox);
  Place(Panel2, l.panel2);
  Place(DerivedPanel, l.derivedPanel);
  Place(fDerivedThumbBox, l.derivedBox);
  // The boxes have their new size by now, so the contents can follow the viewport width, with a
  // minimum of 1. Their height is kept because it depends on the thumbnails.
  for (QScrollArea *b : {fSourceThumbBox, fDerivedThumbBox})
    b->widget()->resize(std::max(1, b->viewport()->width()), b->widget()->height());
  p->update();
}

QWidget *TWinDomainFrame::BoxContents(QScrollArea *box) const { return box->widget(); }

// Adds to whatever is already listed. On a filled frame it would show series twice, so the rebuild
// in obsUpdate calls ClearThumbnails first.
void TWinDomainFrame::SetupThumbnails() {
  WinDomainContainer *c = WinDomainContainer::getInstance();
  plat::TStringList names;
  c->GetDomainList(&names);
  for (int i = 0; i < names.Count(); ++i)
    AddThumbnail(c->GetDomain(names.Get(i)));
}

QImage TWinDomainFrame::ThumbnailPicture(WinDomain *domain) { return SeriesThumbnailImage(domain); }

// A series that is null, not visible or without a picture gets no thumbnail. As it is not recorded
// in fThumbnails, obsUpdate tries it again at the next addition.
void TWinDomainFrame::AddThumbnail(WinDomain *domain) {
  WinDomainContainer *c = WinDomainContainer::getInstance();
  if (!domain || !c->GetVisibility(domain))
    return;
  const QImage picture = ThumbnailPicture(domain);
  if (picture.isNull())
    return;
  const QString caption = QString::fromStdString(c->GetName(domain));
  auto *thumb = new TThumbnailForm(this, domain);
  const bool derived = domain->isDerivedWin();
  QScrollArea *box = derived ? fDerivedThumbBox : fSourceThumbBox;
  // References to the counters of the chosen box, so the source and derived boxes are filled
  // independently.
  int &col = derived ? fDrvdCol : fSrcCol;
  int &row = derived ? fDrvdRow : fSrcRow;
  thumb->show();
  thumb->GenerateThumbnail(BoxContents(box), picture, caption, col, row);
  QWidget *contents = BoxContents(box);
  // QRect::bottom() is the last row inside the rectangle, hence the + 1: a thumbnail at top 0 with
  // height 130 has bottom 129 and needs contents 130 high. The maximum keeps a shorter column from
  // shrinking the contents.
  contents->resize(contents->width(), std::max(contents->height(), thumb->geometry().bottom() + 1));
  box->update();
  thumb->SetBackgroundColor(Qt::black);
  thumb->SetLabelColor(Qt::white);
  thumb->SetPopupMenu(fPopupMenu);
  fThumbnails.push_back(thumb);
}

void TWinDomainFrame::ClearThumbnails() {
  for (TThumbnailForm *t : fThumbnails)
    delete t;
  fThumbnails.clear();
  // Without this reset, the next thumbnails would continue after the positions of the deleted
  // ones.
  fSrcCol = fSrcRow = fDrvdCol = fDrvdRow = 0;
}

void TWinDomainFrame::obsUpdate(Observable *source, unsigned long long aspects) {
  WinDomainContainer *c = WinDomainContainer::peekInstance();
  if (!c || source != c)
    return;
  if (Domain::containsAspect(aspects, 0)) {
    plat::TStringList names;
    c->GetDomainList(&names);
    // The most recently added domain is the registry's last addition: the one without a thumbnail yet.
    for (int i = 0; i < names.Count(); ++i) {
      WinDomain *d = c->GetDomain(names.Get(i));
      // Thumbnails are matched by series pointer, not by name.
      const bool shown = std::any_of(fThumbnails.begin(), fThumbnails.end(),
                                     [d](TThumbnailForm *t) { return t->GetWinDomainIF() == d; });
      if (!shown)
        AddThumbnail(d);
    }
  } else if (Domain::containsAspect(aspects, 1)) {
    // The thumbnail whose menu closed the series may still be running: rebuild afterwards.
    if (fRebuildQueued)
      return;
    // Several removals before the event loop runs share one rebuild: closing three series in a row
    // queues a single timer, and the rebuild then reads the container as it is at that moment.
    fRebuildQueued = true;
    QPointer<TWinDomainFrame> self(this);
    QTimer::singleShot(0, this, [self] {
      if (!self)
        return;
      // Reset before the rebuild, so a removal reported while it runs can queue another one.
      self->fRebuildQueued = false;
      self->ClearThumbnails();
      self->SetupThumbnails();
    });
  }
}

// Returns an empty string when no thumbnail is active; callers take that as nothing to do.
std::string TWinDomainFrame::ActiveName() const {
  TThumbnailForm *t = TThumbnailForm::GetActiveThumbnail();
  return t ? t->GetName().toStdString() : std::string();
}

// Shows the given message itself when it returns true, so the caller just has to stop.
bool TWinDomainFrame::InCoregistration(const char *message) const {
  PipeLineController *p = PipeLineController::peekInstance();
  Task *task = p ? p->GetCurrentTask() : nullptr;
  if (!task || task->GetTaskDescr() != "InterCoreg")
    return false;
  showGeneralMessage(itInformation, dtOK, message, "");
  return true;
}

void TWinDomainFrame::DisplayDomain(const std::string &name) {
  if (InCoregistration("You can not change the MPR view while in co-registration mode."))
    return;
  WinDomain *d = WinDomainContainer::getInstance()->GetDomain(name);
  if (!d)
    return;
  if (d->hasRGBimages()) {
    showGeneralMessage(itInformation, dtOK,
                       "You can not visualize RGB (colored) images in the MPR viewer. "
                       "Drag the dataset onto the 3D window to display these images.",
                       "");
    return;
  }
  // Read before SetWinDomain replaces the owner's series, because PropagateOverlays needs the old
  // one as its source.
  WinDomain *previous = fOwner->getDomain();
  if (!AcceptPatientOf(d, {previous}))
    return;
  if (d->isMultiDim()) {
    d->scrollComboChange(0u);
    d->scrollAndUpdate(0, true);
    d->scrollComboChange(1u);
  }
  fOwner->SetWinDomain(d, false);
  PropagateOverlays(d, previous);
}

void TWinDomainFrame::PropagateOverlays(WinDomain *newDomain, WinDomain *oldDomain) {
  if (!newDomain || !oldDomain || newDomain == oldDomain || oldDomain->getNumberOfContainedDomains() == 0)
    return;
  // j counts only the overlays among the old series' contained domains, while k is the position in
  // the new series. With contained domains A (no overlay), B and C (overlays), B has j = 0 and C
  // has j = 1. If the new series already holds C at position 2, k is 2 and C is not added again.
  int j = 0;
  for (int i = 0; i < oldDomain->getNumberOfContainedDomains(); ++i) {
    WinDomain *c = oldDomain->getContainedDomain(i);
    if (!c || !c->isOverlayDomain())
      continue;
    int k = -1;
    for (int m = 0; m < newDomain->getNumberOfContainedDomains(); ++m)
      if (newDomain->getContainedDomain(m) == c)
        k = m;
    if (k < 0) {
      newDomain->addWinDomainAsOverlay(c, false);
      k = *newDomain->getCurrentOverlayIndexPtr();
    }
    OverlaySpecList *oldSpecs = oldDomain->getOverlaySpecList();
    OverlaySpecList *newSpecs = newDomain->getOverlaySpecList();
    // Either list may be missing or shorter than the index, in which case the palette is not
    // copied.
    if (oldSpecs && newSpecs && j < static_cast<int>(oldSpecs->size()) &&
        k < static_cast<int>(newSpecs->size()))
      (*newSpecs)[static_cast<size_t>(k)]->paletteType = (*oldSpecs)[static_cast<size_t>(j)]->paletteType;
    newDomain->cmOverlayPaletteChange();
    nImage *im = oldDomain->getCurrentImage();
    if (im && im->overlays && j < static_cast<int>(im->overlays->size()))
      newDomain->updateOverlayWinMin(k, (*im->overlays)[static_cast<size_t>(j)]->windowMin);
    // Advanced even if the palette or the window minimum was not copied, so that j stays in step
    // with the old overlays.
    ++j;
  }
}

void TWinDomainFrame::MoveOwnerBeside(QWidget *window) {
  if (!window)
    return;
  // A maximized window is restored first, so that the move applies to its normal geometry. With
  // the other window at global x 100 and 800 wide, the owner goes to x 900 and keeps its height on
  // the screen.
  fOwner->showNormal();
  const QPoint p = window->mapToGlobal(QPoint(0, 0));
  fOwner->move(p.x() + window->width(), fOwner->y());
}

void TWinDomainFrame::DisplayDomainInWorkspace(const std::string &name) {
  if (InCoregistration("Please verify co-registration before viewing data in workspace."))
    return;
  WinDomain *d = WinDomainContainer::getInstance()->GetDomain(name);
  if (!d)
    return;
  // The series is made visible before its component is requested. A null component is accepted by
  // MoveOwnerBeside, which then moves nothing.
  d->makeVisible();
  MoveOwnerBeside(d->getComponent());
}

void TWinDomainFrame::DeleteDomain(const std::string &name) {
  WinDomain *d = WinDomainContainer::getInstance()->GetDomain(name);
  // The series shown in the reformat window is not closed from here, because the owner still uses
  // it. ViewIn3DActionUpdate disables the menu item for it as well.
  if (!d || d == fOwner->getDomain())
    return;
  // A visual series is closed through its window, so that the window's own close handling runs;
  // any other series is deleted directly.
  if (d->isVisual()) {
    if (QWidget *w = d->getComponent())
      w->close();
  } else {
    delete d;
  }
}

void TWinDomainFrame::SaveDomain(const std::string &name) {
  if (InCoregistration("Please verify co-registration before saving to database."))
    return;
  WinDomain *d = WinDomainContainer::getInstance()->GetDomain(name);
  VLMHostInterface *host = ModloaderReference::getInstance()->getReference();
  VLMPluginInstanceInterface *db = host ? host->getPlugin("Studybase") : nullptr;
  if (!db) {
    showGeneralMessage(itError, dtOK, "DICOM Database not available!", "");
    return;
  }
  if (!d)
    return;
  // performAction takes no series, so the host's current one must be set first.
  host->setCurrentDomainIF(d);
  db->performAction(1);
}

void TWinDomainFrame::DisplayActiveThumbnail() {
  const std::string name = ActiveName();
  if (!name.empty())
    DisplayDomain(name);
}

// Runs each time the menu is about to show. Without an active thumbnail, the Close item keeps its
// previous state.
void TWinDomainFrame::ViewIn3DActionUpdate() {
  ViewIn3DItem->setEnabled(TInteractionFrames::GetInstance()->GetDiffusionDomainIF() != nullptr);
  if (TThumbnailForm *t = TThumbnailForm::GetActiveThumbnail()) {
    WinDomain *d = WinDomainContainer::getInstance()->GetDomain(t->GetName().toStdString());
    DeleteItem->setEnabled(d != fOwner->getDomain());
  }
}

void TWinDomainFrame::ViewIn3DActionExecute() {
  TDiffusionDomainInterface *dd = TInteractionFrames::GetInstance()->GetDiffusionDomainIF();
  TThumbnailForm *t = TThumbnailForm::GetActiveThumbnail();
  // Tested again because the enabled state of the menu item was set earlier, when the menu opened.
  if (!dd || !t)
    return;
  // As the fibre window's own drop: another patient's series goes under the fibres only when asked for.
  if (WinDomain *d = WinDomainContainer::getInstance()->GetDomain(t->GetName().toStdString()))
    if (AcceptPatientOf(d, {dd->GetRefDomain()}))
      dd->ChangeRefDomain(d);
}
