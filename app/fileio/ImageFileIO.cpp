/*
 * Holds what the file handlers share: binding to a window's series, numbering file names, and
 * saving a series by showing each image and calling the handler's own saveImage.
 */
#include "app/fileio/ImageFileIO.h"

#include "app/domain/WinDomain.h"
#include "parameters/GeneralSettings.h"
#include "platform/rtl/SysUtils.h"

void ImageFileIO::bind(WinDomain *d) {
  domain = d;
  series = d ? d->getImageSeries() : nullptr;
}

std::string ImageFileIO::seriesFileName(const std::string &baseName, int number, int count) {
  if (!GeneralSettings::GetInstance()->EnableZeroPad)
    return baseName + "#" + plat::Format("%i", number);
  if (count == 0)
    count = 10000;
  // Image 7 of 250 becomes "#007"; a count of 0 was raised to 10000 and gives "#00007".
  const char *format = count < 100 ? "%2.2d" : count < 1000 ? "%3.3d" : count <= 9999 ? "%4.4d" : "%5.5d";
  return baseName + "#" + plat::Format(format, number);
}

void NonAnalyzeFileIO::saveAllImages(std::string baseName, std::string extension, TImage *picture,
                                     WinDomain *d) {
  bind(d);
  const int count = series->activeImageArray ? series->activeImageArray->Count() : 0;
  for (int i = 1; i <= count; ++i) {
    // Scroll positions start at 0, file numbers at 1. saveImage works on the image shown, so the
    // scroll comes first.
    d->scrollAndUpdate(i - 1, true);
    saveImage(seriesFileName(baseName, i, count) + extension, picture, d, "");
  }
}
