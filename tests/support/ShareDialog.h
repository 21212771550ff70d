#pragma once
// The desktop's share dialog (GNOME's portal, a GTK 4 window "Screen Share" on the
// accessibility bus), answered as a person would: the app's window picked in the list through
// its selection interface, "Remember this selection" checked (else the portal gives no restore
// token), then "Share".
#include <string>

namespace zuroru::testsupport {

// Waits (generously) for the dialog and shares the window named `app`; false when it never
// came or could not be answered.
bool shareInDialog(const std::string& app);
// Whether the dialog is on screen now.
bool shareDialogShown();

}  // namespace zuroru::testsupport
