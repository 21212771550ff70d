#include "base/MainThread.h"

#include <cstdlib>
#include <string>

#include "base/Log.h"

namespace zuroru::base {

void offMainThread(const std::source_location& where) {
    log(LogLevel::Error, "",
        std::string("ZuroRU: ") + where.function_name() + " must run on the main thread (" +
            where.file_name() + ":" + std::to_string(where.line()) + ")");
    std::abort();
}

}  // namespace zuroru::base
