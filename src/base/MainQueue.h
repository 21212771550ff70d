#pragma once
// The main thread's work queue. Production posts to the GTK main loop; unit tests drain a
// manual queue by hand. Everything that touches windows or the shared state store runs here.
#include <chrono>
#include <functional>

namespace zuroru::base {

class MainQueue {
  public:
    using Work = std::function<void()>;
    virtual ~MainQueue() = default;

    // Runs `work` on the main thread soon, after work already posted. Safe from any thread.
    virtual void post(Work work) = 0;
    // Runs `work` on the main thread after `delay`. Safe from any thread.
    virtual void postDelayed(std::chrono::milliseconds delay, Work work) = 0;
    virtual bool isMainThread() const = 0;

    // Runs `work` now when already on the main thread, else posts it.
    void runOrPost(Work work) {
        if (isMainThread())
            work();
        else
            post(std::move(work));
    }
};

}  // namespace zuroru::base
