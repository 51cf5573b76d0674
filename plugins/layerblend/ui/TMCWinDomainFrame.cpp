/*
 * Keeps a strip with two scrolling boxes of thumbnails, source datasets and derived maps, in step
 * with the windows the host has open. setParent finds the multi-channel domain and attaches to it,
 * and has to succeed before maps can be listed or a series displayed. From then on obsUpdate
 * drives the strip: the domain's notices add maps or display the active thumbnail's series, and a
 * window's closing notice takes its thumbnails away. fThumbnails owns the thumbnails, while
 * fObserved records each window attached to, so that every attach is matched by one detach.
 */
#include "plugins/layerblend/ui/TMCWinDomainFrame.h"

#include "modloader/VLMHostInterface.h"
#include "modloader/VLMPluginInstanceInterface.h"
#include "pixstore/WinDomainInterface.h"
#include "pixstore/ui/ThumbnailQImage.h"
#include "platform/rtl/Exception.h"
#include "plugins/layerblend/MCStripRules.h"
#include "plugins/volumetrix/multichannel/TMCDomainInterface.h"
#include "utilities/MessageSink.h"
#include "utilities/ui/TThumbnailForm.h"

#include <QLabel>
#include <QMenu>
#include <QScrollArea>
#include <QScrollBar>

#include <algorithm>

namespace {

QScrollArea *ThumbBox(QWidget *parent, const char *name) {
  auto *box = new QScrollArea(parent);
  box->setObjectName(name);
  box->setFrameShape(QFrame::NoFrame);
  box->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  box->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  box->setStyleSheet("background: black;");
  // Made without a parent because setWidget takes ownership. The scroll area does not resize it,
  // so its size is what this class sets: a height of 10 to begin with, which Place enlarges as
  // rows fill.
  auto *contents = new QWidget;
  contents->setObjectName(QString(name) + "Contents");
  contents->resize(3 * mcstrip::kThumbWidth, 10);
  box->setWidget(contents);
  return box;
}

QLabel *Header(QFrame *panel, const char *name, const char *caption) {
  auto *l = new QLabel(caption, panel);
  l->setObjectName(name);
  l->setStyleSheet("color: white; background: black; font: bold 11px Tahoma;");
  return l;
}

void Set(QWidget *w, const mcstrip::Rect &r) { w->setGeometry(r.left, r.top, r.width, r.height); }

} // namespace

TMCWinDomainFrame::TMCWinDomainFrame(QWidget *owner, VLMHostInterface *host, WinDomainInterface *domain)
    : QFrame(owner), fHost(host), fDomain(domain) {
  setObjectName("TMCWinDomainFrame");
  setStyleSheet("#TMCWinDomainFrame { background: black; }");
  resize(308, 818);
  Panel1 = new QFrame(this);
  Panel1->setObjectName("Panel1");
  Panel1->setFrameShape(QFrame::Box);
  SourcePanel = Header(Panel1, "SourcePanel", "Source datasets:");
  fSourceThumbBox = ThumbBox(this, "fSourceThumbBox");
  Panel2 = new QFrame(this);
  Panel2->setObjectName("Panel2");
  Panel2->setFrameShape(QFrame::Box);
  DerivedPanel = Header(Panel2, "DerivedPanel", "Parametric maps:");
  fDerivedThumbBox = ThumbBox(this, "fDerivedThumbBox");
  fPopupMenu = new QMenu(this);
  fPopupMenu->setObjectName("fPopupMenu");
  QAction *del = fPopupMenu->addAction("Close");
  del->setObjectName("DeleteItem");
  // Runs once the menu has closed, so freeing a thumbnail never frees a running handler.
  connect(
      del, &QAction::triggered, this, [this] { DeleteItemClick(); }, Qt::QueuedConnection);
}

// Detaching comes first, so that no notice can reach the frame while its thumbnails are being
// freed, and no observable keeps a pointer to it afterwards.
TMCWinDomainFrame::~TMCWinDomainFrame() {
  removeObservables();
  ClearThumbnails();
}

// Reparents the frame and binds it to the multi-channel domain. A null parent or one that is not a
// widget throws before anything changes; a missing domain throws after the frame has already moved
// to its new parent.
void TMCWinDomainFrame::setParent(QObject *parent) {
  auto *w = qobject_cast<QWidget *>(parent);
  if (!w)
    throw plat::Exception("TMCWinDomainFrame::setParent(): Improper parent.");
  QFrame::setParent(w);
  auto *mc = fDomain ? static_cast<TMCDomainInterface *>(fDomain->getCookie("MCDomainInterface")) : nullptr;
  if (!mc)
    throw plat::Exception("TMCWinDomainFrame::init():\tTMCDomain interface not found.");
  // Calling again with the same domain must not attach twice, or each notice would arrive twice.
  // With another domain the old attachment is dropped first.
  if (fMCDomain != mc) {
    if (fMCDomain)
      fMCDomain->detach(this);
    fMCDomain = mc;
    fMCDomain->attach(this);
  }
}

// Only stores the margins; they take effect at the next ResizeToParent.
void TMCWinDomainFrame::SetParentMargins(short marginLeft, short marginWidth, short marginTop,
                                         short marginHeight) {
  fMarginLeft = marginLeft;
  fMarginWidth = marginWidth;
  fMarginTop = marginTop;
  fMarginHeight = marginHeight;
}

void TMCWinDomainFrame::ResizeToParent() {
  QWidget *p = parentWidget();
  if (!p)
    throw plat::Exception("TInteractionFrameHandler::resizeToParent(): Missing parent.");
  // Without any thumbnail the thumbnail frame's design width serves.
  const int thumbWidth = fThumbnails.empty() ? mcstrip::kThumbWidth : fThumbnails.front()->width();
  // The whole geometry is worked out from the parent's height, the margins and one thumbnail's
  // width, so this has to run again when any of them changes.
  const mcstrip::Layout l =
      mcstrip::StripLayout(p->height(), fMarginLeft, fMarginWidth, fMarginTop, fMarginHeight, thumbWidth);
  Set(this, l.strip);
  Set(Panel1, l.panel1);
  Set(SourcePanel, l.sourcePanel);
  Set(fSourceThumbBox, l.sourceBox);
  Set(Panel2, l.panel2);
  Set(DerivedPanel, l.derivedPanel);
  Set(fDerivedThumbBox, l.derivedBox);
  for (QScrollArea *b : {fSourceThumbBox, fDerivedThumbBox})
    b->widget()->resize(l.strip.width, b->widget()->height());
  p->repaint();
}

// Passing true puts every open window into the source box, derived ones included. Those are not
// entered in the domain's map list here; UpdateDerivedThumbnails later recognises them through
// Shown and does not add a second thumbnail.
void TMCWinDomainFrame::SetupThumbnails() {
  if (!fHost)
    return;
  const int n = fHost->getNumberOfDomains();
  for (int i = 0; i < n; ++i)
    if (WinDomainInterface *w = fHost->getDomainIF(i))
      AddThumbnail(w, true);
}

// Puts a thumbnail into the next free cell. The column and row are read and moved on by the grid,
// so the caller has to keep them between calls for the same box.
void TMCWinDomainFrame::Place(TMCThumbnailForm *thumb, bool derivedBox, int &column, int &row) {
  // The rows are bounded by the strip, not by the box's viewport, which a
  // scroll bar narrows.
  const QRect r = TThumbnailGrid::Place(thumb->width(), thumb->height(), width(), true, column, row);
  thumb->move(r.topLeft());
  QWidget *contents = (derivedBox ? fDerivedThumbBox : fSourceThumbBox)->widget();
  // Only ever grows the contents. QRect::bottom() is the last row inside, so a thumbnail at top
  // 100 with height 100 ends at 199 and needs a height of 200.
  contents->resize(contents->width(), std::max(contents->height(), r.bottom() + 1));
}

void TMCWinDomainFrame::AddThumbnail(WinDomainInterface *window, bool toSourceBox) {
  if (!window)
    return;
  const QString caption = QString::fromStdString(window->getContainerName());
  const bool derived = window->isDerivedWin();
  // Every window shown is followed, so that a closing one's thumbnail goes at once.
  Observe(window);
  // A window without a picture gets no thumbnail, but it is already being followed by then, so its
  // closing is still noticed.
  const QImage picture = ThumbnailQImage(mcstrip::Picture(window, fMCDomain));
  if (picture.isNull())
    return;
  auto *thumb = new TMCThumbnailForm(this, window);
  thumb->show();
  const bool derivedBox = derived && !toSourceBox;
  QScrollArea *box = derivedBox ? fDerivedThumbBox : fSourceThumbBox;
  if (derivedBox)
    box->verticalScrollBar()->setValue(0);
  // These two serve the GenerateThumbnail call alone. The lasting position comes from Place, which
  // uses the running counters of the box concerned.
  int column = 0, row = 0;
  thumb->GenerateThumbnail(box->widget(), picture, caption, column, row);
  Place(thumb, derivedBox, derivedBox ? fDerivedColumn : fSourceColumn,
        derivedBox ? fDerivedRow : fSourceRow);
  box->update();
  thumb->SetBackgroundColor(Qt::black);
  thumb->SetLabelColor(Qt::white);
  thumb->SetPopupMenu(fPopupMenu);
  fThumbnails.push_back(thumb);
}

bool TMCWinDomainFrame::Shown(WinDomainInterface *window) const {
  return std::any_of(fThumbnails.begin(), fThumbnails.end(),
                     [window](TMCThumbnailForm *t) { return t->GetWinDomainIF() == window; });
}

// Adds a thumbnail for each derived window that is neither in the domain's map list nor already
// shown, and enters it in that list. A second run therefore adds nothing for the same windows.
void TMCWinDomainFrame::UpdateDerivedThumbnails() {
  if (!fHost || !fMCDomain)
    return;
  MCDomainList *maps = fMCDomain->getParDomains();
  const int n = fHost->getNumberOfDomains();
  for (int i = 0; i < n; ++i) {
    WinDomainInterface *w = fHost->getDomainIF(i);
    if (!w || !w->isDerivedWin())
      continue;
    if (maps && std::find(maps->begin(), maps->end(), w) != maps->end())
      continue;
    // A map open when the strip was filled keeps its one thumbnail.
    if (Shown(w))
      continue;
    AddThumbnail(w, false);
    fMCDomain->addParDomain(w);
    // Fetched again because the list has just changed, and it may have been null before the first
    // map was added.
    maps = fMCDomain->getParDomains();
  }
  fMCDomain->updateDerivedDomainStatsList();
}

// The thumbnail supplies only a name, and the host turns it into a window, so a window the host no
// longer knows is left alone.
void TMCWinDomainFrame::UpdateMPRSeries() {
  if (TMCThumbnailForm *t = TMCThumbnailForm::GetActiveThumbnail())
    DisplayMPRDomain(t->GetName());
}

void TMCWinDomainFrame::UpdateNonMPRSeries() {
  if (TMCThumbnailForm *t = TMCThumbnailForm::GetActiveThumbnail())
    DisplayNonMPRDomain(t->GetName());
}

// One gesture, two outcomes: a derived window becomes the overlay, any other becomes the
// structural series.
void TMCWinDomainFrame::DisplayMPRDomain(const QString &name) {
  WinDomainInterface *w = fHost ? fHost->getNamedDomainIF(name.toStdString()) : nullptr;
  if (!w || !fMCDomain)
    return;
  if (w->isDerivedWin())
    fMCDomain->setOvlDomain(w);
  else
    fMCDomain->setMPRDomain(w, true);
}

// Makes the named window the functional series, then starts the 3D module. The checks run from
// cheap to costly, and each refusal ends with a message before the domain is changed.
void TMCWinDomainFrame::DisplayNonMPRDomain(const QString &name) {
  WinDomainInterface *w = fHost ? fHost->getNamedDomainIF(name.toStdString()) : nullptr;
  if (!w || !fMCDomain)
    return;
  auto refuse = [](const char *text) { showGeneralMessage(itInformation, dtOK, text, ""); };
  if (w == fMCDomain->getMPRDomain())
    return refuse("Sorry, cannot use same data for structural and functional series");
  if (w->isMultiDim()) {
    w->scrollComboChange(0u);
    w->scrollAndUpdate(0, true);
    w->scrollComboChange(1u);
  } else {
    w->set4D(true, false);
    // The result of set4D is judged by asking the window again, so a series that could not be
    // turned into a 4D one is refused here.
    if (!w->isMultiDim())
      return refuse("Unable to create 4D dynamic series");
  }
  if (w->getImageGeometryImOrient() == 3)
    return refuse("Sorry, unable to determine image orientation for selected perfusion series.");
  fMCDomain->setFuncDomain(w);
  if (VLMPluginInstanceInterface *volumetrix = fHost->getPlugin("Volumetrix"))
    volumetrix->performAction(5);
  else
    refuse("3D module not found. Operation aborted");
}

// The pointer leaves the list before the object is freed, so fThumbnails never holds a dangling
// entry.
void TMCWinDomainFrame::FreeThumbnail(TMCThumbnailForm *thumb) {
  fThumbnails.erase(std::remove(fThumbnails.begin(), fThumbnails.end(), thumb), fThumbnails.end());
  // Freeing it forgets it as the active thumbnail too.
  delete thumb;
}

void TMCWinDomainFrame::RemoveParDomain(WinDomainInterface *window) {
  // Edits the domain's own list in place; a missing domain, a missing list or a window not in it
  // leaves everything as it was.
  if (MCDomainList *maps = fMCDomain ? fMCDomain->getParDomains() : nullptr)
    maps->erase(std::remove(maps->begin(), maps->end(), window), maps->end());
}

void TMCWinDomainFrame::RemoveDomainFromDerivedDomainList(WinDomainInterface *window) {
  // Frees only the first thumbnail of the window; when a window closes, obsUpdate sweeps up the
  // others afterwards.
  auto it = std::find_if(fThumbnails.begin(), fThumbnails.end(),
                         [window](TMCThumbnailForm *t) { return t->GetWinDomainIF() == window; });
  if (it != fThumbnails.end())
    FreeThumbnail(*it);
  RemoveParDomain(window);
  if (fMCDomain) {
    fMCDomain->setOvlDomain(nullptr);
    fMCDomain->updateDerivedDomainStatsList();
  }
  reorderThumbs();
}

void TMCWinDomainFrame::DeleteItemClick() {
  TMCThumbnailForm *t = TMCThumbnailForm::GetActiveThumbnail();
  // The active thumbnail is shared by all strips, so it may belong to another one; only a
  // thumbnail found in this list is acted on.
  if (!t || std::find(fThumbnails.begin(), fThumbnails.end(), t) == fThumbnails.end())
    return;
  WinDomainInterface *w = t->GetWinDomainIF();
  if (!w || !w->isDerivedWin()) {
    showGeneralMessage(itInformation, dtOK, "Only derived images can be deleted", "");
    return;
  }
  // The window goes last. Its thumbnail, map entry and observation are removed first, so its
  // closing does not come back through obsUpdate, and detach is called while the observable still
  // exists.
  FreeThumbnail(t);
  RemoveParDomain(w);
  StopObserving(w);
  DeleteDomain(w);
  if (fMCDomain) {
    fMCDomain->setOvlDomain(nullptr);
    fMCDomain->updateDerivedDomainStatsList();
  }
  reorderThumbs();
}

void TMCWinDomainFrame::DeleteDomain(WinDomainInterface *window) {
  if (!window || !window->isDerivedWin())
    return;
  // A window with a form is closed through that form, and one without is freed directly. Callers
  // must not use the pointer afterwards.
  if (window->isVisual()) {
    if (QWidget *form = window->getComponent())
      form->close();
  } else {
    delete window;
  }
}

void TMCWinDomainFrame::reorderThumbs() {
  fDerivedThumbBox->verticalScrollBar()->setValue(0);
  int column = 0, row = 0;
  QWidget *derivedContents = fDerivedThumbBox->widget();
  // Place can only enlarge the contents, so the height is put back to 10 first; otherwise the box
  // would keep scrolling over the space of removed rows.
  derivedContents->resize(derivedContents->width(), 10);
  for (TMCThumbnailForm *t : fThumbnails)
    if (WinDomainInterface *w = t->GetWinDomainIF();
        w && w->isDerivedWin() && t->parentWidget() == derivedContents)
      Place(t, true, column, row);
  // The counters are kept so that the next map added follows the last one placed here. The source
  // box is not laid out again.
  fDerivedColumn = column;
  fDerivedRow = row;
  fDerivedThumbBox->update();
}

void TMCWinDomainFrame::Observe(WinDomainInterface *window) {
  Observable *o = window->getObservable();
  // A window may be offered more than once, for example by SetupThumbnails and a later update; it
  // is attached to only the first time.
  if (!o || std::any_of(fObserved.begin(), fObserved.end(), [window](auto &e) { return e.first == window; }))
    return;
  o->attach(this);
  fObserved.emplace_back(window, o);
}

void TMCWinDomainFrame::StopObserving(WinDomainInterface *window) {
  auto it = std::find_if(fObserved.begin(), fObserved.end(), [window](auto &e) { return e.first == window; });
  if (it == fObserved.end())
    return;
  // Detach comes before erase, since erasing destroys the entry that holds the observable.
  it->second->detach(this);
  fObserved.erase(it);
}

void TMCWinDomainFrame::removeObservables() {
  for (auto &[window, observable] : fObserved)
    observable->detach(this);
  fObserved.clear();
  if (fMCDomain)
    fMCDomain->detach(this);
  // Cleared so that a later setParent attaches afresh, even to the same domain.
  fMCDomain = nullptr;
}

void TMCWinDomainFrame::ClearThumbnails() {
  for (TMCThumbnailForm *t : fThumbnails)
    delete t;
  fThumbnails.clear();
  // Both boxes start again at their first cell, in line with the emptied list.
  fSourceColumn = fSourceRow = fDerivedColumn = fDerivedRow = 0;
}

// Notices from the domain are dealt with first and end there. From a window, only aspect 0 counts,
// and it is treated as the window closing.
void TMCWinDomainFrame::obsUpdate(Observable *source, unsigned long long aspects) {
  if (fMCDomain && source == fMCDomain) {
    if (Domain::containsAspect(aspects, 40))
      UpdateDerivedThumbnails();
    if (Domain::containsAspect(aspects, 43))
      UpdateMPRSeries();
    return;
  }
  if (!Domain::containsAspect(aspects, 0))
    return;
  auto it =
      std::find_if(fObserved.begin(), fObserved.end(), [source](auto &e) { return e.second == source; });
  if (it == fObserved.end())
    return;
  // Copied out before the entry is erased, because the rest of the function needs the window to
  // find its thumbnails.
  WinDomainInterface *closing = it->first;
  it->second->detach(this);
  fObserved.erase(it);
  MCDomainList *maps = fMCDomain ? fMCDomain->getParDomains() : nullptr;
  const bool isMap = maps && std::find(maps->begin(), maps->end(), closing) != maps->end();
  // Every thumbnail of the closing window goes, a map's through the map list.
  if (isMap)
    RemoveDomainFromDerivedDomainList(closing);
  bool removedDerived = false;
  for (auto t = fThumbnails.begin(); t != fThumbnails.end();)
    if ((*t)->GetWinDomainIF() == closing) {
      // The parent has to be read before the thumbnail is deleted. Only a gap in the derived box
      // calls for a new layout, so removals from the source box do not set the flag.
      removedDerived |= (*t)->parentWidget() == fDerivedThumbBox->widget();
      delete *t;
      // erase returns the following element, so the iterator is advanced by hand only when nothing
      // was removed; doing both would skip a thumbnail.
      t = fThumbnails.erase(t);
    } else {
      ++t;
    }
  if (removedDerived)
    reorderThumbs();
}
