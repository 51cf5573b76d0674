/*
 * Keeps tasks in two parallel vectors: one in order of arrival, the other a max-heap by priority.
 * A started task stays at its place in both until FinishTask calls its Finish, drops it, announces
 * aspect 1 and may start the next. A new arrival can therefore overtake the running task at the
 * heap's front.
 */
#include "stagechain/PipeLineController.h"

#include "stagechain/Task.h"

#include <algorithm>

PipeLineController *PipeLineController::instance = nullptr;

bool TaskComparison::operator()(const Task *a, const Task *b) const {
  return a->GetPriority() < b->GetPriority();
}

PipeLineController *PipeLineController::getInstance() {
  if (!instance)
    instance = new PipeLineController();
  return instance;
}

PipeLineController *PipeLineController::peekInstance() { return instance; }

void PipeLineController::deleteInstance() {
  PipeLineController *old = instance;
  // Cleared before the delete, so peekInstance already returns null while the destructor runs.
  instance = nullptr;
  delete old;
}

PipeLineController::~PipeLineController() {
  // With no current task set, ClearAllTasks spares nothing and deletes the running task as well.
  currentTask = nullptr;
  ClearAllTasks();
}

void PipeLineController::AddTask(Task *task) {
  if (!task)
    return;
  tasks.push_back(task);
  queue.push_back(task);
  std::push_heap(queue.begin(), queue.end(), TaskComparison());
  lastAdded = task;
  notify(makeAspectSet(0));
}

void PipeLineController::StartIteration() {
  if (!currentTask)
    ExecuteNextTask();
}

void PipeLineController::ExecuteNextTask() {
  if (queue.empty())
    return;
  currentTask = queue.front();
  currentTask->Execute();
}

void PipeLineController::Drop(Task *task) {
  tasks.erase(std::remove(tasks.begin(), tasks.end(), task), tasks.end());
  auto it = std::find(queue.begin(), queue.end(), task);
  if (it == queue.begin()) {
    std::pop_heap(queue.begin(), queue.end(), TaskComparison());
    queue.pop_back();
  } else if (it != queue.end()) {
    // A task of higher priority came in while this one ran.
    queue.erase(it);
    // Erasing from the middle breaks the heap order, so it is rebuilt.
    std::make_heap(queue.begin(), queue.end(), TaskComparison());
  }
  if (lastAdded == task)
    lastAdded = nullptr;
  if (currentTask == task)
    currentTask = nullptr;
  delete task;
}

void PipeLineController::FinishTask(bool startNext) {
  Task *task = currentTask;
  if (!task)
    return;
  task->Finish();
  Drop(task);
  notify(makeAspectSet(1));
  // An observer of aspect 1 may already have started a task, so currentTask is tested again.
  if (startNext && !queue.empty() && !currentTask)
    ExecuteNextTask();
}

void PipeLineController::ClearAllTasks() {
  std::vector<Task *> waiting;
  while (!queue.empty()) {
    std::pop_heap(queue.begin(), queue.end(), TaskComparison());
    waiting.push_back(queue.back());
    queue.pop_back();
  }
  std::vector<Task *> kept;
  for (Task *task : waiting) {
    if (task == currentTask) {
      kept.push_back(task);
      continue;
    }
    if (lastAdded == task)
      lastAdded = nullptr;
    delete task;
  }
  // Only the running task can be left here, and a single element is already a valid heap.
  tasks = kept;
  queue = kept;
}

bool PipeLineController::HasPendingTask(const std::string &taskName) const {
  for (const Task *task : tasks)
    if (task->GetState() != Task::Finished && task->GetTaskDescr() == taskName)
      return true;
  return false;
}
