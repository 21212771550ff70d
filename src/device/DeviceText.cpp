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

std::optional<std::string> decodeText(std::string_view bytes, bool cut) {
    if (bytes.empty()) return std::string();
    if (bytes.substr(0, binaryScanBytes).find('\0') != std::string_view::npos) return std::nullopt;
    for (size_t k = 0; k <= (cut ? 3u : 0u) && k < bytes.size(); ++k) {
        auto head = bytes.substr(0, bytes.size() - k);
        if (base::isValidUtf8(head)) return std::string(head);
    }
    return std::nullopt;
}

std::optional<std::string> stringArg(const nlohmann::json& args, const char* name) {
    auto it = args.find(name);
    if (it == args.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

}  // namespace zuroru::device
