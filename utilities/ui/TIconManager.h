#pragma once
// The process-wide owner of the small pictures of menus, tool bars and
// buttons: a plain list, a masked list with the same pictures made
// transparent, and the five region-drawing tools. Indexes are fixed
// system-wide (see EImage).

#include "utilities/ui/TImageList.h"

#include <QIcon>
#include <QPointer>
#include <QString>

class QAbstractButton;

class TIconManager {
public:
  enum EList { elPlain = 0, elMasked = 1, elRoi = 2 };

  enum EImage {
    eiAnonymize,
    eiArithmetic,
    eiArrowDown,
    eiArrowLeft,
    eiArrowRight,
    eiArrowUp,
    eiBet,
    eiCancel,
    eiClose,
    eiCollapse,
    eiCompress,
    eiCopy,
    eiCoreg,
    eiCurves,
    eiCut,
    eiDbAdd,
    eiDbValidate,
    eiDecompress,
    eiDelete,
    eiDeleteImage,
    eiDicomDatabase,
    eiDistance,
    eiDock,
    eiDuplicateImage,
    eiEdit,
    eiEllipse,
    eiExpandImage,
    eiExportImg,
    eiFolder,
    eiFreehand,
    eiGaussianSmooth,
    eiGlobe,
    eiHelp,
    eiHistograms,
    eiImportImg,
    eiInfo,
    eiInterpolation,
    eiLabels,
    eiTriangleLeft,
    eiLevelWidth,
    eiLineProfile,
    eiLoadAll,
    eiMail,
    eiMip,
    eiMovie,
    eiMpr,
    eiTriangleRight,
    eiOk,
    eiOpen,
    eiOpenImage,
    eiOpenDicom,
    eiOpenSpm,
    eiOpenText,
    eiOptions,
    eiPan,
    eiPaste,
    eiPerfusion,
    eiPolyline,
    eiPrint,
    eiQuery,
    eiRectangle,
    eiReset,
    eiSave,
    eiScatter,
    eiShrinkImage,
    eiSmooth,
    eiStop,
    eiSubtract,
    eiToBuffer,
    eiTransfer,
    eiUndock,
    eiZoomIn,
    eiZoomOut
  };

  static constexpr int kImageCount = 73;
  static constexpr int kRoiCount = 5;

  static TIconManager *GetInstance();
  ~TIconManager();
  TIconManager(const TIconManager &) = delete;
  TIconManager &operator=(const TIconManager &) = delete;

  // Stores the folder (without a trailing separator); loads nothing.
  void SetImageDirectory(const QString &folder);
  QString ImageDirectory() const { return fImageDir; }

  // Fills the three lists from the folder's bitmap files. A missing file
  // raises plat::EFOpenError, an unreadable one plat::Exception, a picture
  // the lists refuse plat::EInOutError; pictures loaded before the failure
  // stay.
  void UpdateImageList();

  TImageList *GetImageList() const { return fPlain; }
  TImageList *GetMaskedImageList() const { return fMasked; }
  TImageList *GetRoiImageList() const { return fRoi; }

  // Copies picture index of list into bitmap. An index outside the list's
  // table (0..72, ROI 0..4) or an unknown list raises plat::ERangeError
  // "The image index is out of bounds." and leaves bitmap unchanged.
  void GetBitmap(EList list, int index, QImage &bitmap) const;

  void AddImageTo(TImageList *target, EImage image) const;
  // Gives button picture image of the plain list as its glyph, its
  // bottom-left colour transparent as glyphs are; nothing when not loaded.
  static void SetGlyph(QAbstractButton *button, int image);
  // Picture image of the masked list as an icon for buttons and menus; an
  // empty icon while the lists are not loaded.
  static QIcon Icon(int image);
  void AddImagesTo(TImageList *target) const;

  // The ROI list's pictures, as indexes of the masked list.
  static constexpr int kRoiPictures[kRoiCount] = {eiEllipse, eiRectangle, eiFreehand, eiPolyline, eiScatter};

private:
  TIconManager();

  QString fImageDir;
  // Guarded: the main form may free its components before the manager goes.
  QPointer<TImageList> fPlain;
  QPointer<TImageList> fMasked;
  QPointer<TImageList> fRoi;
  bool fOwnsMasked;
  static TIconManager *sInstance;
};
