#pragma once
// Methods that must run on the main thread say so with assertMainThread(queue): in debug builds
// a call from another thread (a data race on state only the main thread touches) stops the
// program at once, naming the method. Release builds check nothing.
#include "base/MainQueue.h"

namespace zuroru::base {

// Where a check was called from. The compiler builtins serve every compiler that builds this
// code (clang 14 cannot use std::source_location from this standard library).
struct CallSite {
    const char* function;
    const char* file;
    int line;
};

// Logs "<function> must run on the main thread" and aborts.
[[noreturn]] void offMainThread(const CallSite& where);

// `queue` may be absent (nothing installed yet): then nothing is checked.
inline void assertMainThread(const MainQueue* queue, const char* function = __builtin_FUNCTION(),
                             const char* file = __builtin_FILE(), int line = __builtin_LINE()) {
#ifndef NDEBUG
    if (queue && !queue->isMainThread()) offMainThread({function, file, line});
#else
    (void)queue;
    (void)function;
    (void)file;
    (void)line;
#endif
}

}  // namespace zuroru::base
