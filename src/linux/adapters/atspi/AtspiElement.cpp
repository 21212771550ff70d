#include "linux/adapters/atspi/AtspiElement.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "linux/adapters/GErrorHolder.h"
#include "linux/adapters/GOwned.h"

namespace zuroru::adapters {

namespace {

// An element that does not answer a question reads as having no such property (no frame, no
// actions, no caret), so the bus's errors are not kept; where a call's error decides the answer
// (children, caret) it is looked at and dropped.
constexpr int kSearchBudget = 4000;  // elements looked at when searching a window
constexpr int kAncestorDepth = 30;
constexpr int kHitTestCharacters = 4000;

bool hasState(AtspiAccessible* a, AtspiStateType state) {
    GRef<AtspiStateSet> states{atspi_accessible_get_state_set(a)};
    return states && atspi_state_set_contains(states.get(), state);
}

bool isPressAction(const char* name) {
    for (const char* press : {"click", "press", "activate", "toggle", "jump"})
        if (name && std::strcmp(name, press) == 0) return true;
    return false;
}

// The range of a Value as (minimum, maximum); absent when it has no extent.
std::optional<std::pair<double, double>> range(AtspiValue* v) {
    const double low = atspi_value_get_minimum_value(v, nullptr);
    const double high = atspi_value_get_maximum_value(v, nullptr);
    if (!(high > low)) return std::nullopt;
    return std::make_pair(low, high);
}

bool isEditableText(AtspiAccessible* a) {
    GRef<AtspiEditableText> editable{atspi_accessible_get_editable_text_iface(a)};
    return editable && hasState(a, ATSPI_STATE_EDITABLE);
}

}  // namespace

AtspiElement::~AtspiElement() {
    // A raw pointer rides in the work, so no copy of it ever takes or drops a reference off the
    // main thread (work dropped at quit keeps its reference, as the bus's objects then live on).
    main_.post([a = a_.release()] { GRef<AtspiAccessible> last{a}; });
}

template <class T>
T AtspiElement::ask(T fallback, std::function<T(AtspiAccessible*)> work) {
    auto r = main_.callUntil<T>({}, kAtspiMainWait, [a = a_.get(), work] { return work(a); });
    return r ? std::move(*r) : fallback;
}

platform::AccessibleElement::Ptr AtspiElement::wrap(base::MainQueue& main,
                                                    GRef<AtspiAccessible> accessible,
                                                    AtspiCoords coords) {
    if (!accessible) return nullptr;
    return std::make_shared<AtspiElement>(main, std::move(accessible), coords);
}

AtspiCoordType AtspiElement::coordType() const {
    return coords_ == AtspiCoords::window ? ATSPI_COORD_TYPE_WINDOW : ATSPI_COORD_TYPE_SCREEN;
}

std::optional<platform::Rect> AtspiElement::frame() {
    return ask<std::optional<platform::Rect>>(std::nullopt, [type =
                                                                 coordType()](AtspiAccessible* a) {
        std::optional<platform::Rect> rect;
        GRef<AtspiComponent> component{atspi_accessible_get_component_iface(a)};
        if (!component) return rect;
        GErrorHolder error;
        GMemory<AtspiRect> e{atspi_component_get_extents(component.get(), type, error.out())};
        if (e)
            rect = platform::Rect{double(e->x), double(e->y), double(e->width), double(e->height)};
        return rect;
    });
}

std::optional<std::vector<platform::AccessibleElement::Ptr>> AtspiElement::children() {
    using List = std::optional<std::vector<Ptr>>;
    return ask<List>(std::nullopt, [&main = main_, coords = coords_](AtspiAccessible* a) -> List {
        GErrorHolder error;
        const gint count = atspi_accessible_get_child_count(a, error.out());
        if (error) return std::nullopt;
        std::vector<Ptr> out;
        for (gint i = 0; i < count; ++i)
            if (auto child = wrap(
                    main, GRef<AtspiAccessible>{atspi_accessible_get_child_at_index(a, i, nullptr)},
                    coords))
                out.push_back(child);
        return out;
    });
}

std::string AtspiElement::role() {
    return ask<std::string>("", [](AtspiAccessible* a) -> std::string {
        switch (atspi_accessible_get_role(a, nullptr)) {
            case ATSPI_ROLE_ENTRY:
            case ATSPI_ROLE_PASSWORD_TEXT:
            case ATSPI_ROLE_SPIN_BUTTON:
                return "AXTextField";
            case ATSPI_ROLE_TEXT:
                return hasState(a, ATSPI_STATE_MULTI_LINE) ? "AXTextArea" : "AXTextField";
            case ATSPI_ROLE_DOCUMENT_TEXT:
                return "AXTextArea";
            case ATSPI_ROLE_COMBO_BOX:
                return "AXComboBox";
            case ATSPI_ROLE_DOCUMENT_WEB:
                return "AXWebArea";
            case ATSPI_ROLE_FRAME:
            case ATSPI_ROLE_WINDOW:
            case ATSPI_ROLE_DIALOG:
            case ATSPI_ROLE_ALERT:
                return "AXWindow";
            case ATSPI_ROLE_PANEL:
            case ATSPI_ROLE_FILLER:
            case ATSPI_ROLE_GROUPING:
            case ATSPI_ROLE_SECTION:
                return "AXGroup";
            case ATSPI_ROLE_SCROLL_PANE:
                return "AXScrollArea";
            case ATSPI_ROLE_SCROLL_BAR:
                return "AXScrollBar";
            case ATSPI_ROLE_PUSH_BUTTON:
            case ATSPI_ROLE_TOGGLE_BUTTON:
                return "AXButton";
            case ATSPI_ROLE_INVALID:
                return "";
            default: {
                // Other roles keep the accessibility bus's own word.
                return GChars{atspi_accessible_get_role_name(a, nullptr)}.str();
            }
        }
    });
}

std::vector<std::string> AtspiElement::actions() {
    return ask<std::vector<std::string>>({}, [](AtspiAccessible* a) {
        std::vector<std::string> out;
        GRef<AtspiAction> action{atspi_accessible_get_action_iface(a)};
        if (!action) return out;
        const gint count = atspi_action_get_n_actions(action.get(), nullptr);
        for (gint i = 0; i < count; ++i) {
            GChars name{atspi_action_get_action_name(action.get(), i, nullptr)};
            std::string word = isPressAction(name.get()) ? "AXPress" : name.str();
            if (std::find(out.begin(), out.end(), word) == out.end()) out.push_back(word);
        }
        return out;
    });
}

bool AtspiElement::perform(const std::string& wanted) {
    return ask<bool>(false, [wanted](AtspiAccessible* a) {
        GRef<AtspiAction> action{atspi_accessible_get_action_iface(a)};
        if (!action) return false;
        bool done = false;
        const gint count = atspi_action_get_n_actions(action.get(), nullptr);
        for (gint i = 0; i < count && !done; ++i) {
            GChars name{atspi_action_get_action_name(action.get(), i, nullptr)};
            const bool match =
                wanted == "AXPress" ? isPressAction(name.get()) : name && wanted == name.get();
            if (match) done = atspi_action_do_action(action.get(), i, nullptr);
        }
        return done;
    });
}

platform::AccessibleElement::Ptr AtspiElement::editableAncestor() {
    return ask<Ptr>(nullptr, [&main = main_, coords = coords_](AtspiAccessible* a) -> Ptr {
        GRef<AtspiAccessible> at{atspi_accessible_get_parent(a, nullptr)};
        for (int depth = 0; at && depth < kAncestorDepth; ++depth) {
            if (isEditableText(at.get())) return wrap(main, std::move(at), coords);
            at = GRef<AtspiAccessible>{atspi_accessible_get_parent(at.get(), nullptr)};
        }
        return nullptr;
    });
}

bool AtspiElement::focus() {
    return ask<bool>(false, [](AtspiAccessible* a) {
        GRef<AtspiComponent> component{atspi_accessible_get_component_iface(a)};
        return component && atspi_component_grab_focus(component.get(), nullptr);
    });
}

std::optional<int64_t> AtspiElement::caretIndex() {
    return ask<std::optional<int64_t>>(std::nullopt, [](AtspiAccessible* a) {
        std::optional<int64_t> index;
        GRef<AtspiText> text{atspi_accessible_get_text_iface(a)};
        if (!text) return index;
        // The end of the selection when there is one, else the caret.
        if (atspi_text_get_n_selections(text.get(), nullptr) > 0) {
            GMemory<AtspiRange> r{atspi_text_get_selection(text.get(), 0, nullptr)};
            if (r) index = std::max(r->start_offset, r->end_offset);
        } else {
            GErrorHolder error;
            const gint caret = atspi_text_get_caret_offset(text.get(), error.out());
            if (!error && caret >= 0) index = caret;
        }
        return index;
    });
}

std::optional<int64_t> AtspiElement::indexAt(double x, double y) {
    // Hit-tested with the characters' own boxes: the bus's offset-at-point is wrong for
    // single-line entries.
    return ask<std::optional<int64_t>>(std::nullopt, [x, y,
                                                      type = coordType()](AtspiAccessible* a) {
        std::optional<int64_t> index;
        GRef<AtspiText> text{atspi_accessible_get_text_iface(a)};
        if (!text) return index;
        const gint count = atspi_text_get_character_count(text.get(), nullptr);
        std::optional<int64_t> afterLastOnLine;
        for (gint i = 0; i < std::min(count, kHitTestCharacters) && !index; ++i) {
            GMemory<AtspiRect> e{atspi_text_get_character_extents(text.get(), i, type, nullptr)};
            if (e && e->height > 0 && y >= e->y && y < e->y + e->height) {
                if (x < e->x + e->width / 2.0)
                    index = i;
                else
                    afterLastOnLine = i + 1;
            }
        }
        if (!index) index = afterLastOnLine.value_or(count);
        return index;
    });
}

bool AtspiElement::setCaret(int64_t index) {
    return ask<bool>(false, [index](AtspiAccessible* a) {
        GRef<AtspiText> text{atspi_accessible_get_text_iface(a)};
        return text && atspi_text_set_caret_offset(text.get(), gint(index), nullptr);
    });
}

bool AtspiElement::insertText(const std::string& inserted) {
    return ask<bool>(false, [inserted](AtspiAccessible* a) {
        GRef<AtspiEditableText> editable{atspi_accessible_get_editable_text_iface(a)};
        GRef<AtspiText> text{atspi_accessible_get_text_iface(a)};
        bool done = false;
        if (editable && text) {
            const gint caret = std::max(0, atspi_text_get_caret_offset(text.get(), nullptr));
            done = atspi_editable_text_insert_text(editable.get(), caret, inserted.c_str(),
                                                   gint(inserted.size()), nullptr);
            if (done)
                atspi_text_set_caret_offset(
                    text.get(),
                    caret + gint(g_utf8_strlen(inserted.c_str(), gssize(inserted.size()))),
                    nullptr);
        }
        return done;
    });
}

platform::AccessibleElement::Ptr AtspiElement::scrollBar(bool vertical) {
    return ask<Ptr>(
        nullptr, [&main = main_, coords = coords_, vertical](AtspiAccessible* a) -> Ptr {
            const gint count = atspi_accessible_get_child_count(a, nullptr);
            for (gint i = 0; i < count; ++i) {
                GRef<AtspiAccessible> child{atspi_accessible_get_child_at_index(a, i, nullptr)};
                if (!child) continue;
                if (atspi_accessible_get_role(child.get(), nullptr) == ATSPI_ROLE_SCROLL_BAR &&
                    hasState(child.get(), vertical ? ATSPI_STATE_VERTICAL : ATSPI_STATE_HORIZONTAL))
                    return wrap(main, std::move(child), coords);
            }
            return nullptr;
        });
}

std::optional<double> AtspiElement::value() {
    return ask<std::optional<double>>(std::nullopt, [](AtspiAccessible* a) {
        std::optional<double> v;
        GRef<AtspiValue> value{atspi_accessible_get_value_iface(a)};
        if (!value) return v;
        if (auto r = range(value.get()))
            v = (atspi_value_get_current_value(value.get(), nullptr) - r->first) /
                (r->second - r->first);
        return v;
    });
}

bool AtspiElement::setValue(double v) {
    return ask<bool>(false, [v](AtspiAccessible* a) {
        GRef<AtspiValue> value{atspi_accessible_get_value_iface(a)};
        if (!value) return false;
        auto r = range(value.get());
        return r && atspi_value_set_current_value(value.get(),
                                                  r->first + v * (r->second - r->first), nullptr);
    });
}

platform::AccessibleElement::Ptr AtspiElement::focusedElement() {
    // The element with the focus; a window that is not active reports none, so then the first
    // editable text element on show (where the window's focus usually rests).
    return ask<Ptr>(nullptr, [&main = main_, coords = coords_](AtspiAccessible* root) -> Ptr {
        GRef<AtspiAccessible> editable;
        std::vector<GRef<AtspiAccessible>> stack;
        stack.push_back(GRef<AtspiAccessible>::retain(root));
        for (int budget = kSearchBudget; !stack.empty() && budget > 0; --budget) {
            GRef<AtspiAccessible> at = std::move(stack.back());
            stack.pop_back();
            if (hasState(at.get(), ATSPI_STATE_FOCUSED) && isEditableText(at.get()))
                return wrap(main, std::move(at), coords);
            if (!editable && isEditableText(at.get()) && hasState(at.get(), ATSPI_STATE_SHOWING))
                editable = at;
            const gint count = atspi_accessible_get_child_count(at.get(), nullptr);
            for (gint i = count - 1; i >= 0; --i)
                if (GRef<AtspiAccessible> child{
                        atspi_accessible_get_child_at_index(at.get(), i, nullptr)})
                    stack.push_back(std::move(child));
        }
        return wrap(main, std::move(editable), coords);
    });
}

}  // namespace zuroru::adapters
