/*
 * Filters a list of rows on a worker thread and hands the result back to the creating thread.
 * SetFilters stores the filter and sets a flag; Execute sleeps until that flag or termination,
 * then PerformFiltering goes through the columns and gives up once the flag is set again. The
 * flag, the text and the column count are shared under one lock, while the worker builds the
 * filtered rows outside it.
 */
#include "plugins/studybase/wizard/FilterThread.h"

#include <algorithm>
#include <cctype>
#include <exception>

namespace {

// One lock for every filter thread of the process, held only for the short
// reads and writes of the filter state.
std::mutex &FilterLock() {
  static std::mutex lock;
  return lock;
}

std::string Lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  return s;
}

} // namespace

FilterThread::FilterThread(bool createSuspended, const std::vector<std::string> *items,
                           UpdateFn updateListBox, ErrorFn showError, std::function<void()> wakeup)
    : allItems(items), fUpdate(std::move(updateListBox)), fError(std::move(showError)),
      fHandOver(std::move(wakeup)) {
  if (!createSuspended)
    Start();
}

FilterThread::~FilterThread() {
  {
    std::lock_guard<std::mutex> l(FilterLock());
    fTerminated = true;
  }
  fWake.notify_all();
  // Must come before the join: the worker may be waiting for a handed-over call that only this
  // thread would serve.
  fHandOver.Close();
  std::lock_guard<std::mutex> s(fStartLock);
  if (fThread.joinable())
    fThread.join();
}

void FilterThread::Start() {
  std::lock_guard<std::mutex> s(fStartLock);
  // A thread stays joinable until it is joined, so repeated calls start one thread at most, and
  // none once destruction has begun.
  if (!fThread.joinable() && !fTerminated)
    fThread = std::thread([this] { Execute(); });
}

void FilterThread::SetFilters(const std::string &filter, int count) {
  {
    std::lock_guard<std::mutex> l(FilterLock());
    updated = true;
    filterText = filter;
    columnCount = count;
  }
  fWake.notify_all();
  Start();
}

bool FilterThread::GetUpdated() {
  std::lock_guard<std::mutex> l(FilterLock());
  return updated;
}

std::string FilterThread::Part(const std::string &text, int index) {
  size_t start = 0;
  for (int i = 0; i < index; ++i) {
    const size_t p = text.find(';', start);
    if (p == std::string::npos)
      return "";
    start = p + 1;
  }
  const size_t end = text.find(';', start);
  return text.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

bool FilterThread::Matches(const std::string &value, const std::string &part) {
  if (part.empty())
    return true;
  const size_t star = part.find('*');
  const std::string prefix = Lower(part.substr(0, star));
  const std::string infix = star == std::string::npos ? "" : Lower(part.substr(star + 1));
  const std::string v = Lower(value);
  if (!prefix.empty() && v.compare(0, prefix.size(), prefix) != 0)
    return false;
  // The infix is looked for in the whole value, so it may overlap the prefix: "sm*m" accepts "Sm".
  if (!infix.empty() && v.find(infix) == std::string::npos)
    return false;
  return true;
}

void FilterThread::Execute() {
  try {
    for (;;) {
      if (GetUpdated())
        PerformFiltering();
      std::unique_lock<std::mutex> l(FilterLock());
      // A filter arriving while we get ready to wait is seen here.
      fWake.wait(l, [&] { return updated || fTerminated; });
      if (fTerminated)
        return;
    }
  } catch (const std::exception &e) {
    const std::string message = e.what();
    if (fError)
      fHandOver.Run([this, message] { fError(message); });
  }
}

void FilterThread::PerformFiltering() {
  int count;
  {
    std::lock_guard<std::mutex> l(FilterLock());
    // Cleared before the work, so a filter stored from here on sets it again and is noticed below.
    updated = false;
    count = columnCount;
  }
  filtered = *allItems;
  for (int i = 0; i < count; ++i) {
    std::string part;
    {
      std::lock_guard<std::mutex> l(FilterLock());
      // While the flag is clear, filterText is still the one that count was read with, so parts of
      // two filters never mix.
      if (updated || fTerminated)
        return; // overtaken by a newer filter
      part = Part(filterText, i);
    }
    // With "s;;;F" and four columns, rows are narrowed by column 0, columns 1 and 2 are skipped,
    // and column 3 narrows what is left.
    if (part.empty())
      continue;
    filtered.erase(std::remove_if(filtered.begin(), filtered.end(),
                                  [&](const std::string &row) { return !Matches(Part(row, i), part); }),
                   filtered.end());
  }
  if (GetUpdated() || fTerminated)
    return;
  fHandOver.Run([this] {
    // A filter typed while this call waited makes it stale.
    if (!GetUpdated() && fUpdate)
      fUpdate(filtered);
  });
}
