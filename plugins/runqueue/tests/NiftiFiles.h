#pragma once
// The 352 bytes that begin a single-file NIfTI-1 image of 16-bit signed
// voxels, 1 mm apart (the fourth axis `dt` apart), for the batch tests and
// benchmarks that write their own case folders.

#include <cstdint>
#include <cstring>
#include <vector>

namespace batch_files {

inline std::vector<char> Nifti16Header(int nx, int ny, int nz, int nt = 1, float slope = 1.0f,
                                       float dt = 1.0f) {
  std::vector<char> header(352, 0);
  auto put = [&](size_t at, const auto &v) { std::memcpy(header.data() + at, &v, sizeof v); };
  put(0, int32_t(348));
  const int16_t dim[8] = {
      int16_t(nt > 1 ? 4 : 3), int16_t(nx), int16_t(ny), int16_t(nz), int16_t(nt), 1, 1, 1};
  std::memcpy(header.data() + 40, dim, sizeof dim);
  put(70, int16_t(4));
  put(72, int16_t(16));
  const float pixdim[8] = {1, 1, 1, 1, dt, 0, 0, 0};
  std::memcpy(header.data() + 76, pixdim, sizeof pixdim);
  put(108, 352.0f);
  put(112, slope);
  std::memcpy(header.data() + 344, "n+1\0", 4);
  return header;
}

} // namespace batch_files
