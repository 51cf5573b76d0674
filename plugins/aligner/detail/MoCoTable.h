#pragma once
// The correction results of a dynamic series as the batch writes them: a
// header, one line per registered volume (translations in mm, rotations in
// degrees, each value followed by ";") and two mean absolute values per axis
// (translations, rotations) over the number of dynamic scans.

#include <string>
#include <vector>

class WinDomainInterface;
namespace plat {
class TStringList;
}

namespace aligner::detail {

// Fixed notation of a value rounded to 6 significant digits, 4 decimals.
std::string FixedText(float value);

void MoCoResults(WinDomainInterface *series, plat::TStringList *lines, float *summary);

// The points of graph row `row` (0..8): y per volume 1 .. n - 1 (rotations
// in degrees); empty without the cookie.
std::vector<double> GraphRow(WinDomainInterface *series, int row);

} // namespace aligner::detail
