#pragma once
// The accessibility elements of an application's windows (AT-SPI on Linux). Any thread; calls
// are bounded in time. An element answers only what its interfaces offer: the defaults are an
// element that offers nothing.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zuroru::platform {

struct Rect {
    double x = 0, y = 0, w = 0, h = 0;
    bool operator==(const Rect&) const = default;
};

class AccessibleElement {
  public:
    using Ptr = std::shared_ptr<AccessibleElement>;
    virtual ~AccessibleElement() = default;
    // Position and size in screen points, or in points from its window's top-left corner where
    // the elements' windows say so (AccessibleWindows::windowRelative); absent when the
    // element no longer answers. An element that is not drawn (its window is on another
    // workspace) has a size but x and y are NaN.
    virtual std::optional<Rect> frame() = 0;
    // The children in order; absent when they cannot be read.
    virtual std::optional<std::vector<Ptr>> children() { return std::nullopt; }
    // The role in the host's words: "AXTextField", "AXTextArea", "AXComboBox", "AXWebArea",
    // "AXWindow", "AXGroup", "AXScrollArea", "AXScrollBar", "AXButton", ...; "" when unread.
    virtual std::string role() { return ""; }
    // The actions offered; a press, click or activation is named "AXPress".
    virtual std::vector<std::string> actions() { return {}; }
    virtual bool perform(const std::string&) { return false; }
    // The nearest editable text element holding this one; null when there is none.
    virtual Ptr editableAncestor() { return nullptr; }
    virtual bool focus() { return false; }
    // Text: the end of the selection (the caret), the character index at a point (in the
    // frames' coordinates), and placing the caret.
    virtual std::optional<int64_t> caretIndex() { return std::nullopt; }
    virtual std::optional<int64_t> indexAt(double, double) { return std::nullopt; }
    virtual bool setCaret(int64_t) { return false; }
    // Inserts text at the caret of an editable element and moves the caret after it.
    virtual bool insertText(const std::string&) { return false; }
    // A scroll area's bar; null when it has none.
    virtual Ptr scrollBar(bool /*vertical*/) { return nullptr; }
    // A scroll bar's position, 0 at the start and 1 at the end.
    virtual std::optional<double> value() { return std::nullopt; }
    virtual bool setValue(double) { return false; }
};

class AccessibleWindow : public AccessibleElement {
  public:
    // The element holding the keyboard focus inside this window; null when none does.
    virtual Ptr focusedElement() { return nullptr; }
};

class AccessibleWindows {
  public:
    virtual ~AccessibleWindows() = default;
    // Whether the elements' frames are relative to their window (a display that tells its
    // clients nothing of where their windows stand, as Wayland) rather than screen points.
    virtual bool windowRelative() const { return false; }
    // The application's windows, then its focused and its active window (duplicates allowed).
    virtual std::vector<std::shared_ptr<AccessibleWindow>> windowsOf(int64_t pid) = 0;
};

}  // namespace zuroru::platform
