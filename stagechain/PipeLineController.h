#pragma once
// The process-wide queue of analysis tasks. It runs one task at a time,
// always the waiting task of highest priority, and starts the next one when
// the running task's plug-in reports it done (FinishTask). Every change and
// every progress report of the running task is announced as one aspect:
//
//   0 a task was added (GetLastAdded)      5 progress caption and range set
//   1 the finished task is gone           6 progress stepped
//   2 a task was created                  7 progress value and maximum set
//   3 the current task started            8 an automatic inter-series
//   4 the current task finished (still       co-registration waits for the
//     current and listed, state 2)           user's verification
//
// A mask of task modes tells the reformat viewer which pages to open. The
// controller owns every task from AddTask until it deletes it. Main thread
// only.

#include "utilities/NApplicationGlobals.h"

#include <cstdint>
#include <string>
#include <vector>

class Task;

// Orders the waiting queue by priority alone.
struct TaskComparison {
  bool operator()(const Task *a, const Task *b) const;
};

class PipeLineController : public Domain {
public:
  enum ETaskModes { CoregMode = 0, DTIMode = 2, BOLDMode = 3, TumorExtractionMode = 4, SeedGrowingMode = 5 };

  static PipeLineController *getInstance();
  // The controller if one exists, without making one.
  static PipeLineController *peekInstance();
  static void deleteInstance();

  // The tasks belong to one controller: a copy would delete them twice.
  PipeLineController(const PipeLineController &) = delete;
  PipeLineController &operator=(const PipeLineController &) = delete;
  // Deletes every task, the running one too.
  ~PipeLineController() override;

  // Appends and queues the task; starts nothing.
  void AddTask(Task *task);
  // Starts the top task when none runs and one waits.
  void StartIteration();
  // Starts the top task without testing for a running one.
  void ExecuteNextTask();
  // Finishes and deletes the running task, then, with startNext, starts the
  // next waiting one. Nothing happens while no task runs.
  void FinishTask(bool startNext);
  // Deletes every waiting task; a running task stays.
  void ClearAllTasks();
  // A listed task of that name that has not finished, the running one included.
  bool HasPendingTask(const std::string &taskName) const;
  bool Running() const { return currentTask != nullptr; }

  Task *GetCurrentTask() const { return currentTask; }
  // Executes nothing.
  void SetCurrentTask(Task *task) { currentTask = task; }
  // Null once that task was deleted.
  Task *GetLastAdded() const { return lastAdded; }
  const std::vector<Task *> &GetTasks() const { return tasks; }

  void AddMode(ETaskModes mode) { modes = static_cast<uint16_t>(modes | (1u << mode)); }
  bool HasMode(ETaskModes mode) const { return (modes >> mode) & 1u; }
  void ClearModes() { modes = 0; }

  void NotifyTaskScheduled() { notify(makeAspectSet(2)); }
  void NotifyTaskRunning() { notify(makeAspectSet(3)); }
  void NotifyTaskFinished() { notify(makeAspectSet(4)); }
  void NotifyInitProgress() { notify(makeAspectSet(5)); }
  void NotifyStepProgress() { notify(makeAspectSet(6)); }
  void NotifySetProgress() { notify(makeAspectSet(7)); }
  void NotifyAutoCoregFinished() { notify(makeAspectSet(8)); }

private:
  PipeLineController() = default;
  // Takes the task out of both lists and deletes it.
  void Drop(Task *task);

  std::vector<Task *> tasks;
  std::vector<Task *> queue; // a heap by TaskComparison; its front runs next
  Task *currentTask = nullptr;
  Task *lastAdded = nullptr;
  uint16_t modes = 0;

  static PipeLineController *instance;
};
