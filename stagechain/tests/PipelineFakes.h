#pragma once
// Stand-ins for what the pipeline reaches: a host that finds plug-ins by
// name, plug-ins that record the actions performed on them, and window
// domains that can close and be split.

#include "modloader/ModloaderReference.h"
#include "pixstore/tests/StubWinDomain.h"
#include "testsupport/FakeHost.h"
#include "utilities/NApplicationGlobals.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

using velm_test::FakeHost;
using velm_test::FakePlugin;

// A domain that can close (aspect 0) and be split into single domains.
class FakeDomain : public StubWinDomain {
public:
  explicit FakeDomain(bool multiDim = false) : multiDim(multiDim) {}
  ~FakeDomain() { Close(); }
  FakeDomain(const FakeDomain &) = delete;
  FakeDomain &operator=(const FakeDomain &) = delete;

  // Tells the observers, as a domain does when it goes away.
  void Close() {
    if (!closed)
      observable.notify(Domain::makeAspectSet(0));
    closed = true;
  }
  Observable *getObservable() override { return &observable; }
  bool isMultiDim() override { return multiDim; }
  void splitMultiDim(int) override {
    multiDim = false;
    ++splits;
  }
  void mergeMultiDim() override {
    multiDim = true;
    ++merges;
  }

  Domain observable;
  bool multiDim;
  bool closed = false;
  int splits = 0;
  int merges = 0;
};
