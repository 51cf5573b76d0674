#pragma once
// Region shapes, held as a 32-bit integer.

#include <cstdint>

enum RoiType : int32_t { Ellipse = 0, Rectangle = 1, Freehand = 2, Polygon = 3, Scatter = 4 };
