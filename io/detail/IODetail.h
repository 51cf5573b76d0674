#pragma once
// Helpers the IO units share: whole-file reads with the run-time library's
// open error, the transfer syntax of a file's meta information, and the text
// and number rules of the loaders.

#include <cstddef>
#include <cstdint>
#include <string>

namespace io::detail {

// The whole file; plat::EFOpenError "Cannot open file "<name>". <reason>"
// when it cannot be opened or read.
std::string ReadFileBytes(const std::string &fileName);

// The Transfer Syntax UID (0002,0010) of a file's meta information, without
// its padding; "" when the file has no readable meta group or no such
// element. Reads at most the file's first 64 KiB.
std::string MetaTransferSyntax(const std::string &fileName);

// The run-time library's Trim: characters up to the blank go at both ends.
std::string Trim(const std::string &s);

// The square a picture of columns x rows is centred in (side the larger of
// the two), and where the picture sits in it: narrower pictures move right,
// the others down, by half the difference rounded down.
struct Layout {
  int columns, rows, side, rowShift = 0, columnShift = 0;
  Layout(int c, int r) : columns(c), rows(r), side(c > r ? c : r) {
    if (columns < rows)
      columnShift = (side - columns) / 2;
    else
      rowShift = (side - rows) / 2;
  }
  size_t At(int r, int c) const { return size_t(r + rowShift) * size_t(side) + size_t(c + columnShift); }
};

// Mirrors a w x h plane top to bottom in place.
void FlipUpDown(int16_t *pixels, int w, int h);

} // namespace io::detail
