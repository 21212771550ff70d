/*
 * Wraps one XCB connection in blocking calls: each query sends a request, waits for its reply and
 * turns a failed one into an empty value. Property reads first turn the name into an atom, and
 * title, class and process id are built on those reads. Atoms and their names are cached in two
 * maps that the methods change without locking, which is why the caller has to hold the mutex. The
 * constructor sets conn_ only once a screen is found, and the queries need that connection.
 */
#include "linux/adapters/x11/XcbDisplay.h"

#include <xcb/res.h>

#include <cstdlib>
#include <memory>

namespace zuroru::adapters {

namespace {}  // namespace

XcbDisplay::XcbDisplay() {
    int screen = 0;
    xcb_connection_t* c = xcb_connect(nullptr, &screen);
    // xcb_connect hands back an object even when connecting failed, and that object still has to
    // be disconnected.
    if (!c || xcb_connection_has_error(c)) {
        if (c) xcb_disconnect(c);
        return;
    }
    auto it = xcb_setup_roots_iterator(xcb_get_setup(c));
    // The display name picks the screen: ":0.1" gives 1, so the iterator moves one step. A number
    // past the last screen leaves rem at 0, and the object stays without a connection.
    for (int i = 0; i < screen && it.rem; ++i) xcb_screen_next(&it);
    if (!it.rem) {
        xcb_disconnect(c);
        return;
    }
    conn_ = c;
    root_ = it.data->root;
    auto ext = xcb_get_extension_data(conn_, &xcb_res_id);
    hasRes_ = ext && ext->present;
}

XcbDisplay::~XcbDisplay() {
    if (conn_) xcb_disconnect(conn_);
}

xcb_atom_t XcbDisplay::atom(const std::string& name) {
    if (auto it = atoms_.find(name); it != atoms_.end()) return it->second;
    auto r = xcbReply(xcb_intern_atom_reply(
        conn_, xcb_intern_atom(conn_, 0, uint16_t(name.size()), name.c_str()), nullptr));
    xcb_atom_t a = r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
    // A failed lookup is not cached, so the next call asks the server again.
    if (a != XCB_ATOM_NONE) atoms_[name] = a;
    return a;
}

std::string XcbDisplay::atomName(xcb_atom_t a) {
    if (auto it = names_.find(a); it != names_.end()) return it->second;
    auto r = xcbReply(xcb_get_atom_name_reply(conn_, xcb_get_atom_name(conn_, a), nullptr));
    if (!r) return "";
    // The name in the reply has no terminating zero, so its length must be passed.
    std::string name(xcb_get_atom_name_name(r.get()), xcb_get_atom_name_name_length(r.get()));
    names_[a] = name;
    return name;
}

std::vector<uint32_t> XcbDisplay::cardinals(xcb_window_t w, const std::string& name,
                                            xcb_atom_t type) {
    auto r = xcbReply(xcb_get_property_reply(
        conn_, xcb_get_property(conn_, 0, w, atom(name), type, 0, 65536), nullptr));
    if (!r || r->format != 32) return {};
    auto* values = static_cast<uint32_t*>(xcb_get_property_value(r.get()));
    // The value length is in bytes: 12 bytes make 3 items.
    return std::vector<uint32_t>(values, values + xcb_get_property_value_length(r.get()) / 4);
}

std::optional<std::string> XcbDisplay::bytes(xcb_window_t w, const std::string& name,
                                             xcb_atom_t type) {
    auto r = xcbReply(xcb_get_property_reply(
        conn_, xcb_get_property(conn_, 0, w, atom(name), type, 0, 65536), nullptr));
    // An unset property has type NONE and gives nullopt, while one that is set but empty gives an
    // empty string.
    if (!r || r->format != 8 || r->type == XCB_ATOM_NONE) return std::nullopt;
    return std::string(static_cast<const char*>(xcb_get_property_value(r.get())),
                       xcb_get_property_value_length(r.get()));
}

std::string XcbDisplay::title(xcb_window_t w) {
    if (auto t = bytes(w, "_NET_WM_NAME", atom("UTF8_STRING")); t && !t->empty()) return *t;
    // WM_NAME is Latin-1 (STRING) or a compound text; both read well as their ASCII part.
    auto t = bytes(w, "WM_NAME");
    if (!t) return "";
    std::string out;
    for (unsigned char c : *t) {
        if (c < 0x80) {
            out += char(c);
        } else {  // Latin-1 to UTF-8
            // 0xE9 (é) becomes 0xC3 0xA9: its top two bits go into the first byte, the low six
            // into the second.
            out += char(0xC0 | (c >> 6));
            out += char(0x80 | (c & 0x3F));
        }
    }
    return out;
}

std::pair<std::string, std::string> XcbDisplay::wmClass(xcb_window_t w) {
    auto raw = bytes(w, "WM_CLASS");
    if (!raw) return {};
    std::string instance = raw->c_str();
    // The property holds two zero-terminated strings. "xterm\0XTerm\0" has 12 bytes, so the class
    // starts at 6; with "xterm\0" alone, 6 < 6 fails and the class is empty.
    std::string klass = instance.size() + 1 < raw->size() ? raw->c_str() + instance.size() + 1 : "";
    return {instance, klass};
}

int64_t XcbDisplay::pid(xcb_window_t w) {
    auto items = cardinals(w, "_NET_WM_PID", XCB_ATOM_CARDINAL);
    if (!items.empty() && items[0] > 0) return items[0];
    if (!hasRes_) return 0;
    xcb_res_client_id_spec_t spec{w, XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID};
    auto r = xcbReply(
        xcb_res_query_client_ids_reply(conn_, xcb_res_query_client_ids(conn_, 1, &spec), nullptr));
    if (!r) return 0;
    // One reply may hold several ids, so the first that is marked as a process id and carries a
    // value is taken.
    for (auto it = xcb_res_query_client_ids_ids_iterator(r.get()); it.rem;
         xcb_res_client_id_value_next(&it)) {
        if (it.data->spec.mask & XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID &&
            xcb_res_client_id_value_value_length(it.data) >= 1)
            return *xcb_res_client_id_value_value(it.data);
    }
    return 0;
}

// Polling never waits. XCB allocates each event and leaves it to the caller to free; errors of
// requests without a reply, such as the send in rootMessage, arrive here too.
void XcbDisplay::drainEvents() {
    while (xcb_generic_event_t* e = xcb_poll_for_event(conn_)) std::free(e);
}

void XcbDisplay::rootMessage(xcb_window_t w, const std::string& type, std::vector<uint32_t> data) {
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = w;
    event.type = atom(type);
    // A client message has room for five 32-bit values. Further ones are dropped, and missing ones
    // stay 0 from the initialiser.
    for (size_t i = 0; i < data.size() && i < 5; ++i) event.data.data32[i] = data[i];
    // The event goes to the root window, though it names w, because the window manager listens
    // there with the redirect mask.
    xcb_send_event(conn_, 0, root_,
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&event));
    // No reply is awaited that would push the request out, so without the flush it could sit in
    // XCB's buffer.
    xcb_flush(conn_);
}

}  // namespace zuroru::adapters
