#pragma once
// What the database window and the plug-in's actions ask of the desktop:
// the styled message dialog, tips and questions the user can switch off,
// the manual, the desktop's document viewer, the hourglass and the savers'
// dialogs. The Qt side answers with the program's own windows; tests answer
// themselves.

#include <string>

class TSaveHost;

class TDBUserIO {
public:
  virtual ~TDBUserIO() = default;
  // The styled message dialog (icons 0 information, 1 warning, 2 error;
  // button sets as the dialog has them); the button value.
  virtual int Message(int icon, int dialogType, const std::string &headline, const std::string &text) = 0;
  // Shown until the user switches its tag off.
  virtual void Tip(const std::string &tag, const std::string &text, const std::string &caption) = 0;
  // 1 for OK, 2 for Cancel, -1 without asking when the tag is switched off.
  virtual int Question(const std::string &tag, const std::string &text) = 0;
  // Switches a tag off for good.
  virtual void SuppressTag(const std::string &tag) = 0;
  // Opens a file with the desktop's viewer for its kind (xdg-open).
  virtual void OpenDocument(const std::string &path) = 0;
  // The manual at a chapter's section.
  virtual void OpenManual(int chapter, int section) = 0;
  // The hourglass while long commands run.
  virtual void Busy(bool /*on*/) {}
  // The savers' questions and dialogs.
  virtual TSaveHost *SaveHost() = 0;
};

// Sets the hourglass for a scope.
class TDBBusy {
public:
  explicit TDBBusy(TDBUserIO *io) : fIo(io) {
    if (fIo)
      fIo->Busy(true);
  }
  ~TDBBusy() {
    if (fIo)
      fIo->Busy(false);
  }
  TDBBusy(const TDBBusy &) = delete;
  TDBBusy &operator=(const TDBBusy &) = delete;

private:
  TDBUserIO *fIo;
};
