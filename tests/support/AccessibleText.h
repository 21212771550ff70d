#pragma once
// Reads what a running application shows, through the accessibility bus: whether any element of
// the application with process id `pid` is named with a text that contains `text` (a label's
// name is its text). For gui tests of texts that only a person would read.
#include <sys/types.h>
#include <string>

namespace zuroru::testsupport {

bool showsText(pid_t pid, const std::string& text);

}  // namespace zuroru::testsupport
