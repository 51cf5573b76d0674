#include "seriesdesk/DicomBrowserModel.h"

#include "io/ImageRead.h"
#include "io/ShortFileInfo.h"
#include "platform/rtl/SysUtils.h"
#include "tagkit/DicomIO.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <numeric>
#include <optional>
#include <set>
#include <system_error>
#include <unordered_set>
#include <utility>

namespace fs = std::filesystem;

namespace {

std::string Trim(const std::string &s) {
  size_t a = 0, b = s.size();
  while (a < b && std::isspace(static_cast<unsigned char>(s[a])))
    ++a;
  while (b > a && std::isspace(static_cast<unsigned char>(s[b - 1])))
    --b;
  return s.substr(a, b - a);
}

std::string Lower(std::string s) {
  for (char &c : s)
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

bool ToInt(const std::string &text, long &n) {
  const std::string t = Trim(text);
  if (t.empty())
    return false;
  char *end = nullptr;
  n = std::strtol(t.c_str(), &end, 10);
  return *end == '\0';
}

// Numbers are read and written with a point whatever the locale.
bool ToFloat(const std::string &text, double &v) { return plat::TryStrToFloat(text, v); }

// The number at the start of the text, 0 when there is none.
double LeadingFloat(const std::string &text) {
  const std::string t = Trim(text);
  const char *b = t.data(), *e = b + t.size();
  const bool negative = b < e && *b == '-';
  if (b < e && (*b == '-' || *b == '+'))
    ++b;
  double v = 0;
  if (std::from_chars(b, e, v).ec != std::errc())
    return 0;
  return negative ? -v : v;
}

bool ToHex(const std::string &text, unsigned long &v) {
  const std::string t = Trim(text);
  if (t.empty() || t.size() > 4)
    return false;
  char *end = nullptr;
  v = std::strtoul(t.c_str(), &end, 16);
  return *end == '\0';
}

int CompareText(const std::string &a, const std::string &b) {
  const std::string la = Lower(a), lb = Lower(b);
  return la < lb ? -1 : (la > lb ? 1 : 0);
}

// Today's whole day number of a file's modification time.
bool ModificationDay(const fs::path &file, int &day) {
  std::error_code ec;
  const auto stamp = fs::last_write_time(file, ec);
  if (ec)
    return false;
  const auto system = std::chrono::time_point_cast<std::chrono::seconds>(
      stamp - fs::file_time_type::clock::now() + std::chrono::system_clock::now());
  const std::time_t t = std::chrono::system_clock::to_time_t(system);
  std::tm local{};
  localtime_r(&t, &local);
  day = DicomBrowserModel::DayNumber(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
  return true;
}

// The folder list: the start folder, then each folder's subfolders when it is walked.
// The folders below list[at], in the order the scan visits them; each
// folder's files are noted on the same listing (files[k] for list[k]).
void Walk(size_t at, std::vector<fs::path> &list, std::vector<std::optional<std::vector<fs::path>>> &files,
          const std::function<bool()> &cancelled) {
  if (cancelled && cancelled())
    return;
  const fs::path folder = list[at];
  std::vector<fs::path> local, own;
  for (const auto &entry : fs::directory_iterator(folder)) {
    std::error_code ec, typeError;
    if (entry.is_directory(ec))
      local.push_back(entry.path());
    if (entry.is_regular_file(typeError))
      own.push_back(entry.path());
  }
  std::sort(local.begin(), local.end());
  const size_t first = list.size();
  list.insert(list.end(), local.begin(), local.end());
  files.resize(list.size());
  files[at] = std::move(own);
  for (size_t k = 0; k < local.size(); ++k)
    Walk(first + k, list, files, cancelled);
}

} // namespace

DicomBrowserModel::DicomBrowserModel() {
  const int values[BoxCount] = {8, 0, 7, 1, 2, 3, 4, 5, 9, 10};
  const bool sortedBox[BoxCount] = {false, true, true, true, true, true, true, true, true, false};
  for (int b = 0; b < BoxCount; ++b) {
    boxes[static_cast<size_t>(b)].value = values[b];
    boxes[static_cast<size_t>(b)].sorted = sortedBox[b];
  }
}

std::string DicomBrowserModel::TimeCaption() const {
  switch (tempResIdent) {
  case 0:
    return "Acq. time";
  case 1:
  case 2:
    return "Image time";
  case 3:
    return "Trigger time";
  default:
    return "Image Time";
  }
}

unsigned long DicomBrowserModel::UserDefTag(std::string &caption, std::string &error) const {
  error.clear();
  unsigned long group = 0, element = 0;
  if (!ToHex(userGroup, group)) {
    error = "Invalid user defined Dcm Group number tag (HEX value)";
    caption = "User defined";
    return 0;
  }
  if (group % 2 == 1)
    caption = "User defined (private)";
  if (!ToHex(userElement, element)) {
    error = "Invalid user defined Dcm Element number tag (HEX value)";
    caption = "User defined";
    return 0;
  }
  const unsigned long tag = group << 16 | element;
  if (group % 2 == 0) {
    std::string keyword;
    DicomIO io;
    io.GetTagKeyword(tag, &keyword);
    caption = keyword;
  }
  return tag;
}

std::string DicomBrowserModel::CreateSortableNumber(const std::string &text) {
  long n = 0;
  if (!ToInt(text, n))
    return "NA";
  const std::string s = std::to_string(n);
  if (n >= 1 && n <= 9)
    return "000" + s;
  if (n <= 99)
    return "00" + s;
  if (n <= 999)
    return "0" + s;
  return s;
}

std::string DicomBrowserModel::ReduceImageType(const std::string &type) {
  std::string rest = type;
  for (int k = 0; k < 2; ++k) {
    const size_t bar = rest.find('\\');
    if (bar != std::string::npos)
      rest = rest.substr(bar + 1);
  }
  const size_t bar = rest.find('\\', 2);
  if (bar != std::string::npos)
    rest = rest.substr(0, bar);
  return Trim(rest);
}

std::array<std::string, 3> DicomBrowserModel::PositionValues(const std::string *position) {
  if (!position || position->empty())
    return {"NA", "NA", "NA"};
  std::array<std::string, 3> parts;
  const size_t first = position->find('\\');
  const size_t second = first == std::string::npos ? std::string::npos : position->find('\\', first + 1);
  parts[0] = position->substr(0, first);
  if (first != std::string::npos)
    parts[1] =
        position->substr(first + 1, second == std::string::npos ? std::string::npos : second - first - 1);
  if (second != std::string::npos)
    parts[2] = position->substr(second + 1);
  for (std::string &p : parts) {
    double v = 0;
    if (!ToFloat(p, v))
      v = LeadingFloat(p);
    v += 0.0; // -0 reads as 0
    // printf's "%.15g" in the C locale, without the locale switch around it
    char text[64];
    const auto end =
        std::to_chars(text, text + sizeof text, v == 0 ? 0.0 : v, std::chars_format::general, 15);
    p.assign(text, end.ptr);
  }
  return parts;
}

int DicomBrowserModel::DayNumber(int y, int m, int d) {
  // Days since 1970-01-01 of the proleptic Gregorian calendar.
  y -= m <= 2;
  const int era = (y >= 0 ? y : y - 399) / 400;
  const int yoe = y - era * 400;
  const int doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

bool DicomBrowserModel::StudyDay(const std::string &date, int &day) {
  long y = 0, m = 0, d = 0;
  if (date.size() == 10) {
    if (date.find('.') == std::string::npos)
      return false;
    if (!ToInt(date.substr(0, 4), y) || !ToInt(date.substr(5, 2), m) || !ToInt(date.substr(8, 2), d))
      return false;
  } else if (date.size() == 8) {
    if (!ToInt(date.substr(0, 4), y) || !ToInt(date.substr(4, 2), m) || !ToInt(date.substr(6, 2), d))
      return false;
  } else {
    return false;
  }
  static const int lengths[12] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (m < 1 || m > 12 || d < 1 || d > lengths[m - 1])
    return false;
  const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  if (m == 2 && d == 29 && !leap)
    return false;
  day = DayNumber(static_cast<int>(y), static_cast<int>(m), static_cast<int>(d));
  return true;
}

void DicomBrowserModel::Scan(const std::string &folder, const std::function<bool()> &cancelled,
                             const std::function<void(const std::string &)> &message) {
  auto say = [&](const std::string &text) {
    if (message)
      message(text);
  };
  std::string userCaption, error;
  const unsigned long userTag = UserDefTag(userCaption, error);
  if (!error.empty())
    say(error);
  for (DicomFilterBox &box : boxes) {
    box.enabled = true;
    box.entries = {"All"};
    box.index = 0;
  }
  rows.clear();
  masterRows.clear();
  // What each box holds already, for the many rows of a large tree.
  std::array<std::unordered_set<std::string>, BoxCount> held;
  for (auto &h : held)
    h.insert("All");

  std::vector<fs::path> folders{fs::path(folder)};
  std::vector<std::optional<std::vector<fs::path>>> listed(1);
  try {
    Walk(0, folders, listed, cancelled);
  } catch (const std::exception &e) {
    say(e.what());
    folders.resize(1);
    listed.assign(1, std::nullopt); // listed again below, as a folder the walk did not reach
  }
  bool stop = false;
  for (size_t k = 0; k < folders.size(); ++k) {
    if (stop || (cancelled && cancelled()))
      break;
    std::vector<fs::path> files;
    if (k < listed.size() && listed[k]) {
      files = std::move(*listed[k]);
    } else {
      std::error_code ec;
      for (const auto &entry : fs::directory_iterator(folders[k], ec)) {
        std::error_code typeError;
        if (entry.is_regular_file(typeError))
          files.push_back(entry.path());
      }
    }
    std::sort(files.begin(), files.end());
    for (const fs::path &file : files) {
      int modified = 0;
      if ((dateScope == OnDate || dateScope == AfterDate) && ModificationDay(file, modified) &&
          modified < referenceDay)
        continue;
      ShortFileInfo info;
      bool read = false;
      if (file.filename() != "DICOMDIR") {
        try {
          read = ImageRead::GetFileInfo(file.string(), &info, userTag);
        } catch (const std::exception &) {
          read = false;
        }
      }
      if (read && dateScope != AllDates) {
        int day = 0;
        read = info.studyDate && StudyDay(*info.studyDate, day) &&
               ((dateScope == OnDate && day == referenceDay) ||
                (dateScope == BeforeDate && day < referenceDay) ||
                (dateScope == AfterDate && day > referenceDay));
      }
      if (read) {
        DicomBrowserRow row;
        row.caption = file.string();
        auto &v = row.values;
        v[0] = CreateSortableNumber(std::to_string(info.acquisitionNumber));
        v[1] = CreateSortableNumber(std::to_string(info.imageNumber));
        const std::optional<std::string> *time = nullptr;
        if (tempResIdent == 0)
          time = &info.acquisitionTime;
        else if (tempResIdent == 1 || tempResIdent == 2)
          time = &info.contentTime;
        else if (tempResIdent == 3)
          time = &info.triggerTime;
        v[2] = time && *time ? **time : "NA";
        const auto position = PositionValues(info.imagePosition ? &*info.imagePosition : nullptr);
        v[3] = position[0];
        v[4] = position[1];
        v[5] = position[2];
        v[6] = userTag && info.userDefinedValue ? *info.userDefinedValue : "NA";
        v[7] = info.seriesNumber == 0 ? "NA" : CreateSortableNumber(std::to_string(info.seriesNumber));
        if (!info.patientName)
          v[8] = "NA";
        else
          v[8] = Trim(*info.patientName).empty() ? " " : Trim(*info.patientName);
        v[9] = info.echoNumber < 0 ? "NA" : std::to_string(info.echoNumber);
        v[10] = info.imageType ? ReduceImageType(*info.imageType) : "";
        if (v[10].empty())
          v[10] = "NA";
        for (int b = 0; b < BoxCount; ++b) {
          DicomFilterBox &box = boxes[static_cast<size_t>(b)];
          const std::string &value = v[static_cast<size_t>(box.value)];
          if (b == ImageTime)
            continue; // holds "All" only
          if (value == "NA" && b != ScanNo && b != ImageNo)
            continue;
          if (held[static_cast<size_t>(b)].insert(value).second)
            box.entries.push_back(value);
        }
        masterRows.push_back(row);
        rows.push_back(std::move(row));
      }
      if (cancelled && cancelled()) {
        stop = true;
        break;
      }
    }
  }
  // Settle the boxes: one real value shows that value, none shows "All".
  for (int b = 0; b < BoxCount; ++b) {
    DicomFilterBox &box = boxes[static_cast<size_t>(b)];
    if (box.sorted)
      std::sort(box.entries.begin(), box.entries.end());
    box.index = box.sorted ? static_cast<int>(box.entries.size()) - 1 : 0;
    if (box.entries.size() <= 2) {
      box.index = box.entries[0] == "All" && box.entries.size() == 2 ? 1 : 0;
      box.enabled = b == ImageType;
    }
  }
  sortColumn = boxes[ImageNo].enabled ? 2 : 0;
  Sort(sortColumn);
  scanned = true;
}

bool DicomBrowserModel::Keep(const DicomBrowserRow &row) const {
  for (int b = 0; b < BoxCount; ++b) {
    const DicomFilterBox &box = boxes[static_cast<size_t>(b)];
    if (box.ShowsAll() || (b == TENo && !box.enabled))
      continue;
    const std::string &value = row.values[static_cast<size_t>(box.value)];
    if (b == PatID ? Lower(box.Shown()) != Lower(value) : box.Shown() != value)
      return false;
  }
  return true;
}

void DicomBrowserModel::UpdateImageList() {
  rows.clear();
  for (const DicomBrowserRow &master : masterRows)
    if (Keep(master)) {
      DicomBrowserRow row = master;
      row.selected = false;
      rows.push_back(row);
    }
}

void DicomBrowserModel::Sort(int column) {
  sortColumn = column;
  auto compare = [column](const DicomBrowserRow &a, const DicomBrowserRow &b) {
    if (column == 0)
      return CompareText(a.caption, b.caption);
    const std::string &x = a.values[static_cast<size_t>(column - 1)];
    const std::string &y = b.values[static_cast<size_t>(column - 1)];
    if (column == 1 || column == 2) {
      const long p = std::strtol(x.c_str(), nullptr, 10), q = std::strtol(y.c_str(), nullptr, 10);
      return p > q ? 1 : (p < q ? -1 : 0);
    }
    if (column >= 3 && column <= 7) {
      double p = 0, q = 0;
      if (ToFloat(x, p) && ToFloat(y, q))
        return p > q ? 1 : (p < q ? -1 : 0);
    }
    return CompareText(x, y);
  };
  // The rows are heavy to move: sort their places, then move each row once.
  std::vector<size_t> order(rows.size());
  std::iota(order.begin(), order.end(), size_t(0));
  std::stable_sort(order.begin(), order.end(),
                   [&](size_t a, size_t b) { return compare(rows[a], rows[b]) < 0; });
  std::vector<DicomBrowserRow> sorted;
  sorted.reserve(rows.size());
  for (size_t i : order)
    sorted.push_back(std::move(rows[i]));
  rows = std::move(sorted);
}

// ---- Selection tools

bool DicomBrowserModel::ParseTime(const std::string &text, float &hours, float &minutes, float &seconds) {
  const size_t dot = text.rfind('.');
  if (text.size() <= 6 || dot == std::string::npos || dot + 1 <= 6)
    return false;
  double h = 0, m = 0, s = 0;
  const size_t length = text.size() - (dot + 1) + 3;
  if (!ToFloat(text.substr(0, 2), h) || !ToFloat(text.substr(2, 2), m) || !ToFloat(text.substr(4, length), s))
    return false;
  hours = static_cast<float>(h);
  minutes = static_cast<float>(m);
  seconds = static_cast<float>(s);
  return true;
}

float DicomBrowserModel::Spacing(const std::array<float, 3> &a, const std::array<float, 3> &b) {
  return std::fabs((b[2] - a[2]) + (b[0] - a[0]) * 60.0f * 60.0f + (b[1] - a[1]) * 60.0f);
}

bool DicomBrowserModel::SelectTimeRun() {
  const int n = static_cast<int>(rows.size());
  int ref = -1;
  for (int i = 0; i < n && ref < 0; ++i)
    if (rows[static_cast<size_t>(i)].selected)
      ref = i;
  if (ref < 0)
    return false;
  auto timeOf = [&](int i, std::array<float, 3> &t) {
    return ParseTime(Trim(rows[static_cast<size_t>(i)].values[2]), t[0], t[1], t[2]);
  };
  std::array<float, 3> tRef{}, tBelow{}, tAbove{};
  if (!timeOf(ref, tRef))
    return false;
  const bool below = ref + 1 < n, above = ref > 0;
  if (!below && !above)
    return false;
  // The first neighbour examined must have a time.
  if (below ? !timeOf(ref + 1, tBelow) : !timeOf(ref - 1, tAbove))
    return false;
  if (below && above && !timeOf(ref - 1, tAbove))
    tAbove = tRef;
  const float spacingBelow = below ? Spacing(tRef, tBelow) : 0;
  const float spacingAbove = above ? Spacing(tRef, tAbove) : 0;
  float spacing = 0;
  bool down = false, up = false;
  if (below && above) {
    if (std::fabs(spacingAbove - spacingBelow) < timeTolerance) {
      spacing = std::max(spacingAbove, spacingBelow);
      down = up = true;
    } else {
      spacing = std::min(spacingAbove, spacingBelow);
      (spacingBelow <= spacingAbove ? down : up) = true;
    }
  } else {
    spacing = below ? spacingBelow : spacingAbove;
    (below ? down : up) = true;
  }
  for (DicomBrowserRow &row : rows)
    row.selected = false;
  rows[static_cast<size_t>(ref)].selected = true;
  auto walk = [&](int step) {
    std::array<float, 3> previous = tRef, last = tRef;
    for (int i = ref + step; i >= 0 && i < n; i += step) {
      std::array<float, 3> t{};
      if (timeOf(i, t))
        last = t;
      else
        t = last; // the time most recently parsed
      if (std::fabs(Spacing(previous, t) - spacing) >= timeTolerance)
        break;
      rows[static_cast<size_t>(i)].selected = true;
      previous = t;
    }
  };
  if (down)
    walk(1);
  if (up)
    walk(-1);
  return true;
}

void DicomBrowserModel::SelectEvery(int k) {
  for (size_t i = 0; i < rows.size(); ++i)
    rows[i].selected = k > 0 && i % static_cast<size_t>(k) == 0;
}

int DicomBrowserModel::SelectedCount() const {
  return static_cast<int>(std::count_if(rows.begin(), rows.end(), [](const auto &r) { return r.selected; }));
}

std::string DicomBrowserModel::CopyTimesText(const std::string &userCaption) const {
  std::string text = TimeCaption() + ";X-position;Y-position;Z-position;" + userCaption;
  for (const DicomBrowserRow &row : rows)
    if (row.selected)
      text += "\n" + row.values[2] + ";" + row.values[3] + ";" + row.values[4] + ";" + row.values[5] + ";" +
              row.values[6];
  return text;
}

// ---- Hand-over

std::vector<std::string> DicomBrowserModel::FileNames(SelectType type) const {
  std::vector<std::string> names;
  for (const DicomBrowserRow &row : rows)
    if (type == stAll || (type == stSelected) == row.selected)
      names.push_back(row.caption);
  return names;
}

void DicomBrowserModel::SetupScrollSortParameters(SelectType type, int *echoes, int *slices,
                                                  int *times) const {
  std::vector<const DicomBrowserRow *> included;
  for (const DicomBrowserRow &row : rows)
    if (type == stAll || (type == stSelected) == row.selected)
      included.push_back(&row);
  const int n = static_cast<int>(included.size());
  if (n == 1) {
    DicomIO io;
    io.MultiframeScrollSortParameters(included[0]->caption, echoes, slices, times);
    return;
  }
  std::set<std::string> t, x, y, z, e;
  auto add = [](std::set<std::string> &s, const std::string &v) {
    if (!v.empty() && v != "NA")
      s.insert(v);
  };
  for (const DicomBrowserRow *row : included) {
    add(t, row->values[2]);
    add(x, row->values[3]);
    add(y, row->values[4]);
    add(z, row->values[5]);
    add(e, row->values[9]);
  }
  int S = std::max<int>(1, static_cast<int>(std::max({x.size(), y.size(), z.size()})));
  int T = std::max<int>(1, static_cast<int>(t.size()));
  int E = std::max<int>(1, static_cast<int>(e.size()));
  if (T * S * E != n)
    T = n / S;
  if (boxes[PatID].ShowsAll())
    E = S = T = 1;
  if (S >= 2 && E >= 2 && T >= 2) {
    if (S * E != n)
      E = S = 1;
    T = 1;
  }
  if (E >= 2 && S == 1 && E < n && n % E == 0)
    T = n / E;
  if (T >= 2 && S == 1 && E == 1 && T < n && n % T == 0)
    E = n / T;
  if (E == 1 && S >= 2) {
    if (n % S == 0) {
      T = n / S;
    } else {
      T = 1;
      S = 1;
    }
  }
  *echoes = E;
  *slices = S;
  *times = T;
}
