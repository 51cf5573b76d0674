/*
 * Commits stored objects in groups, so that callers arriving close together share the folder syncs
 * and one transaction. Each call of Commit queues its image; one caller leads, takes the queue,
 * runs the group without the lock and wakes the others, who find the result in their own image. An
 * object goes from a synced temporary name, through its committed row, to its final name. CleanUp
 * settles files left between these steps by asking the database which of them have a row.
 */
#include "receptor/associations/StoreCommit.h"

#include "receptor/insert/ReceptorDBInsertModule.h"
#include "receptor/log/LogUnit.h"
#include "studydb/DicomStore.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Lives on the stack of its Commit call. The pointer in gWaiting stays good because that call
// returns only after done is set under gLock.
struct Waiting {
  StoreCommit::Image *image;
  bool done = false;
};

std::mutex gLock;
std::condition_variable gDone;
std::condition_variable gArrived;
std::vector<Waiting *> gWaiting;
bool gCommitting = false;
// Live Storing objects, hence how many callers a gathering leader may still expect.
size_t gStoring = 0;
// How long the last commit took. Only a commit that waits for the disk is
// worth waiting for more objects; a quick one would stand idle meanwhile.
std::chrono::steady_clock::duration gLastCommit{};

std::string FolderOf(const std::string &file) { return file.substr(0, file.find_last_of('/')); }

// "" when the folder's entries reached the disk, else the reason.
std::string SyncFolder(const std::string &folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0)
    return std::strerror(errno);
  const bool ok = ::fsync(fd) == 0;
  // Kept before close, which may overwrite errno.
  const int e = errno;
  ::close(fd);
  return ok ? std::string() : std::strerror(e);
}

void RunGroup(std::vector<StoreCommit::Image *> &group) {
  // The temporary names' folder entries reach the disk before the rows
  // that name their files do: one sync per folder for the whole group.
  std::map<std::string, std::string> folders;
  // emplace ignores a folder already listed: ten images in two folders cost two syncs.
  for (StoreCommit::Image *i : group)
    folders.emplace(FolderOf(i->temporary), std::string());
  for (auto &[folder, failure] : folders)
    failure = SyncFolder(folder);
  std::vector<StoreCommit::Image *> pending;
  for (StoreCommit::Image *i : group) {
    const std::string &failure = folders[FolderOf(i->temporary)];
    if (failure.empty()) {
      pending.push_back(i);
    } else {
      i->outcome = StoreCommit::SyncFailed;
      i->error = "The folder could not be synced: " + failure;
    }
  }
  if (pending.empty())
    return;
  {
    // Held from the first insert to the release, so that no other holder of this section gets in
    // between the group's inserts.
    std::lock_guard<std::recursive_mutex> lock(ReceptorDBInsertModule::DBInsertSection());
    ReceptorDBInsertModule *m = ReceptorDBInsertModule::GetInstance();
    auto outcome = [](int result) {
      return result == 0   ? StoreCommit::Stored
             : result == 1 ? StoreCommit::AlreadyPresent
                           : StoreCommit::InsertFailed;
    };
    bool grouped = m->BeginGroup();
    for (StoreCommit::Image *i : pending) {
      // After a Redo the rest are not tried here: if the second of three answers it, the third is
      // skipped, and all three are inserted singly below, which overwrites the first one's outcome
      // too.
      if (!grouped)
        break;
      const int r = m->GroupInsert(i->parser, i->error);
      grouped = r != studydb::TDBInsertModule::Redo;
      i->outcome = outcome(r);
    }
    std::string error;
    if (grouped)
      grouped = m->CommitGroup(error);
    else if (m->InGroup())
      m->CommitGroup(error); // ends the group that was taken back
    // Nothing of a group taken back stays: each object goes alone, in a
    // transaction of its own, and gets its own result.
    if (!grouped)
      for (StoreCommit::Image *i : pending)
        i->outcome = outcome(m->InsertImage(i->parser, i->error));
    ReceptorDBInsertModule::ReleaseInstance();
  }
  for (StoreCommit::Image *i : pending) {
    // Named only after the commit, so an interruption here leaves a row whose file still has its
    // temporary name, which CleanUp can finish.
    if (i->outcome != StoreCommit::Stored)
      continue;
    const std::string failure = studydb::RenameWithoutReplacing(i->temporary, i->final);
    if (!failure.empty()) {
      i->outcome = StoreCommit::NotNamed;
      i->error = "The file could not be given its name: " + failure;
    }
  }
}

void Note(const std::string &text) { LogUnit::GetInstance()->logToFile(text, 1); }

} // namespace

void StoreCommit::Commit(Image &image) {
  Waiting me{&image};
  std::unique_lock<std::mutex> g(gLock);
  gWaiting.push_back(&me);
  gArrived.notify_all();
  while (!me.done) {
    if (gCommitting) {
      // Whoever wakes without being done was queued after the leader took its group, and may lead
      // the next one.
      gDone.wait(g);
      continue;
    }
    gCommitting = true;
    const auto gather = std::chrono::milliseconds(kGatherMs);
    // The wait releases gLock so that others can queue, while gCommitting keeps them from leading.
    // With three objects being stored, it ends when the third is queued, or after kGatherMs.
    if (gLastCommit > gather)
      gArrived.wait_for(g, gather, [] { return gWaiting.size() >= gStoring; });
    const auto started = std::chrono::steady_clock::now();
    std::vector<Waiting *> taken;
    // Leaves the queue empty: callers arriving during this commit form the next group.
    taken.swap(gWaiting);
    g.unlock();
    std::vector<Image *> group;
    for (Waiting *w : taken)
      group.push_back(w->image);
    // The waiters are told in every case, also when the commit broke off.
    auto brokeOff = [&](const std::string &why) {
      // Only a Stored image whose final name exists keeps its result.
      for (Image *i : group) {
        struct stat st;
        if (i->outcome == Stored && ::lstat(i->final.c_str(), &st) == 0)
          continue;
        i->outcome = i->outcome == Stored || i->outcome == NotNamed ? NotNamed : InsertFailed;
        i->error = why;
      }
    };
    try {
      RunGroup(group);
    } catch (const std::exception &e) {
      brokeOff(e.what());
    } catch (...) {
      brokeOff("The commit broke off.");
    }
    // done is set under the lock; once it is released, a woken caller may return and its Waiting
    // is gone.
    g.lock();
    gLastCommit = std::chrono::steady_clock::now() - started;
    for (Waiting *w : taken)
      w->done = true;
    gCommitting = false;
    gDone.notify_all();
  }
}

StoreCommit::Storing::Storing() {
  std::lock_guard<std::mutex> g(gLock);
  ++gStoring;
}

StoreCommit::Storing::~Storing() {
  std::lock_guard<std::mutex> g(gLock);
  --gStoring;
  // One fewer to expect may be enough to end a leader's gathering.
  gArrived.notify_all();
}

// Must not run beside a Commit: a temporary file still waiting for its row would be removed as
// unfinished.
void StoreCommit::CleanUp(const std::string &root) {
  std::vector<std::string> found;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec))
    if (it->is_regular_file(ec) && !it->is_symlink(ec) &&
        studydb::IsTemporaryName(it->path().filename().string()))
      found.push_back(it->path().string());
  if (found.empty())
    return;
  std::sort(found.begin(), found.end());
  ReceptorDBInsertModule *m = ReceptorDBInsertModule::GetInstance();
  for (const std::string &temporary : found) {
    const std::string final = studydb::FinalName(temporary);
    std::string stored;
    const std::string uid = studydb::InstanceInFile(temporary);
    const bool readable = !uid.empty();
    // A failed query says nothing about the row, so the work stops before anything is deleted on
    // its account.
    if (readable && !m->InstancePath(uid, stored)) {
      Note("The unfinished files of the image store are left as they are: the database cannot be read. " +
           m->GetLastError());
      break;
    }
    struct stat st;
    // Only ENOENT proves the name free; another lstat error does not.
    const bool free = ::lstat(final.c_str(), &st) != 0 && errno == ENOENT;
    if (readable && free && !stored.empty() && stored == studydb::RelativeStorePath(root, final) &&
        studydb::RenameWithoutReplacing(temporary, final).empty()) {
      Note("The committed file " + final + " was given its name.");
      continue;
    }
    if (::unlink(temporary.c_str()) == 0) {
      studydb::RemoveEmptiedFolders(temporary, root);
      Note("The unfinished file " + temporary + " was removed.");
    }
  }
  ReceptorDBInsertModule::ReleaseInstance();
}
