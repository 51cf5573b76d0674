/*
 * Loads the fixed set of bitmap files into a plain and a masked list and copies five masked
 * pictures into a third. UpdateImageList() reads from the folder given to SetImageDirectory(), so
 * the folder has to be set first. A picture's position in the list is its index, which the lookups
 * and button helpers rely on.
 */
#include "utilities/ui/TIconManager.h"

#include "platform/rtl/Classes.h"
#include "platform/rtl/Exception.h"
#include "utilities/ui/TIconPainter.h"
#include "utilities/ui/TUiGlobals.h"

#include <QAbstractButton>
#include <QFileInfo>
#include <QWidget>

TIconManager *TIconManager::sInstance = nullptr;

TIconManager *TIconManager::GetInstance() {
  if (!sInstance)
    sInstance = new TIconManager();
  return sInstance;
}

TIconManager::TIconManager() {
  QWidget *owner = TUiGlobals::MainForm();
  fPlain = new TImageList(owner, false);
  fMasked = new TImageList(owner, true);
  fRoi = new TImageList(owner, true);
  // The masked list belongs to the main form; without one nothing else would
  // free it.
  fOwnsMasked = owner == nullptr;
}

TIconManager::~TIconManager() {
  delete fPlain.data();
  delete fRoi.data();
  if (fOwnsMasked)
    delete fMasked.data();
  if (sInstance == this)
    sInstance = nullptr;
}

void TIconManager::SetImageDirectory(const QString &folder) {
  QString f = folder;
  // The file names begin with a slash, so "icons//" is cut to "icons"; the length check keeps a
  // lone "/".
  while (f.size() > 1 && f.endsWith('/'))
    f.chop(1);
  fImageDir = f;
}

void TIconManager::UpdateImageList() {
  fPlain->Clear();
  fMasked->Clear();
  for (int i = 0; i < kImageCount; ++i) {
    const QString path = fImageDir + TIconPainter::FileName(i);
    // Stops instead of skipping, because a left-out picture would shift the later indexes down by
    // one.
    if (!QFileInfo(path).isFile())
      throw plat::EFOpenError("Cannot open file \"" + path.toStdString() + "\". No such file or directory");
    QImage picture;
    if (!picture.load(path, "BMP"))
      throw plat::Exception("Bitmap image is not valid: " + path.toStdString());
    if (fPlain->Add(picture) < 0 || fMasked->Add(picture) < 0)
      throw plat::EInOutError("Could not load " + path.toStdString());
  }
  // Reached after a full load, so a failure above leaves this list as it was.
  fRoi->Clear();
  for (int index : kRoiPictures)
    fRoi->Add(fMasked->Picture(index));
}

void TIconManager::GetBitmap(EList list, int index, QImage &bitmap) const {
  const TImageList *source = nullptr;
  int bound = 0;
  switch (list) {
  case elPlain:
    source = fPlain;
    bound = kImageCount;
    break;
  case elMasked:
    source = fMasked;
    bound = kImageCount;
    break;
  case elRoi:
    source = fRoi;
    bound = kRoiCount;
    break;
  }
  // The bound is the table size, not the number of loaded pictures. A null source also covers a
  // list that was freed along with the main form.
  if (!source || index < 0 || index >= bound)
    throw plat::ERangeError("The image index is out of bounds.");
  source->GetBitmap(index, bitmap);
}

void TIconManager::AddImageTo(TImageList *target, EImage image) const {
  if (target)
    target->Add(fPlain->Picture(image));
}

void TIconManager::AddImagesTo(TImageList *target) const {
  if (!target)
    return;
  for (int i = 0; i < fPlain->Count(); ++i)
    target->Add(fPlain->Picture(i));
}

QIcon TIconManager::Icon(int image) {
  const TImageList *masked = GetInstance()->fMasked;
  // Unlike GetBitmap, this checks the loaded count and returns an empty icon instead of raising.
  if (!masked || image < 0 || image >= masked->Count())
    return QIcon();
  return QIcon(QPixmap::fromImage(masked->Picture(image)));
}

void TIconManager::SetGlyph(QAbstractButton *button, int image) {
  QImage glyph;
  GetInstance()->GetBitmap(elPlain, image, glyph);
  if (!glyph.isNull())
    button->setIcon(QIcon(QPixmap::fromImage(TImageList::MaskedCopy(glyph))));
}
