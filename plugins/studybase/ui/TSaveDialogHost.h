#pragma once
// The database savers' questions, save dialog and progress window as the
// program's own Qt windows, and the window's pictures read from its Qt
// images; text is drawn onto a picture with QPainter.

#include "plugins/studybase/TSaveHost.h"

#include <memory>

class TProgressDialog;

class TSaveDialogHost : public TSaveHost {
public:
  TSaveDialogHost();
  ~TSaveDialogHost() override;

  int Ask(int icon, int dialogType, const std::string &headline, const std::string &text) override;
  bool SaveDialog(const std::string &patientName, WinDomainInterface *domain, std::string &description,
                  int &seriesNumber, int &imageNumber, bool *saveAsDisplayed, int &compression) override;
  void ProgressOpen(const std::string &caption, const std::string &status, int max, int position) override;
  void ProgressStep() override;
  bool ProgressCancelled() override;
  void ProgressClose() override;
  bool GetPicture(WinDomainInterface *domain, Picture which, TBitmap &out) override;
  bool GetPictureWithRois(WinDomainInterface *domain, TBitmap &out) override;
  int TextHeight(const std::string &text) override;
  void DrawText(TBitmap &target, int x, int y, const std::string &text) override;

private:
  std::unique_ptr<TProgressDialog> fProgress;
};
