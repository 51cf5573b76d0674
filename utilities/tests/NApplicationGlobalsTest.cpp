/*
 * Checks the small shared pieces that other units build on: 64-bit aspect sets and the observer
 * list of Domain, the count of running image loads, the single globals object, and the translation
 * of system fault codes into exceptions. The tests are independent, but the load count and the
 * globals object are shared by the whole process.
 */
#include "utilities/NApplicationGlobals.h"
#include "utilities/TSOExceptions.h"

#include "platform/rtl/Exception.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <type_traits>
#include <vector>

namespace {

// An aspect number picks a bit modulo 64, also for negative numbers: 64 gives bit 0 and -1 gives
// bit 63.
TEST(Domain, AspectSets) {
  EXPECT_EQ(Domain::makeAspectSet(0), 1ULL);
  EXPECT_EQ(Domain::makeAspectSet(64), 1ULL);
  EXPECT_EQ(Domain::makeAspectSet(63), 1ULL << 63);
  EXPECT_EQ(Domain::makeAspectSet(-1), 1ULL << 63);
  EXPECT_EQ(Domain::makeAspectSet(5), 32ULL);

  // 65 modulo 64 is 1, and bit 1 has the value 2.
  EXPECT_TRUE(Domain::containsAspect(2ULL, 65));
  EXPECT_FALSE(Domain::containsAspect(1ULL, 65));
  for (int n : {-64, -1, 0, 1, 63, 64, 127})
    EXPECT_FALSE(Domain::containsAspect(0, n)) << n;

  EXPECT_FALSE(Domain::intersectsAspects(0, ~0ULL));
  for (unsigned long long x : {1ULL, 6ULL, 1ULL << 63, ~0ULL})
    EXPECT_TRUE(Domain::intersectsAspects(x, x)) << x;
  // 5 is 0101 and 10 is 1010 in binary, so they share no bit.
  EXPECT_FALSE(Domain::intersectsAspects(5ULL, 10ULL));
}

struct CountingObserver : Observer {
  std::vector<unsigned long long> seen;
  void obsUpdate(Observable *, unsigned long long aspects) override { seen.push_back(aspects); }
};

TEST(Domain, CopyIsWatchedByTheSourcesObservers) {
  CountingObserver o;
  Domain d;
  d.attach(&o);
  // Copying takes over the list of observers, so o hears the copy although it was attached only to
  // d. Aspect 3 arrives as 1 << 3 = 8.
  Domain copy(d);
  copy.notify(Domain::makeAspectSet(3));
  EXPECT_EQ(o.seen, (std::vector<unsigned long long>{8ULL}));
}

// An implicit copy would count down when destroyed without ever having counted up.
static_assert(!std::is_copy_constructible_v<CurrentImageWinLoaders>);

TEST(CurrentImageWinLoaders, CountsNestedLoadsAlsoWhenOneThrows) {
  EXPECT_EQ(CurrentImageWinLoaders::getNumberOfLoadingFrames(), 0);
  try {
    CurrentImageWinLoaders outer;
    EXPECT_EQ(CurrentImageWinLoaders::getNumberOfLoadingFrames(), 1);
    CurrentImageWinLoaders inner;
    EXPECT_EQ(CurrentImageWinLoaders::getNumberOfLoadingFrames(), 2);
    inner = outer; // assignment leaves the count alone
    EXPECT_EQ(CurrentImageWinLoaders::getNumberOfLoadingFrames(), 2);
    // Unwinding destroys inner and then outer, so the count has to fall from 2 back to 0 without
    // any explicit call.
    throw std::runtime_error("load failed");
  } catch (const std::runtime_error &) {
  }
  EXPECT_EQ(CurrentImageWinLoaders::getNumberOfLoadingFrames(), 0);
}

// The instance is shared by the whole test program, so the empty values hold only as long as no
// other test has filled it.
TEST(NApplicationGlobals, OneInstanceEmptyUntilTheHostFillsIt) {
  NApplicationGlobals *g = NApplicationGlobals::GetInstance();
  EXPECT_EQ(NApplicationGlobals::GetInstance(), g);
  EXPECT_EQ(g->exeName, "");
  EXPECT_EQ(g->mainForm, nullptr);
  EXPECT_EQ(g->screen, nullptr);
  EXPECT_EQ(g->application, nullptr);
}

TEST(TSOExceptions, FaultCodesGiveTheirMessages) {
  struct Case {
    // Wide enough for a 32-bit code in both forms, negative after sign extension or positive
    // without it.
    long long code;
    const char *message;
  };
  // Unmapped codes are printed as they were passed: 0xC000008D appears as -1073741683 or as
  // 3221225613, depending on how the caller widened it.
  const std::vector<Case> cases = {
      {-1073741819, "Access violation"},  // 0xC0000005 widened with its sign
      {3221225477LL, "Access violation"}, // the same without sign extension
      {static_cast<int32_t>(0xC000008E), "Floating point error"},
      {static_cast<int32_t>(0xC0000090), "Floating point error"},
      {static_cast<int32_t>(0xC0000091), "Floating point error"},
      {static_cast<int32_t>(0xC0000093), "Floating point error"},
      {static_cast<int32_t>(0xC0000094), "Integer division by zero"},
      {static_cast<int32_t>(0xC0000095), "Unmapped errorcode: -1073741675"}, // integer overflow
      {-1073741681, "Unmapped errorcode: -1073741681"},                      // inexact result
      {-1073741795, "Unmapped errorcode: -1073741795"},                      // illegal instruction
      {static_cast<int32_t>(0xC000008D), "Unmapped errorcode: -1073741683"}, // denormal operand
      {3221225613LL, "Unmapped errorcode: 3221225613"},                      // printed as passed
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.code);
    try {
      // Must not return for any code, mapped or not; the line after it is reached only if it does.
      TSOExceptions::ThrowExceptionFromSEHError(c.code);
      ADD_FAILURE() << "returned";
    } catch (const plat::Exception &e) {
      EXPECT_EQ(e.Message(), c.message);
    }
  }
}

} // namespace
