/*
 * Keeps three spin boxes and a domain's zoom rectangle in step, in both directions. A notice from
 * the domain's observable passes through obsUpdate to SetValues, which refills the boxes; a user's
 * edit goes to one of the change handlers, which hands edge offsets to adjustZoomRect. The
 * updating flag stops a refill from being taken for an edit. A null observable means detached, and
 * the handlers then leave the domain alone.
 */
#include "app/ui/TZoomForm.h"

#include "app/ui/TBaseWin.h"
#include "pixstore/WinDomainInterface.h"
#include "pixstore/nImage.h"
#include "utilities/HelpSeriesdesk.h"
#include "utilities/ui/TIconManager.h"

#include <QAction>
#include <QCloseEvent>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>

#include <climits>

namespace {
// A spin box whose value moves by its arrows only.
class TypelessSpinBox : public QSpinBox {
public:
  explicit TypelessSpinBox(QWidget *parent) : QSpinBox(parent) { lineEdit()->setReadOnly(true); }
};
} // namespace

TZoomForm::TZoomForm(QWidget *owner, WinDomainInterface *d) : QDialog(owner) {
  setWindowTitle("Image Zoom / Pan");
  setWindowFlag(Qt::WindowStaysOnTopHint);
  setAttribute(Qt::WA_DeleteOnClose);
  auto *form = new QFormLayout(this);
  ZoomEdit = new TypelessSpinBox(this);
  ZoomEdit->setRange(20, 800);
  ZoomEdit->setValue(100);
  PanXEdit = new QSpinBox(this);
  PanYEdit = new QSpinBox(this);
  for (QSpinBox *s : {PanXEdit, PanYEdit})
    s->setRange(INT_MIN, INT_MAX);
  CloseButton = new QPushButton("Close", this);
  HelpButton = new QPushButton("Help", this);
  TIconManager::SetGlyph(HelpButton, 32);
  TIconManager::SetGlyph(CloseButton, 8);
  form->addRow("Zoom Factor (%):", ZoomEdit);
  form->addRow("Pan X Offset:", PanXEdit);
  form->addRow("Pan Y Offset:", PanYEdit);
  form->addRow(HelpButton, CloseButton);
  connect(ZoomEdit, QOverload<int>::of(&QSpinBox::valueChanged), this, &TZoomForm::ZoomEditChange);
  connect(PanXEdit, QOverload<int>::of(&QSpinBox::valueChanged), this, &TZoomForm::PanXEditChange);
  connect(PanYEdit, QOverload<int>::of(&QSpinBox::valueChanged), this, &TZoomForm::PanYEditChange);
  auto *helpAction = new QAction(this);
  helpAction->setShortcut(QKeySequence(Qt::Key_F1));
  addAction(helpAction);
  connect(HelpButton, &QPushButton::clicked, helpAction, &QAction::trigger);
  connect(helpAction, &QAction::triggered, this,
          [] { HelpSeriesdesk::getInstance()->displaySection(20, 28); });
  connect(CloseButton, &QPushButton::clicked, this, &QDialog::close);
  // Set before attaching, because obsUpdate drops a notice that shares no bit with the mask. Bit 0
  // is the one that ends the observation.
  for (int n : {0, 19, 18, 10})
    aspectMask |= 1ull << n;
  initObserver(d);
}

TZoomForm::~TZoomForm() { terminateObserver(); }

void TZoomForm::initObserver(WinDomainInterface *d) {
  terminateObserver();
  domain = d;
  observable = d ? d->getObservable() : nullptr;
  if (observable)
    observable->attach(this);
  SetValues();
}

// May be called repeatedly: the destructor, closeEvent and initObserver all come here. Only
// observable is cleared, so code must test it before using domain.
void TZoomForm::terminateObserver() {
  if (observable)
    observable->detach(this);
  observable = nullptr;
}

void TZoomForm::SetValues() {
  updating = true;
  const TRect *r = domain && observable ? domain->getZoomRect() : nullptr;
  const int d = domain && observable ? domain->getDisplayedImageSize() : 256;
  // An empty rectangle would divide by zero in zoomFact, so it shows the defaults. With 256
  // displayed and a width of 253, 256 / 253 * 100 is cut to 101.
  if (r && r->right > r->left) {
    ZoomEdit->setValue(zoomFact(d, r->right - r->left));
    PanXEdit->setValue(r->left);
    PanYEdit->setValue(r->top);
  } else {
    ZoomEdit->setValue(100);
    PanXEdit->setValue(0);
    PanYEdit->setValue(0);
  }
  ZoomEdit->setEnabled(r != nullptr);
  PanXEdit->setEnabled(r != nullptr);
  PanYEdit->setEnabled(r != nullptr);
  lastZoom = ZoomEdit->value();
  updating = false;
}

void TZoomForm::ZoomEditChange() {
  if (updating || !observable)
    return;
  TRect *r = domain->getZoomRect();
  if (!r)
    return;
  const int zoom = ZoomEdit->value();
  const int g = rectWidth(domain->getDisplayedImageSize(), zoom);
  const int current = r->right - r->left;
  // At high zoom two factors can give one width: with 256 displayed, 800 and 799 percent both come
  // to 32. One pixel is then forced in the direction of the step, so the arrow still has an
  // effect.
  const int change = g == current ? (zoom > lastZoom ? -1 : 1) : g - current;
  lastZoom = zoom;
  // The change is split over opposite edges to hold the centre; the odd pixel goes to the right
  // and bottom. From 256 to 253, -3 becomes +1 and -2.
  domain->adjustZoomRect(-(change / 2), -(change / 2), change - change / 2, change - change / 2, true);
}

void TZoomForm::PanXEditChange() {
  if (updating || !observable)
    return;
  if (TRect *r = domain->getZoomRect()) {
    const int dx = PanXEdit->value() - r->left;
    domain->adjustZoomRect(dx, 0, dx, 0, true);
  }
}

void TZoomForm::PanYEditChange() {
  if (updating || !observable)
    return;
  if (TRect *r = domain->getZoomRect()) {
    const int dy = PanYEdit->value() - r->top;
    domain->adjustZoomRect(0, dy, 0, dy, true);
  }
}

void TZoomForm::obsUpdate(Observable *source, unsigned long long aspects) {
  if (source != observable || !(aspects & aspectMask))
    return;
  if (aspects & 1ull) {
    // The domain goes away.
    terminateObserver();
    return;
  }
  SetValues();
}

void TZoomForm::closeEvent(QCloseEvent *event) {
  // Detach first so that no notice refills a closing dialog.
  terminateObserver();
  if (auto *w = qobject_cast<TBaseWin *>(parentWidget())) {
    TMessage m;
    m.Msg = 0x82F8;
    w->Dispatch(m);
  }
  event->accept();
}
