// UIDs, header listing, tag keywords, setting the transfer syntax, the frame
// division of enhanced multi-frame files and the pixel collector callback.

#include "tagkit/DicomIO.h"

#include "parameters/GeneralSettings.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/Exception.h"
#include "platform/rtl/SysUtils.h"
#include "tagkit/DicomTags.h"
#include "tagkit/TagkitDetail.h"
#include "utilities/RunFeedback.h"
#include "utilities/filesFolders.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <set>
#include <string>
#include <sys/random.h>
#include <unistd.h>
#include <vector>

using namespace plat;

namespace {

// Seconds and serial packed into one value, so one atomic step gives every
// call its own pair: the serial restarts each second, and a second with more
// calls than serials borrows from the next one.
constexpr uint64_t kSerials = 100000;
std::atomic<uint64_t> gUidClock{0};

uint64_t NextUidTick() {
  const uint64_t now = uint64_t(
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
          .count());
  uint64_t old = gUidClock.load(std::memory_order_relaxed), next;
  do {
    next = std::max(old + 1, now * kSerials + 1);
    if (next % kSerials == 0)
      ++next; // serials never start with 0
  } while (!gUidClock.compare_exchange_weak(old, next, std::memory_order_relaxed));
  return next;
}

const char *const kUuidRoot = "2.25.";

// The decimal value of a fresh version-4 UUID: 122 random bits from the
// kernel on every call, so forked processes never repeat each other.
std::string RandomUuidDecimal() {
  unsigned char b[16] = {};
  size_t got = 0;
  while (got < sizeof b) {
    const ssize_t n = ::getrandom(b + got, sizeof b - got, 0);
    if (n > 0)
      got += size_t(n);
    else if (n < 0 && errno != EINTR)
      throw plat::Exception("No random numbers for a UID.");
  }
  b[6] = uint8_t((b[6] & 0x0F) | 0x40); // version 4
  b[8] = uint8_t((b[8] & 0x3F) | 0x80); // variant 1
  unsigned __int128 v = 0;
  for (unsigned char c : b)
    v = (v << 8) | c;
  char digits[40];
  int at = 40;
  do {
    digits[--at] = char('0' + int(v % 10));
    v /= 10;
  } while (v != 0);
  return std::string(digits + at, digits + 40);
}

std::string UidRoot() {
  std::string root = GeneralSettings::GetInstance()->uidRoot;
  if (!root.empty() && root.back() != '.')
    root += '.';
  return root;
}

} // namespace

std::string DicomIO::createUID(int level, int number) {
  const std::string root = level <= 3 ? UidRoot() : std::string();
  // Under the UUID arc a whole UUID value follows the root; the layout
  // below would not fit in 64 characters with it.
  if (level <= 3 && root == kUuidRoot)
    return root + RandomUuidDecimal();
  // The process id tells apart processes started in the same second; the
  // packed tick tells apart the calls of one process.
  const uint64_t tick = NextUidTick();
  std::string uid = root;
  uid += Format("%i.%ld.%llu.%llu.%i", level, long(::getpid()), (unsigned long long)(tick / kSerials),
                (unsigned long long)(tick % kSerials), number);
  // A root too long for the layout still yields a valid UID.
  if (level <= 3 && uid.size() > 64)
    return std::string(kUuidRoot) + RandomUuidDecimal();
  return uid;
}

// ---- pixel collector

MC_STATUS DicomIO::getPixelData(int, unsigned long, void *userInfo, int dataSize, void *dataBuffer,
                                int isFirst, int) {
  auto *pb = static_cast<PIXEL_BUFFER *>(userInfo);
  if (!pb)
    return MC_CANNOT_COMPLY;
  if (isFirst && pb->received == 0) {
    if (pb->frameSize == 0)
      pb->frameSize = 64768;
    pb->release();
    // The frame buffers are made as their samples arrive, so a frame count
    // that the data do not back costs nothing.
    pb->frames = new unsigned short *[size_t(std::min(pb->frameCount, 16))]();
    pb->allocated = std::min(pb->frameCount, 16);
  } else if (isFirst && pb->received % pb->frameSize == 1) {
    // an encapsulated frame of odd length came with its pad: the next frame
    // starts at its exact place
    pb->received -= 1;
  }
  if (!pb->frames)
    return MC_CANNOT_COMPLY;
  const bool bytes = pb->bitsAllocated <= 8;
  const int n = std::max(0, bytes ? dataSize : dataSize / 2);
  const int64_t frameSize = pb->frameSize;
  const int64_t total = frameSize * pb->frameCount;
  if (pb->progress)
    pb->progress(int(pb->frameCount / 2 + (int64_t(pb->received) + n + 1) / (frameSize * 2)), pb->frameCount,
                 pb->userData);
  int64_t keep = n;
  if (int64_t(pb->received) + n > total) {
    // the pad byte or sample that ends an odd-length value is dropped
    if (int64_t(pb->received) + n - total > 1) {
      pb->release();
      return MC_CANNOT_COMPLY;
    }
    keep = total - pb->received;
  }
  const auto *src = static_cast<const unsigned char *>(dataBuffer);
  // one run per frame that the piece touches
  for (int64_t done = 0; done < keep;) {
    const int64_t p = pb->received + done;
    const int f = int(p / frameSize);
    const int64_t at = p % frameSize;
    const int64_t run = std::min(keep - done, frameSize - at);
    if (f >= pb->allocated) {
      const int grown =
          int(std::min<int64_t>(pb->frameCount, std::max<int64_t>(f + 1, 2 * int64_t(pb->allocated))));
      auto **frames = new unsigned short *[size_t(grown)]();
      std::copy(pb->frames, pb->frames + pb->allocated, frames);
      delete[] pb->frames;
      pb->frames = frames;
      pb->allocated = grown;
    }
    if (!pb->frames[f]) {
      // asked for without the throwing allocation, as the pixel read's other large buffers
      pb->frames[f] = new (std::nothrow) unsigned short[size_t(frameSize)];
      if (!pb->frames[f])
        throw std::bad_alloc();
    }
    unsigned short *to = pb->frames[f] + at;
    if (bytes)
      std::copy(src + done, src + done + run, to);
    else
      std::memcpy(to, src + 2 * done, size_t(run) * 2);
    done += run;
  }
  pb->received += int(keep);
  RunFeedback::ProcessPendingEvents(PendingEvents::All);
  return MC_NORMAL_COMPLETION;
}

// ---- transfer syntax, keywords

bool DicomIO::SetTransferSyntax(int id, int syntax) {
  TRANSFER_SYNTAX code = TRANSFER_SYNTAX(syntax);
  MC_STATUS st = MC_Set_Message_Transfer_Syntax(id, code);
  if (st == MC_INVALID_MESSAGE_ID) {
    char uid[65] = {0};
    st = MC_Get_Transfer_Syntax_From_Enum(code, uid, 64);
    if (st != MC_NORMAL_COMPLETION) {
      failStatus("Failed to set transfer syntax.\nError: ", st);
      return false;
    }
    if (!WriteAttribute(id, DicomTags::TransferSyntaxUID, Variant(std::string(uid)))) {
      prefixError("Failed to set transfer syntax.\n");
      return false;
    }
  }
  return CheckTransferSyntax(id, code) != -1;
}

void DicomIO::GetTagKeyword(unsigned long tag, std::string *out) {
  char keyword[65] = {0};
  if (!out)
    return;
  *out = MC_Get_Tag_Keyword(tag, keyword, 64) == MC_NORMAL_COMPLETION ? std::string(keyword) : std::string();
}

// ---- listing

namespace {
// A fresh file of its own for every listing, so that two listings never
// share or overwrite one file.
std::string newDumpFile() {
  std::string path = filesFolders::getNewTempFile();
  if (!path.empty())
    return path;
  std::string name = filesFolders::getPersonalDocuments();
  if (!name.empty() && name.back() != '/')
    name += '/';
  return utilities::CreateUniqueFile(name + "DicomDump-XXXXXX.txt", 4);
}
} // namespace

TStringList *DicomIO::ListFile(int id, int frame) {
  const std::string dump = newDumpFile();
  auto list = std::make_unique<TStringList>();
  SetPrivVR(id, "SIEMENS CSA HEADER", 0x0029, 0x10, plat::UT);
  SetPrivVR(id, "SIEMENS CSA HEADER", 0x0029, 0x20, plat::UT);
  int what = id;
  if (frame >= 1) {
    int *items = nullptr;
    int n = ReadAttribute(id, DicomTags::PerFrameFunctionalGroupsSequence, &items);
    const std::unique_ptr<int[]> owned(items);
    if (n >= frame)
      what = items[frame - 1];
  }
  try {
    if (dump.empty())
      throw plat::Exception("No temporary file for the listing.");
    MC_List_File(what, dump.c_str());
    list->LoadFromFile(dump);
    std::remove(dump.c_str());
    return list.release();
  } catch (const plat::Exception &e) {
    fLastError = "Failed to list file.\n";
    fLastError += "\nError:\n" + e.Message();
    if (!dump.empty())
      std::remove(dump.c_str());
    return nullptr;
  }
}

TStringList *DicomIO::ListFile(const std::string &fileName, int frame) {
  int id = -1;
  try {
    id = frame == 0 ? OpenFile(fileName, nullptr, nullptr)
                    : OpenFileHeader(fileName, nullptr, nullptr, DicomTags::PixelDataGroupLength);
  } catch (const std::exception &e) {
    fLastError = std::string("Failed to load file.\n") + e.what();
    return nullptr;
  }
  if (id < 0)
    return nullptr;
  const tagkit::detail::ObjectHandle file = tagkit::detail::FileHandle(id);
  return ListFile(id, frame);
}

// ---- frame division

void DicomIO::MultiframeScrollSortParameters(const std::string &fileName, int *echoes, int *slices,
                                             int *dynamics) {
  auto out = [&](int e, int s, int t) {
    *echoes = e;
    *slices = s;
    *dynamics = t;
  };
  int id = -1;
  try {
    id = OpenFileHeader(fileName, nullptr, nullptr, DicomTags::PixelDataGroupLength);
  } catch (const std::exception &) {
    id = -1; // a file that cannot be read divides like a single frame
  }
  if (id < 0) {
    out(1, 1, 1);
    return;
  }
  const tagkit::detail::ObjectHandle file = tagkit::detail::FileHandle(id);
  int n = 0;
  int *items = nullptr;
  int count = 0;
  if (ReadAttribute(id, DicomTags::NumberOfFrames, n) && n > 1) {
    count = ReadAttribute(id, DicomTags::PerFrameFunctionalGroupsSequence, &items);
    if (count != n)
      n = 0;
  }
  const std::unique_ptr<int[]> owned(items);
  if (n <= 1) {
    out(1, 1, 1);
    return;
  }
  std::set<std::string> times, echoTimes, xs, ys, zs;
  for (int k = 0; k < n; ++k) {
    int sub = -1;
    std::string t;
    if (ReadAttribute(items[k], DicomTags::FrameContentSequence, sub) &&
        ReadAttribute(sub, DicomTags::FrameAcquisitionDateTime, t) && !t.empty())
      times.insert(t);
    if (ReadAttribute(items[k], DicomTags::MREchoSequence, sub) &&
        ReadAttribute(sub, DicomTags::EffectiveEchoTime, t) && !t.empty())
      echoTimes.insert(t);
    if (ReadAttribute(items[k], DicomTags::PlanePositionSequence, sub)) {
      std::string *pos = nullptr;
      const int m = ReadAttribute(sub, DicomTags::ImagePositionPatient, &pos);
      const std::unique_ptr<std::string[]> position(pos);
      if (m == 3) {
        xs.insert(pos[0]);
        ys.insert(pos[1]);
        zs.insert(pos[2]);
      }
    }
  }
  int E = std::max<int>(1, int(echoTimes.size()));
  int S = std::max<int>(1, int(std::max({xs.size(), ys.size(), zs.size()})));
  int T = std::max<int>(1, int(times.size()));
  if (S >= 2 && E >= 2 && T >= 2) {
    if (E * S != n)
      E = S = 1;
    T = 1;
  }
  if (E >= 2 && S == 1 && E < n && n % E == 0)
    T = n / E;
  if (T >= 2 && S == 1 && E == 1 && T < n && n % T == 0)
    E = n / T;
  if (E == 1 && S >= 2) {
    if (n % S == 0)
      T = n / S;
    else
      T = S = 1;
  }
  out(E, S, T);
}
