#pragma once
// The column of series thumbnails beside a window over a multi-channel
// domain (Layerblend's and Vesselscope's windows share this body; each
// instantiates it over a traits class of its own): the windows open when the
// window opened ("Source datasets:") and the parametric maps the analysis
// makes ("Parametric maps:"). A thumbnail dropped on a structural panel makes
// its series the structural series (a map: the overlay), on the functional
// panel the functional series. The strip follows the multi-channel domain
// (new maps, dragged series) and every window it shows: a closing window's
// thumbnail goes at once.
//
// Traits give:
//   Thumb                  the thumbnail class (its own active thumbnail)
//   kName, kWidth, kHeight the frame's object name and design size
//   kImproperParent        the message for a parent that is not a widget
//   kSourceCaption, kDerivedCaption, kCaptionStyle
//   kSystemBackground      the source box, the captions and so every
//                          thumbnail take the system's background colour
//                          (otherwise black)
//   kCloseTestsDerived     DeleteDomain leaves windows that are not derived
//   Picture(window, domain), DisplayNonMPRDomain(host, domain, window)

#include "modloader/VLMHostInterface.h"
#include "pixstore/WinDomainInterface.h"
#include "pixstore/ui/ThumbnailQImage.h"
#include "platform/rtl/Exception.h"
#include "plugins/mcshared/MCStripRules.h"
#include "stagechain/TMCDomainInterface.h"
#include "utilities/MessageSink.h"
#include "utilities/Observable.h"
#include "utilities/ui/TThumbnailForm.h"

#include <QFrame>
#include <QLabel>
#include <QMenu>
#include <QScrollArea>
#include <QScrollBar>
#include <QString>

#include <algorithm>
#include <utility>
#include <vector>

template <class Traits> class TwinWinDomainFrame : public QFrame, public Observer {
public:
  using Thumb = typename Traits::Thumb;

  TwinWinDomainFrame(QWidget *owner, VLMHostInterface *host, WinDomainInterface *domain)
      : QFrame(owner), fHost(host), fDomain(domain) {
    setObjectName(Traits::kName);
    setStyleSheet(QString("#%1 { background: black; }").arg(Traits::kName));
    resize(Traits::kWidth, Traits::kHeight);
    // The system's background colour, which every thumbnail takes from the source box.
    const QColor background =
        Traits::kSystemBackground ? palette().color(QPalette::Window) : QColor(Qt::black);
    Panel1 = MakePanel("Panel1");
    SourcePanel = Header(Panel1, "SourcePanel", Traits::kSourceCaption, background);
    fSourceThumbBox = ThumbBox("fSourceThumbBox", background);
    Panel2 = MakePanel("Panel2");
    DerivedPanel = Header(Panel2, "DerivedPanel", Traits::kDerivedCaption, background);
    fDerivedThumbBox = ThumbBox("fDerivedThumbBox", Qt::black);
    fPopupMenu = new QMenu(this);
    fPopupMenu->setObjectName("fPopupMenu");
    DeleteItem = fPopupMenu->addAction("Close");
    DeleteItem->setObjectName("DeleteItem");
    // Runs once the menu has closed, so freeing a thumbnail never frees a running handler.
    connect(
        DeleteItem, &QAction::triggered, this, [this] { DeleteItemClick(); }, Qt::QueuedConnection);
  }

  ~TwinWinDomainFrame() override {
    removeObservables();
    ClearThumbnails();
  }

  // Anything but a widget raises the traits' improper-parent message; a
  // window without the multi-channel domain raises
  // "TMCWinDomainFrame::init():\tTMCDomain interface not found.".
  void setParent(QObject *parent) {
    auto *w = qobject_cast<QWidget *>(parent);
    if (!w)
      throw plat::Exception(Traits::kImproperParent);
    QFrame::setParent(w);
    auto *mc = fDomain ? static_cast<TMCDomainInterface *>(fDomain->getCookie("MCDomainInterface")) : nullptr;
    if (!mc)
      throw plat::Exception("TMCWinDomainFrame::init():\tTMCDomain interface not found.");
    if (fMCDomain != mc) {
      if (fMCDomain)
        fMCDomain->detach(this);
      fMCDomain = mc;
      fMCDomain->attach(this);
    }
  }

  void SetParentMargins(short marginLeft, short marginWidth, short marginTop, short marginHeight) {
    fMarginLeft = marginLeft;
    fMarginWidth = marginWidth;
    fMarginTop = marginTop;
    fMarginHeight = marginHeight;
  }

  void Init() { ResizeToParent(); }

  // Without a parent raises "TInteractionFrameHandler::resizeToParent(): Missing parent.".
  void ResizeToParent() {
    QWidget *p = parentWidget();
    if (!p)
      throw plat::Exception("TInteractionFrameHandler::resizeToParent(): Missing parent.");
    // Without any thumbnail the thumbnail frame's design width serves.
    const int thumbWidth = fThumbnails.empty() ? mcstrip::kThumbWidth : fThumbnails.front()->width();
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

  void SetupThumbnails() {
    if (!fHost)
      return;
    const int n = fHost->getNumberOfDomains();
    for (int i = 0; i < n; ++i)
      if (WinDomainInterface *w = fHost->getDomainIF(i))
        AddThumbnail(w, true);
  }

  void AddThumbnail(WinDomainInterface *window, bool toSourceBox) {
    if (!window)
      return;
    const QString caption = QString::fromStdString(window->getContainerName());
    const bool derived = window->isDerivedWin();
    // Every window shown is followed, so that a closing one's thumbnail goes at once.
    Observe(window);
    const QImage picture = ThumbnailQImage(Traits::Picture(window, fMCDomain));
    if (picture.isNull())
      return;
    auto *thumb = new Thumb(this, window);
    thumb->show();
    const bool derivedBox = derived && !toSourceBox;
    QScrollArea *box = derivedBox ? fDerivedThumbBox : fSourceThumbBox;
    if (derivedBox)
      box->verticalScrollBar()->setValue(0);
    int column = 0, row = 0;
    thumb->GenerateThumbnail(box->widget(), picture, caption, column, row);
    Place(thumb, derivedBox, derivedBox ? fDerivedColumn : fSourceColumn,
          derivedBox ? fDerivedRow : fSourceRow);
    box->update();
    const QColor background = fSourceThumbBox->widget()->palette().color(QPalette::Window);
    thumb->SetBackgroundColor(background);
    // White on the black box; on a light system background a white caption
    // would not be read.
    thumb->SetLabelColor(background.lightness() < 128 ? Qt::white : Qt::black);
    thumb->SetPopupMenu(fPopupMenu);
    fThumbnails.push_back(thumb);
  }

  void UpdateDerivedThumbnails() {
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
      maps = fMCDomain->getParDomains();
    }
    fMCDomain->updateDerivedDomainStatsList();
  }

  void UpdateMPRSeries() {
    if (Thumb *t = Thumb::GetActiveThumbnail())
      DisplayMPRDomain(t->GetName());
  }

  void UpdateNonMPRSeries() {
    if (Thumb *t = Thumb::GetActiveThumbnail())
      DisplayNonMPRDomain(t->GetName());
  }

  void DisplayMPRDomain(const QString &name) {
    WinDomainInterface *w = fHost ? fHost->getNamedDomainIF(name.toStdString()) : nullptr;
    mcstrip::DisplayMPRDomain(fMCDomain, w);
  }

  void DisplayNonMPRDomain(const QString &name) {
    WinDomainInterface *w = fHost ? fHost->getNamedDomainIF(name.toStdString()) : nullptr;
    if (w && fMCDomain)
      Traits::DisplayNonMPRDomain(fHost, fMCDomain, w);
  }

  void RemoveDomainFromDerivedDomainList(WinDomainInterface *window) {
    auto it = std::find_if(fThumbnails.begin(), fThumbnails.end(),
                           [window](Thumb *t) { return t->GetWinDomainIF() == window; });
    if (it != fThumbnails.end())
      FreeThumbnail(*it);
    RemoveParDomain(window);
    if (fMCDomain) {
      fMCDomain->setOvlDomain(nullptr);
      fMCDomain->updateDerivedDomainStatsList();
    }
    reorderThumbs();
  }

  void DeleteItemClick() {
    Thumb *t = Thumb::GetActiveThumbnail();
    if (!t || std::find(fThumbnails.begin(), fThumbnails.end(), t) == fThumbnails.end())
      return;
    WinDomainInterface *w = t->GetWinDomainIF();
    if (!w || !w->isDerivedWin()) {
      showGeneralMessage(itInformation, dtOK, "Only derived images can be deleted", "");
      return;
    }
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

  void DeleteDomain(WinDomainInterface *window) {
    if (!window || (Traits::kCloseTestsDerived && !window->isDerivedWin()))
      return;
    if (window->isVisual()) {
      if (QWidget *form = window->getComponent())
        form->close();
    } else {
      delete window;
    }
  }

  void reorderThumbs() {
    fDerivedThumbBox->verticalScrollBar()->setValue(0);
    int column = 0, row = 0;
    QWidget *derivedContents = fDerivedThumbBox->widget();
    derivedContents->resize(derivedContents->width(), 10);
    for (Thumb *t : fThumbnails)
      if (WinDomainInterface *w = t->GetWinDomainIF();
          w && w->isDerivedWin() && t->parentWidget() == derivedContents)
        Place(t, true, column, row);
    fDerivedColumn = column;
    fDerivedRow = row;
    fDerivedThumbBox->update();
  }

  // Ends every observation: the maps', the shown windows' and the domain's.
  void removeObservables() {
    for (auto &[window, observable] : fObserved)
      observable->detach(this);
    fObserved.clear();
    DetachFromDomain();
  }

  // Stops following the multi-channel domain, which may go before the strip.
  void DetachFromDomain() {
    if (fMCDomain)
      fMCDomain->detach(this);
    fMCDomain = nullptr;
  }

  void ClearThumbnails() {
    for (Thumb *t : fThumbnails)
      delete t;
    fThumbnails.clear();
    fSourceColumn = fSourceRow = fDerivedColumn = fDerivedRow = 0;
  }

  void obsUpdate(Observable *source, unsigned long long aspects) override {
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
        removedDerived |= (*t)->parentWidget() == fDerivedThumbBox->widget();
        delete *t;
        t = fThumbnails.erase(t);
      } else {
        ++t;
      }
    if (removedDerived)
      reorderThumbs();
  }

  const std::vector<Thumb *> &Thumbnails() const { return fThumbnails; }
  TMCDomainInterface *MCDomain() const { return fMCDomain; }
  QScrollArea *SourceBox() const { return fSourceThumbBox; }
  QScrollArea *DerivedBox() const { return fDerivedThumbBox; }
  QMenu *PopupMenu() const { return fPopupMenu; }

  QFrame *Panel1, *Panel2;
  QLabel *SourcePanel, *DerivedPanel;
  QScrollArea *fSourceThumbBox, *fDerivedThumbBox;
  QMenu *fPopupMenu;
  QAction *DeleteItem;

protected:
  VLMHostInterface *fHost;
  WinDomainInterface *fDomain;
  TMCDomainInterface *fMCDomain = nullptr;
  std::vector<Thumb *> fThumbnails;
  // Windows observed, with the observable each was attached to.
  std::vector<std::pair<WinDomainInterface *, Observable *>> fObserved;

private:
  QFrame *MakePanel(const char *name) {
    auto *panel = new QFrame(this);
    panel->setObjectName(name);
    panel->setFrameShape(QFrame::Box);
    return panel;
  }

  QLabel *Header(QFrame *panel, const char *name, const char *caption, const QColor &background) {
    auto *l = new QLabel(caption, panel);
    l->setObjectName(name);
    l->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    l->setStyleSheet(QString("background: %1; %2").arg(background.name(), Traits::kCaptionStyle));
    return l;
  }

  QScrollArea *ThumbBox(const char *name, const QColor &colour) {
    auto *box = new QScrollArea(this);
    box->setObjectName(name);
    box->setFrameShape(QFrame::NoFrame);
    box->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    box->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    box->setStyleSheet(QString("background: %1;").arg(colour.name()));
    auto *contents = new QWidget;
    contents->setObjectName(QString(name) + "Contents");
    contents->setAutoFillBackground(true);
    QPalette p = contents->palette();
    p.setColor(QPalette::Window, colour);
    contents->setPalette(p);
    contents->resize(3 * mcstrip::kThumbWidth, 10);
    box->setWidget(contents);
    return box;
  }

  static void Set(QWidget *w, const mcstrip::Rect &r) { w->setGeometry(r.left, r.top, r.width, r.height); }

  void Observe(WinDomainInterface *window) {
    Observable *o = window->getObservable();
    if (!o ||
        std::any_of(fObserved.begin(), fObserved.end(), [window](auto &e) { return e.first == window; }))
      return;
    o->attach(this);
    fObserved.emplace_back(window, o);
  }

  void StopObserving(WinDomainInterface *window) {
    auto it =
        std::find_if(fObserved.begin(), fObserved.end(), [window](auto &e) { return e.first == window; });
    if (it == fObserved.end())
      return;
    it->second->detach(this);
    fObserved.erase(it);
  }

  bool Shown(WinDomainInterface *window) const {
    return std::any_of(fThumbnails.begin(), fThumbnails.end(),
                       [window](Thumb *t) { return t->GetWinDomainIF() == window; });
  }

  void FreeThumbnail(Thumb *thumb) {
    fThumbnails.erase(std::remove(fThumbnails.begin(), fThumbnails.end(), thumb), fThumbnails.end());
    // Freeing it forgets it as the active thumbnail too.
    delete thumb;
  }

  void RemoveParDomain(WinDomainInterface *window) {
    if (MCDomainList *maps = fMCDomain ? fMCDomain->getParDomains() : nullptr)
      maps->erase(std::remove(maps->begin(), maps->end(), window), maps->end());
  }

  void Place(Thumb *thumb, bool derivedBox, int &column, int &row) {
    // The rows are bounded by the strip, not by the box's viewport, which a
    // scroll bar narrows.
    const QRect r = TThumbnailGrid::Place(thumb->width(), thumb->height(), width(), true, column, row);
    thumb->move(r.topLeft());
    QWidget *contents = (derivedBox ? fDerivedThumbBox : fSourceThumbBox)->widget();
    contents->resize(contents->width(), std::max(contents->height(), r.bottom() + 1));
  }

  int fSourceColumn = 0, fSourceRow = 0, fDerivedColumn = 0, fDerivedRow = 0;
  short fMarginLeft = 0, fMarginWidth = 0, fMarginTop = 0, fMarginHeight = 0;
};
