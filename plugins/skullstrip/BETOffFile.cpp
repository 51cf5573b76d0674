// The mesh as an Object File Format text: "OFF", the counts, one line per
// vertex and one per triangle.

#include "platform/rtl/Exception.h"
#include "platform/rtl/FileReplace.h"
#include "plugins/skullstrip/TBETMesh.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <type_traits>

namespace {

// Scientific notation with six decimals, whatever the process locale.
void AppendScientific(std::string &out, double v) {
  char buf[40];
  const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific, 6);
  out.append(buf, r.ptr);
}

// Reads numbers from the front of a line the way scanf's conversions do:
// blanks skipped, an optional sign; stops at the first that fails.
class Fields {
public:
  explicit Fields(const std::string &line) : p(line.data()), end(line.data() + line.size()) {}
  template <class T> bool Next(T &value) {
    while (p < end && (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n' || *p == '\v' || *p == '\f'))
      ++p;
    const char *start = p;
    bool negative = false;
    if (p < end && (*p == '+' || *p == '-')) {
      negative = *p == '-';
      ++p;
    }
    T v{};
    std::from_chars_result r;
    if constexpr (std::is_floating_point_v<T>)
      r = std::from_chars(p, end, v, std::chars_format::general);
    else
      r = std::from_chars(p, end, v);
    if (r.ec != std::errc() || r.ptr == p) {
      p = start;
      return false;
    }
    p = r.ptr;
    value = negative ? -v : v;
    return true;
  }

private:
  const char *p;
  const char *end;
};

// How many of the values convert, front to back, stopping at the first failure.
template <class... T> int Scan(const std::string &line, T &...values) {
  Fields f(line);
  int n = 0;
  (void)((f.Next(values) && ++n) && ...);
  return n;
}

[[noreturn]] void Short(int read, const std::string &line, int wanted) {
  throw plat::Exception(std::to_string(read) + " elements read from " + line + ". Should have been " +
                        std::to_string(wanted) + ".");
}

// A line that converts but cannot be part of a mesh: a negative count, a
// coordinate that is not a finite number, a face that names a vertex twice.
[[noreturn]] void Refused(const char *what, const std::string &line) {
  throw plat::Exception(std::string(what) + " read from " + line + ".");
}

bool ReadLine(std::ifstream &in, std::string &line) {
  if (!std::getline(in, line))
    return false;
  if (!line.empty() && line.back() == '\r')
    line.pop_back();
  return true;
}

} // namespace

void TBETMesh::SaveOffFile(const std::string &path) const {
  std::string text = "OFF\n";
  text += std::to_string(fPoints.size()) + " " + std::to_string(fTriangles.size()) + " 0\n";
  for (const TBETVector *p : fPoints) {
    AppendScientific(text, p->x);
    text += ' ';
    AppendScientific(text, p->y);
    text += ' ';
    AppendScientific(text, p->z);
    text += '\n';
  }
  for (const TBETTriangle *t : fTriangles) {
    text += "3 " + std::to_string(t->GetBETVertex(0)->GetId()) + " " +
            std::to_string(t->GetBETVertex(1)->GetId()) + " " + std::to_string(t->GetBETVertex(2)->GetId()) +
            "\n";
  }
  // Written beside an old file and renamed over it: a write that fails
  // part-way keeps the old mesh, and is reported as a failed creation is.
  if (plat::ReplaceFileContents(path, text) != 0)
    throw plat::Exception("Could not save mesh to " + path);
}

void TBETMesh::LoadOffFile(const std::string &path) {
  std::ifstream in(path);
  if (!in)
    throw plat::Exception("Could not open mesh file " + path);
  Clear();
  std::string line;
  ReadLine(in, line);
  line.clear();
  ReadLine(in, line);
  int nv = 0, nf = 0;
  if (const int read = Scan(line, nv, nf); read < 2)
    Short(read, line, 2);
  if (nv < 0 || nf < 0)
    Refused("Negative count", line);
  for (int i = 0; i < nv; ++i) {
    line.clear();
    ReadLine(in, line);
    float c[3] = {0, 0, 0};
    const int read = Scan(line, c[0], c[1], c[2]);
    if (read < 3)
      Short(read, line, 3);
    if (!std::isfinite(c[0]) || !std::isfinite(c[1]) || !std::isfinite(c[2]))
      Refused("Coordinate not finite", line);
    fPoints.push_back(new TBETVector(c[0], c[1], c[2], i, 0.0));
  }
  for (int i = 0; i < nf; ++i) {
    line.clear();
    ReadLine(in, line);
    int n[4] = {0, 0, 0, 0};
    const int read = Scan(line, n[0], n[1], n[2], n[3]);
    if (read < 4)
      Short(read, line, 4);
    TBETVector *v[3];
    for (int k = 0; k < 3; ++k)
      v[k] = n[k + 1] >= 0 && n[k + 1] < GetNPoints() ? fPoints[n[k + 1]] : nullptr;
    if (!v[0] || !v[1] || !v[2]) {
      char text[128];
      std::snprintf(text, sizeof text, "Missing vector:\t%p\t%p\t%p", static_cast<void *>(v[0]),
                    static_cast<void *>(v[1]), static_cast<void *>(v[2]));
      throw plat::Exception(text);
    }
    if (v[0] == v[1] || v[1] == v[2] || v[0] == v[2])
      Refused("Degenerate face", line);
    fTriangles.push_back(new TBETTriangle(v[0], v[1], v[2]));
  }
}
