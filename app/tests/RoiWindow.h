/*
 * Commands reach the window through performGuiCommand, which passes them to FakeWindow and then
 * creates or destroys the editor that getPolyRoi hands out. The editor works on the owner's
 * current image and shares its update scope and overlay index. Both dialogs report acceptance at
 * once, so path and filterIndex must be set before the code that asks for them runs.
 */
#pragma once
// A fake image window for the region files: it keeps a region editor while
// region mode is on and answers its file dialogs with one path.

#include "app/domain/WinDomain.h"
#include "app/tests/AppTestSupport.h"
#include "regionkit/TPolyRoi.h"

#include <memory>
#include <string>

class RoiWindow : public FakeWindow, public RoiMessageTarget {
public:
  // Must be set, with a current image loaded, before PolyRoiOpen arrives; it is not owned here.
  WinDomain *owner = nullptr;
  std::unique_ptr<TPolyRoi> editor;
  std::string path;
  int filterIndex = 1;
  int editorsMade = 0;

  bool performGuiCommand(BaseWinCommandType c) override {
    FakeWindow::performGuiCommand(c);
    // A repeated open keeps the existing editor, so editorsMade counts editors and not commands.
    if (c == PolyRoiOpen && !editor) {
      editor = std::make_unique<TPolyRoi>(this, owner, owner->currentImage, owner->getActiveImageArray(),
                                          &owner->roiUpdateScope, &owner->currentOverlayIndex);
      editor->SetClientSize(256, 256);
      ++editorsMade;
    } else if (c == PolyRoiClose) {
      editor.reset();
    }
    return true;
  }
  TPolyRoi *getPolyRoi() override { return editor.get(); }
  void Dispatch(TMessage &) override {}
  bool runSaveFileDialog(const std::string &, const std::string &, const std::string &,
                         const std::string &) override {
    return true;
  }
  std::string getSaveFileName() override { return path; }
  bool runOpenFileDialog(const std::string &, const std::string &, const std::string &,
                         TOpenOptions) override {
    return true;
  }
  std::string getOpenFileName() override { return path; }
  int getOpenFileFilterIndex() override { return filterIndex; }
};
