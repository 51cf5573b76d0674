// Writes the colour tables of the image windows as palette text files, one
// "red;green;blue" line per entry, into the folder given as argument (the
// program reads them from bin/../Palette).
//
// Underlay tables have 256 entries: 0 to 254 for the grey levels of the
// picture, 255 the colour that marks pixels. Overlay tables have 255 entries
// whose entry 0 is black, the transparent colour; no other entry is black, so
// every value above the overlay's minimum stays visible.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

using Rgb = std::array<int, 3>;
// A colour at t in [0, 1].
using Ramp = std::function<Rgb(double)>;

// Piecewise-linear ramp through evenly spaced stops.
Ramp Stops(std::vector<Rgb> stops) {
  // The stops are captured by copy, so the ramp outlives the call. At least two stops are needed,
  // as each colour is mixed from a neighbouring pair. With the four stops of hot, t = 0.5 gives x
  // = 1.5, so i = 1 and f = 0.5: halfway between {230, 0, 0} and {255, 200, 0}, rounded to {243,
  // 100, 0}.
  return [stops](double t) {
    const double x = std::clamp(t, 0.0, 1.0) * static_cast<double>(stops.size() - 1);
    // At t = 1, x is the index of the last stop. The cap keeps i one below it, so f becomes 1 and
    // i + 1 still lies inside the list.
    const size_t i = std::min(static_cast<size_t>(x), stops.size() - 2);
    const double f = x - static_cast<double>(i);
    Rgb c{};
    for (int k = 0; k < 3; ++k)
      c[static_cast<size_t>(k)] = static_cast<int>(
          std::lround(stops[i][static_cast<size_t>(k)] * (1 - f) + stops[i + 1][static_cast<size_t>(k)] * f));
    return c;
  };
}

// Appended by Underlay as entry 255, after the ramp.
const Rgb kMarker{255, 0, 255};

std::vector<Rgb> Underlay(const Ramp &ramp) {
  std::vector<Rgb> table;
  // Dividing by 254 puts entry 0 exactly on the first stop and entry 254 on the last.
  for (int i = 0; i <= 254; ++i)
    table.push_back(ramp(i / 254.0));
  table.push_back(kMarker);
  return table;
}

std::vector<Rgb> Overlay(const Ramp &ramp) {
  std::vector<Rgb> table{{0, 0, 0}};
  // The ramp is spread over entries 1 to 254 only: entry 1 gets t = 0 and entry 254 gets t = 1.
  for (int i = 1; i <= 254; ++i) {
    Rgb c = ramp((i - 1) / 253.0);
    // A ramp colour that comes out black would be drawn as transparent, so it is raised to the
    // darkest grey.
    if (c[0] == 0 && c[1] == 0 && c[2] == 0)
      c = {1, 1, 1};
    table.push_back(c);
  }
  return table;
}

// Label colours for segment masks, repeated over the table.
std::vector<Rgb> Segments() {
  // None of the labels may be black, because Segments does not go through the replacement in
  // Overlay. The eight repeat in order: entries 1 and 9 are both red, and entry 254 gets index 253
  // % 8 = 5, {255, 0, 255}.
  const Rgb labels[] = {{255, 0, 0},   {0, 255, 0},   {0, 0, 255},   {255, 255, 0},
                        {0, 255, 255}, {255, 0, 255}, {255, 128, 0}, {128, 0, 255}};
  std::vector<Rgb> table{{0, 0, 0}};
  for (int i = 1; i <= 254; ++i)
    table.push_back(labels[(i - 1) % 8]);
  return table;
}

bool Write(const std::filesystem::path &folder, const std::string &name, const std::vector<Rgb> &table) {
  // Binary mode keeps the line ends as a single '\n' on every platform; an existing file is
  // replaced.
  std::ofstream out(folder / name, std::ios::binary | std::ios::trunc);
  for (const Rgb &c : table)
    out << c[0] << ';' << c[1] << ';' << c[2] << '\n';
  // Closing flushes the buffer, so the one check below covers a failed open, a failed write and a
  // failed flush.
  out.close();
  if (!out) {
    std::fprintf(stderr, "cannot write %s\n", (folder / name).string().c_str());
    return false;
  }
  return true;
}

} // namespace

int main(int argc, char **argv) {
  // Exit code 2 means wrong usage, 1 that some table could not be written.
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <palette folder>\n", argv[0]);
    return 2;
  }
  const std::filesystem::path folder = argv[1];
  std::error_code ec;
  // An existing folder is no error. If the folder cannot be made, the writes fail and report it by
  // file name.
  std::filesystem::create_directories(folder, ec);

  const Ramp french = Stops(
      {{0, 0, 0}, {0, 0, 160}, {0, 160, 255}, {0, 200, 0}, {255, 255, 0}, {255, 0, 0}, {255, 255, 255}});
  const Ramp hot = Stops({{0, 0, 0}, {230, 0, 0}, {255, 200, 0}, {255, 255, 255}});
  const Ramp cardiac = Stops({{0, 0, 0}, {120, 0, 60}, {220, 40, 40}, {255, 170, 120}, {255, 255, 230}});
  // Diverging ramp with black in the middle: entry 127 has t = 0.5 and falls exactly on the third
  // stop.
  const Ramp flow = Stops({{0, 255, 255}, {0, 0, 255}, {0, 0, 0}, {255, 0, 0}, {255, 255, 0}});
  const Ramp bone = Stops({{0, 0, 0}, {84, 84, 116}, {168, 199, 199}, {255, 255, 255}});
  // Contains no black, so it serves both the underlay and the overlay table.
  const Ramp jet = Stops({{0, 0, 128}, {0, 0, 255}, {0, 255, 255}, {255, 255, 0}, {255, 0, 0}, {128, 0, 0}});
  const Ramp model =
      Stops({{0, 0, 0}, {80, 0, 120}, {0, 120, 200}, {0, 200, 120}, {230, 230, 0}, {255, 255, 255}});
  const Ramp rainbow = Stops(
      {{128, 0, 255}, {0, 0, 255}, {0, 255, 255}, {0, 255, 0}, {255, 255, 0}, {255, 128, 0}, {255, 0, 0}});
  // The overlay variants leave out the black first stop, so the lowest visible value already has a
  // clear colour; here entry 1 is {0, 0, 160}.
  const Ramp overlayFrench =
      Stops({{0, 0, 160}, {0, 160, 255}, {0, 200, 0}, {255, 255, 0}, {255, 0, 0}, {255, 255, 255}});
  const Ramp overlayHot = Stops({{90, 0, 0}, {230, 0, 0}, {255, 200, 0}, {255, 255, 255}});
  // The middle is a dark violet instead of the black used in flow, which would stand for
  // transparent in an overlay.
  const Ramp overlayFlow = Stops({{0, 255, 255}, {0, 0, 255}, {40, 0, 40}, {255, 0, 0}, {255, 255, 0}});
  const Ramp overlayBone = Stops({{40, 40, 60}, {84, 84, 116}, {168, 199, 199}, {255, 255, 255}});
  const Ramp overlayModel =
      Stops({{80, 0, 120}, {0, 120, 200}, {0, 200, 120}, {230, 230, 0}, {255, 255, 255}});
  // The single-hue ramps start at 40 rather than 0, so their low end stands apart from the
  // transparent entry.
  const Ramp red = Stops({{40, 0, 0}, {255, 0, 0}});
  const Ramp green = Stops({{0, 40, 0}, {0, 255, 0}});
  const Ramp blue = Stops({{0, 0, 40}, {0, 0, 255}});
  const Ramp yellow = Stops({{40, 40, 0}, {255, 255, 0}});
  const Ramp grey = Stops({{1, 1, 1}, {255, 255, 255}});

  bool ok = true;
  // With &= each Write runs even after an earlier one failed, so a single bad file does not hold
  // back the rest.
  ok &= Write(folder, "French.pal", Underlay(french));
  ok &= Write(folder, "Hot.pal", Underlay(hot));
  ok &= Write(folder, "Cardiac.pal", Underlay(cardiac));
  ok &= Write(folder, "Flow.pal", Underlay(flow));
  ok &= Write(folder, "Bone.pal", Underlay(bone));
  ok &= Write(folder, "Jet.pal", Underlay(jet));
  ok &= Write(folder, "Model.pal", Underlay(model));
  ok &= Write(folder, "StealthRainbow.pal", Underlay(rainbow));
  ok &= Write(folder, "FrenchOverlay.pal", Overlay(overlayFrench));
  ok &= Write(folder, "HotOverlay.pal", Overlay(overlayHot));
  ok &= Write(folder, "FlowOverlay.pal", Overlay(overlayFlow));
  ok &= Write(folder, "BoneOverlay.pal", Overlay(overlayBone));
  ok &= Write(folder, "JetOverlay.pal", Overlay(jet));
  ok &= Write(folder, "ModelOverlay.pal", Overlay(overlayModel));
  ok &= Write(folder, "RedOverlay.pal", Overlay(red));
  ok &= Write(folder, "GreenOverlay.pal", Overlay(green));
  ok &= Write(folder, "BlueOverlay.pal", Overlay(blue));
  ok &= Write(folder, "YellowOverlay.pal", Overlay(yellow));
  ok &= Write(folder, "GreyOverlay.pal", Overlay(grey));
  ok &= Write(folder, "SegmentOverlay.pal", Segments());
  return ok ? 0 : 1;
}
