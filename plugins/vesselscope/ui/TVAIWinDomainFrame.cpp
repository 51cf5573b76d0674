#include "plugins/vesselscope/ui/TVAIWinDomainFrame.h"

#include "modloader/VLMHostInterface.h"
#include "pixstore/SeriesThumbnail.h"
#include "pixstore/WinDomainInterface.h"
#include "pixstore/ui/ThumbnailQImage.h"
#include "platform/rtl/Exception.h"
#include "plugins/vesselscope/VAIStripRules.h"
#include "plugins/volumetrix/multichannel/TMCDomainInterface.h"
#include "utilities/NApplicationGlobals.h"
#include "utilities/ui/TThumbnailForm.h"

#include <QLabel>
#include <QMenu>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace {

constexpr int kWidth = 339;
constexpr int kHeight = 733;

QScrollArea *ThumbBox(QWidget *parent, const char *name, const QColor &colour) {
  auto *box = new QScrollArea(parent);
  box->setObjectName(name);
  box->setFrameShape(QFrame::NoFrame);
  auto *contents = new QWidget;
  contents->setAutoFillBackground(true);
  QPalette p = contents->palette();
  p.setColor(QPalette::Window, colour);
  contents->setPalette(p);
  contents->resize(kWidth, 10);
  box->setWidget(contents);
  box->setWidgetResizable(false);
  return box;
}

QLabel *Caption(QWidget *parent, const char *name, const char *text, const QColor &colour) {
  auto *l = new QLabel(text, parent);
  l->setObjectName(name);
  l->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  l->setAutoFillBackground(true);
  QPalette p = l->palette();
  p.setColor(QPalette::Window, colour);
  l->setPalette(p);
  return l;
}

} // namespace

TVAIWinDomainFrame::TVAIWinDomainFrame(QWidget *owner, VLMHostInterface *host, WinDomainInterface *domain)
    : QFrame(owner), fHost(host),
      fMCDomain(domain ? static_cast<TMCDomainInterface *>(domain->getCookie("MCDomainInterface"))
                       : nullptr) {
  if (!fMCDomain)
    throw plat::Exception("TMCWinDomainFrame::init():\tTMCDomain interface not found.");
  setObjectName("VAIWinDomainFrame");
  resize(kWidth, kHeight);
  setStyleSheet("#VAIWinDomainFrame { background: black; }");
  // The system's background colour, which every thumbnail takes from the box.
  const QColor background = palette().color(QPalette::Window);
  auto *column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  SourcePanel = Caption(this, "SourcePanel", "   Source datasets:", background);
  fSourceThumbBox = ThumbBox(this, "fSourceThumbBox", background);
  DerivedPanel = Caption(this, "DerivedPanel", "   Parametric maps:", background);
  fDerivedThumbBox = ThumbBox(this, "fDerivedThumbBox", Qt::black);
  column->addWidget(SourcePanel);
  column->addWidget(fSourceThumbBox, 1);
  column->addWidget(DerivedPanel);
  column->addWidget(fDerivedThumbBox, 1);
  fPopupMenu = new QMenu(this);
  fPopupMenu->setObjectName("fPopupMenu");
  SetAsADCseries = fPopupMenu->addAction("Set as ADC series");
  SetAsADCseries->setObjectName("SetAsADCseries");
  DeleteItem = fPopupMenu->addAction("Close");
  DeleteItem->setObjectName("DeleteItem");
  connect(SetAsADCseries, &QAction::triggered, this, [this] { SetAsADCseriesClick(); });
}

TVAIWinDomainFrame::~TVAIWinDomainFrame() {
  // The strip may go with its owner image window, after series the host no
  // longer lists: only those still listed are touched.
  auto listed = [this](WinDomainInterface *w) {
    for (int i = 0, n = fHost ? fHost->getNumberOfDomains() : 0; i < n; ++i)
      if (fHost->getDomainIF(i) == w)
        return true;
    return false;
  };
  for (auto &[window, observable] : fObserved)
    if (listed(window))
      observable->detach(this);
}

void TVAIWinDomainFrame::removeObservables() {
  for (auto &[window, observable] : fObserved)
    observable->detach(this);
  fObserved.clear();
}

void TVAIWinDomainFrame::obsUpdate(Observable *source, unsigned long long aspects) {
  if (!Domain::containsAspect(aspects, 0))
    return;
  auto it =
      std::find_if(fObserved.begin(), fObserved.end(), [source](auto &e) { return e.second == source; });
  if (it == fObserved.end())
    return;
  WinDomainInterface *closing = it->first;
  it->second->detach(this);
  fObserved.erase(it);
  // Freeing a thumbnail forgets it as the active one too.
  for (auto t = fThumbnails.begin(); t != fThumbnails.end();)
    if ((*t)->GetWinDomainIF() == closing) {
      delete *t;
      t = fThumbnails.erase(t);
    } else {
      ++t;
    }
  Reflow();
}

void TVAIWinDomainFrame::Reflow() {
  fSourceColumn = fSourceRow = fDerivedColumn = fDerivedRow = 0;
  for (TVAIThumbnailForm *t : fThumbnails) {
    const bool derived = t->parentWidget() == fDerivedThumbBox->widget();
    int &c = derived ? fDerivedColumn : fSourceColumn;
    int &r = derived ? fDerivedRow : fSourceRow;
    t->move(TThumbnailGrid::Place(t->width(), t->height(), width(), true, c, r).topLeft());
  }
}

void TVAIWinDomainFrame::setParent(QObject *parent) {
  auto *w = qobject_cast<QWidget *>(parent);
  if (!w)
    throw plat::Exception("TVAIWinDomainFrame::setParent(): Improper parent.");
  QWidget::setParent(w);
  if (QLayout *l = w->layout())
    l->addWidget(this);
}

void TVAIWinDomainFrame::Init() {
  if (QWidget *p = parentWidget())
    resize(width(), p->height());
}

void TVAIWinDomainFrame::SetupThumbnails() {
  if (!fHost)
    return;
  const int n = fHost->getNumberOfDomains();
  for (int i = 0; i < n; ++i)
    AddThumbnail(fHost->getDomainIF(i));
}

void TVAIWinDomainFrame::AddThumbnail(WinDomainInterface *window) {
  if (!window)
    return;
  const QImage picture = ThumbnailQImage(SeriesThumbnailPixels(window));
  if (picture.isNull())
    return;
  if (Observable *o = window->getObservable();
      o &&
      std::none_of(fObserved.begin(), fObserved.end(), [window](auto &e) { return e.first == window; })) {
    o->attach(this);
    fObserved.emplace_back(window, o);
  }
  const bool derived = window->isDerivedWin();
  QScrollArea *box = derived ? fDerivedThumbBox : fSourceThumbBox;
  auto *thumb = new TVAIThumbnailForm(this, window);
  int column = 0, row = 0;
  thumb->GenerateThumbnail(box->widget(), picture, QString::fromStdString(window->getContainerName()), column,
                           row);
  int &c = derived ? fDerivedColumn : fSourceColumn;
  int &r = derived ? fDerivedRow : fSourceRow;
  const QRect place = TThumbnailGrid::Place(thumb->width(), thumb->height(), width(), true, c, r);
  thumb->move(place.topLeft());
  QWidget *contents = box->widget();
  contents->resize(contents->width(), std::max(contents->height(), place.bottom() + 1));
  thumb->SetBackgroundColor(contents->palette().color(QPalette::Window));
  thumb->SetLabelColor(Qt::white);
  thumb->SetPopupMenu(fPopupMenu);
  thumb->show();
  fThumbnails.push_back(thumb);
}

void TVAIWinDomainFrame::UpdateNonMPRSeries() {
  TVAIThumbnailForm *t = TVAIThumbnailForm::GetActiveThumbnail();
  if (t && fHost)
    vaistrip::DisplayNonMPRDomain(fHost, fMCDomain, fHost->getNamedDomainIF(t->GetName().toStdString()));
}

void TVAIWinDomainFrame::SetAsADCseriesClick() {
  if (TVAIThumbnailForm *t = TVAIThumbnailForm::GetActiveThumbnail())
    vaistrip::SetAsADCseries(t->GetWinDomainIF(), fMCDomain);
}
