/*
 * Shows the header lines of a domain's image in a read-only memo and keeps them current as an
 * observer. The constructor attaches to the domain's observable, and obsUpdate refreshes the text
 * or the title. The link is cut by whichever comes first: the domain's closing notice, the
 * window's closing or its destruction.
 */
#include "app/ui/TImageInfoWin.h"

#include "app/ui/TBaseWin.h"
#include "pixstore/BaseWinInterface.h"
#include "pixstore/WinDomainInterface.h"
#include "platform/rtl/Classes.h"
#include "utilities/NApplicationGlobals.h"
#include "utilities/ui/TIconManager.h"
#include "utilities/ui/TImageList.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
const unsigned long long kAspects =
    Domain::makeAspectSet(0) | Domain::makeAspectSet(23) | Domain::makeAspectSet(29);

} // namespace

TImageInfoWin::TImageInfoWin(QWidget *ownerWidget, WinDomainInterface *d)
    : QDialog(ownerWidget, Qt::Window | Qt::WindowStaysOnTopHint), owner(ownerWidget) {
  setObjectName("ImageInfoWin");
  setWindowTitle("Image info");
  // Closing also deletes the window, so an opener has to look it up again instead of keeping the
  // pointer.
  setAttribute(Qt::WA_DeleteOnClose);
  setModal(false);
  resize(327, 495);
  auto *layout = new QVBoxLayout(this);
  ImageInfo = new QPlainTextEdit("ImageInfo", this);
  ImageInfo->setObjectName("ImageInfo");
  ImageInfo->setReadOnly(true);
  ImageInfo->setLineWrapMode(QPlainTextEdit::NoWrap);
  layout->addWidget(ImageInfo);
  auto *panel = new QHBoxLayout;
  panel->addStretch();
  CloseButton = new QPushButton("Close", this);
  CloseButton->setObjectName("CloseButton");
  CloseButton->setIcon(TIconManager::Icon(8));
  panel->addWidget(CloseButton);
  layout->addLayout(panel);
  connect(CloseButton, &QPushButton::clicked, this, &QWidget::close);
  initObserver(d);
}

TImageInfoWin::~TImageInfoWin() { terminateObserver(); }

void TImageInfoWin::initObserver(WinDomainInterface *d) {
  // Detaching first keeps the window from being attached to two observables when it is given
  // another domain.
  terminateObserver();
  domain = d;
  if (domain) {
    observed = domain->getObservable();
    if (observed)
      observed->attach(this);
  }
}

void TImageInfoWin::terminateObserver() {
  if (observed)
    observed->detach(this);
  // Cleared so that a second call, such as the destructor's after closeEvent, does not detach
  // again.
  observed = nullptr;
}

void TImageInfoWin::UpdateInfo(const plat::TStringList *lines) {
  ImageInfo->setPlainText(lines ? QString::fromStdString(lines->Text()) : QString());
}

void TImageInfoWin::obsUpdate(Observable *source, unsigned long long aspects) {
  if (source != observed || !observed || !Domain::intersectsAspects(aspects, kAspects))
    return;
  if (Domain::containsAspect(aspects, 0)) {
    // The closing aspect wins over others in the same set: the domain is not asked for text or
    // title any more.
    terminateObserver();
    return;
  }
  if (Domain::containsAspect(aspects, 23)) {
    const std::unique_ptr<plat::TStringList> lines = domain->getImageInfoText();
    UpdateInfo(lines.get());
  }
  if (Domain::containsAspect(aspects, 29))
    setWindowTitle(QString::fromStdString("Image Info - " + domain->getSeriesDescription()));
}

void TImageInfoWin::closeEvent(QCloseEvent *event) {
  terminateObserver();
  event->accept();
  if (!closingSent) {
    // Set before the notices go out, so a close repeated while the owner handles them sends
    // nothing.
    closingSent = true;
    emit ClosingNotice(0x8208);
    if (auto *win = qobject_cast<TBaseWin *>(owner)) {
      TMessage m;
      m.Msg = 0x8208;
      win->Dispatch(m);
    }
  }
}
