#pragma once
// What tagkit's units share behind their public headers: toolkit objects that
// are freed on every path, the trap that turns an exception into the last
// error, and the step macro of the record builders.

#include "platform/dicomtk/DicomToolkit.h"
#include "platform/rtl/Exception.h"
#include "tagkit/DicomIO.h"
#include "tagkit/DicomTags.h"

#include <cstdint>
#include <exception>
#include <initializer_list>
#include <string>
#include <utility>

namespace tagkit::detail {

// A toolkit object (file, message or item) that is freed when the handle goes,
// unless it was handed on with release(). An identifier below 0 is no object.
class ObjectHandle {
public:
  using Free = plat::MC_STATUS (*)(int *);

  ObjectHandle() = default;
  ObjectHandle(int id, Free free) noexcept : fId(id), fFree(free) {}
  ObjectHandle(ObjectHandle &&other) noexcept : fId(other.release()), fFree(other.fFree) {}
  ObjectHandle &operator=(ObjectHandle &&other) noexcept {
    if (this != &other) {
      reset();
      fFree = other.fFree;
      fId = other.release();
    }
    return *this;
  }
  ObjectHandle(const ObjectHandle &) = delete;
  ObjectHandle &operator=(const ObjectHandle &) = delete;
  ~ObjectHandle() { reset(); }

  int get() const noexcept { return fId; }
  // Hands the object on; the handle frees nothing any more.
  int release() noexcept { return std::exchange(fId, -1); }
  // Frees the object now.
  void reset() noexcept {
    int id = release();
    if (id >= 0 && fFree)
      fFree(&id);
  }

private:
  int fId = -1;
  Free fFree = nullptr;
};

// For an object that may be a file, a message or an item by now.
inline plat::MC_STATUS FreeAnyObject(int *id) {
  if (plat::MC_Free_File(id) == plat::MC_NORMAL_COMPLETION)
    return plat::MC_NORMAL_COMPLETION;
  if (plat::MC_Free_Message(id) == plat::MC_NORMAL_COMPLETION)
    return plat::MC_NORMAL_COMPLETION;
  return plat::MC_Free_Item(id);
}

inline ObjectHandle FileHandle(int id) { return ObjectHandle(id, plat::MC_Free_File); }
inline ObjectHandle MessageHandle(int id) { return ObjectHandle(id, plat::MC_Free_Message); }

// Runs fn and gives its result. Should fn raise, report() runs while the
// exception is being handled (it may look at it with a rethrow) and the
// result is failure: the toolkit and its callbacks may raise anything, and
// the operations around them report failures instead.
template <class Result, class Fn, class Report> Result CatchAll(Result failure, Fn &&fn, Report &&report) {
  try {
    return std::forward<Fn>(fn)();
  } catch (...) {
    report();
    return failure;
  }
}

// Whether the pixel data of an image can be read: every size counted in 64
// bits, each dimension at least 1, native data no shorter than the image, and
// the samples that the collector keeps (16 bits each) within the toolkit's
// ceiling for decoded pixel data. Checked before anything is allocated.
bool PixelsFit(int id, int rows, int columns, int samples, int frames, int bitsAllocated, bool encapsulated);

// The product of sizes, or INT64_MAX when it does not fit.
int64_t SizeProduct(std::initializer_list<int64_t> sizes);

// An exception's own text: a run-time library exception's message, or what() of any other.
inline std::string ExceptionText(const plat::Exception &e) { return e.Message(); }
inline std::string ExceptionText(const std::exception &e) { return e.what(); }

// Whether an exception without a text of its own still opens the line for it.
enum class EmptyText { NewLine, Nothing };

// CatchAll with the usual report in error: the first line, then on a new line
// the text of an exception of type Told; other exceptions add nothing.
template <class Told, class Result, class Fn>
Result CatchAll(std::string &error, const char *first, Result failure, Fn &&fn,
                EmptyText empty = EmptyText::NewLine) {
  return CatchAll(failure, std::forward<Fn>(fn), [&] {
    error = first;
    try {
      throw;
    } catch (const Told &e) {
      const std::string text = ExceptionText(e);
      if (!text.empty() || empty == EmptyText::NewLine)
        error += "\n" + text;
    } catch (...) {
    }
  });
}

} // namespace tagkit::detail

// Opens the file's header (pixel data left out), runs fn on it and closes it
// again on every path. A file that cannot be opened is a failure like any
// other open failure; an exception inside fn goes on after the close.
template <class Result, class Fn>
inline Result DicomIO::byFile(const std::string &file, Result failure, Fn fn) {
  int id = -1;
  try {
    id = OpenFileHeader(file, nullptr, nullptr, DicomTags::PixelDataGroupLength);
  } catch (const std::exception &e) {
    fLastError = std::string("Failed to load file.\n") + e.what();
    return failure;
  }
  if (id < 0)
    return failure;
  const tagkit::detail::ObjectHandle header = tagkit::detail::FileHandle(id);
  return fn(id);
}

// Ends the calling step with the status of a sub-step that did not complete.
#define TRY(expr)                                                                                            \
  do {                                                                                                       \
    if (int r_ = (expr); r_ != plat::MC_NORMAL_COMPLETION)                                                   \
      return r_;                                                                                             \
  } while (0)
