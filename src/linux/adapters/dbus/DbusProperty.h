#pragma once
// One boolean property of a D-Bus object, read at once with a time limit; the service is never
// started for it.
#include <gio/gio.h>

#include <optional>

namespace zuroru::adapters {

// Absent when the bus, the service or the property is missing, or the value is no boolean.
std::optional<bool> booleanProperty(GBusType bus, const char* name, const char* path,
                                    const char* interface, const char* property, int timeoutMs);

}  // namespace zuroru::adapters
