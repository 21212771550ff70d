#include "device/DeviceText.h"

#include <glib.h>

#include "base/Utf8.h"

namespace zuroru::device {

std::string validText(std::string text) {
    if (base::isValidUtf8(text)) return text;
    gchar* valid = g_utf8_make_valid(text.data(), gssize(text.size()));
    std::string result(valid);
    g_free(valid);
    return result;
}

}  // namespace zuroru::device
