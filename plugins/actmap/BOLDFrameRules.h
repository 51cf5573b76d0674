#pragma once
// The bookkeeping of the BOLD interaction page without its widgets: which
// form and contrast each list entry stands for, the track bar's positions
// for a t value, and the five map colours as overlay palette type, overlay
// domain colour and swatch colour.

#include <array>
#include <optional>
#include <vector>

namespace actmap {

// Entries list the contrasts of the forms in form order: the form index of
// every entry, for forms holding `contrasts[f]` contrasts each.
std::vector<int> EntryForms(const std::vector<int> &contrasts);
// The contrast within its form of entry `entry`.
int EntryContrast(const std::vector<int> &entryForms, int entry);

// Track bar 0..maximum over 0..largest t: trunc(maximum t / largest t), a
// position's own t mapping back to it (BarPosition); 0 while no largest t is
// known.
int TrackPosition(double t, double largestT, int maximum);
double TrackThreshold(int position, double largestT, int maximum);

// The colour menu's items, in menu order.
enum class MapColour { Hot = 0, Blue, Green, Yellow, Red };

struct MapColourSpec {
  int overlayType;           // the overlay spec's palette type
  std::array<double, 3> rgb; // what the 3D view is told
  unsigned swatch;           // 0x00BBGGRR
};
const MapColourSpec &ColourSpec(MapColour c);

// The menu item that shows palette `type` (looked up as Hot, Blue, Green,
// Yellow, Red); none for any other type.
std::optional<MapColour> ColourOfType(int type);

// The swatch colour for an overlay of palette `type`; none keeps the swatch.
std::optional<unsigned> SwatchOfType(int type);

} // namespace actmap
