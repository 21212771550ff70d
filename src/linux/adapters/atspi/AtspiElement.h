#pragma once
// One AT-SPI element for the Mac app host's queue. libatspi belongs to the main thread here, so
// every call hops to it and waits at most a second; a main thread that is busy longer gives no
// answer rather than a blocked queue.
#include <atspi/atspi.h>

#include <functional>
#include <memory>
#include <optional>

#include "base/MainQueue.h"
#include "linux/adapters/GRef.h"
#include "platform/AccessibleWindows.h"

namespace zuroru::adapters {

// How long a call waits for the main thread.
inline constexpr std::chrono::milliseconds kAtspiMainWait{1000};

// Where elements' places are read from: the screen, or their window's top-left corner (the
// one a Wayland client knows).
enum class AtspiCoords { screen, window };

class AtspiElement : public platform::AccessibleWindow {
  public:
    // Keeps `accessible`'s reference, and releases it on the main thread.
    AtspiElement(base::MainQueue& main, GRef<AtspiAccessible> accessible,
                 AtspiCoords coords = AtspiCoords::screen)
        : main_(main), a_(std::move(accessible)), coords_(coords) {}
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
    // On the main thread; null for no element.
    static Ptr wrap(base::MainQueue& main, GRef<AtspiAccessible> accessible, AtspiCoords coords);
    AtspiCoordType coordType() const;

    base::MainQueue& main_;
    GRef<AtspiAccessible> a_;
    AtspiCoords coords_;
};

}  // namespace zuroru::adapters
