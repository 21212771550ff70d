/*
 * Keeps the wanted hot keys bound in one portal session and passes their presses to the handler.
 * The constructor asks for the session, its reply leads to ListShortcuts, and only the reply to
 * that makes the stage ready; keys registered earlier wait in wanted_ with bindWanted_ set. From
 * then on changes are gathered into one posted bind(), which sends the whole wanted set again. The
 * replies to listing and binding and the ShortcutsChanged signal all end in heard(), the one place
 * that replaces triggers_.
 */
#include "linux/adapters/portal/PortalGlobalShortcuts.h"

#include <algorithm>

#include "base/Log.h"
#include "base/MainQueue.h"

namespace zuroru::adapters {

namespace {

// The shortcuts a(sa{sv}) as id -> trigger_description (shortcuts without one are left out).
std::map<std::string, std::string> triggersIn(GVariant* shortcuts) {
    std::map<std::string, std::string> out;
    // Null or another type gives an empty map, which heard() relies on to clear the triggers when
    // the session closes.
    if (!shortcuts || !g_variant_is_of_type(shortcuts, G_VARIANT_TYPE("a(sa{sv})"))) return out;
    GVariantIter iter;
    g_variant_iter_init(&iter, shortcuts);
    const char* id = nullptr;
    GVariant* properties = nullptr;
    while (g_variant_iter_next(&iter, "(&s@a{sv})", &id, &properties)) {
        // The "@a{sv}" format hands out a new reference in every turn, which has to be dropped;
        // "&s" only borrows the id, so the map copies it.
        GVariantRef owned(properties);
        const char* description = nullptr;
        if (g_variant_lookup(properties, "trigger_description", "&s", &description))
            out[id] = description;
    }
    return out;
}

}  // namespace

// The modifiers come in a fixed order whatever their bits: keyK with shift and control gives
// "CTRL+SHIFT+k". Keys other than space and K give "", which registerKey() turns into unknownKey.
std::string PortalGlobalShortcuts::preferredTrigger(uint32_t keyCode, uint32_t modifiers) {
    std::string key;
    if (keyCode == space) key = "space";
    if (keyCode == keyK) key = "k";
    if (key.empty()) return "";
    std::string out;
    if (modifiers & command) out += "LOGO+";
    if (modifiers & control) out += "CTRL+";
    if (modifiers & option) out += "ALT+";
    if (modifiers & shift) out += "SHIFT+";
    return out + key;
}

PortalGlobalShortcuts::PortalGlobalShortcuts(PortalBus& bus, base::MainQueue& mainQueue,
                                             std::vector<Shortcut> shortcuts,
                                             std::function<std::string()> parentWindow)
    : bus_(bus),
      mainQueue_(mainQueue),
      shortcuts_(std::move(shortcuts)),
      parentWindow_(std::move(parentWindow)),
      requests_(bus),
      anchor_(this) {
    // The callbacks hold a weak handle and not this, since a reply or signal may arrive after the
    // object is gone.
    auto weak = anchor_.weak();
    activated_ = bus_.subscribe(portalObject, interface, "Activated", [weak](GVariant* p) {
        if (auto* self = weak.get()) self->activated(p);
    });
    changed_ = bus_.subscribe(portalObject, interface, "ShortcutsChanged", [weak](GVariant* p) {
        auto* self = weak.get();
        if (!self || !g_variant_is_of_type(p, G_VARIANT_TYPE("(oa(sa{sv}))"))) return;
        const char* session = nullptr;
        GVariant* shortcuts = nullptr;
        g_variant_get(p, "(&o@a(sa{sv}))", &session, &shortcuts);
        GVariantRef owned(shortcuts);
        // Until sessionCreated() has run, session_ is empty and matches no object path, so signals
        // that come earlier are dropped.
        if (session == self->session_) self->heard(shortcuts);
    });
    requests_.createSession(interface, nullptr,
                            [weak](const PortalResponse& r, const std::string& session) {
                                if (auto* self = weak.get()) self->sessionCreated(r, session);
                            });
}

PortalGlobalShortcuts::~PortalGlobalShortcuts() {
    if (stage_ == Stage::ready) closePortalSession(bus_, session_);
}

void PortalGlobalShortcuts::sessionCreated(const PortalResponse& r, const std::string& session) {
    if (!r.ok()) {
        stage_ = Stage::ended;
        base::log("the desktop gave no global shortcuts session (response " +
                  std::to_string(r.response) + (r.error.empty() ? "" : ": " + r.error) + ")");
        return;
    }
    // Set before anything else, because the Closed subscription and the ListShortcuts request
    // below both name the session by it.
    session_ = session;
    auto weak = anchor_.weak();
    closed_ = bus_.subscribe(session_, portalSessionInterface, "Closed", [weak](GVariant*) {
        auto* self = weak.get();
        if (!self) return;
        base::log("the desktop closed the global shortcuts session");
        self->stage_ = Stage::ended;
        // Null empties triggers_, so trigger() reports nothing for a session that is gone, and the
        // change callback runs if there was anything to forget.
        self->heard(nullptr);
    });
    // What the desktop has bound already (from an earlier run, say), before binding anything.
    requests_.start(
        interface, "ListShortcuts",
        [session = session_](const std::string& token) {
            GVariantBuilder options;
            g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
            g_variant_builder_add(&options, "{sv}", "handle_token",
                                  g_variant_new_string(token.c_str()));
            // g_variant_new ends the builder passed by address, so it must not be used or cleared
            // afterwards.
            return g_variant_new("(oa{sv})", session.c_str(), &options);
        },
        [weak](PortalResponse listed) {
            if (auto* self = weak.get()) self->listed(listed);
        });
}

void PortalGlobalShortcuts::listed(const PortalResponse& r) {
    // The session may have closed while the list was on its way; without this check a late reply
    // would bring an ended stage back to ready.
    if (stage_ != Stage::starting) return;
    // Ready even when listing failed: allListed is then false, so the keys wanted so far are bound
    // without knowing what the desktop had.
    stage_ = Stage::ready;
    GVariantRef shortcuts = r.result("shortcuts", G_VARIANT_TYPE("a(sa{sv})"));
    if (r.ok()) heard(shortcuts.get());
    // Bound before: binding again at every start could ask the user every time.
    bool allListed = r.ok() && std::all_of(wanted_.begin(), wanted_.end(), [&](const auto& w) {
                         const Shortcut* s = byNumber(w.first);
                         return s && triggers_.contains(s->id);
                     });
    // Only the ids are compared, not the triggers: with two keys wanted and both ids listed
    // nothing is sent, with one of them missing both are bound again.
    if (allListed) bindWanted_ = false;
    bind();
}

// Success means that the key is noted, not that the desktop has bound it; that shows later through
// trigger(). Registering a number again replaces its preferred trigger.
int PortalGlobalShortcuts::registerKey(uint32_t number, uint32_t keyCode, uint32_t modifiers) {
    std::string trigger = preferredTrigger(keyCode, modifiers);
    if (!byNumber(number) || trigger.empty()) return unknownKey;
    wanted_[number] = trigger;
    wantBind();
    return 0;
}

void PortalGlobalShortcuts::unregisterKey(uint32_t number) {
    // Unregistering a number that is not wanted changes nothing, so it asks for no new bind.
    if (wanted_.erase(number)) wantBind();
}

void PortalGlobalShortcuts::wantBind() {
    // Set before the stage is checked, so that a change made while starting or while a bind is
    // posted is still seen by the next bind().
    bindWanted_ = true;
    // Once per turn of the main loop: re-registering a key (unregister, then register) or
    // both keys at start bind once.
    if (stage_ != Stage::ready || bindPosted_) return;
    bindPosted_ = true;
    auto weak = anchor_.weak();
    mainQueue_.post([weak] {
        auto* self = weak.get();
        if (!self) return;
        // Cleared before bind(), so a change made from here on can post again.
        self->bindPosted_ = false;
        self->bind();
    });
}

// Sends one request at a time. A call made while binding_ is set returns with bindWanted_ still
// true, and the reply handler calls again to pick it up. With no wanted keys nothing is sent, and
// activated() drops the presses of keys that are no longer wanted.
void PortalGlobalShortcuts::bind() {
    if (!bindWanted_ || binding_ || stage_ != Stage::ready || wanted_.empty()) return;
    bindWanted_ = false;
    binding_ = true;
    struct Entry {
        std::string id, description, trigger;
    };
    std::vector<Entry> entries;
    for (const auto& [number, trigger] : wanted_) {
        // Never null: registerKey() lets only known numbers into wanted_, and shortcuts_ is const.
        const Shortcut* s = byNumber(number);
        entries.push_back({s->id, s->description, trigger});
    }
    // Asked at each bind, so the dialog gets the window of that moment and not of construction.
    std::string parent = parentWindow_ ? parentWindow_() : "";
    auto weak = anchor_.weak();
    requests_.start(
        interface, "BindShortcuts",
        [session = session_, entries, parent](const std::string& token) {
            GVariantBuilder list;
            g_variant_builder_init(&list, G_VARIANT_TYPE("a(sa{sv})"));
            for (const auto& e : entries) {
                GVariantBuilder properties;
                g_variant_builder_init(&properties, G_VARIANT_TYPE_VARDICT);
                g_variant_builder_add(&properties, "{sv}", "description",
                                      g_variant_new_string(e.description.c_str()));
                g_variant_builder_add(&properties, "{sv}", "preferred_trigger",
                                      g_variant_new_string(e.trigger.c_str()));
                g_variant_builder_add(&list, "(sa{sv})", e.id.c_str(), &properties);
            }
            GVariantBuilder options;
            g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
            g_variant_builder_add(&options, "{sv}", "handle_token",
                                  g_variant_new_string(token.c_str()));
            return g_variant_new("(oa(sa{sv})sa{sv})", session.c_str(), &list, parent.c_str(),
                                 &options);
        },
        [weak](PortalResponse r) {
            auto* self = weak.get();
            if (!self) return;
            self->binding_ = false;
            if (r.ok()) {
                GVariantRef bound = r.result("shortcuts", G_VARIANT_TYPE("a(sa{sv})"));
                self->heard(bound.get());
            } else {
                base::log(r.response == PortalResponse::cancelled
                              ? std::string("global shortcuts: the desktop's dialog was "
                                            "cancelled")
                              : "global shortcuts could not be bound" +
                                    (r.error.empty() ? "" : ": " + r.error));
            }
            // After a refusal or a cancelled dialog bindWanted_ is still false unless a key
            // changed meanwhile, so this does not ask the user again in a loop.
            self->bind();  // a change made while the desktop was asking
        });
}

void PortalGlobalShortcuts::heard(GVariant* shortcuts) {
    auto now = triggersIn(shortcuts);
    // Equal maps stop here, so the callback runs only for a real change; a bind reply followed by
    // a ShortcutsChanged with the same content reports once.
    if (now == triggers_) return;
    triggers_ = std::move(now);
    if (triggersChanged_) triggersChanged_();
}

void PortalGlobalShortcuts::activated(GVariant* p) {
    if (!g_variant_is_of_type(p, G_VARIANT_TYPE("(osta{sv})"))) return;
    const char* session = nullptr;
    const char* id = nullptr;
    // The null places skip the timestamp and the options; session and id are borrowed from p and
    // need no freeing.
    g_variant_get(p, "(&o&st@a{sv})", &session, &id, nullptr, nullptr);
    if (session_.empty() || session != session_) return;
    const Shortcut* s = byID(id);
    // The session may still have a shortcut that was unregistered since the last bind, so wanted_
    // decides and not the desktop's list.
    if (s && wanted_.contains(s->number) && handler_) handler_(s->number);
}

// Absent for an unknown or unwanted number, and also while the desktop has given no description
// for the shortcut.
std::optional<std::string> PortalGlobalShortcuts::trigger(uint32_t number) const {
    const Shortcut* s = byNumber(number);
    if (!s || !wanted_.contains(number)) return std::nullopt;
    auto it = triggers_.find(s->id);
    if (it == triggers_.end()) return std::nullopt;
    return it->second;
}

const PortalGlobalShortcuts::Shortcut* PortalGlobalShortcuts::byID(const std::string& id) const {
    for (const auto& s : shortcuts_)
        if (s.id == id) return &s;
    return nullptr;
}

const PortalGlobalShortcuts::Shortcut* PortalGlobalShortcuts::byNumber(uint32_t number) const {
    for (const auto& s : shortcuts_)
        if (s.number == number) return &s;
    return nullptr;
}

}  // namespace zuroru::adapters
