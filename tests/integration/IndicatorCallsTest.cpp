// Which calls of a StatusNotifier host the tray reacts to: read from the D-Bus messages as the
// session bus delivers them.
#include "linux/shell/menus/IndicatorCalls.h"

#include <gtest/gtest.h>

#include <string>

using zuroru::shell::IndicatorCalls;

namespace {

GVariant* event(const char* id) {
    return g_variant_new("(isv@u)", 0, id, g_variant_new_int32(0), g_variant_new_uint32(0));
}

std::string printed(GVariant* v) {
    if (!v) return "";
    gchar* text = g_variant_print(v, FALSE);
    std::string out = text;
    g_free(text);
    return out;
}

}  // namespace

TEST(IndicatorCallsTest, TheSecondaryActivationAndEveryKindOfAboutToShow) {
    using Call = IndicatorCalls::Call;
    const char* item = "org.kde.StatusNotifierItem";
    const char* menu = "com.canonical.dbusmenu";
    GVariantBuilder group;
    g_variant_builder_init(&group, G_VARIANT_TYPE("a(isvu)"));
    g_variant_builder_add_value(&group, event("clicked"));
    g_variant_builder_add_value(&group, event("opened"));
    GVariantBuilder clicks;
    g_variant_builder_init(&clicks, G_VARIANT_TYPE("a(isvu)"));
    g_variant_builder_add_value(&clicks, event("clicked"));
    const struct {
        const char* interface;
        const char* member;
        GVariant* body;
        Call expected;
    } cases[] = {
        {item, "SecondaryActivate", g_variant_new("(ii)", 0, 0), Call::secondaryActivate},
        {item, "XAyatanaSecondaryActivate", g_variant_new("(u)", 0u), Call::secondaryActivate},
        {item, "Activate", g_variant_new("(ii)", 0, 0), Call::other},
        {menu, "AboutToShow", g_variant_new("(i)", 0), Call::aboutToShow},
        {menu, "AboutToShowGroup", g_variant_new_parsed("([0, 7],)"), Call::aboutToShow},
        {menu, "Event", event("opened"), Call::aboutToShow},
        {menu, "Event", event("clicked"), Call::other},
        {menu, "EventGroup", g_variant_new("(a(isvu))", &group), Call::aboutToShow},
        {menu, "EventGroup", g_variant_new("(a(isvu))", &clicks), Call::other},
        {menu, "Event", g_variant_new("(s)", "opened"), Call::other},  // not an event's shape
        {menu, "GetLayout", nullptr, Call::other},
        {"org.example.Other", "AboutToShow", g_variant_new("(i)", 0), Call::other},
    };
    for (const auto& c : cases) {
        GDBusMessage* message =
            g_dbus_message_new_method_call(":1.7", "/MenuBar", c.interface, c.member);
        if (c.body) g_dbus_message_set_body(message, c.body);
        EXPECT_EQ(IndicatorCalls::kind(message), c.expected)
            << c.interface << "." << c.member << " " << printed(c.body);
        g_object_unref(message);
    }

    // A signal of the same name is no call.
    GDBusMessage* signal = g_dbus_message_new_signal("/MenuBar", menu, "AboutToShow");
    EXPECT_EQ(IndicatorCalls::kind(signal), Call::other);
    g_object_unref(signal);
}
