// Writes the vendor gradient tables that stand in for the scanners' own:
// one b=0 row, then the scheme's directions, one "x, y, z" line each. The
// six-direction table is the classic set of face diagonals; the others are
// evenly spread over the half sphere (a spiral start relaxed by repulsion,
// antipodal points counting as the same direction).

#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using Vec = std::array<double, 3>;

// The vector must not be zero, as the division would give NaN.
Vec Normalised(Vec v) {
  const double l = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
  return {v[0] / l, v[1] / l, v[2] / l};
}

std::vector<Vec> Standard6() {
  // Each has length sqrt(2), so the ones become 0.7071 once normalised.
  const Vec raw[6] = {{1, 0, 1}, {-1, 0, 1}, {0, 1, 1}, {0, 1, -1}, {1, 1, 0}, {-1, 1, 0}};
  std::vector<Vec> v;
  for (const Vec &r : raw)
    v.push_back(Normalised(r));
  return v;
}

std::vector<Vec> Spread(int n) {
  std::vector<Vec> p;
  // The golden angle, about 137.5 degrees, keeps successive points of the spiral from lining up.
  const double golden = M_PI * (3.0 - std::sqrt(5.0));
  for (int i = 0; i < n; ++i) {
    // Heights sit in the middle of n equal bands, clear of pole and equator: for n = 6 they run
    // from 0.9167 down to 0.0833.
    const double z = 1.0 - (i + 0.5) / n; // upper half sphere
    const double r = std::sqrt(1.0 - z * z);
    p.push_back({r * std::cos(golden * i), r * std::sin(golden * i), z});
  }
  // A fixed number of rounds and no random start, so the same n gives the same table each time.
  for (int iter = 0; iter < 400; ++iter) {
    // Forces are summed for the whole set before any point moves, so the result does not hang on
    // the order of the points.
    std::vector<Vec> force(p.size(), Vec{0, 0, 0});
    for (size_t a = 0; a < p.size(); ++a)
      for (size_t b = 0; b < p.size(); ++b) {
        if (a == b)
          continue;
        // Each neighbour pushes twice, from b and from its mirror image -b, so two nearly opposite
        // points drive each other apart too.
        for (int sign : {1, -1}) {
          Vec d{p[a][0] - sign * p[b][0], p[a][1] - sign * p[b][1], p[a][2] - sign * p[b][2]};
          // The small term avoids a division by zero if two points coincide.
          const double l2 = d[0] * d[0] + d[1] * d[1] + d[2] * d[2] + 1e-12;
          // Divided by the cube because d is not normalised: at distance 0.5 the factor is 8 and
          // the force 8 * 0.5 = 4, an inverse square.
          const double s = 1.0 / (l2 * std::sqrt(l2));
          for (int k = 0; k < 3; ++k)
            force[a][k] += s * d[k];
        }
      }
    for (size_t a = 0; a < p.size(); ++a) {
      // Dividing by n keeps the step from growing with the number of neighbours.
      Vec q{p[a][0] + 0.01 * force[a][0] / n, p[a][1] + 0.01 * force[a][1] / n,
            p[a][2] + 0.01 * force[a][2] / n};
      q = Normalised(q);
      // A point pushed below the equator is replaced by its opposite, which is the same direction.
      if (q[2] < 0)
        q = {-q[0], -q[1], -q[2]};
      p[a] = q;
    }
  }
  return p;
}

bool Write(const std::filesystem::path &file, const std::vector<Vec> &directions) {
  std::ofstream out(file, std::ios::trunc);
  out << "0, 0, 0\n";
  for (const Vec &v : directions) {
    char line[96];
    // Adding 0.0 turns a negative zero positive, but a value such as -0.00003 still prints as
    // -0.0000, which the loop below rewrites.
    std::snprintf(line, sizeof line, "%.4f, %.4f, %.4f", v[0] + 0.0, v[1] + 0.0, v[2] + 0.0);
    std::string text = line;
    for (const char *neg : {"-0.0000"})
      for (size_t at = text.find(neg); at != std::string::npos; at = text.find(neg))
        text.replace(at, 7, "0.0000");
    out << text << '\n';
  }
  return static_cast<bool>(out);
}

} // namespace

int main(int argc, char **argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
    return 2;
  }
  const std::filesystem::path folder = argv[1];
  std::error_code ec;
  // Does not throw; a folder that cannot be made shows up as a failing Write and exit code 1.
  std::filesystem::create_directories(folder, ec);
  struct Table {
    const char *name;
    int count;
  };
  const Table tables[] = {{"dti_standard6.txt", 6},
                          {"dti_ge25.txt", 25},
                          {"dti_ge55.txt", 55},
                          {"dti_siemens12.txt", 12},
                          {"dti_philips_low.txt", 6},
                          {"dti_philips_medium.txt", 15},
                          {"dti_philips_high.txt", 32},
                          {"dti_philips_low_overplus_new.txt", 6},
                          {"dti_philips_medium_overplus_new.txt", 15},
                          {"dti_philips_high_overplus_new.txt", 32},
                          {"dti_philips_low_overplus_old.txt", 6},
                          {"dti_philips_medium_overplus_old.txt", 15},
                          {"dti_philips_high_overplus_old.txt", 32}};
  // The face diagonals are picked by name, not by count, because other tables of six use
  // Spread(6).
  for (const Table &t : tables)
    if (!Write(folder / t.name, t.name == std::string("dti_standard6.txt") ? Standard6() : Spread(t.count))) {
      std::fprintf(stderr, "cannot write %s\n", (folder / t.name).c_str());
      return 1;
    }
  return 0;
}
