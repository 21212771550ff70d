#include "integration/PollWaits.h"

#include <dlfcn.h>
#include <poll.h>

namespace zuroru::testsupport {

namespace {
thread_local PollWaits* current = nullptr;
}

PollWaits::PollWaits() : outer_(current) {
    current = this;
}

PollWaits::~PollWaits() {
    current = outer_;
}

void PollWaits::note(int timeout) {
    if (current) current->timedOut_.push_back(timeout);
}

}  // namespace zuroru::testsupport

// Every poll() of the process comes here first (libcurl and GLib call it through the dynamic
// linker, which finds the program's own definition before the C library's).
extern "C" int poll(struct pollfd* fds, nfds_t count, int timeout) {
    using Poll = int (*)(struct pollfd*, nfds_t, int);
    static const auto real = reinterpret_cast<Poll>(dlsym(RTLD_NEXT, "poll"));
    const int ready = real(fds, count, timeout);
    if (ready == 0 && timeout != 0) zuroru::testsupport::PollWaits::note(timeout);
    return ready;
}
