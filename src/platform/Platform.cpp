/*
 * Holds the process's one Services table: install copies over it whole, services reads it.
 */
#include "platform/Platform.h"

namespace zuroru::platform {
namespace {
Services& installed() {
    static Services s;
    return s;
}
}  // namespace

const Services& services() {
    return installed();
}
void install(const Services& s) {
    installed() = s;
}

}  // namespace zuroru::platform
