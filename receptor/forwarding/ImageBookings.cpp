/*
 * Collects status bookings under one lock and lets a worker thread commit them in batches; one
 * condition variable signals new work, stop and completion.
 */
#include "receptor/forwarding/ImageBookings.h"

namespace receptor {

ImageBookings::ImageBookings(ServiceJobLog &jobLog) : fJobLog(jobLog), fThread([this] { Run(); }) {}

ImageBookings::~ImageBookings() {
  {
    std::lock_guard<std::mutex> g(fLock);
    fStop = true;
    fChanged.notify_all();
  }
  fThread.join();
}

void ImageBookings::Book(int imageLogId, int status, const std::string &info) {
  std::lock_guard<std::mutex> g(fLock);
  fQueue.push_back({imageLogId, status, info});
  fChanged.notify_all();
}

void ImageBookings::Flush() {
  std::unique_lock<std::mutex> g(fLock);
  fChanged.wait(g, [this] { return fQueue.empty() && !fBooking; });
}

void ImageBookings::Run() {
  std::unique_lock<std::mutex> g(fLock);
  for (;;) {
    fChanged.wait(g, [this] { return !fQueue.empty() || fStop; });
    // A stop takes effect only with an empty queue, so the destructor's join returns after the
    // last batch was handed over.
    if (fQueue.empty())
      return;
    std::vector<ServiceJobLog::ImageBooking> batch;
    batch.swap(fQueue);
    // The batch has left the queue but is not committed yet; this flag keeps Flush waiting until
    // the call returns.
    fBooking = true;
    g.unlock();
    try {
      fJobLog.UpdateImageStatuses(batch);
    } catch (...) {
      // The job log reports its own failures; the bookings are a record.
    }
    g.lock();
    fBooking = false;
    fChanged.notify_all();
  }
}

} // namespace receptor
