#pragma once
// The series strip of the VAI window: the multi-channel window's strip
// (TwinWinDomainFrame.h) with the VAI window's captions and colours, pictures
// of the whole image, and a menu item that makes a series the ADC series. A
// thumbnail dragged onto the functional panel becomes the perfusion series
// (vaistrip::DisplayNonMPRDomain).

#include "plugins/mcshared/ui/TwinWinDomainFrame.h"
#include "plugins/vesselscope/VAIStripRules.h"

struct VAIStripTraits {
  using Thumb = TVAIThumbnailForm;
  static constexpr const char *kName = "VAIWinDomainFrame";
  static constexpr int kWidth = 339, kHeight = 733;
  static constexpr const char *kImproperParent = "TVAIWinDomainFrame::setParent(): Improper parent.";
  static constexpr const char *kSourceCaption = "   Source datasets:";
  static constexpr const char *kDerivedCaption = "   Parametric maps:";
  static constexpr const char *kCaptionStyle = "";
  static constexpr bool kSystemBackground = true;
  // Its one caller, the menu's "Close", has tested that the window is derived.
  static constexpr bool kCloseTestsDerived = false;
  static ThumbnailPixels Picture(WinDomainInterface *window, TMCDomainInterface *) {
    return mcstrip::Picture(window, nullptr);
  }
  static void DisplayNonMPRDomain(VLMHostInterface *host, TMCDomainInterface *domain, WinDomainInterface *w) {
    vaistrip::DisplayNonMPRDomain(host, domain, w);
  }
};

class TVAIWinDomainFrame : public TwinWinDomainFrame<VAIStripTraits> {
public:
  TVAIWinDomainFrame(QWidget *owner, VLMHostInterface *host, WinDomainInterface *domain);
  ~TVAIWinDomainFrame() override;

  void SetAsADCseriesClick();

  QAction *SetAsADCseries;
};
