#pragma once
// What the database savers ask of the user and the screen: the styled
// questions, the save dialog, the progress window, and the window's pictures
// as plain 24-bit bitmaps with text drawn onto them. The Qt side
// (studybase_ui) answers with the real dialogs; tests answer themselves.

#include <string>

class TBitmap;
class WinDomainInterface;

class TSaveHost {
public:
  // Buttons a question answers with; 0 when it was closed without one.
  enum { btOK = 1, btCancel = 2, btAbort = 3, btRetry = 4, btIgnore = 5, btYes = 6, btNo = 7 };
  // Icons: information, warning, error.
  enum { icInformation = 0, icWarning = 1, icError = 2 };
  // Button sets: OK, OK/Cancel, Retry/Abort/Ignore, Yes/Cancel/No.
  enum { dtOK = 0, dtOKCancel = 1, dtRetryAbortIgnore = 3, dtYesCancelNo = 4 };
  // The pictures of a window.
  enum Picture { pcImage = 0, pcColourPalette = 1, pcOverlayPalette = 2 };

  virtual ~TSaveHost() = default;

  virtual int Ask(int icon, int dialogType, const std::string &headline, const std::string &text) = 0;

  // The "Create new DICOM series" dialog. domain null: without the
  // save-as-displayed choice (saveAsDisplayed is then null). True for OK,
  // with the values and the compression index written back; false leaves
  // every value as it was.
  virtual bool SaveDialog(const std::string &patientName, WinDomainInterface *domain,
                          std::string &description, int &seriesNumber, int &imageNumber,
                          bool *saveAsDisplayed, int &compression) = 0;

  // The progress window of a long rewrite, with a Cancel button.
  virtual void ProgressOpen(const std::string & /*caption*/, const std::string & /*status*/, int /*max*/,
                            int /*position*/) {}
  virtual void ProgressStep() {}
  virtual bool ProgressCancelled() { return false; }
  virtual void ProgressClose() {}

  // A picture of the window as 24 bits; false when the window has none.
  virtual bool GetPicture(WinDomainInterface * /*domain*/, Picture /*which*/, TBitmap & /*out*/) {
    return false;
  }
  // The window's picture with its regions drawn in, at the size `out` has.
  virtual bool GetPictureWithRois(WinDomainInterface * /*domain*/, TBitmap & /*out*/) { return false; }
  // Height of a line of label text; white text on a clear brush.
  virtual int TextHeight(const std::string & /*text*/) { return 0; }
  virtual void DrawText(TBitmap & /*target*/, int /*x*/, int /*y*/, const std::string & /*text*/) {}
};
