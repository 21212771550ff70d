#pragma once
// What this machine offers the web engine's sandbox: its tools where the engine runs them from,
// and a trial run of bwrap with the namespaces the engine asks for.
#include "web/WebSandbox.h"

namespace zuroru::shell {

WebSandbox::Probe probeWebSandbox();

}  // namespace zuroru::shell
