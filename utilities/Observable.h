#pragma once
// Subject side of the observer mechanism: views watch models through it and
// are told which aspects (bits of a 64-bit set) changed.

#include <list>

class Observable;

// Observing classes take this as an additional base; nothing is deleted
// through it, hence no virtual destructor.
class Observer {
public:
  virtual void obsUpdate(Observable *source, unsigned long long aspects) = 0;

protected:
  ~Observer() = default;
};

class Observable {
public:
  Observable() = default;
  // A copy is watched by the same observers as its source; they are not told.
  Observable(const Observable &other);
  Observable &operator=(const Observable &other);
  virtual ~Observable();

  // Appends, without a test for repeats or null.
  virtual void attach(Observer *observer);
  // Removes every entry equal to the pointer.
  virtual void detach(Observer *observer);
  // Calls every non-null entry in attachment order. An observer may detach
  // itself or others during its call; an observer attached during the walk is
  // called in it unless the walk was already at its last entry.
  virtual void notify(unsigned long long aspects);

private:
  struct Entry {
    Observer *observer;
    bool removed; // detached while a walk is under way; unlinked afterwards
  };
  std::list<Entry> fObservers;
  int fWalking = 0;
  bool fHasRemoved = false;

  void purgeRemoved();
};
