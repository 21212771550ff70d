#pragma once
// Methods that must run on the main thread say so with assertMainThread(queue): in a build
// configured with ZURORU_THREAD_CHECKS (scripts/test's, and Debug builds) a call from another
// thread (a data race on state only the main thread touches) stops the program at once, naming
// the method. Other builds check nothing. The option, not NDEBUG, decides, so that the tests
// run with the checks in an optimised build.
#include "base/MainQueue.h"

namespace zuroru::base {

// Where a check was called from. The compiler builtins serve every compiler that builds this
// code (clang 14 cannot use std::source_location from this standard library).
struct CallSite {
    const char* function;
    const char* file;
    int line;
};

// Whether this build checks (ZURORU_THREAD_CHECKS). Only MainThread.cpp sees the option, so
// turning it on recompiles one file.
extern const bool threadChecks;

// Logs "<function> must run on the main thread" and aborts.
[[noreturn]] void offMainThread(const CallSite& where);

// `queue` may be absent (nothing installed yet): then nothing is checked.
inline void assertMainThread(const MainQueue* queue, const char* function = __builtin_FUNCTION(),
                             const char* file = __builtin_FILE(), int line = __builtin_LINE()) {
    if (threadChecks && queue && !queue->isMainThread()) offMainThread({function, file, line});
}

}  // namespace zuroru::base
