#include "linux/adapters/x11/X11DesktopWindows.h"

#include <chrono>
#include <cstdlib>
#include <memory>

namespace zuroru::adapters {

namespace {

// Layer 0 is an ordinary application window; the rest float above it or are not apps'.
int layerOf(const std::string& type) {
    if (type.empty() || type == "_NET_WM_WINDOW_TYPE_NORMAL" ||
        type == "_NET_WM_WINDOW_TYPE_DIALOG")
        return 0;
    if (type == "_NET_WM_WINDOW_TYPE_UTILITY" || type == "_NET_WM_WINDOW_TYPE_TOOLBAR" ||
        type == "_NET_WM_WINDOW_TYPE_MENU")
        return 3;
    return 8;
}

std::vector<uint32_t> longs(xcb_connection_t* c, xcb_get_property_cookie_t cookie) {
    XcbReply<xcb_get_property_reply_t> r(xcb_get_property_reply(c, cookie, nullptr), &std::free);
    if (!r || r->format != 32) return {};
    auto* v = static_cast<uint32_t*>(xcb_get_property_value(r.get()));
    return std::vector<uint32_t>(v, v + xcb_get_property_value_length(r.get()) / 4);
}

std::optional<std::string> text(xcb_connection_t* c, xcb_get_property_cookie_t cookie) {
    XcbReply<xcb_get_property_reply_t> r(xcb_get_property_reply(c, cookie, nullptr), &std::free);
    if (!r || r->format != 8 || r->type == XCB_ATOM_NONE) return std::nullopt;
    return std::string(static_cast<const char*>(xcb_get_property_value(r.get())),
                       xcb_get_property_value_length(r.get()));
}

// WM_NAME is Latin-1 (STRING) or compound text; both read well as Latin-1.
std::string latin1(const std::string& bytes) {
    std::string out;
    for (unsigned char ch : bytes) {
        if (ch < 0x80) {
            out += char(ch);
        } else {
            out += char(0xC0 | (ch >> 6));
            out += char(0x80 | (ch & 0x3F));
        }
    }
    return out;
}

}  // namespace

std::vector<uint64_t> X11DesktopWindows::stacking() {
    auto items = x_.cardinals(x_.root(), "_NET_CLIENT_LIST_STACKING", XCB_ATOM_WINDOW);
    return std::vector<uint64_t>(items.rbegin(), items.rend());  // the property is bottom to top
}

X11DesktopWindows::Facts X11DesktopWindows::facts(uint64_t id) {
    Facts f;
    if (!x_.ok()) return f;
    std::lock_guard lock(x_.mutex());
    f.pid = x_.pid(xcb_window_t(id));
    f.gtkApplicationID = x_.bytes(xcb_window_t(id), "_GTK_APPLICATION_ID").value_or("");
    auto [instance, klass] = x_.wmClass(xcb_window_t(id));
    f.wmInstance = instance;
    f.wmClass = klass;
    for (uint32_t state : x_.cardinals(xcb_window_t(id), "_NET_WM_STATE", XCB_ATOM_ATOM))
        if (state == x_.atom("_NET_WM_STATE_HIDDEN")) f.minimised = true;
    return f;
}

std::optional<std::vector<platform::WindowInfo>> X11DesktopWindows::list() {
    if (!x_.ok()) return std::nullopt;
    std::lock_guard lock(x_.mutex());
    // The frame path asks several times per request: a list a few milliseconds old will do.
    const auto now = std::chrono::steady_clock::now();
    if (cached_ && now - cachedAt_ < kReuse) return cached_;
    x_.drainEvents();
    auto* c = x_.conn();
    auto current = x_.cardinals(x_.root(), "_NET_CURRENT_DESKTOP", XCB_ATOM_CARDINAL);
    const xcb_atom_t hidden = x_.atom("_NET_WM_STATE_HIDDEN");
    const xcb_atom_t utf8 = x_.atom("UTF8_STRING");
    auto property = [&](xcb_window_t w, const char* name, xcb_atom_t type) {
        return xcb_get_property(c, 0, w, x_.atom(name), type, 0, 4096);
    };
    // Every request of every window is sent before the first answer is read (one round trip).
    struct Pending {
        xcb_window_t w;
        xcb_get_geometry_cookie_t geometry;
        xcb_translate_coordinates_cookie_t origin;
        xcb_get_window_attributes_cookie_t attributes;
        xcb_get_property_cookie_t type, pid, state, opacity, desktop, netName, wmName;
    };
    std::vector<Pending> pending;
    for (uint64_t id : stacking()) {
        auto w = xcb_window_t(id);
        pending.push_back(
            {w, xcb_get_geometry(c, w), xcb_translate_coordinates(c, w, x_.root(), 0, 0),
             xcb_get_window_attributes(c, w), property(w, "_NET_WM_WINDOW_TYPE", XCB_ATOM_ATOM),
             property(w, "_NET_WM_PID", XCB_ATOM_CARDINAL),
             property(w, "_NET_WM_STATE", XCB_ATOM_ATOM),
             property(w, "_NET_WM_WINDOW_OPACITY", XCB_ATOM_CARDINAL),
             property(w, "_NET_WM_DESKTOP", XCB_ATOM_CARDINAL), property(w, "_NET_WM_NAME", utf8),
             property(w, "WM_NAME", XCB_ATOM_ANY)});
    }
    std::vector<platform::WindowInfo> out;
    for (auto& p : pending) {
        XcbReply<xcb_get_geometry_reply_t> geometry(xcb_get_geometry_reply(c, p.geometry, nullptr),
                                                    &std::free);
        XcbReply<xcb_translate_coordinates_reply_t> origin(
            xcb_translate_coordinates_reply(c, p.origin, nullptr), &std::free);
        XcbReply<xcb_get_window_attributes_reply_t> attributes(
            xcb_get_window_attributes_reply(c, p.attributes, nullptr), &std::free);
        auto type = longs(c, p.type), pid = longs(c, p.pid), state = longs(c, p.state),
             opacity = longs(c, p.opacity), desktop = longs(c, p.desktop);
        auto netName = text(c, p.netName), wmName = text(c, p.wmName);
        if (!geometry || !origin || !attributes) continue;  // gone meanwhile
        std::string typeName = type.empty() ? "" : x_.atomName(type[0]);
        if (typeName == "_NET_WM_WINDOW_TYPE_DESKTOP" || typeName == "_NET_WM_WINDOW_TYPE_DOCK")
            continue;
        platform::WindowInfo info;
        info.id = p.w;
        info.pid = !pid.empty() && pid[0] > 0 ? pid[0] : x_.pid(p.w);
        info.layer = layerOf(typeName);
        info.x = origin->dst_x;
        info.y = origin->dst_y;
        info.w = geometry->width;
        info.h = geometry->height;
        if (!opacity.empty()) info.alpha = opacity[0] / double(0xFFFFFFFFu);
        bool here = desktop.empty() || current.empty() || desktop[0] == 0xFFFFFFFFu ||
                    desktop[0] == current[0];
        for (uint32_t s : state) info.minimised = info.minimised || s == hidden;
        info.onscreen = attributes->map_state == XCB_MAP_STATE_VIEWABLE && !info.minimised && here;
        info.title = netName && !netName->empty() ? *netName : latin1(wmName.value_or(""));
        out.push_back(std::move(info));
    }
    cached_ = out;
    cachedAt_ = now;
    return out;
}

bool X11DesktopWindows::activate(uint64_t id) {
    if (!x_.ok()) return false;
    std::lock_guard lock(x_.mutex());
    // Another workspace first, then the window itself (restored when minimised).
    auto desktop = x_.cardinals(xcb_window_t(id), "_NET_WM_DESKTOP", XCB_ATOM_CARDINAL);
    if (!desktop.empty() && desktop[0] != 0xFFFFFFFFu)
        x_.rootMessage(x_.root(), "_NET_CURRENT_DESKTOP", {desktop[0], XCB_CURRENT_TIME});
    // Source 2: a pager, which window managers obey without focus-stealing rules.
    x_.rootMessage(xcb_window_t(id), "_NET_ACTIVE_WINDOW", {2, XCB_CURRENT_TIME, 0});
    return true;
}

std::optional<uint64_t> X11DesktopWindows::activeWindow() {
    if (!x_.ok()) return std::nullopt;
    std::lock_guard lock(x_.mutex());
    auto active = x_.cardinals(x_.root(), "_NET_ACTIVE_WINDOW", XCB_ATOM_WINDOW);
    if (active.empty() || active[0] == 0) return std::nullopt;
    return active[0];
}

bool X11DesktopWindows::close(uint64_t id) {
    if (!x_.ok()) return false;
    std::lock_guard lock(x_.mutex());
    x_.rootMessage(xcb_window_t(id), "_NET_CLOSE_WINDOW", {XCB_CURRENT_TIME, 2});
    return true;
}

void X11DesktopWindows::setMonitors(std::vector<Monitor> monitors) {
    std::lock_guard lock(monitorsMutex_);
    monitors_ = std::move(monitors);
}

double X11DesktopWindows::scaleAt(double x, double y) {
    std::lock_guard lock(monitorsMutex_);
    for (const auto& m : monitors_)
        if (x >= m.x && y >= m.y && x < m.x + m.w && y < m.y + m.h) return m.scale;
    return monitors_.empty() ? 1 : monitors_.front().scale;
}

}  // namespace zuroru::adapters
