#pragma once
// A dialog that comes up by itself takes the keyboard from whatever the person was typing into.
// The keys that activate (Return, Enter, space) are dropped in its first moments, so a Return
// meant for a password field elsewhere cannot answer it.
#include <gtk/gtk.h>

#include <chrono>

#include "base/Clock.h"

namespace zuroru::adapters {

inline constexpr std::chrono::milliseconds keyGuardSpan{500};

// Drops the activating key presses `window` gets until `span` has passed on `clock` from now.
void ignoreKeysAtFirst(GtkWidget* window, const base::Clock& clock,
                       std::chrono::milliseconds span = keyGuardSpan);

}  // namespace zuroru::adapters
