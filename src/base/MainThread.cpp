/*
 * Settles at build time whether thread checks run, and ends the process with the call site logged
 * when one fails.
 */
#include "base/MainThread.h"

#include <cstdlib>
#include <string>

#include "base/Log.h"

namespace zuroru::base {

#ifdef ZURORU_THREAD_CHECKS
// The header's extern declaration gives this const external linkage; without that include it would
// be local to this file.
const bool threadChecks = true;
#else
const bool threadChecks = false;
#endif

void offMainThread(const CallSite& where) {
    log(LogLevel::Error, "",
        std::string(where.function) + " must run on the main thread (" + where.file + ":" +
            std::to_string(where.line) + ")");
    std::abort();
}

}  // namespace zuroru::base
