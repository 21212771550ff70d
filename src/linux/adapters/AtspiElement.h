#pragma once
// One AT-SPI element for the Mac app host's queue. libatspi belongs to the main thread here, so
// every call hops to it and waits at most a second; a main thread that is busy longer gives no
// answer rather than a blocked queue.
#include <atspi/atspi.h>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "base/MainQueue.h"
#include "platform/AccessibleWindows.h"

namespace zuroru::adapters {

inline constexpr auto kAtspiMainWait = std::chrono::seconds(1);

// Runs `work` on the main thread and waits for its result at most kAtspiMainWait.
template <class T>
std::optional<T> onMain(base::MainQueue& main, std::function<T()> work) {
    if (main.isMainThread()) return work();
    struct Shared {
        std::mutex mutex;
        std::condition_variable done;
        std::optional<T> result;
    };
    auto shared = std::make_shared<Shared>();
    main.post([shared, work] {
        T value = work();
        std::lock_guard lock(shared->mutex);
        shared->result = std::move(value);
        shared->done.notify_all();
    });
    std::unique_lock lock(shared->mutex);
    shared->done.wait_for(lock, kAtspiMainWait, [&] { return shared->result.has_value(); });
    return shared->result;
}

class AtspiElement : public platform::AccessibleWindow {
  public:
    // Takes over one reference of `accessible` (released on the main thread).
    AtspiElement(base::MainQueue& main, AtspiAccessible* accessible)
        : main_(main), a_(accessible) {}
    ~AtspiElement() override;

    std::optional<platform::Rect> frame() override;
    std::optional<std::vector<Ptr>> children() override;
    std::string role() override;
    std::vector<std::string> actions() override;
    bool perform(const std::string& action) override;
    Ptr editableAncestor() override;
    bool focus() override;
    std::optional<int64_t> caretIndex() override;
    std::optional<int64_t> indexAt(double x, double y) override;
    bool setCaret(int64_t index) override;
    bool insertText(const std::string& text) override;
    Ptr scrollBar(bool vertical) override;
    std::optional<double> value() override;
    bool setValue(double v) override;
    Ptr focusedElement() override;

  private:
    // Runs `work` with the element on the main thread; `fallback` when it gives no answer.
    template <class T>
    T ask(T fallback, std::function<T(AtspiAccessible*)> work);
    // On the main thread; takes the reference.
    static Ptr wrap(base::MainQueue& main, AtspiAccessible* accessible);

    base::MainQueue& main_;
    AtspiAccessible* a_;
};

}  // namespace zuroru::adapters
