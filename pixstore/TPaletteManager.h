#pragma once
// The process-wide source of colour palettes: reads palette files, builds the
// palettes of image windows, window attributes and overlays, keeps the two
// default grey palettes and maps palette menu positions to palette types.

#include "pixstore/Palette.h"
#include "pixstore/TAttWin.h"
#include "pixstore/WinDomainInterface.h"
#include "platform/rtl/Classes.h"

#include <memory>
#include <string>

class TPaletteManager {
public:
  // Created on first use; deleting it makes the next call create a new one.
  static TPaletteManager *GetInstance();
  ~TPaletteManager();
  TPaletteManager(const TPaletteManager &) = delete;
  TPaletteManager &operator=(const TPaletteManager &) = delete;

  void SetPaletteDirectory(const std::string &folder) { paletteFolder = folder; }
  const std::string &GetPaletteDirectory() const { return paletteFolder; }

  // One entry per line "red;green;blue" with a decimal comma; raises the
  // file's open, read or number conversion error.
  PaletteEntries GetPaletteEntries(const std::string &path) const;
  PaletteEntries GetPaletteEntries(PaletteType type) const;

  void UpdateDefaultUnderlayPalette(int first, int last);
  void UpdateDefaultOverlayPalette(int first, int last);
  PaletteHandle GetDefaultUnderlayPalette() const { return defaultUnderlayPalette; }
  PaletteHandle GetDefaultOverlayPalette() const { return defaultOverlayPalette; }
  PaletteHandle GetCopyOfDefaultUnderlayPalette() const { return CopyPalette(defaultUnderlayPalette); }
  PaletteHandle GetCopyOfDefaultOverlayPalette() const { return CopyPalette(defaultOverlayPalette); }
  PaletteType GetDefaultUnderlayPaletteType() const { return defaultUnderlayPaletteType; }
  PaletteType GetDefaultOverlayPaletteType() const { return defaultOverlayPaletteType; }

  const plat::TStringList *GetUnderlayPaletteStrings() const { return underlayPaletteStrings.get(); }
  const plat::TStringList *GetOverlayPaletteStrings() const { return overlayPaletteStrings.get(); }

  static PaletteType UnderlayIndexToPaletteType(int index) { return static_cast<PaletteType>(index); }
  static int UnderlayPaletteTypeToIndex(PaletteType type) { return type; }
  static PaletteType OverlayIndexToPaletteType(int index);
  static int OverlayPaletteTypeToIndex(PaletteType type);

  // The window's palette; on failure the window keeps the palette it had.
  void UpdatePalette(WinDomainInterface *domain);
  void UpdatePalette(TAttWin *attributes);
  void UpdateOverlayPalette(OverlaySpec *spec, int minLength, int maxLength);

  // Palette file names by type; empty where the type has none.
  static std::string UnderlayFile(PaletteType type);
  static std::string OverlayFile(PaletteType type);
  static std::string EntriesFile(PaletteType type);

private:
  TPaletteManager();
  std::string PathOf(const std::string &file) const;

  std::string paletteFolder = "Palette";
  PaletteHandle defaultOverlayPalette;
  PaletteType defaultOverlayPaletteType = ptGreyOverlay;
  PaletteHandle defaultUnderlayPalette;
  PaletteType defaultUnderlayPaletteType = ptGreyscale;
  std::unique_ptr<plat::TStringList> overlayPaletteStrings;
  std::unique_ptr<plat::TStringList> underlayPaletteStrings;

  static TPaletteManager *instance;
};
