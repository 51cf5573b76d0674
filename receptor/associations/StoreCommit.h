#pragma once
// StoreCommit: the step that makes received objects part of the image store.
// A store thread writes its object under the temporary name of its file and
// makes the data durable; this step then, for every object that arrived
// while the previous commit was in flight, of every association:
//   1. syncs each folder that holds one of their temporary names, once;
//   2. inserts their rows in one transaction (a group commit, under the
//      insertion module's lock) and commits it;
//   3. gives each stored file its final name, the name its row names.
// Each caller waits for the commit that covers its object. The first caller
// that finds no commit in flight runs the next one for all who wait. When
// the last commit took longer than kGatherMs (it waited for the disk), it
// first gives the other store threads up to kGatherMs to hand in their next
// objects (until each has one waiting): the associations answered by the
// previous commit are about to, and such a commit costs nearly the same for
// one object as for five.
//
// A kill at any point leaves either a temporary file without a row, or one
// whose row is committed: CleanUp, at start-up, removes the first kind and
// gives the second its final name, so that every file of the store has its
// row and every row its file.

#include <string>

class DicomParser;

class StoreCommit {
public:
  enum Outcome {
    Stored,         // rows committed, the file has its final name
    AlreadyPresent, // the object's rows were there: nothing of it was inserted
    InsertFailed,   // the insertion failed; nothing of it stays
    SyncFailed,     // its folder could not be synced; nothing was inserted
    NotNamed,       // rows committed, but the file kept its temporary name
  };
  struct Image {
    DicomParser *parser = nullptr; // ParseForInsert'ed, its path and size set
    std::string temporary;         // the written file, its data on disk
    std::string final;             // where its row says it is
    Outcome outcome = InsertFailed;
    std::string error; // the insertion's or the file system's text
  };

  // Returns once the commit that covers the image has ended.
  static void Commit(Image &image);

  // A store thread is counted from its start to its end (Storing's life):
  // a commit waits for each counted thread's object, kGatherMs at most.
  class Storing {
  public:
    Storing();
    ~Storing();
    Storing(const Storing &) = delete;
    Storing &operator=(const Storing &) = delete;
  };
  static constexpr int kGatherMs = 20;

  // Goes through the store below `root`: a temporary file whose object's
  // row names its final name gets it; every other temporary file goes (and
  // the folders it empties). Nothing is touched while the database cannot
  // be asked. Each action is noted in the service's text log.
  static void CleanUp(const std::string &root);
};
