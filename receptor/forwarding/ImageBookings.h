#pragma once
// ImageBookings: the image bookings of one association, taken off the
// exchange's path. Book queues a booking and returns at once; a thread of
// its own hands everything queued meanwhile to the job log in one call (one
// commit), in the order booked, while the next request goes out. A booking
// is queued only once its state holds (a "Sent" after its own answer), so a
// crash loses at most the bookings not yet committed: those images are sent
// again, never booked "Sent" without an answer.

#include "receptor/service/ServiceJobLog.h"

#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace receptor {

class ImageBookings {
public:
  explicit ImageBookings(ServiceJobLog &jobLog);
  // Commits what is queued first.
  ~ImageBookings();
  ImageBookings(const ImageBookings &) = delete;
  ImageBookings &operator=(const ImageBookings &) = delete;

  void Book(int imageLogId, int status, const std::string &info);
  // Returns once every booking queued so far is in the job log.
  void Flush();

private:
  void Run();

  ServiceJobLog &fJobLog;
  std::mutex fLock;
  std::condition_variable fChanged;
  std::vector<ServiceJobLog::ImageBooking> fQueue;
  bool fBooking = false;
  bool fStop = false;
  std::thread fThread;
};

} // namespace receptor
