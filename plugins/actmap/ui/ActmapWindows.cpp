/*
 * Passes the plug-in's window actions on to the form of the given domain and to the one
 * interaction page. The methods that take a domain look its form up again at every call, and
 * without a form they do nothing or return false or an empty list; CreateWindow is the one that
 * makes a form. StartInteractionMode sets the page up in a fixed order, and EndInteractionMode and
 * CloseAll take it down again. Calls run inside Guard turn an exception into an error message here
 * instead of passing it to the caller.
 */
#include "plugins/actmap/ui/ActmapWindows.h"

#include "pixstore/WinDomainInterface.h"
#include "plugins/actmap/TBOLDDomain.h"
#include "plugins/actmap/ui/TBOLDFrame.h"
#include "plugins/actmap/ui/TBoldForm.h"
#include "stagechain/ui/TInteractionFrames.h"
#include "utilities/MessageSink.h"

#include <QScrollArea>
#include <QWidget>

namespace {

// Errors the window's own operations raise end the action with their text.
template <class F> auto Guard(F f, decltype(f()) fallback) -> decltype(f()) {
  try {
    return f();
  } catch (const std::exception &e) {
    showGeneralMessage(itError, dtOK, "Error", e.what());
    // A failed action thus looks like a refused one: LoadDesign returns false both without a form
    // and after an exception.
    return fallback;
  }
}

// Operations without a result need their own overload, since the fallback parameter above would
// have type void.
template <class F> void Guard(F f) {
  try {
    f();
  } catch (const std::exception &e) {
    showGeneralMessage(itError, dtOK, "Error", e.what());
  }
}

} // namespace

bool ActmapWindows::IsInitialized(WinDomainInterface *d) { return TBoldForm::IsInitialized(d); }

bool ActmapWindows::HasWindow(WinDomainInterface *d) { return TBoldForm::GetInstance(d) != nullptr; }

void ActmapWindows::CreateWindow(WinDomainInterface *d, BOLDPluginInstance *plugin) {
  Guard([&] { TBoldForm::CreateInstance(nullptr, d)->SetPlugin(plugin); });
}

void ActmapWindows::ShowWindow(WinDomainInterface *d) {
  if (TBoldForm *f = TBoldForm::GetInstance(d)) {
    f->TabLoadDesignShow(false);
    f->show();
    f->raise();
  }
}

void ActmapWindows::ShowAsSettings(WinDomainInterface *d) {
  if (TBoldForm *f = TBoldForm::GetInstance(d))
    Guard([&] { f->ShowAsSettings(); });
}

std::vector<std::string> ActmapWindows::GetDesignList(WinDomainInterface *d) {
  TBoldForm *f = TBoldForm::GetInstance(d);
  return f ? f->GetDesignList() : std::vector<std::string>{};
}

bool ActmapWindows::LoadDesign(WinDomainInterface *d, const std::string &name) {
  TBoldForm *f = TBoldForm::GetInstance(d);
  // The null test comes first, so the lambda runs only with a form to call.
  return f && Guard([&] { return f->LoadDesign(name); }, false);
}

void ActmapWindows::InitiateProcessing(WinDomainInterface *d) {
  if (TBoldForm *f = TBoldForm::GetInstance(d))
    Guard([&] { f->InitiateProcessing(); });
}

void ActmapWindows::ImportDesign(WinDomainInterface *d) {
  if (TBoldForm *f = TBoldForm::GetInstance(d))
    Guard([&] { f->ImportDesignButtonClick(); });
}

bool ActmapWindows::CreateDesign(WinDomainInterface *d) {
  TBoldForm *f = TBoldForm::GetInstance(d);
  return f && Guard([&] { return f->CreateDesign(); }, false);
}

bool ActmapWindows::EditSelectedDesign(WinDomainInterface *d) {
  TBoldForm *f = TBoldForm::GetInstance(d);
  return f && Guard([&] { return f->EditSelectedDesign(); }, false);
}

void ActmapWindows::DeleteDesignFile(WinDomainInterface *d, const std::string &name) {
  if (TBoldForm *f = TBoldForm::GetInstance(d))
    f->DeleteDesignFile(name);
}

void ActmapWindows::MinimiseWindowOf(WinDomainInterface *d) {
  QWidget *w = d ? d->getComponent() : nullptr;
  // The component may be a child widget inside a larger window; then the enclosing top-level
  // window is minimised instead.
  if (w && w->isWindow())
    w->showMinimized();
  else if (w && w->window())
    w->window()->showMinimized();
}

void ActmapWindows::StartInteractionMode() {
  Guard([] {
    TInteractionFrames *frames = TInteractionFrames::GetInstance();
    // The parent must be set before Init and Show, as both throw without one.
    QScrollArea *page = frames->RegisterMode("BOLD");
    TBOLDFrame *frame = TBOLDFrame::GetInstance();
    frame->SetTheParent(page);
    frame->Init();
    frame->GetOverlayDomain()->Init();
    frames->SetBOLDDomainIF(frame->GetOverlayDomain());
    frame->Show();
  });
}

void ActmapWindows::EndInteractionMode() {
  // The frame owns the domain registered with the interaction frames, so that pointer has to be
  // reset once the frame is deleted.
  TBOLDFrame::DeleteInstance();
  TInteractionFrames *frames = TInteractionFrames::GetInstance();
  frames->ClearMode("BOLD");
  frames->SetBOLDDomainIF(nullptr);
}

bool ActmapWindows::IsInteractionModeActive() { return TBOLDFrame::IsActive(); }

void ActmapWindows::UpdateOverlaysCoreg() {
  // GetInstance would build the page if there were none.
  if (TBOLDFrame::IsActive())
    TBOLDFrame::GetInstance()->UpdateOverlaysCoreg();
}

void ActmapWindows::CloseAll() {
  if (TBOLDFrame::IsActive()) {
    TBOLDFrame::DeleteInstance();
    if (TInteractionFrames::GetInstance()->GetBOLDDomainIF())
      TInteractionFrames::GetInstance()->SetBOLDDomainIF(nullptr);
  }
  // DeleteInstance finds a form by its domain, so a form without one is passed over.
  for (TBoldForm *f : TBoldForm::GetInstances())
    if (f->GetBoldDomain())
      TBoldForm::DeleteInstance(f->GetBoldDomain());
  TBoldForm::ClearInstances();
}
