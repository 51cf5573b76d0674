/*
 * Holds patients as rows of texts, sorts them by header clicks and deletes the selected ones
 * through a callback that does the actual deletion. Fill comes first and leaves the status column
 * empty, which MarkSelected and DeleteSelected then write. HeaderClick reorders the items in
 * place, so an index into the list holds only until the next sort or fill.
 */
#include "plugins/studybase/maintenance/TDeleteList.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>

namespace {

// Lets an empty text through, which ToNumber then rejects. It also keeps signs, spaces and
// exponents away from strtod, so 1e5 is compared as text.
bool NumberLike(const std::string &s) {
  return std::all_of(s.begin(), s.end(), [](char c) {
    return std::isdigit(static_cast<unsigned char>(c)) || c == ',' || c == '.';
  });
}

// The value of a number text; false for an empty text, two separators or a
// comma (not this system's decimal separator).
bool ToNumber(const std::string &s, double &value) {
  if (s.empty() || s.find(',') != std::string::npos || std::count(s.begin(), s.end(), '.') > 1 || s == ".")
    return false;
  char *end = nullptr;
  errno = 0;
  value = std::strtod(s.c_str(), &end);
  return errno == 0 && end == s.c_str() + s.size();
}

signed char Sign(int v) { return v < 0 ? -1 : (v > 0 ? 1 : 0); }

} // namespace

signed char CompareItems(const std::string &a, const std::string &b) {
  // As numbers 9 comes before 10 and 007 equals 7; as texts both would come out differently.
  // 1.2.1980 has two full stops and is compared as text.
  double x = 0, y = 0;
  if (NumberLike(a) && NumberLike(b) && ToNumber(a, x) && ToNumber(b, y))
    return x < y ? -1 : (x != y ? 1 : 0);
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    const int ca = std::tolower(static_cast<unsigned char>(a[i])),
              cb = std::tolower(static_cast<unsigned char>(b[i]));
    if (ca != cb)
      return Sign(ca - cb);
  }
  return Sign(int(a.size() > b.size()) - int(a.size() < b.size()));
}

namespace studybase {

void TDeleteList::Fill(const std::vector<std::vector<std::string>> &rows) {
  fItems.clear();
  for (const auto &row : rows) {
    Item item;
    item.parts.assign(ColumnCount, std::string());
    // Missing texts stay empty and extra ones are dropped.
    for (size_t i = 0; i < row.size() && i < size_t(Status); ++i)
      item.parts[i] = row[i];
    fItems.push_back(std::move(item));
  }
}

std::string TDeleteList::ItemText(const Item &item) {
  std::string text;
  for (size_t i = 0; i < item.parts.size(); ++i)
    text += (i ? ";" : "") + item.parts[i];
  return text;
}

void TDeleteList::HeaderClick(int column) {
  if (column < 0 || column >= Status)
    return;
  fDescending = column == fSortColumn ? !fDescending : false;
  fSortColumn = column;
  if (fItems.empty())
    return;
  std::stable_sort(fItems.begin(), fItems.end(), [this](const Item &a, const Item &b) {
    // Strict in both directions: equal items give false either way, as the sort needs, and keep
    // their order. Descending reverses the tie-breaker as well.
    const signed char c = CompareItem(a, b);
    return fDescending ? c > 0 : c < 0;
  });
}

signed char TDeleteList::CompareItem(const Item &a, const Item &b) const {
  const signed char c = CompareItems(a.Part(fSortColumn), b.Part(fSortColumn));
  if (c != 0)
    return c;
  const int second = fSortColumn == Name ? ID : Name;
  return CompareItems(a.Part(second), b.Part(second));
}

int TDeleteList::MarkSelected() {
  int n = 0;
  for (Item &item : fItems)
    if (item.selected) {
      item.parts[Status] = Selected;
      ++n;
    }
  return n;
}

void TDeleteList::ClearStatuses() {
  for (Item &item : fItems)
    item.parts[Status].clear();
}

int TDeleteList::DeleteSelected(
    int n, const std::function<bool(const std::string &, const std::string &)> &deletePatient,
    const std::function<void(size_t)> &changed) {
  int k = 0;
  for (size_t i = 0; i < fItems.size() && k < n; ++i) {
    // This reference is held across both callbacks, so neither may fill or sort the list.
    Item &item = fItems[i];
    if (!item.selected)
      continue;
    item.parts[Status] = Deleting;
    if (changed)
      changed(i);
    const bool ok = deletePatient(item.Part(Name), item.Part(ID));
    item.parts[Status] = ok ? Deleted : Failed;
    // Failures do not count towards n: with three selected, n = 2 and the first failing, the other
    // two are still tried.
    if (ok)
      ++k;
    if (changed)
      changed(i);
  }
  return k;
}

std::string TDeleteList::NothingSelectedText() {
  return std::string("No patients was selected for deletion.\n") +
         "You have to first select what patients to delete, or click 'Cancel' to return to the database.";
}

std::string TDeleteList::QuestionText(int n) {
  return "You have selected to delete " + std::to_string(n) + " patients from the database." +
         "\nAre you sure you would like to delete these patients, including all studies" +
         ", series and images belonging to these patients?";
}

std::string TDeleteList::DoneText(int k) { return std::to_string(k) + " patients have been deleted.\n"; }

} // namespace studybase
