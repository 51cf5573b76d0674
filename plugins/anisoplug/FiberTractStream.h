#pragma once
// Reading a fibre tract stream (as the tracker stores it in the host cookie
// "FiberTracking_Output" or saves it to a file) field by field. Only the
// layout with tensor records and per-fibre voxel indices (layout flag 0) is
// read; anything malformed raises plat::Exception.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct FiberTractData {
  struct TensorRecord {
    int32_t index;
    float direction[3];
  };
  struct Fiber {
    std::vector<std::array<float, 3>> points; // grid units
    std::vector<float> statistics;            // per attribute: sum, sum of squares
    std::vector<int32_t> voxels;              // linear grid indices
  };
  struct TractSet {
    int32_t pointCount = 0;
    std::string description;
    float faThreshold = 0;
    float turningAngle = 0; // radians
    float minLength = 0;    // millimetres
    float seedsPerVoxel = 0;
    std::vector<Fiber> fibers;
  };

  uint8_t layout = 0;
  std::string uid;
  int32_t N = 0, S = 0;
  int32_t orientation = 0;
  int32_t sliceOrderFlag = 0;
  float geometry[4][4] = {};
  int32_t attributeFlags = 0;
  std::vector<TensorRecord> tensors;
  std::vector<TractSet> sets;

  // Values per fibre point: bits 0, 1, 2 one each, bit 3 three.
  static int AttributeCount(int32_t flags);
};

FiberTractData ParseFiberTractStream(const uint8_t *data, size_t size);
FiberTractData ReadFiberTractFile(const std::string &path);
