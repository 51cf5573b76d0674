/*
 * Asks for the frame rate and image range of a video export, and separately builds a bitmap header
 * from an image. The dialog works on the caller's pointers: the constructor reads the starting
 * values through them and OK writes the results back, so they must stay valid while the dialog is
 * open. A null pointer means that its value is neither read nor written.
 */
#include "utilities/ui/TAVIOptionsForm.h"

#include "utilities/ui/TIconManager.h"
#include "utilities/ui/TMessageBoxes.h"

#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>

#include <climits>

TAVIOptionsForm::TAVIOptionsForm(QWidget *owner, int *frameRate, int *rangeMin, int *rangeMax, int imageCount)
    : QDialog(owner), fFrameRate(frameRate), fRangeMin(rangeMin), fRangeMax(rangeMax) {
  setWindowTitle("AVI video save options");
  // The dialog must therefore be created with new, never on the stack.
  setAttribute(Qt::WA_DeleteOnClose); // closing the dialog frees it
  auto *grid = new QGridLayout(this);
  grid->addWidget(new QLabel("Frame rate (fps):"), 0, 0);
  FrameRateEdit = new QSpinBox;
  FrameRateEdit->setRange(1, 50);
  FrameRateEdit->setValue(5);
  grid->addWidget(FrameRateEdit, 0, 1, 1, 3);
  grid->addWidget(new QLabel("Image Range:"), 1, 0);
  grid->addWidget(new QLabel("Min:"), 2, 0);
  MinImSpinEdit = new QSpinBox;
  MinImSpinEdit->setRange(INT_MIN, INT_MAX); // no limits
  grid->addWidget(MinImSpinEdit, 2, 1);
  grid->addWidget(new QLabel("Max:"), 2, 2);
  MaxImSpinEdit = new QSpinBox;
  grid->addWidget(MaxImSpinEdit, 2, 3);
  OKButton = new QPushButton("OK");
  OKButton->setDefault(true);
  TIconManager::SetGlyph(OKButton, TIconManager::eiOk);
  grid->addWidget(OKButton, 3, 3);
  connect(OKButton, &QPushButton::clicked, this, &TAVIOptionsForm::OKButtonClick);

  if (frameRate)
    FrameRateEdit->setValue(*frameRate);
  if (rangeMin)
    MinImSpinEdit->setValue(*rangeMin);
  else
    MinImSpinEdit->setEnabled(false);
  if (rangeMax) {
    // The range must be set before the value, since a spin box clamps to its current range. Image
    // numbers start at 0, so 20 images allow 0 to 19; an empty series gives 0 to 0.
    MaxImSpinEdit->setRange(0, std::max(imageCount - 1, 0));
    MaxImSpinEdit->setValue(*rangeMax);
  } else {
    MaxImSpinEdit->setEnabled(false);
  }
}

// The range is checked before anything is written, so a refusal leaves all the caller's values
// unchanged. Equal ends are refused too: 4 to 4 fails, 4 to 5 passes.
void TAVIOptionsForm::OKButtonClick() {
  if (fRangeMin) {
    if (MinImSpinEdit->value() >= MaxImSpinEdit->value()) {
      TMessageBoxes::ShowMessage("Image Range Max must be > Image Range Min");
      return;
    }
    *fRangeMin = MinImSpinEdit->value();
    if (fRangeMax)
      *fRangeMax = MaxImSpinEdit->value();
  }
  if (fFrameRate)
    *fFrameRate = FrameRateEdit->value();
  accept();
}

std::unique_ptr<TBitmapInfo> TAVIOptionsForm::CreateBitmapInfoStruct(const QImage &bitmap) {
  if (bitmap.isNull() || bitmap.depth() <= 0) {
    TMessageBoxes::ShowMessage("Unable to retreive bitmap info");
    return nullptr;
  }
  const uint16_t planes = 1;
  const auto bits = static_cast<uint16_t>(planes * bitmap.depth());
  auto info = std::make_unique<TBitmapInfo>();
  if (bits < 16) {
    // A palette needs one entry for each pixel value: 8 bits give 1 << 8 = 256.
    info->bmiColors.resize(size_t{1} << bits);
    if (bits == 8)
      for (size_t i = 0; i < 256; ++i) {
        // The 8-bit palette is a grey ramp, so a pixel value is its own brightness: entry 200
        // becomes {200, 200, 200, 0}.
        auto v = static_cast<uint8_t>(i);
        info->bmiColors[i] = {v, v, v, 0};
      }
  }
  TBitmapInfoHeader &h = info->bmiHeader;
  h.biWidth = bitmap.width();
  h.biHeight = bitmap.height();
  h.biPlanes = planes;
  h.biBitCount = bits;
  h.biCompression = 0;
  // Matches the size of the colour table; 0 goes with the missing table from 16 bits up.
  h.biClrUsed = bits < 16 ? (1u << bits) : 0;
  h.biSizeImage =
      static_cast<uint32_t>((bitmap.width() + 7) / 8) * bits * static_cast<uint32_t>(bitmap.height());
  return info;
}
