/*
 * Parses a key combination from text by cutting the modifier words out and taking the first
 * character left as the key. The list keeps such combinations without repeats and finds them by
 * full equality, key and shift state together. A release therefore has to carry the same shift
 * state as the press it ends.
 */
#include "utilities/TModifier.h"

#include "platform/rtl/Exception.h"
#include "platform/rtl/SysUtils.h"

#include <algorithm>

namespace {

// Removes `count` characters at the first occurrence of `word`, if any.
bool TakeWord(std::u16string &text, const std::u16string &word, size_t count) {
  size_t pos = text.find(word);
  if (pos == std::u16string::npos)
    return false;
  // The count covers the word and the separator after it: "Ctrl+Alt+x" loses "Ctrl+", then "Alt+",
  // and leaves "x". erase stops at the end of the text, so "Ctrl" alone leaves nothing and the
  // constructor throws.
  text.erase(pos, count);
  return true;
}

} // namespace

TModifier::TModifier(const std::string &text) {
  std::u16string t = plat::Utf8ToUtf16(text);
  if (TakeWord(t, u"Ctrl", 5))
    fShift << plat::ssCtrl;
  if (TakeWord(t, u"Alt", 4))
    fShift << plat::ssAlt;
  if (TakeWord(t, u"Shift", 6))
    fShift << plat::ssShift;
  if (t.empty())
    throw plat::ERangeError("Range check error");
  fKey = t[0];
  // The key keeps its case: "A" gives 'A' with ssShift while "Shift+a" gives 'a' with ssShift, and
  // the two compare unequal.
  if (fKey >= u'A' && fKey <= u'Z')
    fShift << plat::ssShift;
}

TModifier &TModifier::operator=(const char16_t &key) {
  fKey = key;
  fShift.Clear();
  return *this;
}

bool TModifier::operator==(const TModifier &other) const {
  return fKey == other.fKey && fShift == other.fShift;
}

bool TModifier::operator==(const char16_t &key) const { return fKey == key; }

bool TModifier::operator!=(const char16_t &key) const { return fKey != key; }

std::string TModifier::shiftStateToStr() const {
  auto bit = [this](plat::TShiftStateEnum e) { return fShift.Contains(e) ? 1 : 0; };
  return plat::Format("%d%d%d%d%d%d%d", bit(plat::ssDouble), bit(plat::ssMiddle), bit(plat::ssRight),
                      bit(plat::ssLeft), bit(plat::ssCtrl), bit(plat::ssAlt), bit(plat::ssShift));
}

int TModifierList::getNumberOfModifiers() const { return static_cast<int>(fModifiers.size()); }

void TModifierList::modifierDown(TModifier m) {
  if (!isModifierDown(m))
    fModifiers.push_back(m);
}

void TModifierList::modifierUp(TModifier m) {
  fModifiers.remove_if([&m](const TModifier &e) { return e == m; });
}

bool TModifierList::isModifierDown(TModifier m) const {
  return std::any_of(fModifiers.begin(), fModifiers.end(), [&m](const TModifier &e) { return e == m; });
}

bool TModifierList::isModifierUp(TModifier m) const { return !isModifierDown(m); }

// A list holding only "A" appends "0\t0x41\t0000001\n"; the numbering starts at 0 on each call.
void TModifierList::fillString(std::string &text) const {
  int n = 0;
  for (const TModifier &m : fModifiers)
    text +=
        plat::Format("%d\t0x%x\t%s\n", n++, static_cast<unsigned>(m.getKey()), m.shiftStateToStr().c_str());
}
