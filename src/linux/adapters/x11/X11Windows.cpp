/*
 * Answers questions about windows by reading the properties that the window manager and the
 * clients keep on them, over GDK's Xlib connection. The root window's properties give window ids,
 * and the per-window functions take those ids one at a time. Property reads go through local
 * helpers that intern the name, read inside an ErrorTrap, copy the items and free Xlib's buffer,
 * so a window that has vanished reads like one without the property. The functions that take a
 * Window don't test display() for null, so they need an id from a live X11 display.
 */
#include "linux/adapters/x11/X11Windows.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/XRes.h>
#include <gdk/gdkx.h>

namespace zuroru::adapters::x11 {
namespace {

// Errors of requests made inside are dropped (a window closed meanwhile).
struct ErrorTrap {
    // Looked up once, so that the push and the pop reach the same display. Traps nest, and a pop
    // ends the innermost one.
    GdkDisplay* gdk = gdk_display_get_default();
    ErrorTrap() {
        if (gdk) gdk_x11_display_error_trap_push(gdk);
    }
    ~ErrorTrap() {
        if (gdk) gdk_x11_display_error_trap_pop_ignored(gdk);
    }
};

Atom atom(const char* name) {
    return XInternAtom(display(), name, False);
}

// The raw items of a property of the given type and format 32 (returned as longs by Xlib).
std::vector<unsigned long> longs(Window w, const char* name, Atom type) {
    std::vector<unsigned long> items;
    Atom actualType;
    int format;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    ErrorTrap trap;
    // The length counts 32-bit units, so at most 4096 items come back and a longer list is cut. A
    // property of another type yields no items.
    if (XGetWindowProperty(display(), w, atom(name), 0, 4096, False, type, &actualType, &format,
                           &count, &after, &data) == Success &&
        data && format == 32) {
        // Xlib widens format 32 items to C longs, 8 bytes each on 64-bit Linux, so a uint32_t
        // pointer would step through them wrongly.
        auto* values = reinterpret_cast<unsigned long*>(data);
        items.assign(values, values + count);
    }
    if (data) XFree(data);
    return items;
}

std::string utf8Property(Window w, const char* name) {
    Atom actualType;
    int format;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::string text;
    ErrorTrap trap;
    if (XGetWindowProperty(display(), w, atom(name), 0, 65536, False, atom("UTF8_STRING"),
                           &actualType, &format, &count, &after, &data) == Success &&
        data && format == 8)
        text.assign(reinterpret_cast<char*>(data), count);
    if (data) XFree(data);
    return text;
}

std::optional<unsigned long> cardinal(Window w, const char* name) {
    auto items = longs(w, name, XA_CARDINAL);
    if (items.empty()) return std::nullopt;
    return items[0];
}

}  // namespace

Display* display() {
    GdkDisplay* gdk = gdk_display_get_default();
    if (!gdk || !GDK_IS_X11_DISPLAY(gdk)) return nullptr;
    return GDK_DISPLAY_XDISPLAY(gdk);
}

std::optional<Window> activeWindow() {
    if (!display()) return std::nullopt;
    auto items = longs(DefaultRootWindow(display()), "_NET_ACTIVE_WINDOW", XA_WINDOW);
    if (items.empty() || items[0] == None) return std::nullopt;
    return Window(items[0]);
}

std::vector<Window> stackingTopToBottom() {
    if (!display()) return {};
    auto items = longs(DefaultRootWindow(display()), "_NET_CLIENT_LIST_STACKING", XA_WINDOW);
    // The property lists the bottom window first, so it is copied backwards: 10, 20, 30 becomes
    // 30, 20, 10.
    return std::vector<Window>(items.rbegin(), items.rend());
}

bool isOnScreen(Window w) {
    XWindowAttributes attributes{};
    {
        ErrorTrap trap;
        if (!XGetWindowAttributes(display(), w, &attributes)) return false;
    }
    if (attributes.map_state != IsViewable) return false;
    for (auto state : longs(w, "_NET_WM_STATE", XA_ATOM))
        if (state == atom("_NET_WM_STATE_HIDDEN")) return false;
    // When either property is missing, the window counts as being on the current workspace.
    // cardinal() keeps absent apart from 0, which is the first workspace.
    auto desktop = cardinal(w, "_NET_WM_DESKTOP");
    auto current = cardinal(DefaultRootWindow(display()), "_NET_CURRENT_DESKTOP");
    return !desktop || !current || *desktop == 0xFFFFFFFFul || *desktop == *current;
}

std::string windowType(Window w) {
    auto types = longs(w, "_NET_WM_WINDOW_TYPE", XA_ATOM);
    if (types.empty()) return "normal";
    std::string name;
    {
        ErrorTrap trap;
        char* text = XGetAtomName(display(), Atom(types[0]));
        if (text) {
            name = text;
            XFree(text);
        }
    }
    // _NET_WM_WINDOW_TYPE_DIALOG becomes "dialog". A name without the prefix is kept whole in
    // lower case, and a failed lookup stays empty.
    const std::string prefix = "_NET_WM_WINDOW_TYPE_";
    if (name.rfind(prefix, 0) == 0) name = name.substr(prefix.size());
    for (auto& c : name) c = char(std::tolower(static_cast<unsigned char>(c)));
    return name;
}

int64_t windowPid(Window w) {
    if (auto pid = cardinal(w, "_NET_WM_PID")) return int64_t(*pid);
    int eventBase, errorBase;
    if (!XResQueryExtension(display(), &eventBase, &errorBase)) return 0;
    // The window's id is enough to find the client that made it, and the mask asks for that
    // client's process id alone.
    XResClientIdSpec spec{w, XRES_CLIENT_ID_PID_MASK};
    long count = 0;
    XResClientIdValue* values = nullptr;
    int64_t pid = 0;
    ErrorTrap trap;
    if (XResQueryClientIds(display(), 1, &spec, &count, &values) == Success) {
        for (long i = 0; i < count; ++i)
            if (XResGetClientIdType(&values[i]) == XRES_CLIENT_ID_PID)
                pid = XResGetClientPid(&values[i]);
        XResClientIdsDestroy(count, values);
    }
    return pid > 0 ? pid : 0;
}

std::string windowTitle(Window w) {
    std::string title = utf8Property(w, "_NET_WM_NAME");
    if (!title.empty()) return title;
    XTextProperty property{};
    ErrorTrap trap;
    if (!XGetWMName(display(), w, &property) || !property.value) return "";
    // A positive result below counts characters that could not be converted, so >= Success keeps
    // such partial titles and rejects the negative error codes.
    char** list = nullptr;
    int count = 0;
    // Converts STRING (Latin-1) and COMPOUND_TEXT titles to UTF-8.
    if (Xutf8TextPropertyToTextList(display(), &property, &list, &count) >= Success && list &&
        count > 0)
        title = list[0];
    if (list) XFreeStringList(list);
    XFree(property.value);
    return title;
}

WindowClass windowClass(Window w) {
    XClassHint hint{};
    WindowClass result;
    ErrorTrap trap;
    // Xlib allocates the two strings separately, so each is copied and then freed. On failure both
    // fields stay empty.
    if (XGetClassHint(display(), w, &hint)) {
        if (hint.res_name) result.instance = hint.res_name;
        if (hint.res_class) result.className = hint.res_class;
        if (hint.res_name) XFree(hint.res_name);
        if (hint.res_class) XFree(hint.res_class);
    }
    return result;
}

std::string gtkApplicationID(Window w) {
    return utf8Property(w, "_GTK_APPLICATION_ID");
}

}  // namespace zuroru::adapters::x11
