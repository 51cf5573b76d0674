#pragma once
// The rules of the resting-state window in plain code: what its option
// controls must hold before a run, when they differ from the settings, the
// threshold edits and bars, the exclusion limits, where the window opens,
// the colours of the correlation preview and the range of the motion graphs.

#include "pixstore/Palette.h"
#include "plugins/netmap/RestingStateDomain.h"

#include <string>
#include <vector>

class TRestingStateAttrib;

// What the window's preprocessing controls show.
struct RestingStateControls {
  bool moco = true;
  bool smooth = true;
  bool smooth3D = true;
  double fwhmX = 0, fwhmY = 0, fwhmZ = 0;
  bool bandpass = true;
  double low = 0.01, high = 0.08;
  int excludeStart = 0, excludeEnd = 0;
  double temporalResolution = 0;
};

RestingStateControls ControlsFromSettings(const TRestingStateAttrib &settings);
// Every message in its order; false when any rule failed. Low not below
// high stops the checks at once.
bool ValidRestingStateParameters(const RestingStateControls &c, std::vector<std::string> &messages);
// The noise box is not part of it.
bool RestingStateParametersChanged(const RestingStateControls &c, const TRestingStateAttrib &settings);
void StoreRestingStateControls(const RestingStateControls &c, TRestingStateAttrib &settings);

// The threshold a bar position shows: position / (maximum + 1).
double ThresholdOfBar(int position, int maximum);
// A typed threshold above 0.999 becomes 0.999.
double ClampedThreshold(double value);
int BarOfThreshold(double value);
// The largest exclusion at one end that leaves two volumes with `other` at the other.
int ExclusionMaximum(int dynamics, int other);
RestingStateAnalysisType AnalysisTypeOf(bool seedPage, bool positive, bool negative);

struct WindowPlacement {
  int left, top;
};
// Beside the main form's client origin (o), or left of it when that lies
// beyond the main form; then on the screen.
WindowPlacement PlaceRestingStateWindow(int originX, int originY, int mainLeft, int mainWidth, int width,
                                        int height, int screenWidth, int screenHeight);

// Overlay colour index of correlation r above threshold t in a table of n.
int OverlayEntry(double r, double t, int n);
// Anatomy grey of v in the display range: -1 for black below it.
int AnatomyGrey(int v, int displayMin, int displayMax);
// Grey mode: the palette index of r in the slice's range.
struct GreyScale {
  double minimum = 1e30, maximum = -1e30;
  void Add(double r);
  int Index(double r) const;
};
// Overlay mode: the colour of one preview pixel.
PaletteEntry PreviewColour(double r, int anatomy, bool positive, bool negative, double p, double n,
                           const PaletteEntries &hot, const PaletteEntries &blue, int displayMin,
                           int displayMax);

// The left axis of the motion graphs from the values' extremes (both from 0).
void MotionAxisRange(double minimum, double maximum, double &low, double &high);
