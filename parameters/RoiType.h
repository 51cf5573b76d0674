#pragma once
// Region shapes, and the images a region change applies to; both held as
// 32-bit integers.

#include <cstdint>

enum RoiType : int32_t { Ellipse = 0, Rectangle = 1, Freehand = 2, Polygon = 3, Scatter = 4 };

// Positions in the active image list that a region change reaches.
enum RoiUpdateScope : int32_t {
  ruAllImages = 0,     // "All images"
  ruCurrentImage = 1,  // "Current image"
  ruCurrentToLast = 2, // "Current->last"
  ruCurrentToFirst = 3 // "Current->first"
};
