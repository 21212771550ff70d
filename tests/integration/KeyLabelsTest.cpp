// The keys' words against what GTK itself writes: every preset's title and the Ask key read as
// the label GTK draws for the key that is really grabbed, and for the tray's accelerator.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include "core/PlatformWords.h"
#include "linux/adapters/x11/KeybinderHotKeys.h"
#include "menus/HotKeyCenter.h"
#include "menus/HotKeyPreset.h"
#include "menus/StatusMenu.h"

using namespace zuroru;

namespace {
std::string gtkLabel(const std::string& accelerator) {
    guint key = 0;
    GdkModifierType mods{};
    gtk_accelerator_parse(accelerator.c_str(), &key, &mods);
    gchar* label = gtk_accelerator_get_label(key, mods);
    std::string text = label;
    g_free(label);
    return text;
}
}  // namespace

TEST(KeyLabelsTest, TitlesReadAsGtkLabelsTheGrabbedKeys) {
    for (const auto& p : HotKeyPreset::all()) {
        if (p == HotKeyPreset::off()) continue;
        std::string grabbed = adapters::KeybinderHotKeys::accelerator(p.keyCode, p.modifiers);
        ASSERT_FALSE(grabbed.empty()) << p.id;
        EXPECT_EQ(p.title(linuxWords()), gtkLabel(grabbed)) << p.id;
    }
    const std::string ask = HotKeyCenter::askTitle(linuxWords());
    EXPECT_EQ(ask, gtkLabel(adapters::KeybinderHotKeys::accelerator(HotKeyCenter::askKeyCode,
                                                                    HotKeyCenter::askModifiers)));
    EXPECT_EQ(ask, gtkLabel(StatusMenu::askAccelerator));  // drawn beside "Ask Vesk…"
}
