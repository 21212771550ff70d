#pragma once
// Reads what a running application shows, through the accessibility bus: whether any element of
// the application with process id `pid` is named with a text that contains `text` (a label's
// name is its text); and presses an element by its name. For gui tests of what only a person
// would read or do.
#include <sys/types.h>
#include <string>

namespace zuroru::testsupport {

bool showsText(pid_t pid, const std::string& text);
// Performs the first action (a press, a toggle) of the element named exactly `name`; false when
// there is none.
bool pressNamed(pid_t pid, const std::string& name);

}  // namespace zuroru::testsupport
