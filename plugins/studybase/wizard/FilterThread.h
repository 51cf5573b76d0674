#pragma once
// Narrows the loading wizard's patient list to the rows matching a typed
// filter, on a thread of its own while the user types. Rows and filters are
// texts whose columns are separated by ";". A filter part may hold one "*":
// the text before it must begin the column's value, the text after it must
// occur in it; without "*" the whole part must begin it; both ignore case,
// and an empty part matches everything.
//
// The result reaches the list through a call handed to the creating thread
// (ServeHandOvers runs it; the wake-up hook says when), and only when no
// newer filter has arrived meanwhile. Destroying the thread wakes it and
// never waits for a call that the creating thread would have to serve.

#include "plugins/studybase/queryretrieve/HandOver.h"

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class FilterThread {
public:
  // Replaces the list's rows (and re-sorts it when it has rows).
  using UpdateFn = std::function<void(const std::vector<std::string> &rows)>;
  // Shows a filtering failure ("Filter error"); the thread then ends.
  using ErrorFn = std::function<void(const std::string &message)>;

  // `allItems` must stay unchanged while the thread exists.
  FilterThread(bool createSuspended, const std::vector<std::string> *allItems, UpdateFn updateListBox,
               ErrorFn showError = {}, std::function<void()> wakeup = {});
  ~FilterThread();
  FilterThread(const FilterThread &) = delete;
  FilterThread &operator=(const FilterThread &) = delete;

  // Stores the filter for its first `columnCount` columns and wakes the
  // thread (starting it when suspended).
  void SetFilters(const std::string &filter, int columnCount);
  bool GetUpdated();
  // Creating thread: runs the handed-over list updates.
  bool ServeHandOvers(int timeoutMs = 0) { return fHandOver.Serve(timeoutMs); }

  // Whether the column value passes the filter part.
  static bool Matches(const std::string &value, const std::string &part);
  // Part i of a ";"-separated text ("" past the end).
  static std::string Part(const std::string &text, int index);

private:
  void Start();
  void Execute();
  void PerformFiltering();

  const std::vector<std::string> *allItems;
  std::vector<std::string> filtered;
  UpdateFn fUpdate;
  ErrorFn fError;
  // Guarded by the process-wide lock.
  bool updated = false;
  std::string filterText;
  int columnCount = 0;
  std::condition_variable fWake;
  std::atomic<bool> fTerminated{false};
  std::thread fThread;
  std::mutex fStartLock;
  studybase::detail::HandOver fHandOver;
};
