#include "linux/adapters/atspi/AtspiElement.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace zuroru::adapters {

namespace {

constexpr int kSearchBudget = 4000;  // elements looked at when searching a window
constexpr int kAncestorDepth = 30;
constexpr int kHitTestCharacters = 4000;

bool hasState(AtspiAccessible* a, AtspiStateType state) {
    AtspiStateSet* states = atspi_accessible_get_state_set(a);
    if (!states) return false;
    const bool has = atspi_state_set_contains(states, state);
    g_object_unref(states);
    return has;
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
    AtspiEditableText* e = atspi_accessible_get_editable_text_iface(a);
    if (!e) return false;
    g_object_unref(e);
    return hasState(a, ATSPI_STATE_EDITABLE);
}

}  // namespace

AtspiElement::~AtspiElement() {
    main_.post([a = a_] { g_object_unref(a); });
}

template <class T>
T AtspiElement::ask(T fallback, std::function<T(AtspiAccessible*)> work) {
    auto r = main_.callWithin<T>(kAtspiMainWait, [a = a_, work] { return work(a); });
    return r ? std::move(*r) : fallback;
}

platform::AccessibleElement::Ptr AtspiElement::wrap(base::MainQueue& main,
                                                    AtspiAccessible* accessible) {
    if (!accessible) return nullptr;
    return std::make_shared<AtspiElement>(main, accessible);
}

std::optional<platform::Rect> AtspiElement::frame() {
    return ask<std::optional<platform::Rect>>(std::nullopt, [](AtspiAccessible* a) {
        std::optional<platform::Rect> rect;
        AtspiComponent* component = atspi_accessible_get_component_iface(a);
        if (!component) return rect;
        GError* error = nullptr;
        AtspiRect* e = atspi_component_get_extents(component, ATSPI_COORD_TYPE_SCREEN, &error);
        if (e)
            rect = platform::Rect{double(e->x), double(e->y), double(e->width), double(e->height)};
        g_free(e);
        g_clear_error(&error);
        g_object_unref(component);
        return rect;
    });
}

std::optional<std::vector<platform::AccessibleElement::Ptr>> AtspiElement::children() {
    using List = std::optional<std::vector<Ptr>>;
    return ask<List>(std::nullopt, [&main = main_](AtspiAccessible* a) -> List {
        GError* error = nullptr;
        const gint count = atspi_accessible_get_child_count(a, &error);
        if (error) {
            g_error_free(error);
            return std::nullopt;
        }
        std::vector<Ptr> out;
        for (gint i = 0; i < count; ++i)
            if (auto child = wrap(main, atspi_accessible_get_child_at_index(a, i, nullptr)))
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
                gchar* name = atspi_accessible_get_role_name(a, nullptr);
                std::string word = name ? name : "";
                g_free(name);
                return word;
            }
        }
    });
}

std::vector<std::string> AtspiElement::actions() {
    return ask<std::vector<std::string>>({}, [](AtspiAccessible* a) {
        std::vector<std::string> out;
        AtspiAction* action = atspi_accessible_get_action_iface(a);
        if (!action) return out;
        const gint count = atspi_action_get_n_actions(action, nullptr);
        for (gint i = 0; i < count; ++i) {
            gchar* name = atspi_action_get_action_name(action, i, nullptr);
            std::string word = isPressAction(name) ? "AXPress" : name ? name : "";
            g_free(name);
            if (std::find(out.begin(), out.end(), word) == out.end()) out.push_back(word);
        }
        g_object_unref(action);
        return out;
    });
}

bool AtspiElement::perform(const std::string& wanted) {
    return ask<bool>(false, [wanted](AtspiAccessible* a) {
        AtspiAction* action = atspi_accessible_get_action_iface(a);
        if (!action) return false;
        bool done = false;
        const gint count = atspi_action_get_n_actions(action, nullptr);
        for (gint i = 0; i < count && !done; ++i) {
            gchar* name = atspi_action_get_action_name(action, i, nullptr);
            const bool match = wanted == "AXPress" ? isPressAction(name) : name && wanted == name;
            g_free(name);
            if (match) done = atspi_action_do_action(action, i, nullptr);
        }
        g_object_unref(action);
        return done;
    });
}

platform::AccessibleElement::Ptr AtspiElement::editableAncestor() {
    return ask<Ptr>(nullptr, [&main = main_](AtspiAccessible* a) -> Ptr {
        AtspiAccessible* at = atspi_accessible_get_parent(a, nullptr);
        for (int depth = 0; at && depth < kAncestorDepth; ++depth) {
            if (isEditableText(at)) return wrap(main, at);
            AtspiAccessible* parent = atspi_accessible_get_parent(at, nullptr);
            g_object_unref(at);
            at = parent;
        }
        if (at) g_object_unref(at);
        return nullptr;
    });
}

bool AtspiElement::focus() {
    return ask<bool>(false, [](AtspiAccessible* a) {
        AtspiComponent* component = atspi_accessible_get_component_iface(a);
        if (!component) return false;
        const bool done = atspi_component_grab_focus(component, nullptr);
        g_object_unref(component);
        return done;
    });
}

std::optional<int64_t> AtspiElement::caretIndex() {
    return ask<std::optional<int64_t>>(std::nullopt, [](AtspiAccessible* a) {
        std::optional<int64_t> index;
        AtspiText* text = atspi_accessible_get_text_iface(a);
        if (!text) return index;
        // The end of the selection when there is one, else the caret.
        if (atspi_text_get_n_selections(text, nullptr) > 0) {
            AtspiRange* r = atspi_text_get_selection(text, 0, nullptr);
            if (r) index = std::max(r->start_offset, r->end_offset);
            g_free(r);
        } else {
            GError* error = nullptr;
            const gint caret = atspi_text_get_caret_offset(text, &error);
            if (!error && caret >= 0) index = caret;
            g_clear_error(&error);
        }
        g_object_unref(text);
        return index;
    });
}

std::optional<int64_t> AtspiElement::indexAt(double x, double y) {
    // Hit-tested with the characters' own boxes: the bus's offset-at-point is wrong for
    // single-line entries.
    return ask<std::optional<int64_t>>(std::nullopt, [x, y](AtspiAccessible* a) {
        std::optional<int64_t> index;
        AtspiText* text = atspi_accessible_get_text_iface(a);
        if (!text) return index;
        const gint count = atspi_text_get_character_count(text, nullptr);
        std::optional<int64_t> afterLastOnLine;
        for (gint i = 0; i < std::min(count, kHitTestCharacters) && !index; ++i) {
            AtspiRect* e =
                atspi_text_get_character_extents(text, i, ATSPI_COORD_TYPE_SCREEN, nullptr);
            if (e && e->height > 0 && y >= e->y && y < e->y + e->height) {
                if (x < e->x + e->width / 2.0)
                    index = i;
                else
                    afterLastOnLine = i + 1;
            }
            g_free(e);
        }
        g_object_unref(text);
        if (!index) index = afterLastOnLine.value_or(count);
        return index;
    });
}

bool AtspiElement::setCaret(int64_t index) {
    return ask<bool>(false, [index](AtspiAccessible* a) {
        AtspiText* text = atspi_accessible_get_text_iface(a);
        if (!text) return false;
        const bool done = atspi_text_set_caret_offset(text, gint(index), nullptr);
        g_object_unref(text);
        return done;
    });
}

bool AtspiElement::insertText(const std::string& inserted) {
    return ask<bool>(false, [inserted](AtspiAccessible* a) {
        AtspiEditableText* editable = atspi_accessible_get_editable_text_iface(a);
        AtspiText* text = atspi_accessible_get_text_iface(a);
        bool done = false;
        if (editable && text) {
            const gint caret = std::max(0, atspi_text_get_caret_offset(text, nullptr));
            done = atspi_editable_text_insert_text(editable, caret, inserted.c_str(),
                                                   gint(inserted.size()), nullptr);
            if (done)
                atspi_text_set_caret_offset(
                    text, caret + gint(g_utf8_strlen(inserted.c_str(), gssize(inserted.size()))),
                    nullptr);
        }
        if (editable) g_object_unref(editable);
        if (text) g_object_unref(text);
        return done;
    });
}

platform::AccessibleElement::Ptr AtspiElement::scrollBar(bool vertical) {
    return ask<Ptr>(nullptr, [&main = main_, vertical](AtspiAccessible* a) -> Ptr {
        const gint count = atspi_accessible_get_child_count(a, nullptr);
        for (gint i = 0; i < count; ++i) {
            AtspiAccessible* child = atspi_accessible_get_child_at_index(a, i, nullptr);
            if (!child) continue;
            if (atspi_accessible_get_role(child, nullptr) == ATSPI_ROLE_SCROLL_BAR &&
                hasState(child, vertical ? ATSPI_STATE_VERTICAL : ATSPI_STATE_HORIZONTAL))
                return wrap(main, child);
            g_object_unref(child);
        }
        return nullptr;
    });
}

std::optional<double> AtspiElement::value() {
    return ask<std::optional<double>>(std::nullopt, [](AtspiAccessible* a) {
        std::optional<double> v;
        AtspiValue* value = atspi_accessible_get_value_iface(a);
        if (!value) return v;
        if (auto r = range(value))
            v = (atspi_value_get_current_value(value, nullptr) - r->first) / (r->second - r->first);
        g_object_unref(value);
        return v;
    });
}

bool AtspiElement::setValue(double v) {
    return ask<bool>(false, [v](AtspiAccessible* a) {
        AtspiValue* value = atspi_accessible_get_value_iface(a);
        if (!value) return false;
        bool done = false;
        if (auto r = range(value))
            done = atspi_value_set_current_value(value, r->first + v * (r->second - r->first),
                                                 nullptr);
        g_object_unref(value);
        return done;
    });
}

platform::AccessibleElement::Ptr AtspiElement::focusedElement() {
    // The element with the focus; a window that is not active reports none, so then the first
    // editable text element on show (where the window's focus usually rests).
    return ask<Ptr>(nullptr, [&main = main_](AtspiAccessible* root) -> Ptr {
        AtspiAccessible* editable = nullptr;
        std::vector<AtspiAccessible*> stack{ATSPI_ACCESSIBLE(g_object_ref(root))};
        AtspiAccessible* found = nullptr;
        for (int budget = kSearchBudget; !stack.empty() && budget > 0 && !found; --budget) {
            AtspiAccessible* at = stack.back();
            stack.pop_back();
            if (hasState(at, ATSPI_STATE_FOCUSED) && isEditableText(at)) {
                found = at;
                break;
            }
            if (!editable && isEditableText(at) && hasState(at, ATSPI_STATE_SHOWING))
                editable = ATSPI_ACCESSIBLE(g_object_ref(at));
            const gint count = atspi_accessible_get_child_count(at, nullptr);
            for (gint i = count - 1; i >= 0; --i)
                if (auto* child = atspi_accessible_get_child_at_index(at, i, nullptr))
                    stack.push_back(child);
            g_object_unref(at);
        }
        for (auto* left : stack) g_object_unref(left);
        if (found) {
            if (editable) g_object_unref(editable);
            return wrap(main, found);
        }
        return wrap(main, editable);
    });
}

}  // namespace zuroru::adapters
