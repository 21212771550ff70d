#pragma once
// Answers the desktop's share dialogs as a person would, over the accessibility bus: the GTK 4
// windows of the GNOME portal backend that a ScreenCast or RemoteDesktop Start opens.
//   "Screen Share":   a list of windows, each item named by its app's id ("gtk3-widget-factory"),
//                     and the buttons Cancel and Share (disabled until an item is selected);
//   "Remote desktop": the same list, the check box "Allow remote interaction" (off at first)
//                     and the same buttons.
// Each call waits up to `deadline` for the dialog (it may open after the call), does what a
// person does (selects the item through the list's selection, sets the check box, presses the
// button) and returns once the dialog has closed. On failure it returns false and, when `why`
// is given, says what it found instead. The person is a process of its own
// (zuroru-portal-dialog), so its accessibility calls never meet the caller's: a test may start
// the request, answer the dialog from another thread while its main loop serves the portal,
// or answer it, then run its loop for the portal's Response.
#include <chrono>
#include <string>

namespace zuroru::testsupport {

bool answerShareDialog(const std::string& itemName, std::chrono::seconds deadline,
                       std::string* why = nullptr);
bool cancelShareDialog(std::chrono::seconds deadline, std::string* why = nullptr);

bool answerRemoteDesktopDialog(const std::string& itemName, bool allowInput,
                               std::chrono::seconds deadline, std::string* why = nullptr);
bool cancelRemoteDesktopDialog(std::chrono::seconds deadline, std::string* why = nullptr);

// Whether a share or remote-desktop dialog shows now (a test that expects none, say after a
// restore token, checks this once the portal answered).
bool shareDialogShowing();
// How many windows (its dialogs) the portal's backend has open: counted, never looked into, so
// safe while one closes.
int portalDialogWindows();

}  // namespace zuroru::testsupport
