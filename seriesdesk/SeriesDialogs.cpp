/*
 * Answers the program's dialog requests without a user and keeps the one pointer that redirects
 * them to installed dialogs. The base class methods are the unattended answers, and
 * seriesDialogs() falls back to them while the pointer is null. Installing stores only the
 * pointer, so the object must outlive its installation; handing the returned pointer back restores
 * the earlier state.
 */
#include "seriesdesk/SeriesDialogs.h"

namespace {
SeriesDialogs gUnattended;
SeriesDialogs *gInstalled = nullptr;
} // namespace

bool SeriesDialogs::MosaicFormat(QWidget *, int width, int height, int &rows, int &columns, int &frames,
                                 int16_t &, int verticalOffset, int horizontalOffset) {
  return MosaicLayoutError(width, height, rows, columns, frames, verticalOffset, horizontalOffset).empty();
}

bool SeriesDialogs::CreateDicomSeries(QWidget *, const std::string &, int &, int &, DicomSaveInfo *,
                                      int &compression) {
  // Overwrites whatever compression the caller proposed; the two numbers and the attributes stay
  // untouched.
  compression = 0;
  return true;
}

bool SeriesDialogs::SelectVolume(QWidget *, int, int &volume) {
  volume = 1;
  return true;
}

void SeriesDialogs::SeriesDescriptor(QWidget *, std::string &) {}

void SeriesDialogs::ProgressOpen(QWidget *, int, const std::string &) {}
void SeriesDialogs::ProgressStep() {}
void SeriesDialogs::ProgressClose() {}
void SeriesDialogs::DrawLabel(TRGBBitmap &, int, int, const std::string &) {}
int SeriesDialogs::LabelHeight(const TRGBBitmap &) { return 13; }

SeriesDialogs &seriesDialogs() { return gInstalled ? *gInstalled : gUnattended; }

SeriesDialogs *setSeriesDialogs(SeriesDialogs *dialogs) {
  SeriesDialogs *previous = gInstalled;
  gInstalled = dialogs;
  return previous;
}

std::string MosaicLayoutError(int width, int height, int rows, int columns, int frames, int verticalOffset,
                              int horizontalOffset) {
  // Tiles must fit between the borders: at least one pixel each, no border
  // wider than half the image.
  const int innerWidth = width - 2 * horizontalOffset, innerHeight = height - 2 * verticalOffset;
  // Testing columns < 1 first keeps the modulo from dividing by zero. Without an offset, width 256
  // with 3 columns fails because 256 % 3 is 1; with offset 8 the inner width 240 only has to hold
  // the 3 columns.
  if (columns < 1 || horizontalOffset < 0 || innerWidth < columns ||
      (horizontalOffset == 0 && width % columns != 0))
    return "Incorrect number of columns";
  if (rows < 1 || verticalOffset < 0 || innerHeight < rows || (verticalOffset == 0 && height % rows != 0))
    return "Incorrect number of rows";
  if (frames > rows * columns)
    return "Number of frames can not be larger than Rows x Columns";
  return {};
}
