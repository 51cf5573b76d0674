#pragma once
// The per-pixel result record of the DCE permeability analysis, the value
// range of one output map and the kinetic model codes. The codes are stored
// in the settings and in the model map, so their numbers are fixed.

#include <cstdint>

enum KineticModel : int32_t {
  NoiseOnly = 1,
  VpOnly = 50,
  Patlak = 100,
  ToftsKermode = 150,
  ExtendedTofts = 200,
  TwoCompartmentExchange = 250,
  KtransOnly = 999,
  Incremental = 1000
};

// The result of one pixel, of the AIF or of one curve: a plain record (a
// 256 x 256 x 20 series holds one per pixel). Ktrans and kep in 1/min, vp and
// ve in percent, times in seconds, blood flow in mL/100 g/min. Sample
// indices count from 0.
struct PermModelParam {
  float Ktrans = 0;
  float kep = 0;
  float washIn = 0;
  float washOut = 0;
  float ttp = 0;
  float auc = 0;
  float normFirstMoment = 0;
  float peak = 0;
  float vp = 0;
  float ve = 0;
  float bloodFlow = 0;
  float arrivalTime = 0;
  float capillaryMTT = 0;
  float totalMTT = 0;
  float chiSq = 0;
  float extractionFraction = 0;
  int16_t model = 0;
  int32_t arrivalIndex = 0;
  int32_t peakIndex = 0;
  int32_t halfRiseIndex = 0;
  int32_t clusterIndex = 0;
  float baselineSD = 0;
  int32_t pixelIndex = 0;
  int16_t sliceIndex = 0;
  bool excluded = true; // outside the brain mask until the mask says otherwise
  bool vesselCandidate = false;

  // One field as a feature of the vessel clustering: 0 Ktrans, 1 kep, 2 vp,
  // 3 ve, 4 washIn, 5 normFirstMoment, 6 auc, 7 peak, 8 ttp; 0 otherwise.
  float features(int k) const {
    switch (k) {
    case 0:
      return Ktrans;
    case 1:
      return kep;
    case 2:
      return vp;
    case 3:
      return ve;
    case 4:
      return washIn;
    case 5:
      return normFirstMoment;
    case 6:
      return auc;
    case 7:
      return peak;
    case 8:
      return ttp;
    default:
      return 0;
    }
  }
};

static_assert(sizeof(PermModelParam) <= 96, "one record per pixel of a whole series");

// The value range of one output map over all pixels.
struct pPixMaxMin {
  float maxValue = -1000.0f;
  float minValue = 1000.0f;
};
