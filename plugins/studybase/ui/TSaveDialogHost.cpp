/*
 * Gives saving code its user interface: questions, the new-series dialog, a progress window, and
 * pictures as TBitmap. Pictures come from the window's domain as QImage and are converted by
 * ToBitmap; DrawText goes through ToImage and back so that QPainter can draw on them. The progress
 * calls share fProgress, which exists from ProgressOpen to ProgressClose, and outside that time
 * stepping and cancelling do nothing.
 */
#include "plugins/studybase/ui/TSaveDialogHost.h"

#include "io/TBitmap.h"
#include "pixstore/WinDomainInterface.h"
#include "plugins/studybase/ui/TSaveDerivedForm.h"
#include "utilities/ui/TGeneralDialogForm.h"
#include "utilities/ui/TProgressDialog.h"
#include "utilities/ui/TUiGlobals.h"

#include <QComboBox>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>

namespace {

// Replaces the size and content of out. Converting to RGB888 first means any source format will
// do; then red and blue change places, as the bitmap keeps blue first: a red pixel 255,0,0 is
// stored as 0,0,255.
void ToBitmap(const QImage &image, TBitmap &out) {
  const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
  out.SetSize(rgb.width(), rgb.height(), TBitmap::pf24bit);
  for (int y = 0; y < rgb.height(); ++y) {
    const uchar *in = rgb.constScanLine(y);
    uint8_t *o = out.ScanLine(y);
    for (int x = 0; x < rgb.width(); ++x) {
      o[3 * x] = in[3 * x + 2];
      o[3 * x + 1] = in[3 * x + 1];
      o[3 * x + 2] = in[3 * x];
    }
  }
}

// The reverse of ToBitmap. It reads three bytes per pixel, so the bitmap must be in the 24-bit
// format.
QImage ToImage(const TBitmap &bitmap) {
  QImage image(bitmap.Width(), bitmap.Height(), QImage::Format_RGB888);
  for (int y = 0; y < bitmap.Height(); ++y) {
    const uint8_t *in = bitmap.ScanLine(y);
    uchar *o = image.scanLine(y);
    for (int x = 0; x < bitmap.Width(); ++x) {
      o[3 * x] = in[3 * x + 2];
      o[3 * x + 1] = in[3 * x + 1];
      o[3 * x + 2] = in[3 * x];
    }
  }
  return image;
}

} // namespace

TSaveDialogHost::TSaveDialogHost() = default;
TSaveDialogHost::~TSaveDialogHost() = default;

int TSaveDialogHost::Ask(int icon, int dialogType, const std::string &headline, const std::string &text) {
  TGeneralDialogForm dialog(nullptr, EIconType(icon), EDialogType(dialogType),
                            QString::fromStdString(headline), QString::fromStdString(text));
  return dialog.GetBtnClick();
}

// The references supply the starting values and receive the user's on OK; after Cancel they are
// unchanged and the result is false. Without a domain the dialog has no save-as-displayed choice,
// and saveAsDisplayed is not written.
bool TSaveDialogHost::SaveDialog(const std::string &patientName, WinDomainInterface *domain,
                                 std::string &description, int &seriesNumber, int &imageNumber,
                                 bool *saveAsDisplayed, int &compression) {
  const QString patient = QString::fromStdString(patientName);
  std::unique_ptr<TSaveDerivedForm> form =
      domain ? std::make_unique<TSaveDerivedForm>(TUiGlobals::MainForm(), patient, domain, &description,
                                                  &seriesNumber, &imageNumber, saveAsDisplayed)
             : std::make_unique<TSaveDerivedForm>(TUiGlobals::MainForm(), patient, &description,
                                                  &seriesNumber, &imageNumber);
  if (form->exec() != QDialog::Accepted)
    return false;
  // The dialog does not write this one back itself, so it is read here while the form still
  // exists: 0 is "None", 3 is "RLE".
  compression = form->CompressionCombo->currentIndex();
  return true;
}

// A dialog still open from an earlier call is destroyed and replaced. show() returns at once, so
// the caller carries on with its work and reports through ProgressStep.
void TSaveDialogHost::ProgressOpen(const std::string &caption, const std::string &status, int max,
                                   int position) {
  fProgress = std::make_unique<TProgressDialog>(TUiGlobals::MainForm());
  fProgress->setWindowTitle(QString::fromStdString(caption));
  fProgress->setCancelVisible(true);
  fProgress->setStatText(QString::fromStdString(status));
  fProgress->setStep(1);
  fProgress->setMax(max);
  fProgress->setPos(position);
  fProgress->show();
}

void TSaveDialogHost::ProgressStep() {
  if (fProgress)
    fProgress->Step();
}

bool TSaveDialogHost::ProgressCancelled() { return fProgress && fProgress->getCanceled(); }

// May be called with no dialog open, or twice.
void TSaveDialogHost::ProgressClose() {
  if (fProgress)
    fProgress->close();
  fProgress.reset();
}

bool TSaveDialogHost::GetPicture(WinDomainInterface *domain, Picture which, TBitmap &out) {
  if (!domain)
    return false;
  // Any value other than the first two selects the overlay palette.
  const QImage *image = which == pcImage           ? domain->getImagePictureBitmap()
                        : which == pcColourPalette ? domain->getColorPaletteBitmap()
                                                   : domain->getOverlayPaletteBitmap();
  // On false, out keeps what it held.
  if (!image || image->isNull())
    return false;
  ToBitmap(*image, out);
  return true;
}

// The size of out is an input here: the caller sets it first, and the picture with its regions is
// drawn at that size.
bool TSaveDialogHost::GetPictureWithRois(WinDomainInterface *domain, TBitmap &out) {
  QImage *picture = domain ? domain->getImagePictureBitmap() : nullptr;
  if (!picture)
    return false;
  QImage target(out.Width(), out.Height(), QImage::Format_RGB888);
  // A new QImage holds undefined pixels, so whatever the drawing does not cover would otherwise be
  // noise.
  target.fill(Qt::black);
  domain->addRoisToBmp(&target, picture);
  ToBitmap(target, out);
  return true;
}

int TSaveDialogHost::TextHeight(const std::string &text) {
  return QFontMetrics(QFont()).boundingRect(QString::fromStdString(text)).height();
}

void TSaveDialogHost::DrawText(TBitmap &target, int x, int y, const std::string &text) {
  QImage image = ToImage(target);
  {
    // The inner block ends the painter before the image is read back.
    QPainter painter(&image);
    painter.setPen(Qt::white);
    painter.setBrush(Qt::NoBrush);
    const QFontMetrics metrics(painter.font());
    // drawText expects the baseline, while y is the top of the text: with y = 10 and an ascent of
    // 12 the baseline is at 22.
    painter.drawText(x, y + metrics.ascent(), QString::fromStdString(text));
  }
  ToBitmap(image, target);
}
