// What the window domain's headless processing and picture writers ask of
// the image windows: the smoothing and rescale dialogs, the line profile's
// samples, the window's picture and the movie options. Installed while any
// image window exists, unless a test or caller installed answers of its own.

#include "app/RescaleSettings.h"
#include "app/domain/ProcessDialogs.h"
#include "app/fileio/PictureFileIO.h"
#include "app/ui/TBaseWin.h"
#include "app/ui/TPixelRescaleForm.h"
#include "app/view/LineProfile.h"
#include "io/TBitmap.h"
#include "regionkit/ui/TPolyRoiControl.h"
#include "utilities/ui/TAVIOptionsForm.h"
#include "utilities/ui/TGaussSmoothForm.h"

#include <QImage>
#include <QRegion>

#include <cstdint>

namespace {

// One object answers for both interfaces and holds no data of its own; each call finds its window
// through the domain or owner it is given.
class WindowDialogs : public ProcessDialogs, public PictureSource {
public:
  bool GaussSmooth(QWidget *owner, GaussSmoothStruct &settings, bool &threeD) override {
    TGaussSmoothForm dialog(owner, &settings, &threeD);
    return dialog.exec() == QDialog::Accepted;
  }

  bool PixelRescale(QWidget *owner, PixelMaskSettings &s) override {
    // The dialog works on a copy, so cancelling leaves the caller's settings untouched. Mind the
    // names: equalValue in s pairs with equalTo in r, while equalValue in r pairs with
    // equalReplacement in s.
    RescaleSettingsStruct r;
    r.greaterThan = s.greaterThan;
    r.lessThan = s.lessThan;
    r.equalTo = s.equalValue;
    r.greaterValue = s.greaterValue;
    r.lessValue = s.lessValue;
    r.equalValue = s.equalReplacement;
    r.targetAverage = s.targetMean;
    r.setLess = s.setLess;
    r.setGreater = s.setGreater;
    r.setEqual = s.setEqual;
    r.rescale = s.rescale;
    TPixelRescaleForm dialog(owner, &r);
    if (dialog.exec() != QDialog::Accepted)
      return false;
    s.greaterThan = r.greaterThan;
    s.lessThan = r.lessThan;
    s.equalValue = r.equalTo;
    s.greaterValue = r.greaterValue;
    s.lessValue = r.lessValue;
    s.equalReplacement = r.equalValue;
    s.targetMean = r.targetAverage;
    // The dialog's flags are turned into plain true or false, any nonzero value counting as true.
    s.setLess = r.setLess != 0;
    s.setGreater = r.setGreater != 0;
    s.setEqual = r.setEqual != 0;
    s.rescale = r.rescale != 0;
    return true;
  }

  std::vector<LineProfileSample> LineProfileSamples(TLineProfile *profile) override {
    std::vector<LineProfileSample> samples;
    // Without a profile the answer is an empty list, not an error.
    if (!profile)
      return samples;
    for (const PointStruct &p : profile->getPoints())
      samples.push_back({p.x, p.y, p.screenValue, p.value});
    return samples;
  }

  void UpdateLineProfile(WinDomain &domain) override {
    // getLineProfile is called for its effect on the window; its result is not used.
    if (TBaseWin *win = WindowOf(&domain))
      win->getLineProfile();
  }

  // The picture as the window shows it, the region editor's outlines included.
  bool WindowPicture(TImage *picture, WinDomain *domain, TBitmap &out) override {
    TBaseWin *win = WindowOf(domain);
    if (!win)
      return PictureSource::WindowPicture(picture, domain, out);
    // The 32-bit format lets each row be read as QRgb below. The result behaves as a separate
    // image, so outlines drawn into it do not reach the window's own picture.
    QImage shown = win->getImagePictureBitmap()->convertToFormat(QImage::Format_RGB32);
    if (shown.isNull())
      return false;
    // Only a shown editor has outlines to draw (and a widget tree Qt can render).
    if (win->polyRoi && win->polyRoi->isVisible())
      win->polyRoi->render(&shown, QPoint(), QRegion(), QWidget::DrawChildren);
    out.SetSize(shown.width(), shown.height(), TBitmap::pf24bit);
    for (int r = 0; r < shown.height(); ++r) {
      const QRgb *in = reinterpret_cast<const QRgb *>(shown.constScanLine(r));
      uint8_t *to = out.ScanLine(r);
      for (int c = 0; c < shown.width(); ++c) {
        // Each output pixel is three bytes with blue first. Column 2 fills bytes 6, 7 and 8, and a
        // pixel with red 10, green 20 and blue 30 is stored as 30, 20, 10.
        to[3 * c] = static_cast<uint8_t>(qBlue(in[c]));
        to[3 * c + 1] = static_cast<uint8_t>(qGreen(in[c]));
        to[3 * c + 2] = static_cast<uint8_t>(qRed(in[c]));
      }
    }
    return true;
  }

  bool AviOptions(QWidget *owner, int &frameRate, int &first, int &last, int imageCount) override {
    TAVIOptionsForm dialog(owner, &frameRate, &first, &last, imageCount);
    return dialog.exec() == QDialog::Accepted;
  }

private:
  static TBaseWin *WindowOf(WinDomain *domain) {
    // Gives null without a domain, and also when the domain's window is not a TBaseWin, as in
    // headless use.
    return domain ? dynamic_cast<TBaseWin *>(domain->baseWin) : nullptr;
  }
};

WindowDialogs &Dialogs() {
  // Built on first use and kept until the program ends, so the installed pointers stay valid for
  // as long as windows exist.
  static WindowDialogs dialogs;
  return dialogs;
}

int &WindowCount() {
  static int count = 0;
  return count;
}

} // namespace

void InstallWindowDialogs() {
  // Only the step from 0 to 1 installs anything; later windows just raise the count, so each call
  // needs its matching RemoveWindowDialogs.
  if (WindowCount()++ > 0)
    return;
  // Answers installed by someone else stay.
  if (ProcessDialogs *previous = setProcessDialogs(&Dialogs()))
    setProcessDialogs(previous);
  // The two answers are handled separately, so a caller may have replaced one and leave the other
  // to the windows. A previous answer is put straight back.
  if (PictureSource *previous = setPictureSource(&Dialogs()))
    setPictureSource(previous);
}

void RemoveWindowDialogs() {
  // The zero test keeps the count from going negative on a surplus call. With two windows open the
  // first removal leaves 1 and returns.
  if (WindowCount() == 0 || --WindowCount() > 0)
    return;
  // Answers are withdrawn only if they are still these ones. The cast picks the matching base part
  // of the object, since its two bases have different addresses.
  if (&processDialogs() == static_cast<ProcessDialogs *>(&Dialogs()))
    setProcessDialogs(nullptr);
  if (&pictureSource() == static_cast<PictureSource *>(&Dialogs()))
    setPictureSource(nullptr);
}
