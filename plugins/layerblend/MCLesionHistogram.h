#pragma once
// The lesion histogram's bars from the sorted voxel values: fixed bins over
// the value (or axis) range, or one bar per distinct value, each coloured
// with the overlay palette entry of its value.

#include "plugins/layerblend/MCVolRendPanel.h"

#include <list>
#include <vector>

struct LesionHistogramSettings {
  int bins = 20;
  bool relative = true;   // heights are count / number of values
  bool perValue = false;  // one bar per distinct value
  bool usePalette = true; // else every bar is red
  // A manual bottom axis: its range replaces the values' own.
  bool manualRange = false;
  double axisMin = 0, axisMax = 0;
  char decimalPoint = '.';
};

// The palette entry for a value already scaled to the palette's k entries:
// rounded half away from zero and held to 0..k-1; entry 0 when not finite.
int LesionColourIndex(double scaled, int k);

// Sorts the domain's voxel values ascending in their own list: the nodes
// stay, their values are put in order (through one array of the values,
// which sorts far faster than the list's own merge of nodes; a long list
// by a radix sort of the values' bits).
void SortVoxelValues(std::list<double> &values);

// `values` must be sorted ascending; `palette` holds 0x00BBGGRR colours.
// Nothing is drawn when all values are equal.
std::vector<HistBar> LesionHistogramBars(const std::list<double> &values, const LesionHistogramSettings &hist,
                                         const std::vector<int> &palette);
