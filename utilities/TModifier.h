#pragma once
// Key combinations: one key character with the modifier keys and mouse
// buttons held with it, and the list of the combinations held down.

#include "platform/rtl/Classes.h"

#include <list>
#include <string>

class TModifier {
public:
  TModifier() = default;
  TModifier(const char16_t &key) : fKey(key) {}
  TModifier(const char16_t &key, const plat::TShiftState &shift) : fKey(key), fShift(shift) {}
  // Parses texts such as "Ctrl+Alt+x" or "A" (an upper-case letter adds
  // Shift). Raises plat::ERangeError when no key character is left.
  TModifier(const std::string &text);
  TModifier(const char *text) : TModifier(std::string(text)) {}
  TModifier(const TModifier &) = default;
  TModifier &operator=(const TModifier &) = default;

  // Sets the key and empties the shift state.
  virtual TModifier &operator=(const char16_t &key);
  // Key and shift state both equal.
  virtual bool operator==(const TModifier &other) const;
  // The key alone.
  virtual bool operator==(const char16_t &key) const;
  virtual bool operator!=(const char16_t &key) const;

  char16_t getKey() const { return fKey; }
  plat::TShiftState getShiftState() const { return fShift; }
  // Bits 6..0 of the shift state as seven digits: ssCtrl alone gives "0000100".
  std::string shiftStateToStr() const;

private:
  char16_t fKey = 0;
  plat::TShiftState fShift;
};

// The combinations currently held down, in the order they went down, without
// repeats.
class TModifierList {
public:
  TModifierList() = default;
  TModifierList(const TModifierList &) = default;
  TModifierList &operator=(const TModifierList &) = default;
  virtual ~TModifierList() = default;

  virtual int getNumberOfModifiers() const;
  virtual void modifierDown(TModifier m);
  virtual void modifierUp(TModifier m);
  virtual bool isModifierDown(TModifier m) const;
  virtual bool isModifierUp(TModifier m) const;
  // Appends "<n>\t0x<key hex>\t<shift digits>\n" per entry to `text`.
  virtual void fillString(std::string &text) const;

private:
  std::list<TModifier> fModifiers;
};
