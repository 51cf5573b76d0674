#pragma once
// The region files, byte for byte: the region text ".roi" (one region as
// lines), the segment file ".seg" (pixel positions) and the region buffer
// ".buf" (the stored regions of every image, opening with the version 43;
// 42 in files of earlier builds).
// Binary fields are little-endian 32-bit integers and 10-byte NUL-padded
// texts. Readers parse a whole file before anything is applied, and refuse
// counts that the file's size cannot hold, positions or sizes outside the
// 16-bit range of picture and image pixels and a zoom without a size.

#include "pixstore/BaseWinInterface.h"
#include "pixstore/nImage.h"
#include "platform/rtl/Types.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace roifiles {

// "SMALL", "MEDIUM", "LARGE".
std::string SizeToken(DisplaySize size);
std::optional<DisplaySize> ParseSizeToken(const std::string &text);
// "ellipse" ... "scatter"; empty for another shape.
std::string ShapeKeyword(int shape);
// -1 for an unknown keyword.
int ParseShapeKeyword(const std::string &text);

// Zoom rectangle in image pixels; on while zoom is on.
struct ZoomBlock {
  bool on = false;
  int32_t left = 0, top = 0, width = 0, height = 0;
};

// ---- ".roi"
struct RoiText {
  std::optional<DisplaySize> size;
  // Set when the text has a size token: zoom on with this block, or off.
  std::optional<ZoomBlock> zoom;
  int shape = -1;
  std::vector<plat::TPoint> points;
};
// Lines without their line ends. shape 0 and 1 take two points: (width,
// height) and (left, top).
std::vector<std::string> RoiTextLines(DisplaySize size, const ZoomBlock &zoom, int shape,
                                      const std::vector<plat::TPoint> &points);
enum class RoiTextResult { Empty, Ok, BadKeyword, BadPoint };
RoiTextResult ParseRoiText(const std::vector<std::string> &lines, RoiText &out);

// ---- ".seg"
std::string SegBytes(DisplaySize size, const ZoomBlock &zoom, const std::vector<plat::TPoint> &points);
struct SegFile {
  std::optional<DisplaySize> size;
  std::optional<ZoomBlock> zoom;
  std::vector<plat::TPoint> points;
};
// False with a message when the file ends early.
bool ParseSeg(const std::string &bytes, SegFile &out, std::string &error);

// ---- ".buf"
// Records of shape 5 (made from segment pixels) have no keyword and are left out.
std::string BufferBytes(DisplaySize size, const ZoomBlock &zoom,
                        const std::vector<const RoiBufferList *> &images);
struct BufferRegion {
  int shape = 0;
  std::string label;
  // Shapes 0 and 1: (width, height) then (left, top); else the outline.
  std::vector<plat::TPoint> points;
};
struct BufferFile {
  bool versioned = false;
  // The version of this build: regions in the order of the file's voxels.
  bool fileOrder = false;
  std::optional<DisplaySize> size;
  std::optional<ZoomBlock> zoom;
  std::vector<std::vector<BufferRegion>> slices;
};
bool ParseBuffer(const std::string &bytes, BufferFile &out, std::string &error);

} // namespace roifiles
