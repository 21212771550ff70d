#pragma once
// Reading the window manager's view of the X display (EWMH): the active window, the stacking
// list, and each window's owner process, workspace, state, type, title and class. Uses GDK's
// X connection with its error traps, since windows may vanish between two requests. Main thread
// only; everything is empty or absent without an X11 display.
#include <X11/Xlib.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zuroru::adapters::x11 {

Display* display();  // GDK's connection; null when the default display is not X11

std::optional<Window> activeWindow();
// Managed windows from top to bottom.
std::vector<Window> stackingTopToBottom();
// Mapped, not minimised and on the current workspace (or on all of them).
bool isOnScreen(Window w);
// "normal", "dialog", "desktop", "dock", ... from _NET_WM_WINDOW_TYPE ("normal" when unset).
std::string windowType(Window w);
// _NET_WM_PID, else the X-Resource extension's idea of the client's process; 0 when unknown.
int64_t windowPid(Window w);
// _NET_WM_NAME, else WM_NAME; "" when it has none.
std::string windowTitle(Window w);
struct WindowClass {
    std::string instance, className;
};
WindowClass windowClass(Window w);
// _GTK_APPLICATION_ID; "" when unset.
std::string gtkApplicationID(Window w);

}  // namespace zuroru::adapters::x11
