#pragma once
// An owned object held by pointer in a settings object that is copied member
// by member: a copy owns a copy of the object (or nothing when the source
// has none), so no two settings objects ever free the same one.

#include <memory>
#include <utility>

template <class T> class OwnedCopyPtr {
public:
  OwnedCopyPtr() = default;
  OwnedCopyPtr(std::nullptr_t) {}
  explicit OwnedCopyPtr(std::unique_ptr<T> p) : fPtr(std::move(p)) {}
  OwnedCopyPtr(const OwnedCopyPtr &other) : fPtr(other.fPtr ? std::make_unique<T>(*other.fPtr) : nullptr) {}
  OwnedCopyPtr(OwnedCopyPtr &&) noexcept = default;
  OwnedCopyPtr &operator=(const OwnedCopyPtr &other) {
    if (this != &other)
      fPtr = other.fPtr ? std::make_unique<T>(*other.fPtr) : nullptr;
    return *this;
  }
  OwnedCopyPtr &operator=(OwnedCopyPtr &&) noexcept = default;
  OwnedCopyPtr &operator=(std::unique_ptr<T> p) {
    fPtr = std::move(p);
    return *this;
  }
  OwnedCopyPtr &operator=(std::nullptr_t) {
    fPtr.reset();
    return *this;
  }

  T *get() const { return fPtr.get(); }
  T *operator->() const { return fPtr.get(); }
  T &operator*() const { return *fPtr; }
  explicit operator bool() const { return fPtr != nullptr; }
  void reset(T *p = nullptr) { fPtr.reset(p); }

private:
  std::unique_ptr<T> fPtr;
};
