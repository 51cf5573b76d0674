#pragma once
// The receiving service's view of the shared settings (Receptor.ini,
// section "ReceptorSettings"): the workstation's settings plus the keys only
// the service reads, which it never writes back:
//   "RetryTimer"    idle wait of the service's main loop in seconds (300; at
//                   least 30, at most a day)
//   "controlPeers"  addresses, comma-separated, whose commands the command
//                   server takes ("127.0.0.1,::1")
//   "StoreResponseTimeout"  seconds a forwarding destination has to answer
//                   a C-STORE from its last byte (60; at least 1)
//   "MinFreeSpaceMB"      new objects and pushes are turned away while the
//                         store's or the database's file system has less free (512)
//   "MaxReceiveMemoryMB"  memory that received objects may hold at once, over
//                         all associations (1024)
//   "QuietAbortSeconds"   while every association place is taken and a caller
//                         was turned away, an association that has stored
//                         nothing this long, and moved less than 16 KiB/s
//                         over this long, gives its place up (30)
// Each load also brings the process-wide settings object
// (ReceptorAttrib::GetInstance(), which the service's other units read) up
// to date. Loads run on the service's main thread; other threads read the
// texts through ControlPeers(), ShortOfSpace() and ReceptorAttrib's copies.

#include "tagkit/ReceptorAttrib.h"

#include <string>

class ReceptorServiceAttrib : public ReceptorAttrib {
public:
  ReceptorServiceAttrib();

  static ReceptorServiceAttrib *GetInstance();

  // Loads (and, but for the service's own keys, saves back) the settings,
  // DBFolder as the file names it; called by the constructor.
  void LoadFromFile();
  // The running service's reload: as LoadFromFile, but DBFolder stays
  // storeFolder here and in the process-wide settings, taken in the same
  // step as the other values, whatever the file names (the file keeps its
  // value). The rows name their files relative to the store, so a store
  // switched under running associations and queued jobs would give one name
  // to files of two folders. Returns the folder the file names.
  // An AE title that could be taken only changed beyond the characters the
  // service strips (one that is blank or strips to nothing, or is longer than 16 bytes
  // once stripped), or that no scanner can call (by the settings page's rule,
  // ReceptorAttrib::Uncallable: a control character, a carriage return among
  // them, bytes that are no UTF-8, any character but ASCII letters, digits
  // and punctuation), is refused: the title stays the one in use, here and
  // in the process-wide settings, the file keeps what was written (byte for
  // byte), and refusedTitle and refusedReason say so until the next load. A
  // start refuses a title no scanner can call the same way, for the default
  // title.
  std::string Reload(const std::string &storeFolder);
  // Puts the title in use back, here and in the process-wide settings, in
  // place of one the reload took but the toolkit will not register.
  void KeepTitle(const std::string &title, const std::string &reason);

  static constexpr int MaxRetrySeconds = 86400;
  int RetryTimer = 300;
  std::string controlPeers = "127.0.0.1,::1";
  int StoreResponseTimeout = 60;
  int MinFreeSpaceMB = 512;
  int MaxReceiveMemoryMB = 1024;
  int QuietAbortSeconds = 30;
  // The title the last load refused, as written, and why ("" when none).
  std::string refusedTitle, refusedReason;
  // "RetryTimer" as the last load found it where it is no whole number of
  // seconds up to MaxRetrySeconds (four ticks a second must fit the main
  // loop's count): RetryTimer kept its value. "" when it was taken.
  std::string refusedRetryTimer;

  // controlPeers, copied under the settings' lock.
  std::string ControlPeers() const;
  // The first of the image store's and the database's folders whose file
  // system has less free space than MinFreeSpaceMB; "" when none has.
  std::string ShortOfSpace() const;

private:
  // Loads the file; DBFolder stays *keptStoreFolder when one is given. The
  // folder the file names.
  std::string Load(const std::string *keptStoreFolder);
};
