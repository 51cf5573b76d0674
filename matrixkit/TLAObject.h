#pragma once
// Base of every matrix, vector and decomposition object: identifier, status
// word, fixed names, printing hook and the member messages, whose location
// reads "TLAObject::" followed by the method text.

#include "matrixkit/TError.h"
#include "matrixkit/detail/StdFunction.h"

#include <cstdarg>
#include <cstdint>
#include <iosfwd>

class TLAObject {
public:
  enum EStatusBits : uint32_t {
    kCanDelete = 0x00000001,
    kMustCleanup = 0x00000010,
    kTolFixed = 0x00000400,
    kInvalid = 0x00004000,
    kNotDeleted = 0x02000000,
    kZombie = 0x04000000,
  };

  TLAObject() : fUniqueID(0), fBits(kNotDeleted) {}
  TLAObject(const TLAObject &other) : fUniqueID(other.fUniqueID), fBits(other.fBits & ~kCarryMask) {}
  TLAObject &operator=(const TLAObject &other) {
    if (this != &other) {
      fUniqueID = other.fUniqueID;
      // The fixed-tolerance bit belongs to the target, not to the source.
      const uint32_t fixed = fBits & kTolFixed;
      fBits = (other.fBits & ~(kCarryMask | kTolFixed)) | fixed;
    }
    return *this;
  }

  virtual void DoError(int level, const char *location, const char *fmt, va_list ap) const;
  virtual ~TLAObject() { fBits &= ~static_cast<uint32_t>(kNotDeleted); }
  virtual const char *ClassName() const;
  virtual void Copy(TLAObject &target) const;
  virtual unsigned int GetUniqueID() const { return fUniqueID; }
  virtual const char *GetName() const;
  virtual const char *GetTitle() const;
  virtual void Print(const char *option = "") const;
  virtual void SetUniqueID(unsigned int id) { fUniqueID = id; }
  virtual void Info(const char *location, const char *fmt, ...) const MK_PRINTF_FORMAT(3, 4);
  virtual void Warning(const char *location, const char *fmt, ...) const MK_PRINTF_FORMAT(3, 4);
  virtual void Error(const char *location, const char *fmt, ...) const MK_PRINTF_FORMAT(3, 4);
  virtual void SysError(const char *location, const char *fmt, ...) const MK_PRINTF_FORMAT(3, 4);
  virtual void Fatal(const char *location, const char *fmt, ...) const MK_PRINTF_FORMAT(3, 4);

  void AbstractMethod(const char *method) const;
  void MayNotUse(const char *method) const;

  bool TestBit(uint32_t mask) const { return (fBits & mask) != 0; }
  uint32_t TestBits(uint32_t mask) const { return fBits & mask; }
  void SetBit(uint32_t mask) { fBits |= mask & kPublicMask; }
  void SetBit(uint32_t mask, bool set) {
    if (set)
      SetBit(mask);
    else
      ResetBit(mask);
  }
  void ResetBit(uint32_t mask) { fBits &= ~(mask & kPublicMask); }
  void InvertBit(uint32_t mask) { fBits ^= mask & kPublicMask; }
  void MakeZombie() { fBits |= kZombie; }
  uint32_t GetStatusWord() const { return fBits; }

  // Where printed matrices and vectors are shown: the modal message dialog of
  // a user interface once one installs itself, standard output until then.
  using ShowMessageSink_t = std::function<void(const std::string &text)>;
  static void SetShowMessageSink(ShowMessageSink_t sink);
  static void ShowMessage(const std::string &text);

protected:
  static constexpr uint32_t kPublicMask = 0x00FFFFFF;
  static constexpr uint32_t kCarryMask = kCanDelete | kMustCleanup;

  uint32_t fUniqueID;
  uint32_t fBits;
};
