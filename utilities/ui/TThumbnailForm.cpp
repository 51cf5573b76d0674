/*
 * Builds thumbnail frames, lays them out in a grid and lets their pictures be dragged.
 * GenerateThumbnail takes the cell from Place and the scaled size from PictureSize, then fills the
 * picture and the name. Mouse and drag events of the frame and its inner widgets all arrive in
 * eventFilter, which marks the frame active and starts drags. The derived classes supply only a
 * design and their own static slot for the active frame.
 */
#include "utilities/ui/TThumbnailForm.h"

#include "platform/rtl/Exception.h"
#include "utilities/TStringEdit.h"

#include <QApplication>
#include <QDrag>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>

// ---- grid rules

QRect TThumbnailGrid::Place(int w, int h, int boundWidth, bool inclusive, int &column, int &row) {
  // Callers pass the same column and row from frame to frame, as both are advanced here. At a
  // width of 87 and a bound of 261, the third frame ends exactly at 261: inclusive keeps it in the
  // row, otherwise it starts the next one.
  const int right = (column + 1) * w;
  const bool stays = inclusive ? right <= boundWidth : right < boundWidth;
  if (!stays) {
    column = 0;
    ++row;
  }
  QRect cell(column * w, row * h, w, h);
  ++column;
  return cell;
}

QSize TThumbnailGrid::PictureSize(QSize picture, int side, bool stretch) {
  const int pw = picture.width(), ph = picture.height();
  if (pw <= 0 || ph <= 0)
    return {0, 0};
  if (!stretch && pw <= side && ph <= side)
    return picture;
  // The longer side becomes the square's side and the other follows: 512 by 256 in a side of 87
  // gives 87 by 43, truncated from 43.5.
  if (pw >= ph)
    return {side, static_cast<int>(static_cast<double>(side) * ph / pw)};
  return {static_cast<int>(static_cast<double>(side) * pw / ph), side};
}

// ---- frame

namespace {

// The picture control of a thumbnail; drag-overs accept only these.
class TThumbImage : public QLabel {
public:
  using QLabel::QLabel;
};

// Frames keep a reference to their design, so these must outlive every frame. The two rectangles
// hold only until GenerateThumbnail lays out the picture and the name from the frame's size.
const TThumbnailFrame::Design kPlain{"ThumbnailForm", false, false, {0, 0, 87, 79}, {0, 85, 40, 20}};
const TThumbnailFrame::Design kMC{"MCThumbnailForm", true, true, {0, 0, 87, 87}, {0, 93, 65, 12}};
const TThumbnailFrame::Design kVAI{"VAIThumbnailForm", true, true, {0, 0, 87, 87}, {8, 93, 57, 12}};

} // namespace

TThumbnailFrame::TThumbnailFrame(QWidget *owner, WinDomainInterface *domain, const Design &design,
                                 TThumbnailFrame *&activeSlot)
    : QFrame(owner), fDesign(design), fActive(activeSlot), fDomain(domain) {
  setObjectName(QString(design.name) + QString::fromStdString(TStringEdit::GenerateRandomString(8)));
  resize(87, 112);
  fThumbPan = new QWidget(this);
  fThumbPan->setGeometry(0, 0, 87, 112);
  fThumbPan->setAutoFillBackground(true);
  fThumbImg = new TThumbImage(fThumbPan);
  fThumbImg->setGeometry(design.image);
  fThumbImg->setAlignment(Qt::AlignCenter);
  fThumbText = new QLabel("label", fThumbPan);
  fThumbText->setGeometry(design.text);
  fThumbText->setAlignment(Qt::AlignCenter);
  fThumbText->setAutoFillBackground(true);
  QFont f("Tahoma");
  f.setPixelSize(9);
  fThumbText->setFont(f);
  SetLabelColor(Qt::black);
  setAcceptDrops(true);
  for (QObject *o : {static_cast<QObject *>(this), static_cast<QObject *>(fThumbPan),
                     static_cast<QObject *>(fThumbImg), static_cast<QObject *>(fThumbText)})
    o->installEventFilter(this);
}

TThumbnailFrame::~TThumbnailFrame() {
  // Empties the class's slot, so that GetActiveThumbnail does not return a destroyed frame.
  if (fActive == this)
    fActive = nullptr;
}

void TThumbnailFrame::SetParentLocal(QObject *parent) {
  auto *widget = dynamic_cast<QWidget *>(parent);
  if (!widget)
    throw plat::Exception("TViewingFrame::setParent(): Improper parent.");
  setParent(widget);
}

// Height comes first here, unlike in resize. Call it before GenerateThumbnail, which takes the
// cell and the picture's square from the current size.
void TThumbnailFrame::SetThumbSize(int height, int width) {
  resize(width, height);
  fThumbPan->resize(this->width(), this->height());
}

void TThumbnailFrame::GenerateThumbnail(QWidget *parent, const QImage &bitmap, const QString &caption,
                                        int &column, int &row) {
  // The rows are bounded by the parent's container; without one there is no
  // grid to place the frame in.
  if (!parent || !parent->parentWidget())
    throw plat::Exception("TViewingFrame::GenerateThumbnail(): Improper parent.");
  const int w = width(), h = height();
  fName = caption;
  setGeometry(
      TThumbnailGrid::Place(w, h, parent->parentWidget()->width(), fDesign.inclusiveRow, column, row));

  fThumbImg->setGeometry(0, 0, w, w);
  const QSize shown = TThumbnailGrid::PictureSize(bitmap.size(), w, fDesign.stretch);
  // Records where the label's centring puts the picture: 87 by 43 in a square of 87 lies at (0,
  // 22).
  fPictureRect = QRect(QPoint((w - shown.width()) / 2, (w - shown.height()) / 2), shown);
  fThumbImg->setPixmap(QPixmap::fromImage(
      shown == bitmap.size() ? bitmap
                             : bitmap.scaled(shown, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)));

  // The name gets what is left below the square and a gap of 3: in a frame of 87 by 112 it starts
  // at 90 and is 22 high.
  const int top = fThumbImg->height() + 3;
  fThumbText->setGeometry(0, top, w, h - top);
  fThumbText->setText(caption);
  fThumbText->repaint();
  fThumbImg->setToolTip(fName);
  setToolTip(fName);
  setParent(parent);
  show();
}

void TThumbnailFrame::SetBackgroundColor(const QColor &colour) {
  for (QWidget *w : {fThumbPan, static_cast<QWidget *>(fThumbText)}) {
    QPalette p = w->palette();
    p.setColor(QPalette::Window, colour);
    w->setPalette(p);
  }
  update();
}

void TThumbnailFrame::SetLabelColor(const QColor &colour) {
  QPalette p = fThumbText->palette();
  p.setColor(QPalette::WindowText, colour);
  fThumbText->setPalette(p);
  update();
}

void TThumbnailFrame::fMouseDown(Qt::MouseButton button, QPoint pos) {
  fActive = this;
  // The menu is held by a QPointer, which turns null when the menu is deleted elsewhere.
  if (fPopupMenu && button == Qt::RightButton)
    fPopupMenu->popup(mapToGlobal(pos));
}

void TThumbnailFrame::fThumbImgStartDrag() { fActive = this; }

bool TThumbnailFrame::fThumbImgDragOver(const QObject *source) {
  // Thumbnails of all three classes pass, since they share this picture type. A drag from another
  // program has a null source, for which the cast gives null and the answer is false.
  return dynamic_cast<const TThumbImage *>(source) != nullptr;
}

bool TThumbnailFrame::eventFilter(QObject *watched, QEvent *event) {
  // The filter is installed only on the frame and its three inner widgets, so the cast holds.
  auto *w = static_cast<QWidget *>(watched);
  switch (event->type()) {
  case QEvent::MouseButtonPress: {
    auto *me = static_cast<QMouseEvent *>(event);
    fPressPos = me->pos();
    fMouseDown(me->button(), w->mapTo(this, me->pos()));
    return false;
  }
  case QEvent::MouseMove: {
    // Automatic drag mode: pressing and moving the picture starts a drag.
    auto *me = static_cast<QMouseEvent *>(event);
    if (watched == fThumbImg && (me->buttons() & Qt::LeftButton) &&
        (me->pos() - fPressPos).manhattanLength() >= QApplication::startDragDistance()) {
      // The frame becomes active before exec, which returns only when the drag ends; a drop target
      // reads the active thumbnail in between.
      fThumbImgStartDrag();
      auto *drag = new QDrag(fThumbImg);
      auto *mime = new QMimeData;
      mime->setText(fName);
      drag->setMimeData(mime);
      drag->exec(Qt::CopyAction);
      return true;
    }
    return false;
  }
  case QEvent::DragEnter:
  case QEvent::DragMove: {
    // QDragEnterEvent derives from QDragMoveEvent, so one cast serves both events.
    auto *de = static_cast<QDragMoveEvent *>(event);
    if (fThumbImgDragOver(de->source()))
      de->acceptProposedAction();
    else
      de->ignore();
    return true;
  }
  case QEvent::Drop: // nothing handles a drop on a frame
    event->ignore();
    return true;
  default:
    return false;
  }
}

// ---- the three classes

TThumbnailFrame *TThumbnailForm::sActive = nullptr;
TThumbnailFrame *TMCThumbnailForm::sActive = nullptr;
TThumbnailFrame *TVAIThumbnailForm::sActive = nullptr;

TThumbnailForm::TThumbnailForm(QWidget *owner, WinDomainInterface *domain)
    : TThumbnailFrame(owner, domain, kPlain, sActive) {}
// The slot has the base type, but only constructors of this class bind to it, so the downcast
// holds.
TThumbnailForm *TThumbnailForm::GetActiveThumbnail() { return static_cast<TThumbnailForm *>(sActive); }

TMCThumbnailForm::TMCThumbnailForm(QWidget *owner, WinDomainInterface *domain)
    : TThumbnailFrame(owner, domain, kMC, sActive) {}
TMCThumbnailForm *TMCThumbnailForm::GetActiveThumbnail() { return static_cast<TMCThumbnailForm *>(sActive); }

TVAIThumbnailForm::TVAIThumbnailForm(QWidget *owner, WinDomainInterface *domain)
    : TThumbnailFrame(owner, domain, kVAI, sActive) {}
TVAIThumbnailForm *TVAIThumbnailForm::GetActiveThumbnail() {
  return static_cast<TVAIThumbnailForm *>(sActive);
}
