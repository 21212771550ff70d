#pragma once
// Methods that must run on the main thread say so with assertMainThread(queue): in debug builds
// a call from another thread (a data race on state only the main thread touches) stops the
// program at once, naming the method. Release builds check nothing.
#include <source_location>

#include "base/MainQueue.h"

namespace zuroru::base {

// Logs "<function> must run on the main thread" and aborts.
[[noreturn]] void offMainThread(const std::source_location& where);

// `queue` may be absent (nothing installed yet): then nothing is checked.
inline void assertMainThread(const MainQueue* queue,
                             std::source_location where = std::source_location::current()) {
#ifndef NDEBUG
    if (queue && !queue->isMainThread()) offMainThread(where);
#else
    (void)queue;
    (void)where;
#endif
}

}  // namespace zuroru::base
