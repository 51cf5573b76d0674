#pragma once
// The database window's desktop as the program's own Qt windows: the styled
// message dialog, the tip manager, the manual, xdg-open for documents, the
// hourglass cursor and the savers' dialogs.

#include "plugins/studybase/window/TDBUserIO.h"

#include <memory>

class TSaveDialogHost;

class TDBFormUserIO : public TDBUserIO {
public:
  TDBFormUserIO();
  ~TDBFormUserIO() override;
  int Message(int icon, int dialogType, const std::string &headline, const std::string &text) override;
  void Tip(const std::string &tag, const std::string &text, const std::string &caption) override;
  int Question(const std::string &tag, const std::string &text) override;
  void SuppressTag(const std::string &tag) override;
  void OpenDocument(const std::string &path) override;
  void OpenManual(int chapter, int section) override;
  void Busy(bool on) override;
  TSaveHost *SaveHost() override;

private:
  std::unique_ptr<TSaveDialogHost> fSaveHost;
};
