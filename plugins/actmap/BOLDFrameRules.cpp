/*
 * Translates between list entries and contrasts, t values and track bar positions, and palette
 * types and menu colours, using plain functions without state.
 */
#include "plugins/actmap/BOLDFrameRules.h"

#include "plugins/actmap/BOLDThresholds.h"

namespace actmap {

namespace {

// Indexed by MapColour, so the rows must keep the order of the enum.
const MapColourSpec kColours[] = {
    {2, {1.0, 0.0, 0.0}, 0x0000FF},  // Hot
    {10, {0.0, 0.0, 1.0}, 0xFF0000}, // Blue
    {9, {0.0, 1.0, 0.0}, 0x008000},  // Green
    {11, {1.0, 1.0, 0.0}, 0x00FFFF}, // Yellow
    {8, {1.0, 0.0, 0.0}, 0x0000FF},  // Red
};

} // namespace

std::vector<int> EntryForms(const std::vector<int> &contrasts) {
  std::vector<int> entries;
  // Counts {2, 0, 3} give {0, 0, 2, 2, 2}; a negative count adds nothing.
  for (size_t f = 0; f < contrasts.size(); ++f)
    entries.insert(entries.end(), static_cast<size_t>(std::max(0, contrasts[f])), static_cast<int>(f));
  return entries;
}

int EntryContrast(const std::vector<int> &entryForms, int entry) {
  int first = entry;
  // Walks back to the first entry of the same form: in {0, 0, 2, 2, 2} entry 3 stops at 2 and
  // gives contrast 1. `entry` must be a valid index.
  while (first > 0 && entryForms[first - 1] == entryForms[entry])
    --first;
  return entry - first;
}

int TrackPosition(double t, double largestT, int maximum) {
  // Written as a negation so that NaN also gives 0.
  if (!(largestT > 0.0))
    return 0;
  return BarPosition(maximum * t / largestT);
}

double TrackThreshold(int position, double largestT, int maximum) {
  return maximum > 0 ? position * (largestT / maximum) : 0.0;
}

const MapColourSpec &ColourSpec(MapColour c) { return kColours[static_cast<int>(c)]; }

std::optional<MapColour> ColourOfType(int type) {
  for (int i = 0; i < 5; ++i)
    if (kColours[i].overlayType == type)
      return static_cast<MapColour>(i);
  return std::nullopt;
}

std::optional<unsigned> SwatchOfType(int type) {
  if (auto c = ColourOfType(type))
    return ColourSpec(*c).swatch;
  return std::nullopt;
}

} // namespace actmap
