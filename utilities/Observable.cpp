#include "utilities/Observable.h"

#include <iterator>

Observable::Observable(const Observable &other) {
  for (const Entry &e : other.fObservers)
    if (!e.removed)
      fObservers.push_back({e.observer, false});
}

Observable &Observable::operator=(const Observable &other) {
  if (this == &other)
    return *this;
  std::list<Entry> copy;
  for (const Entry &e : other.fObservers)
    if (!e.removed)
      copy.push_back({e.observer, false});
  if (fWalking > 0) {
    // A walk over our list is under way: keep its nodes alive, mark them gone.
    for (Entry &e : fObservers)
      e.removed = true;
    fHasRemoved = true;
    fObservers.splice(fObservers.end(), copy);
  } else {
    fObservers.swap(copy);
  }
  return *this;
}

Observable::~Observable() = default;

void Observable::attach(Observer *observer) { fObservers.push_back({observer, false}); }

void Observable::detach(Observer *observer) {
  if (fWalking > 0) {
    // Entries stay linked until the walk ends so that no walk holds a
    // dangling position; removed entries are no longer called.
    for (Entry &e : fObservers)
      if (!e.removed && e.observer == observer) {
        e.removed = true;
        fHasRemoved = true;
      }
    return;
  }
  fObservers.remove_if([observer](const Entry &e) { return e.observer == observer; });
}

void Observable::purgeRemoved() {
  fObservers.remove_if([](const Entry &e) { return e.removed; });
  fHasRemoved = false;
}

void Observable::notify(unsigned long long aspects) {
  ++fWalking;
  struct WalkEnd {
    Observable *self;
    ~WalkEnd() {
      if (--self->fWalking == 0 && self->fHasRemoved)
        self->purgeRemoved();
    }
  } walkEnd{this};

  auto it = fObservers.begin();
  while (it != fObservers.end()) {
    // The successor is taken before the call, so an observer attached while
    // the last entry is being called is not reached in this walk.
    auto next = std::next(it);
    if (!it->removed && it->observer != nullptr)
      it->observer->obsUpdate(this, aspects);
    it = next;
  }
}
