#pragma once
// The slot that holds the maker of a window a plug-in's headless engine
// opens but its user interface builds: the interface installs the maker as
// the module loads and takes it out as it unloads; without one the engine
// opens nothing. A window interface derives from its slot:
//
//   class DCEAnalysisWindow
//       : public MakerSlot<DCEAnalysisWindow, DCEAnalysisWindow *(QWidget *owner, DCEPluginInstance *)>
//       {...};
//   VELM_DECLARE_MAKER_SLOT(DCEAnalysisWindow);  // in the header, after the class
//   VELM_DEFINE_MAKER_SLOT(DCEAnalysisWindow)    // in the engine's unit
//
// The maker is stored once per plug-in, in the engine's unit, not in each
// of the plug-in's libraries (which bind their own symbols): so the
// storage is declared here and defined by the plug-in.

#include <functional>
#include <utility>

template <class Self, class Signature> class MakerSlot;

template <class Self, class Window, class... Args> class MakerSlot<Self, Window *(Args...)> {
public:
  using Slot = MakerSlot;
  using Maker = std::function<Window *(Args...)>;

  // Installs the maker (empty: none) and returns the previous one.
  static Maker setMaker(Maker maker) { return std::exchange(Storage(), std::move(maker)); }
  static bool hasMaker() { return static_cast<bool>(Storage()); }
  // A new window from the installed maker; null when there is none.
  static Window *Create(Args... args) {
    const Maker &maker = Storage();
    return maker ? maker(std::forward<Args>(args)...) : nullptr;
  }

private:
  static Maker &Storage();
};

// The storage of `Self`'s slot: declared in its header, defined in one unit.
#define VELM_DECLARE_MAKER_SLOT(Self) template <> Self::Slot::Maker &Self::Slot::Storage()
#define VELM_DEFINE_MAKER_SLOT(Self)                                                                         \
  VELM_DECLARE_MAKER_SLOT(Self) {                                                                            \
    static Maker maker;                                                                                      \
    return maker;                                                                                            \
  }
