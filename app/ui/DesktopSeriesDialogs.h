#pragma once
// The series dialogs the program installs: the file-manager dialogs and the
// progress window of seriesdesk, and the labels written onto the window
// domain's burnt-in pictures (the colour bar's ends of a screen capture).

#include "seriesdesk/ui/TMosaicFormatForm.h"

class DesktopSeriesDialogs : public QtSeriesDialogs {
public:
  // White text with its top left at (x, y), clipped to the picture.
  void DrawLabel(TRGBBitmap &picture, int x, int y, const std::string &text) override;
  int LabelHeight(const TRGBBitmap &picture) override;
};
