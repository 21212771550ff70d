#pragma once
// The waits in poll() that a thread sat out to their end with nothing to do: each is a wake-up
// by a timer, not by work. Counted while a PollWaits lives, on the thread that made it; the
// integration tests' binary puts its own poll() before the C library's to count them.
#include <vector>

namespace zuroru::testsupport {

class PollWaits {
  public:
    PollWaits();
    ~PollWaits();
    PollWaits(const PollWaits&) = delete;
    PollWaits& operator=(const PollWaits&) = delete;

    // The time-out (ms) of each wait that ended by it, in order. A wait of 0 ms (a look
    // without waiting) is not one.
    const std::vector<int>& timedOut() const { return timedOut_; }

    // Called by poll() for a wait that ended by its time-out.
    static void note(int timeout);

  private:
    std::vector<int> timedOut_;
    PollWaits* outer_;
};

}  // namespace zuroru::testsupport
