// Compiled into every test program of a sanitizer build. The programs a test
// starts (the receiving service, the insert and import helpers, dbamend,
// sysaide, the workstation) run without LeakSanitizer's exit scan: that scan
// can crash in them whatever they leak, and a test would fail on the crash
// alone. This compiler's leak checker takes a thread's heap-allocated block
// of thread-local storage (the database engine's, loaded at run time) for
// one with a header in front whenever the block starts 16 bytes past a page
// boundary; where the allocations before it put it there, the checker reads
// the allocator's own chunk header as the block's range and its tracer faults
// on the first address of that range. Which block lands there moves with the
// size of what was allocated before (a longer scratch folder's path is
// enough), so whether a run crashes says nothing of the program. The code
// of those programs is leak-checked in the test programs that run it in
// process, where the launcher (cmake/lsan-guard) deals with a crash of the
// scan; address and undefined-behaviour reports of a started program still
// end it with a failing exit code.
//
// This process read its own options at start; only what it starts sees the
// change.
#include <cstdlib>
#include <string>

namespace {

struct ChildrenWithoutLeakCheck {
  ChildrenWithoutLeakCheck() {
    const char *own = std::getenv("ASAN_OPTIONS");
    std::string options = own && *own ? std::string(own) + ":" : std::string();
    options += "detect_leaks=0";
    ::setenv("ASAN_OPTIONS", options.c_str(), 1);
  }
};

const ChildrenWithoutLeakCheck kChildren;

} // namespace
