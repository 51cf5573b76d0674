/*
 * Keeps raw point pointers and checks the index before each indexed read or replacement.
 */
#include "utilities/geometry/TPointList.h"

#include "platform/rtl/SysUtils.h"

int TPointList::Add(plat::TPoint *point) {
  items.push_back(point);
  return Count() - 1;
}

void TPointList::CheckIndex(int index) const {
  // Last() on an empty list asks for -1 and is refused here.
  if (index < 0 || index >= Count())
    throw plat::EListError(plat::Format("List index out of bounds (%d)", index));
}

plat::TPoint *TPointList::getItem(int index) const {
  CheckIndex(index);
  return items[index];
}

void TPointList::setItem(int index, plat::TPoint *point) {
  CheckIndex(index);
  items[index] = point;
}

// A pointer may be in the list only once, or it would be deleted twice.
void TPointList::deleteItems() {
  for (plat::TPoint *p : items)
    delete p; // the list owns what it is asked to delete
  items.clear();
}
