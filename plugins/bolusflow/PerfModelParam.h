#pragma once
// The per-pixel result record of a perfusion analysis and the value range of
// one output map.

#include <cstdint>

struct PerfModelParam {
  float timeToPeak = 0; // s from the end of the baseline; after deconvolution the delay
  float mtt = 0;
  float flow = 0; // first pass: peak height; after deconvolution the blood flow
  float volume = 0;
  float volumeUncorrected = 0;
  float volumeUnmasked = 0;
  float volumeEcho2 = 0;
  float arrivalTime = 0;
  float k2 = 0; // 1/s
  float k2Echo2 = 0;
  float extraction = 0;
  float chiSquare = 0;
  float firstMoment = 0;
  float baselineSignal = 0;
  float baselineSignalEcho2 = 0;
  float curveVariance = 0;
  float baselineVariance = 0;
  float baselineSD = 0;
  float regIndex = 0;
  float roughness = 0;
  float tailAverage = 0;
  float gammaAlpha = 0;
  float gammaRate = 0;
  float gammaAmplitude = 0;
  float vaiVolumeFraction = 0;
  float vaiVesselSize = 0;
  float vaiVortexArea = 0;
  float vaiPeakShift = 0;
  float vaiVesselCaliber = 0;
  float vaiVortexDirection = 0;
  uint8_t excluded = 1;
  uint8_t inBrain = 0;
  uint8_t vessel = 0;
  uint8_t lesion = 0;
  uint8_t whiteMatter = 0;
  uint8_t greyMatter = 0;
  uint8_t highFlowClass = 0;
  uint8_t clusterIndex = 0;
  int32_t pixelIndex = 0;
  int16_t slice = 0;

  // One value as a clustering feature; codes outside 0..10 give 0.
  float features(int code) const {
    switch (code) {
    case 0:
      return baselineSignal;
    case 1:
      return baselineSignalEcho2;
    case 2:
      return volume;
    case 3:
      return timeToPeak;
    case 4:
      return flow;
    case 5:
      return firstMoment;
    case 6:
      return arrivalTime;
    case 7:
      return chiSquare;
    case 8:
      return mtt;
    case 9:
      return k2;
    case 10:
      return curveVariance;
    default:
      return 0;
    }
  }
};

// Created so that the first value replaces both ends.
struct PixMaxMin {
  float max = -1000.0f;
  float min = 1000.0f;
};
