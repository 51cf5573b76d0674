#pragma once
// A list of screen points kept by pointer in insertion order. The list frees
// its points only when asked to (deleteItems), never in its destructor.

#include "platform/rtl/Types.h"

#include <vector>

class TPointList {
public:
  TPointList() = default;
  TPointList(const TPointList &) = delete;
  TPointList &operator=(const TPointList &) = delete;
  virtual ~TPointList() = default;

  int Add(plat::TPoint *point);
  // Outside the list: plat::EListError "List index out of bounds (<i>)".
  plat::TPoint *getItem(int index) const;
  // The replaced point is not freed.
  void setItem(int index, plat::TPoint *point);
  plat::TPoint *First() const { return getItem(0); }
  plat::TPoint *Last() const { return getItem(Count() - 1); }
  int Count() const { return static_cast<int>(items.size()); }
  // Deletes every non-null point (each allocated singly), then empties the list.
  void deleteItems();

private:
  std::vector<plat::TPoint *> items;

  void CheckIndex(int index) const;
};
