#pragma once
// The column of series thumbnails beside the multi-channel window's panels
// (the body it shares with the VAI window's strip: TwinWinDomainFrame.h).

#include "plugins/mcshared/ui/TwinWinDomainFrame.h"

struct MCStripTraits {
  using Thumb = TMCThumbnailForm;
  static constexpr const char *kName = "TMCWinDomainFrame";
  static constexpr int kWidth = 308, kHeight = 818;
  static constexpr const char *kImproperParent = "TMCWinDomainFrame::setParent(): Improper parent.";
  static constexpr const char *kSourceCaption = "Source datasets:";
  static constexpr const char *kDerivedCaption = "Parametric maps:";
  static constexpr const char *kCaptionStyle = "color: white; font: bold 11px Tahoma;";
  static constexpr bool kSystemBackground = false;
  static constexpr bool kCloseTestsDerived = true;
  // A parametric map's picture keeps to the target volume.
  static ThumbnailPixels Picture(WinDomainInterface *window, TMCDomainInterface *domain) {
    return mcstrip::Picture(window, domain);
  }
  static void DisplayNonMPRDomain(VLMHostInterface *host, TMCDomainInterface *domain, WinDomainInterface *w) {
    mcstrip::DisplayNonMPRDomain(host, domain, w);
  }
};

class TMCWinDomainFrame : public TwinWinDomainFrame<MCStripTraits> {
public:
  using TwinWinDomainFrame::TwinWinDomainFrame;
};
