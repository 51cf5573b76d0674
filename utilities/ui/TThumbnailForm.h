#pragma once
// Thumbnail frames: a small panel with the picture of one image series and
// its name below it, placed cell by cell in a grid. The frame last pressed or
// dragged is its class's active thumbnail, which drop targets read.
// TThumbnailForm, TMCThumbnailForm and TVAIThumbnailForm share the design and
// differ in the row test, the stretching of the picture and the name's place.

#include <QFrame>
#include <QImage>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QString>

class QLabel;
class QMenu;
class WinDomainInterface;

// Grid rules without widgets.
struct TThumbnailGrid {
  // Places a frame of w by h in the next cell: stays in the row while
  // (column + 1) * w is below boundWidth (or equal to it, when inclusive);
  // returns the frame's top-left and advances column (and row).
  static QRect Place(int w, int h, int boundWidth, bool inclusive, int &column, int &row);
  // The picture's size in a square of side: stretched pictures always fit
  // the square, others are only shrunk; the aspect ratio is kept and the
  // scaled side truncated.
  static QSize PictureSize(QSize picture, int side, bool stretch);
};

class TThumbnailFrame : public QFrame {
public:
  struct Design {
    const char *name;  // component name before the random suffix
    bool inclusiveRow; // row test with <= instead of <
    bool stretch;      // scale smaller pictures up as well
    QRect image, text; // designed places of picture and name
  };

  ~TThumbnailFrame() override;

  // Puts the frame on parent, which must be a widget; otherwise raises
  // plat::Exception "TViewingFrame::setParent(): Improper parent.".
  void SetParentLocal(QObject *parent);
  void SetThumbSize(int height, int width);
  // Draws picture and caption and places the frame in the next grid cell of
  // parent; the rows are bounded by the width of parent's own parent. A
  // parent that is null or has no parent raises plat::Exception and changes
  // nothing.
  void GenerateThumbnail(QWidget *parent, const QImage &bitmap, const QString &caption, int &column,
                         int &row);
  void SetBackgroundColor(const QColor &colour);
  void SetLabelColor(const QColor &colour);
  void SetPopupMenu(QMenu *menu) { fPopupMenu = menu; }
  void SetImagePixels(short *pixels) { fImagePixels = pixels; }
  short *GetImagePixels() const { return fImagePixels; }
  void SetWinMin(short v) { fWinMin = v; }
  short GetWinMin() const { return fWinMin; }
  void SetWinMax(short v) { fWinMax = v; }
  short GetWinMax() const { return fWinMax; }
  WinDomainInterface *GetWinDomainIF() const { return fDomain; }
  QString GetName() const { return fName; }
  // Where the picture is drawn inside fThumbImg.
  QRect PictureRect() const { return fPictureRect; }

  // Event handlers shared by the frame, its panel and both inner controls.
  void fMouseDown(Qt::MouseButton button, QPoint pos);
  void fThumbImgStartDrag();
  // True exactly for a thumbnail picture being dragged.
  static bool fThumbImgDragOver(const QObject *source);

  QWidget *fThumbPan;
  QLabel *fThumbImg;
  QLabel *fThumbText;

protected:
  TThumbnailFrame(QWidget *owner, WinDomainInterface *domain, const Design &design,
                  TThumbnailFrame *&activeSlot);
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  const Design &fDesign;
  TThumbnailFrame *&fActive;
  QString fName = "0";
  QPointer<QMenu> fPopupMenu;
  short *fImagePixels = nullptr;
  short fWinMin = 0;
  short fWinMax = 0;
  WinDomainInterface *fDomain;
  QRect fPictureRect;
  QPoint fPressPos;
};

class TThumbnailForm : public TThumbnailFrame {
public:
  explicit TThumbnailForm(QWidget *owner = nullptr, WinDomainInterface *domain = nullptr);
  static TThumbnailForm *GetActiveThumbnail();

private:
  static TThumbnailFrame *sActive;
};

class TMCThumbnailForm : public TThumbnailFrame {
public:
  explicit TMCThumbnailForm(QWidget *owner = nullptr, WinDomainInterface *domain = nullptr);
  static TMCThumbnailForm *GetActiveThumbnail();

private:
  static TThumbnailFrame *sActive;
};

class TVAIThumbnailForm : public TThumbnailFrame {
public:
  explicit TVAIThumbnailForm(QWidget *owner = nullptr, WinDomainInterface *domain = nullptr);
  static TVAIThumbnailForm *GetActiveThumbnail();

private:
  static TThumbnailFrame *sActive;
};
