/*
 * Looks the keysym up in the default display's keymap inside a call on the main queue; a missing
 * display, keymap, entry or answer all come out as false.
 */
#include "linux/adapters/gtk/GdkKeyLayout.h"

#include <gdk/gdk.h>

#include "linux/adapters/GOwned.h"

namespace zuroru::adapters {

bool GdkKeyLayout::has(uint32_t keysym) {
    auto found = main_.callUntil<bool>({}, std::chrono::milliseconds(1000), [keysym] {
        GdkDisplay* display = gdk_display_get_default();
        GdkKeymap* keymap = display ? gdk_keymap_get_for_display(display) : nullptr;
        GdkKeymapKey* keys = nullptr;
        gint count = 0;
        if (!keymap || !gdk_keymap_get_entries_for_keyval(keymap, keysym, &keys, &count))
            return false;
        // GDK allocates the array for the caller, so it is owned here and freed as the lambda
        // returns.
        GMemory<GdkKeymapKey> owned{keys};
        return count > 0;
    });
    return found.value_or(false);
}

}  // namespace zuroru::adapters
