#pragma once
// The names the application's parts announce changes under, through base::NotificationCenter.
namespace zuroru {

// The session token was stored or removed.
inline constexpr const char* veskAuthChanged = "veskAuthChanged";
// Sign-in or sign-out finished: the page's session changed.
inline constexpr const char* veskSessionChanged = "veskSessionChanged";
// The chat page is to load again.
inline constexpr const char* veskReload = "veskReload";
// The apps the person allowed the page to see or use changed.
inline constexpr const char* veskDesktopAppGrantsChanged = "veskDesktopAppGrantsChanged";
// The desktop chose other keys for the hot keys (where the desktop, not the preset, decides).
inline constexpr const char* veskHotKeysChanged = "veskHotKeysChanged";

}  // namespace zuroru
