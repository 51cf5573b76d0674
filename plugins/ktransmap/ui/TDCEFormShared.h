#pragma once
// What the DCE analysis window's units share: its settings, its message box,
// the guard around its handlers, its number format and the closing of the AIF
// curves window.

#include "parameters/PermeabilityAttrib.h"
#include "plugins/ktransmap/DCEFormCore.h"
#include "plugins/ktransmap/ui/TAIFDispForm.h"
#include "utilities/MessageSink.h"

#include <QString>

#include <exception>
#include <string>

namespace ktransmap::dceform {

inline PermeabilityAttrib &Perm() { return *PermeabilityAttrib::GetInstance(); }

inline void Message(EIconType icon, const std::string &text) { showGeneralMessage(icon, dtOK, "", text); }

// An exception that would leave a slot is shown with its message instead.
template <class F> void Guarded(F &&f) {
  try {
    f();
  } catch (const std::exception &e) {
    Message(itError, e.what());
  } catch (...) {
    Message(itError, "Unknown error");
  }
}

inline QString Num(float v) { return QString::fromStdString(DCEFormCore::FormatFloat(v, 15, 2)); }

// The AIF curves window shows a list about to change or go: it closes first.
inline void CloseAIFWindow(TAIFDispForm *&window) {
  if (!window)
    return;
  window->detach();
  delete window;
  window = nullptr;
}

} // namespace ktransmap::dceform
