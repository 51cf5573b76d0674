#pragma once
// The video export's options: frame rate and image range, and the bitmap
// description the export uses as its stream format.

#include <QDialog>
#include <QImage>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class QPushButton;
class QSpinBox;

// A device-independent bitmap header of 40 bytes and its colour table.
struct TBitmapInfoHeader {
  uint32_t biSize = 40;
  int32_t biWidth = 0;
  int32_t biHeight = 0;
  uint16_t biPlanes = 0;
  uint16_t biBitCount = 0;
  uint32_t biCompression = 0; // uncompressed
  uint32_t biSizeImage = 0;
  int32_t biXPelsPerMeter = 0;
  int32_t biYPelsPerMeter = 0;
  uint32_t biClrUsed = 0;
  uint32_t biClrImportant = 0;
};
static_assert(sizeof(TBitmapInfoHeader) == 40, "the header has the standard layout");

struct TRGBQuad {
  uint8_t rgbBlue = 0, rgbGreen = 0, rgbRed = 0, rgbReserved = 0;
};

struct TBitmapInfo {
  TBitmapInfoHeader bmiHeader;
  std::vector<TRGBQuad> bmiColors; // 2^bits entries below 16 bits, else none
};

class TAVIOptionsForm : public QDialog {
  Q_OBJECT
public:
  // rangeMin and rangeMax are given together or not at all; without them the
  // range boxes are disabled and only the frame rate is written.
  TAVIOptionsForm(QWidget *owner, int *frameRate, int *rangeMin, int *rangeMax, int imageCount);

  // A new description of bitmap; null (after a message) when the bitmap
  // tells nothing.
  static std::unique_ptr<TBitmapInfo> CreateBitmapInfoStruct(const QImage &bitmap);

  QSpinBox *FrameRateEdit;
  QSpinBox *MinImSpinEdit;
  QSpinBox *MaxImSpinEdit;
  QPushButton *OKButton;

public slots:
  // A refused range leaves the dialog open for correction.
  void OKButtonClick();

private:
  int *fFrameRate;
  int *fRangeMin;
  int *fRangeMax;
};
