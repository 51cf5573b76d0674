#pragma once
// The geometry record of one image series, owned by its window's domain.
// Plain data read field by field by several deliverables, so its field order
// and widths are one shared declaration.

#include "utilities/geometry/ImageOrient.h"

#include <cstdint>

struct ImageGeometry {
  ImageOrient ImOrient = ioSagittal;
  bool isCor_A_P_slice_order = false;
  bool isAxial_H_F_slice_order = false;
  bool isSag_L_R_slice_order = false;
  bool needSliceReordering = false;
  bool uniformOrientation = false;
  // 4x4 float matrices, rows and columns 1 to 4, allocated by the owner.
  float **M = nullptr;
  float **baseM = nullptr;
  float X_Xorient = 0, X_Yorient = 0, X_Zorient = 0;
  float Y_Xorient = 0, Y_Yorient = 0, Y_Zorient = 0;
  int16_t notused_origin[3] = {0, 0, 0};
  int colsInSlice = 0;
  int rowsInSlice = 0;
  int8_t MosaicSliceOrder = 0;
  float xdim = 0, ydim = 0, zdim = 0;
  float Xpos1 = 0, Xpos2 = 0, Ypos1 = 0, Ypos2 = 0, Zpos1 = 0, Zpos2 = 0;
};
