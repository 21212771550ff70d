#pragma once
// What the session's services say about the screen, whatever the display: locked (logind's
// LockedHint of this session, else the session's screensaver) and whether the accessibility
// bus answers. Each is a bounded D-Bus call; a missing service reads as "no". Any thread.
namespace zuroru::adapters {

bool sessionLocked();
bool accessibilityBusAnswers();

}  // namespace zuroru::adapters
