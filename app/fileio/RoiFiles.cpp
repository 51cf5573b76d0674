/*
 * Turns regions into the bytes or lines of the three region formats and parses them back. Writing
 * appends to a string through the Put helpers; parsing moves a Reader forward through the bytes,
 * and its reads return false instead of passing the end. Both binary parsers take the display size
 * and zoom from ReadHeader, then use Count and ReadPoints, and check ranges with InRange before
 * they report success. Nothing here opens a file: callers pass whole contents in and must not
 * apply the partly filled result of a failed parse.
 */
#include "app/fileio/RoiFiles.h"

#include "platform/rtl/SysUtils.h"

#include <cstring>

namespace roifiles {

namespace {

constexpr const char *kZoomMarker = "ZoomRct";
// 43: the regions follow the order of the voxels in the file the series was
// read from; 42 (earlier builds): the order of the picture.
constexpr int32_t kBufferVersion = 43;
constexpr int32_t kPictureOrderVersion = 42;

// Shifting an unsigned copy gives the same bytes whatever the host's byte order, and also for
// negative values: 43 becomes 2B 00 00 00 and -1 becomes FF FF FF FF.
void PutInt(std::string &out, int32_t v) {
  const uint32_t u = static_cast<uint32_t>(v);
  for (int i = 0; i < 4; ++i)
    out.push_back(static_cast<char>((u >> (8 * i)) & 0xFF));
}

// Cutting at 9 characters leaves at least one NUL in the 10-byte field. "rectangle" has exactly 9
// letters and just fits; a longer keyword would be cut and no longer match when read back.
void PutField(std::string &out, const std::string &token) {
  std::string field = token.substr(0, 9);
  field.resize(10, '\0');
  out += field;
}

// With zoom off nothing is written, not even a flag; ReadHeader tells the cases apart by looking
// for the marker. A written block takes 10 + 4 * 4 = 26 bytes.
void PutZoom(std::string &out, const ZoomBlock &zoom) {
  if (!zoom.on)
    return;
  PutField(out, kZoomMarker);
  PutInt(out, zoom.left);
  PutInt(out, zoom.top);
  PutInt(out, zoom.width);
  PutInt(out, zoom.height);
}

// Control characters such as a carriage return count as blank too. The casts keep bytes above 127
// from comparing as negative and being trimmed.
std::string Trim(const std::string &s) {
  size_t a = 0, b = s.size();
  while (a < b && static_cast<unsigned char>(s[a]) <= ' ')
    ++a;
  while (b > a && static_cast<unsigned char>(s[b - 1]) <= ' ')
    --b;
  return s.substr(a, b - a);
}

// A bounded reader over the bytes of a file.
class Reader {
public:
  // Keeps a reference, not a copy: the string must outlive the reader.
  explicit Reader(const std::string &bytes) : data(bytes) {}
  // The unsigned subtraction would wrap if pos passed the end, so Seek must get only positions the
  // reader has already reached.
  size_t Left() const { return data.size() - pos; }
  size_t Pos() const { return pos; }
  void Seek(size_t p) { pos = p; }
  // A failed read leaves the value and the position as they were; Field and Bytes do the same.
  bool Int(int32_t &v) {
    if (Left() < 4)
      return false;
    uint32_t u = 0;
    for (int i = 0; i < 4; ++i)
      u |= static_cast<uint32_t>(static_cast<unsigned char>(data[pos + i])) << (8 * i);
    pos += 4;
    v = static_cast<int32_t>(u);
    return true;
  }
  bool Field(std::string &text) {
    if (Left() < 10)
      return false;
    const char *p = data.data() + pos;
    // strnlen stops at 10, so a field without a NUL is not read beyond its end.
    text = Trim(std::string(p, strnlen(p, 10)));
    pos += 10;
    return true;
  }
  bool Bytes(size_t n, std::string &out) {
    if (Left() < n)
      return false;
    out = data.substr(pos, n);
    pos += n;
    return true;
  }
  // A count of items of `itemSize` bytes each that the rest of the file can hold.
  bool Count(int32_t &n, size_t itemSize) {
    // Dividing the bytes left, instead of multiplying n, cannot overflow. With 20 bytes left and
    // 8-byte points, 2 is accepted and 3 refused. Callers may therefore reserve or resize by n.
    return Int(n) && n >= 0 && static_cast<size_t>(n) <= Left() / itemSize;
  }

private:
  const std::string &data;
  size_t pos = 0;
};

const char *kShortFile = "Stream read error";
const char *kOutOfRange = "Position out of range in region file";

// Positions and sizes are pixels of a picture or an image, which hold 16-bit
// positions: a file with others is refused, so that no region built from it
// leaves the range the region editor computes in. A zoom that is on shows a
// part of the image, which has a size: the editor divides by it.
bool InRange(int32_t v) { return v >= -32768 && v <= 32767; }
// Positions are checked even with zoom off, but a zero size passes then. A default ZoomBlock is
// thus in range, which the parsers use in place of a missing block.
bool InRange(const ZoomBlock &z) {
  return InRange(z.left) && InRange(z.top) && InRange(z.width) && InRange(z.height) &&
         (!z.on || (z.width > 0 && z.height > 0));
}
bool InRange(const std::vector<plat::TPoint> &points) {
  for (const plat::TPoint &p : points)
    if (!InRange(p.X) || !InRange(p.Y))
      return false;
  return true;
}

// The size token and optional zoom block at the reader's position; without a
// token the reader goes back to `restart`.
bool ReadHeader(Reader &r, size_t restart, std::optional<DisplaySize> &size, std::optional<ZoomBlock> &zoom) {
  std::string token;
  const size_t start = r.Pos();
  if (!r.Field(token) || !(size = ParseSizeToken(token))) {
    size.reset();
    r.Seek(restart);
    (void)start;
    return true;
  }
  const size_t afterToken = r.Pos();
  std::string marker;
  ZoomBlock z;
  // A field that is not the marker already belongs to the data behind the header, so the reader
  // steps back over it. Field can also fail here: a segment file without points has only 4 bytes
  // after the token. That means zoom off, not an error.
  if (r.Field(marker) && marker == kZoomMarker) {
    z.on = true;
    if (!r.Int(z.left) || !r.Int(z.top) || !r.Int(z.width) || !r.Int(z.height))
      return false;
  } else {
    r.Seek(afterToken);
  }
  // Set even when zoom is off, so that the caller can tell "off" from a file that says nothing
  // about zoom.
  zoom = z;
  return true;
}

bool ReadPoints(Reader &r, int32_t n, std::vector<plat::TPoint> &points) {
  points.clear();
  // Memory is reserved before a point is read, so n must have passed Count or be a small constant.
  points.reserve(n);
  for (int32_t i = 0; i < n; ++i) {
    int32_t x, y;
    if (!r.Int(x) || !r.Int(y))
      return false;
    points.push_back({x, y});
  }
  return true;
}

} // namespace

std::string SizeToken(DisplaySize size) {
  switch (size) {
  case Size512:
    return "MEDIUM";
  case Size768:
    return "LARGE";
  default:
    return "SMALL";
  }
}

std::optional<DisplaySize> ParseSizeToken(const std::string &text) {
  if (text == "SMALL")
    return Size256;
  if (text == "MEDIUM")
    return Size512;
  if (text == "LARGE")
    return Size768;
  return std::nullopt;
}

std::string ShapeKeyword(int shape) {
  // The index is the shape number, and ParseShapeKeyword searches the same words. Reordering them
  // would change the meaning of stored shape numbers.
  static const char *const kWords[5] = {"ellipse", "rectangle", "freehand", "polygon", "scatter"};
  return shape >= 0 && shape < 5 ? kWords[shape] : "";
}

int ParseShapeKeyword(const std::string &text) {
  for (int i = 0; i < 5; ++i)
    if (text == ShapeKeyword(i))
      return i;
  return -1;
}

std::vector<std::string> RoiTextLines(DisplaySize size, const ZoomBlock &zoom, int shape,
                                      const std::vector<plat::TPoint> &points) {
  // A rectangle 40 wide and 30 high at left 10, top 20, with zoom off, gives for example: SMALL,
  // rectangle, 40;30, 10;20.
  std::vector<std::string> lines{SizeToken(size)};
  if (zoom.on) {
    lines.push_back(kZoomMarker);
    for (int32_t v : {zoom.left, zoom.top, zoom.width, zoom.height})
      lines.push_back(std::to_string(v));
  }
  lines.push_back(ShapeKeyword(shape));
  for (const plat::TPoint &p : points)
    lines.push_back(std::to_string(p.X) + ";" + std::to_string(p.Y));
  return lines;
}

RoiTextResult ParseRoiText(const std::vector<std::string> &lines, RoiText &out) {
  out = {};
  if (lines.empty())
    return RoiTextResult::Empty;
  // Index of the shape line: 0 without a size token, 1 after a size token alone, 6 after a zoom
  // block.
  size_t k = 0;
  if (auto size = ParseSizeToken(Trim(lines[0]))) {
    out.size = size;
    ZoomBlock z;
    if (lines.size() > 1 && Trim(lines[1]) == kZoomMarker) {
      // Size, marker, four numbers and the shape keyword that must follow make seven lines.
      if (lines.size() < 7)
        return RoiTextResult::BadKeyword;
      int32_t *fields[4] = {&z.left, &z.top, &z.width, &z.height};
      for (int i = 0; i < 4; ++i) {
        int v;
        if (!plat::TryStrToInt(Trim(lines[2 + i]), v) || !InRange(v))
          return RoiTextResult::BadKeyword;
        *fields[i] = v;
      }
      z.on = true;
      if (!InRange(z))
        return RoiTextResult::BadKeyword;
      k = 6;
    } else {
      k = 1;
    }
    out.zoom = z;
  }
  if (k >= lines.size() || (out.shape = ParseShapeKeyword(Trim(lines[k]))) < 0)
    return RoiTextResult::BadKeyword;
  for (size_t i = k + 1; i < lines.size(); ++i) {
    // Lines without a semicolon, such as a blank last one, are skipped; a line with one must hold
    // two valid numbers.
    const size_t semi = lines[i].find(';');
    if (semi == std::string::npos)
      continue;
    int x, y;
    if (!plat::TryStrToInt(Trim(lines[i].substr(0, semi)), x) ||
        !plat::TryStrToInt(Trim(lines[i].substr(semi + 1)), y) || !InRange(x) || !InRange(y))
      return RoiTextResult::BadPoint;
    out.points.push_back({x, y});
  }
  return RoiTextResult::Ok;
}

// Two points with zoom off take 10 + 4 + 2 * 8 = 30 bytes.
std::string SegBytes(DisplaySize size, const ZoomBlock &zoom, const std::vector<plat::TPoint> &points) {
  std::string out;
  PutField(out, SizeToken(size));
  PutZoom(out, zoom);
  PutInt(out, static_cast<int32_t>(points.size()));
  for (const plat::TPoint &p : points) {
    PutInt(out, p.X);
    PutInt(out, p.Y);
  }
  return out;
}

bool ParseSeg(const std::string &bytes, SegFile &out, std::string &error) {
  out = {};
  Reader r(bytes);
  int32_t n;
  // The order of the tests is the layout of the file, and Count has to bound n before ReadPoints
  // reserves for it.
  if (!ReadHeader(r, 0, out.size, out.zoom) || !r.Count(n, 8) || !ReadPoints(r, n, out.points)) {
    error = kShortFile;
    return false;
  }
  if (!InRange(out.zoom.value_or(ZoomBlock())) || !InRange(out.points)) {
    error = kOutOfRange;
    return false;
  }
  return true;
}

std::string BufferBytes(DisplaySize size, const ZoomBlock &zoom,
                        const std::vector<const RoiBufferList *> &images) {
  std::string out;
  PutInt(out, kBufferVersion);
  PutField(out, SizeToken(size));
  PutZoom(out, zoom);
  PutInt(out, static_cast<int32_t>(images.size()));
  for (const RoiBufferList *list : images) {
    // The count stands before the records, so they are counted first, with the same keyword test
    // as in the writing loop; a difference would make a reader lose its place. A null list still
    // writes 0, which keeps the position in the file equal to the image's index.
    int32_t r = 0;
    if (list)
      for (const auto &item : *list)
        r += !ShapeKeyword(item->roiType).empty();
    PutInt(out, r);
    if (!list)
      continue;
    for (const auto &item : *list) {
      const std::string keyword = ShapeKeyword(item->roiType);
      if (keyword.empty())
        continue;
      PutField(out, keyword);
      PutInt(out, static_cast<int32_t>(item->label.size()));
      out += item->label;
      // These two shapes store no point count. Bounds with left 10, top 20, right 50, bottom 50
      // are written as 40, 30, 10, 20.
      if (item->roiType == 0 || item->roiType == 1) {
        const TRect &b = item->bounds;
        for (int32_t v : {b.right - b.left, b.bottom - b.top, b.left, b.top})
          PutInt(out, v);
      } else {
        const int n = item->points ? item->pointCount : 0;
        PutInt(out, n);
        for (int i = 0; i < n; ++i) {
          PutInt(out, item->points[i].X);
          PutInt(out, item->points[i].Y);
        }
      }
    }
  }
  return out;
}

bool ParseBuffer(const std::string &bytes, BufferFile &out, std::string &error) {
  out = {};
  // Set in advance so that each bare "return false" below reports a short file; range failures
  // replace it and success clears it.
  error = kShortFile;
  Reader r(bytes);
  int32_t version;
  if (!r.Int(version))
    return false;
  out.versioned = version == kBufferVersion || version == kPictureOrderVersion;
  out.fileOrder = version == kBufferVersion;
  // Without a known version the four bytes already belong to the header, so they are given back.
  // Regions of such files have no label.
  if (!out.versioned)
    r.Seek(0);
  if (!ReadHeader(r, r.Pos(), out.size, out.zoom))
    return false;
  if (!InRange(out.zoom.value_or(ZoomBlock()))) {
    error = kOutOfRange;
    return false;
  }
  int32_t s;
  // Each slice takes at least its 4-byte region count, which bounds the resize below.
  if (!r.Count(s, 4))
    return false;
  out.slices.resize(s);
  for (int32_t k = 0; k < s; ++k) {
    int32_t count;
    // the smallest record: keyword, label length, one point count
    if (!r.Count(count, 10))
      return false;
    for (int32_t i = 0; i < count; ++i) {
      std::string keyword;
      if (!r.Field(keyword))
        return false;
      BufferRegion region;
      region.shape = ParseShapeKeyword(keyword);
      if (region.shape < 0)
        continue; // an unknown keyword: its data is not read
      if (out.versioned) {
        int32_t length;
        if (!r.Count(length, 1) || !r.Bytes(length, region.label))
          return false;
      }
      // Ellipse and rectangle hold two pairs without a count; the other shapes replace n with the
      // count from the file.
      int32_t n = 2;
      if (region.shape >= 2 && !r.Count(n, 8))
        return false;
      if (!ReadPoints(r, n, region.points))
        return false;
      if (!InRange(region.points)) {
        error = kOutOfRange;
        return false;
      }
      out.slices[k].push_back(std::move(region));
    }
  }
  error.clear();
  return true;
}

} // namespace roifiles
