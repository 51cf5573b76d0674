/*
 * Builds the text entries of the label lists, splits a chosen entry back into number and name, and
 * turns label pixels into a 0/1 mask. FSLabelEntries writes each entry with the number first and
 * the name after blanks, and ParseLabelEntry relies on that layout by splitting at the last blank,
 * so label names must not contain blanks. MaskLabels works apart from the lists, on numeric ranges
 * alone.
 */
#include "plugins/runqueue/BatchMisc.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

namespace batchmisc {

namespace {

struct Label {
  int number;
  const char *name;
};

// The published colour table's names of the labels the lists offer.
const Label kLabels[] = {
    {1, "Left-Cerebral-Exterior"},
    {2, "Left-Cerebral-White-Matter"},
    {3, "Left-Cerebral-Cortex"},
    {6, "Left-Cerebellum-Exterior"},
    {7, "Left-Cerebellum-White-Matter"},
    {8, "Left-Cerebellum-Cortex"},
    {9, "Left-Thalamus"},
    {10, "Left-Thalamus-Proper"},
    {11, "Left-Caudate"},
    {12, "Left-Putamen"},
    {13, "Left-Pallidum"},
    {16, "Brain-Stem"},
    {17, "Left-Hippocampus"},
    {18, "Left-Amygdala"},
    {19, "Left-Insula"},
    {20, "Left-Operculum"},
    {26, "Left-Accumbens-area"},
    {27, "Left-Substancia-Nigra"},
    {40, "Right-Cerebral-Exterior"},
    {41, "Right-Cerebral-White-Matter"},
    {42, "Right-Cerebral-Cortex"},
    {45, "Right-Cerebellum-Exterior"},
    {46, "Right-Cerebellum-White-Matter"},
    {47, "Right-Cerebellum-Cortex"},
    {48, "Right-Thalamus"},
    {49, "Right-Thalamus-Proper"},
    {50, "Right-Caudate"},
    {51, "Right-Putamen"},
    {52, "Right-Pallidum"},
    {53, "Right-Hippocampus"},
    {54, "Right-Amygdala"},
    {55, "Right-Insula"},
    {56, "Right-Operculum"},
    {58, "Right-Accumbens-area"},
    {59, "Right-Substancia-Nigra"},
};

// The cortical parcellation, labels 2 ... 35 of each hemisphere (1000 + n left, 2000 + n right).
const char *const kParcels[] = {
    "caudalanteriorcingulate",
    "caudalmiddlefrontal",
    "corpuscallosum",
    "cuneus",
    "entorhinal",
    "fusiform",
    "inferiorparietal",
    "inferiortemporal",
    "isthmuscingulate",
    "lateraloccipital",
    "lateralorbitofrontal",
    "lingual",
    "medialorbitofrontal",
    "middletemporal",
    "parahippocampal",
    "paracentral",
    "parsopercularis",
    "parsorbitalis",
    "parstriangularis",
    "pericalcarine",
    "postcentral",
    "posteriorcingulate",
    "precentral",
    "precuneus",
    "rostralanteriorcingulate",
    "rostralmiddlefrontal",
    "superiorfrontal",
    "superiorparietal",
    "superiortemporal",
    "supramarginal",
    "frontalpole",
    "temporalpole",
    "transversetemporal",
    "insula",
};

// Pads the number to four columns but keeps at least two blanks: 6 gets three, 17 gets two and
// 1002 also gets two. The inner min stops the unsigned subtraction from wrapping for numbers
// longer than four digits.
std::string Entry(int number, const std::string &name) {
  const std::string n = std::to_string(number);
  return n + std::string(std::max<size_t>(2, 4 - std::min<size_t>(4, n.size())), ' ') + name;
}

// For blank or empty text the forward search ends at the end and the backward one at the
// beginning, so b < e fails and the result is empty. The unsigned char parameter matters because
// isspace is undefined for negative values.
std::string Trim(const std::string &s) {
  const auto blank = [](unsigned char c) { return std::isspace(c) != 0; };
  const auto b = std::find_if_not(s.begin(), s.end(), blank);
  const auto e = std::find_if_not(s.rbegin(), s.rend(), blank).base();
  return b < e ? std::string(b, e) : std::string();
}

} // namespace

const std::vector<std::string> &FSLabelEntries() {
  // Built once, on the first call; later calls return the same vector, so the reference stays
  // valid while the program runs.
  static const std::vector<std::string> entries = [] {
    std::vector<std::string> list;
    for (const Label &l : kLabels)
      list.push_back(Entry(l.number, l.name));
    for (const char *hemisphere : {"lh", "rh"}) {
      // The position in kParcels decides the number: the first name becomes 1002 or 2002, the last
      // of the 34 becomes 1035 or 2035. Inserting or reordering names shifts the numbers after
      // them.
      const int first = hemisphere[0] == 'l' ? 1002 : 2002;
      for (size_t i = 0; i < std::size(kParcels); ++i)
        list.push_back(Entry(first + int(i), std::string("ctx-") + hemisphere + "-" + kParcels[i]));
    }
    return list;
  }();
  return entries;
}

LabelEntry ParseLabelEntry(const std::string &text) {
  // Trimming must come first, because the list's initial text ends in a blank. Split there, its
  // number part would be "6   Left-Cerebellum-Exterior" and the number would come out as 0.
  const std::string t = Trim(text);
  const auto blank = t.find_last_of(" \t");
  LabelEntry e;
  const std::string number = Trim(blank == std::string::npos ? t : t.substr(0, blank));
  char *end = nullptr;
  const long n = std::strtol(number.c_str(), &end, 10);
  // The whole part must be used up by strtol: "17" is accepted, while "17 x" stops at the blank
  // and leaves number at 0. Text without a blank is tried as a number and gets an empty name.
  if (!number.empty() && end && *end == '\0')
    e.number = int(n);
  e.name = blank == std::string::npos ? std::string() : Trim(t.substr(blank + 1));
  return e;
}

// Works in place and needs the scale the pixels were stored with. Stored 5 at scale 2 is label 10,
// so a used range with min 10 and width 1 turns it into 1. Afterwards the old scale no longer fits
// the pixels, and the caller has to reset it.
void MaskLabels(int16_t *pixels, size_t count, float scale, const LabelRanges &ranges) {
  for (size_t i = 0; i < count; ++i)
    pixels[i] = ranges.covers(LabelValue(pixels[i], scale)) ? 1 : 0;
}

} // namespace batchmisc
