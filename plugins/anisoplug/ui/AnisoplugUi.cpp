/*
 * Connects the Qt windows to the plugin, which reaches its user interface only through a window
 * maker and a set of hooks. InstallAnisoplugUi fills these in and RemoveAnisoplugUi puts the empty
 * defaults back. Between the two, the start and end hooks build and take down the DTI page.
 */
#include "plugins/anisoplug/ui/AnisoplugUi.h"

#include "plugins/anisoplug/DiffusionPluginInstance.h"
#include "plugins/anisoplug/ui/TDiffusionFrame.h"
#include "plugins/anisoplug/ui/TDiffusionSettingsForm.h"
#include "stagechain/ui/TInteractionFrames.h"

#include <QScrollArea>
#include <QWidget>

namespace {

void StartPage(DiffusionPluginInstance *plugin) {
  TInteractionFrames *frames = TInteractionFrames::GetInstance();
  QWidget *parent = frames->RegisterMode("DTI");
  TDiffusionFrame *frame = TDiffusionFrame::GetInstance();
  frame->SetTheParent(parent);
  frame->SetPlugin(plugin);
  TDiffusionDomain *view = frame->GetDiffusionDomain();
  // The view needs its series before Init(), and is handed to the frames only once it is set up.
  view->SetRefDomain(frames->GetActiveWinDomain());
  view->Init();
  frames->SetDiffusionDomainIF(view);
  frame->Show();
}

void EndPage(DiffusionPluginInstance *) {
  // The frame goes first, while the page that holds it still exists.
  TDiffusionFrame::DeleteInstance();
  TInteractionFrames *frames = TInteractionFrames::GetInstance();
  frames->SetDiffusionDomainIF(nullptr);
  frames->ClearMode("DTI");
}

} // namespace

void InstallAnisoplugUi() {
  DiffusionSettingsWindow::setMaker([](QWidget *owner, WinDomainInterface *domain,
                                       DiffusionPluginInstance *plugin, VLMPluginInstanceInterface *aligner,
                                       TThumbnailForm *thumbnail) {
    return static_cast<DiffusionSettingsWindow *>(
        new TDiffusionSettingsForm(owner, domain, plugin, aligner, thumbnail));
  });
  DiffusionPluginInstance::UiHooks &ui = DiffusionPluginInstance::Ui();
  ui.startInteraction = StartPage;
  ui.endInteraction = EndPage;
  // A widget embedded in a page is left alone; only a top-level window can be minimised.
  ui.minimise = [](QWidget *window) {
    if (window && window->isWindow())
      window->showMinimized();
  };
}

void RemoveAnisoplugUi() {
  DiffusionSettingsWindow::setMaker(nullptr);
  DiffusionPluginInstance::Ui() = DiffusionPluginInstance::UiHooks();
}
