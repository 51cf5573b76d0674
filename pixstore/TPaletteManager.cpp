/*
 * Reads palette files and turns them into palettes for image windows, window attributes and
 * overlays. A palette type is looked up in a table of file names, the name is joined to the
 * palette folder, the file is parsed line by line, and any required entry count is checked before
 * the target changes. Open, read and number errors leave as exceptions. Windows and attributes
 * whose type has no file get a default grey palette instead. Those defaults live in the single
 * instance and are unset until the two UpdateDefault methods have run, so run them first.
 */
#include "pixstore/TPaletteManager.h"

#include "platform/rtl/Exception.h"
#include "platform/rtl/SysUtils.h"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>

TPaletteManager *TPaletteManager::instance = nullptr;

namespace {

struct PaletteFiles {
  const char *underlay;
  const char *overlay;
  const char *entries;
};

// Rows are indexed by the numeric value of PaletteType, so the enum and this table must change
// together. An empty name means the type has no file in that role. The entries column names the
// underlay file for hot, flow and jet, but the overlay file for bone and model.
const PaletteFiles kFiles[] = {{"", "", ""},
                               {"French.pal", "FrenchOverlay.pal", "French.pal"},
                               {"Hot.pal", "HotOverlay.pal", "Hot.pal"},
                               {"Cardiac.pal", "", ""},
                               {"Flow.pal", "FlowOverlay.pal", "Flow.pal"},
                               {"Bone.pal", "BoneOverlay.pal", "BoneOverlay.pal"},
                               {"Jet.pal", "JetOverlay.pal", "Jet.pal"},
                               {"Model.pal", "ModelOverlay.pal", "ModelOverlay.pal"},
                               {"", "RedOverlay.pal", "RedOverlay.pal"},
                               {"", "GreenOverlay.pal", "GreenOverlay.pal"},
                               {"", "BlueOverlay.pal", "BlueOverlay.pal"},
                               {"", "YellowOverlay.pal", "YellowOverlay.pal"},
                               {"", "GreyOverlay.pal", "GreyOverlay.pal"},
                               {"", "SegmentOverlay.pal", "SegmentOverlay.pal"}};

const PaletteFiles &FilesOf(PaletteType type) {
  static const PaletteFiles none{"", "", ""};
  // Both ends are checked because underlay menu positions are cast to PaletteType without a range
  // check; a value beyond the table counts as a type without files.
  return type >= 0 && type <= ptSegment ? kFiles[type] : none;
}

// A colour number of a palette file: decimal comma, blanks around allowed.
uint8_t ColourByte(const std::string &text) {
  std::string t = plat::Trim(text);
  double v = 0;
  // A decimal point is refused first, because commas become points below and "1.5" could then no
  // longer be told from "1,5".
  bool ok = t.find('.') == std::string::npos;
  if (ok) {
    for (char &c : t)
      if (c == ',')
        c = '.';
    ok = plat::TryStrToFloat(t, v) && std::isfinite(v);
  }
  if (!ok)
    throw plat::EConvertError("'" + text + "' is not a valid floating point value");
  // Only the low 8 bits of the rounded number count.
  double r = std::fmod(std::floor(v + 0.5), 256.0);
  // The remainder keeps the sign of its dividend, so negative ones are lifted into 0 to 255: "-1"
  // ends as 255, "300" as 44, and "127,5" rounds up to 128.
  if (r < 0)
    r += 256.0;
  return static_cast<uint8_t>(r);
}

PaletteEntry ParseLine(const std::string &line) {
  const size_t first = line.find(';');
  if (first == std::string::npos)
    throw plat::Exception("Palette file read error.");
  const std::string rest = line.substr(first + 1);
  const size_t second = rest.find(';');
  if (second == std::string::npos)
    throw plat::Exception("Palette file read error.");
  PaletteEntry e;
  e.red = ColourByte(line.substr(0, first));
  e.green = ColourByte(rest.substr(0, second));
  // Takes everything after the second semicolon, so a further semicolon ends up in the blue text.
  e.blue = ColourByte(rest.substr(second + 1));
  return e;
}

} // namespace

TPaletteManager::TPaletteManager()
    : overlayPaletteStrings(std::make_unique<plat::TStringList>()),
      underlayPaletteStrings(std::make_unique<plat::TStringList>()) {
  // The order must match the map in OverlayIndexToPaletteType and the switch in
  // OverlayPaletteTypeToIndex; "Jet", for example, is position 10 in all three.
  for (const char *s : {"Hot", "Perfusion", "Bone", "Red", "Blue", "Green", "Yellow", "Flow", "Greyscale",
                        "Segment", "Jet", "Model"})
    overlayPaletteStrings->Add(s);
  // The position must equal the numeric PaletteType, since the underlay index functions merely
  // cast.
  for (const char *s : {"Greyscale", "Perfusion", "Hot", "Cardiac", "Flow", "Bone", "Jet", "Model"})
    underlayPaletteStrings->Add(s);
}

TPaletteManager::~TPaletteManager() {
  if (instance == this)
    instance = nullptr;
}

TPaletteManager *TPaletteManager::GetInstance() {
  if (!instance)
    instance = new TPaletteManager();
  return instance;
}

std::string TPaletteManager::UnderlayFile(PaletteType type) { return FilesOf(type).underlay; }
std::string TPaletteManager::OverlayFile(PaletteType type) { return FilesOf(type).overlay; }
std::string TPaletteManager::EntriesFile(PaletteType type) { return FilesOf(type).entries; }

std::string TPaletteManager::PathOf(const std::string &file) const { return paletteFolder + "/" + file; }

PaletteEntries TPaletteManager::GetPaletteEntries(const std::string &path) const {
  std::error_code ec;
  std::ifstream in;
  // Some platforms let a stream open a directory, so directories are ruled out first. An empty
  // file name leads here too, because PathOf then yields only the folder and a slash.
  if (!std::filesystem::is_directory(path, ec))
    in.open(path, std::ios::binary);
  if (!in.is_open())
    throw plat::Exception("Palette file " + path + " could not be opened.");
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // An empty file yields an empty list without an error; the length rules are left to the callers.
  PaletteEntries entries;
  size_t pos = 0;
  // A final line without its line feed still counts; an empty line before
  // the end is a read error.
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string::npos)
      end = text.size();
    std::string line = text.substr(pos, end - pos);
    if (!line.empty() && line.back() == '\r')
      line.pop_back();
    entries.push_back(ParseLine(line));
    pos = end + 1;
  }
  return entries;
}

PaletteEntries TPaletteManager::GetPaletteEntries(PaletteType type) const {
  return GetPaletteEntries(PathOf(EntriesFile(type)));
}

// Builds last - first + 1 entries with red in the last place: 0 to 3 gives greys 0, 1, 2 and then
// red. If last is below first the list stays empty.
void TPaletteManager::UpdateDefaultUnderlayPalette(int first, int last) {
  PaletteEntries entries;
  for (int v = first; v < last; ++v) {
    const auto g = static_cast<uint8_t>(v);
    entries.push_back({g, g, g, 0});
  }
  if (last >= first)
    entries.push_back({255, 0, 0, 0}); // marks values above the window
  defaultUnderlayPalette = MakePalette(std::move(entries));
}

// Here last gets a grey of its own, so 0 to 3 gives four greys and no marker.
void TPaletteManager::UpdateDefaultOverlayPalette(int first, int last) {
  PaletteEntries entries;
  for (int v = first; v <= last; ++v) {
    const auto g = static_cast<uint8_t>(v);
    entries.push_back({g, g, g, 0});
  }
  defaultOverlayPalette = MakePalette(std::move(entries));
}

PaletteType TPaletteManager::OverlayIndexToPaletteType(int index) {
  static const PaletteType map[] = {ptHot,    ptPerfusion, ptBone,        ptRed,     ptBlue, ptGreen,
                                    ptYellow, ptFlow,      ptGreyOverlay, ptSegment, ptJet,  ptModel};
  return index >= 1 && index <= 11 ? map[index] : ptHot;
}

// Inverse of OverlayIndexToPaletteType. Types without an overlay position share 0 with ptHot, so
// they come back as ptHot.
int TPaletteManager::OverlayPaletteTypeToIndex(PaletteType type) {
  switch (type) {
  case ptPerfusion:
    return 1;
  case ptFlow:
    return 7;
  case ptBone:
    return 2;
  case ptJet:
    return 10;
  case ptModel:
    return 11;
  case ptRed:
    return 3;
  case ptGreen:
    return 5;
  case ptBlue:
    return 4;
  case ptYellow:
    return 6;
  case ptGreyOverlay:
    return 8;
  case ptSegment:
    return 9;
  default:
    return 0;
  }
}

void TPaletteManager::UpdatePalette(WinDomainInterface *domain) {
  const PaletteType type = domain->getActivePaletteType();
  TPaletteBitmap *bitmap = domain->getBitmap();
  const std::string file = UnderlayFile(type);
  if (file.empty()) {
    // The bitmap gets a copy, whereas window attributes below are given the default handle itself.
    if (bitmap)
      bitmap->palette = CopyPalette(defaultUnderlayPalette);
    return;
  }
  const std::string path = PathOf(file);
  PaletteEntries entries = GetPaletteEntries(path);
  // Tested before the domain is touched, so a file of the wrong length changes neither domain nor
  // bitmap.
  if (entries.size() != 256)
    throw plat::Exception("Invalid length of palette in " + path + ".");
  domain->setColorPaletteEntries(entries);
  // The bitmap is built from the table the domain reports after the update, not from the file's
  // entries; that table must hold at least 256 entries.
  const PaletteEntry *table = domain->getColorPalette();
  if (bitmap && table)
    bitmap->palette = MakePalette(PaletteEntries(table, table + 256));
}

void TPaletteManager::UpdatePalette(TAttWin *attributes) {
  std::string file;
  if (attributes->layerKind == 0) {
    file = UnderlayFile(attributes->paletteType);
    if (file.empty()) {
      attributes->palette = defaultUnderlayPalette;
      return;
    }
  } else if (attributes->layerKind == 1) {
    file = OverlayFile(attributes->paletteType);
    if (file.empty()) {
      attributes->palette = defaultOverlayPalette;
      return;
    }
  } else {
    return;
  }
  const std::string path = PathOf(file);
  PaletteEntries entries = GetPaletteEntries(path);
  // Only underlays must have exactly 256 entries; overlays may differ, which is why the length is
  // stored with the palette.
  if (attributes->layerKind == 0 && entries.size() != 256)
    throw plat::Exception("Invalid length of palette in " + path + ".");
  attributes->paletteLength = static_cast<int>(entries.size());
  attributes->palette = MakePalette(std::move(entries));
}

void TPaletteManager::UpdateOverlayPalette(OverlaySpec *spec, int minLength, int maxLength) {
  const std::string path = PathOf(OverlayFile(spec->paletteType));
  PaletteEntries entries = GetPaletteEntries(path);
  const int n = static_cast<int>(entries.size());
  if (n < minLength || n > maxLength)
    throw plat::Exception("Length of palette in " + path + " is out of bounds.");
  // Created only once the file has passed its checks, so a failure leaves no new bitmap behind.
  if (!spec->colourBitmap)
    spec->colourBitmap = std::make_unique<TPaletteBitmap>();
  spec->colourBitmap->palette = MakePalette(std::move(entries));
  // The length is held in one byte, so a palette of 256 entries is stored as 0.
  spec->paletteLength = static_cast<uint8_t>(n % 256);
}
