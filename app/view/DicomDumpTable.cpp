/*
 * Turns a listing of DICOM attributes into a compact text table, and searches that table's text.
 * MakeSimpleDump works on lines marked with "Filename:", "VR:", bars, "<OB" or blanks; a dump that
 * has a "# Dicom-" line goes through MarkerListing first, which rewrites it with those same
 * markers. The two must therefore agree on the marker texts and on the order of the lines.
 */
#include "app/view/DicomDumpTable.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>

namespace {

bool Has(const std::string &line, const char *what) { return line.find(what) != std::string::npos; }

std::string TrimLeft(const std::string &s) {
  const size_t first = s.find_first_not_of(' ');
  return first == std::string::npos ? std::string() : s.substr(first);
}

// Strips any white space, a carriage return included, while TrimLeft strips spaces alone. The cast
// is needed because isspace is undefined for negative char values.
std::string TrimRight(std::string s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back())))
    s.pop_back();
  return s;
}

bool Blank(const std::string &s) {
  return std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isspace(c); });
}

std::string Lower(std::string s) {
  for (char &c : s)
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// The value length in the seven characters after the first "(".
long ValueLength(const std::string &line) {
  const size_t open = line.find('(');
  if (open == std::string::npos)
    return 0;
  return std::strtol(line.substr(open + 1, 7).c_str(), nullptr, 10);
}

std::string BetweenBars(const std::string &line) {
  // Runs from the first bar to the last, so bars inside a value survive: "|a|b|" gives "a|b". One
  // bar or none gives an empty string.
  const size_t first = line.find('|');
  const size_t last = line.rfind('|');
  return last > first ? line.substr(first + 1, last - first - 1) : std::string();
}

} // namespace

std::vector<std::string> MarkerListing(const std::vector<std::string> &dump, const std::string &fileName) {
  std::vector<std::string> out = {"Filename: " + fileName, "Prefix: DICM"};
  for (const std::string &line : dump) {
    // Only top-level attributes; nested ones belong to their sequence.
    if (line.size() < 14 || line[0] != '(' || line[5] != ',' || line[10] != ')' ||
        line.compare(1, 4, "fffe") == 0)
      continue;
    // "(0008,0060) CS [MR] # 2, 1 Modality" becomes "0008,0060 Modality  VR: CS" followed by "
    // (    2) |MR|".
    const std::string tag = line.substr(1, 9);
    const std::string vr = line.substr(12, 2);
    const size_t hash = line.rfind(" # ");
    if (hash == std::string::npos)
      continue;
    const std::string tail = line.substr(hash + 3);
    const long length = std::strtol(tail.c_str(), nullptr, 10);
    const size_t keywordAt = tail.rfind(' ');
    const std::string keyword = keywordAt == std::string::npos ? tail : tail.substr(keywordAt + 1);
    out.push_back(tag + " " + keyword + "  VR: " + vr);
    if (vr == "SQ") {
      // The blank line tells MakeSimpleDump that this is a sequence, and it then skips to the
      // "File ID" line; without that line it would swallow the attributes that follow.
      out.push_back("");
      out.push_back("File ID: end of sequence");
      continue;
    }
    std::string value = TrimRight(line.substr(15, hash > 15 ? hash - 15 : 0));
    const bool binary = vr == "OB" || vr == "OW" || vr == "OF" || vr == "OD" || vr == "OL" || vr == "UN";
    if (binary) {
      // Every binary value reads as byte data in the compact table.
      out.push_back("     <OB data>");
      continue;
    }
    // Brackets and a leading "=" belong to the dump's notation, not to the value. An absent value
    // ends up as "||".
    if (value == "(no value available)")
      value.clear();
    else if (value.size() >= 2 && value.front() == '[' && value.back() == ']')
      value = value.substr(1, value.size() - 2);
    else if (!value.empty() && value.front() == '=')
      value = value.substr(1);
    char length7[16];
    std::snprintf(length7, sizeof length7, "%5ld", length);
    out.push_back(std::string("     (") + length7 + ") |" + value + "|");
  }
  return out;
}

std::vector<std::string> MakeSimpleDump(const std::vector<std::string> &listing,
                                        const std::string &fileName) {
  // Calls itself at most once, because no line that MarkerListing writes begins with "# Dicom-".
  for (const std::string &line : listing)
    if (line.rfind("# Dicom-", 0) == 0)
      return MakeSimpleDump(MarkerListing(listing, fileName));
  std::vector<std::string> table;
  const size_t n = listing.size();
  size_t i = 0;
  while (i < n && !Has(listing[i], "Filename:"))
    ++i;
  if (i < n) {
    std::string header = TrimLeft(listing[i]);
    // A long file name may go on in a second line; the "Prefix:" line shows that it did not.
    if (i + 1 < n && !Has(listing[i + 1], "Prefix:"))
      header += TrimLeft(listing[i + 1]);
    if (!header.empty())
      table.push_back(header);
  }
  const std::string ruler(100, '-');
  table.push_back("");
  table.push_back(ruler);
  table.push_back("TAG         DESCRIPTION                                     VALUE");
  table.push_back(ruler);
  // Without a "Filename:" line the table ends after its heading.
  if (i >= n)
    return table;

  std::string previousGroup;
  bool first = true;
  ++i;
  while (i < n) {
    const std::string &line = listing[i];
    const size_t vr = line.find("VR:");
    if (vr == std::string::npos) {
      ++i;
      continue;
    }
    std::string entry = TrimRight(line.substr(0, vr));
    // "0008,0060 Modality" becomes "(0008,0060) Modality", whose characters 1 to 4, "0008", are
    // the group; a blank line goes before each change of group.
    entry.insert(0, "(");
    entry.insert(std::min<size_t>(10, entry.size()), ")");
    const std::string group = entry.substr(1, 4);
    if (first || group != previousGroup)
      table.push_back("");
    first = false;
    previousGroup = group;
    if (entry.size() < 60)
      entry.append(60 - entry.size(), ' ');

    size_t next = i + 1;
    if (next >= n) {
      i = next;
    } else if (Has(listing[next], "|")) {
      const long length = ValueLength(listing[next]);
      // Values of up to 128 are written out, with the pieces from several bar lines joined; longer
      // ones show their length, and their lines are skipped.
      if (length >= 129) {
        entry += "<To long, " + std::to_string(length) + " bytes>";
        while (next < n && Has(listing[next], "|"))
          ++next;
      } else {
        while (next < n && Has(listing[next], "|"))
          entry += BetweenBars(listing[next++]);
      }
      i = next;
    } else if (Has(listing[next], "<OB")) {
      entry += "<Byte data>";
      i = i + 2;
    } else if (Blank(listing[next])) {
      entry += "<Sequence of data>";
      i = next;
      // A blank line right after a "File ID" line starts another part of the same sequence, so the
      // skipping goes on.
      while (i < n && Blank(listing[i])) {
        ++i;
        while (i < n && listing[i].rfind("File ID", 0) != 0)
          ++i;
        if (i < n)
          ++i;
      }
    } else {
      // No value line follows: the entry stands alone, and the next line is examined as an entry
      // itself.
      i = next;
    }
    table.push_back(entry);
  }
  return table;
}

long FindDumpText(const std::string &text, long from, const std::string &needle, bool matchCase) {
  if (from < 0 || static_cast<size_t>(from) > text.size() || needle.empty())
    return -1;
  // Lowering works byte by byte and keeps the length, so a position found here is valid in the
  // original text once from is added back.
  const std::string hay = matchCase ? text.substr(static_cast<size_t>(from)) : Lower(text.substr(from));
  const size_t at = hay.find(matchCase ? needle : Lower(needle));
  return at == std::string::npos ? -1 : from + static_cast<long>(at);
}

std::string DumpNotFoundText(const std::string &needle, bool matchCase) {
  return "'" + (matchCase ? needle : Lower(needle)) + "' not found";
}
