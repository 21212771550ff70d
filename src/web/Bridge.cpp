/*
 * Produces the script text that is injected into the page. script() walks the embedded bridge
 * template once and puts a value in place of each name it knows, with native strings first turned
 * into literals by jsString(). The integration script is handed out as embedded, with nothing
 * filled in.
 */
#include "web/Bridge.h"

#include <algorithm>
#include <iterator>
#include <utility>

#include <nlohmann/json.hpp>

#include "web/EmbeddedText.h"

namespace zuroru {

namespace {

// The search resumes after the inserted value. Replacing "/" with "\/" puts a new "/" into the
// text, and searching from `at` again would find it forever.
void replaceAll(std::string& text, std::string_view key, std::string_view value) {
    for (size_t at = text.find(key); at != std::string::npos;
         at = text.find(key, at + value.size()))
        text.replace(at, key.size(), value);
}

}  // namespace

std::string Bridge::jsString(std::string_view text) {
    std::string literal;
    try {
        literal = nlohmann::json(std::string(text)).dump();
    } catch (const nlohmann::json::exception&) {
        return "\"\"";
    }
    // JSON escapes never contain "/", so every "/" is a character of the text.
    replaceAll(literal, "/", "\\/");
    return literal;
}

std::string Bridge::script(std::string_view version, std::string_view platform,
                           std::string_view capabilities) {
    // No name here is the beginning of another, so the order of the entries does not affect which
    // one matches. Platform "mac" gives the class name "vesk-mac-app".
    const std::pair<std::string_view, std::string> values[] = {
        {"__VESK_PLATFORM__", jsString(platform)},
        {"__VESK_VERSION__", jsString(version)},
        {"__VESK_CAPABILITIES__", std::string(capabilities)},
        {"__VESK_CLASS_NAME__", jsString("vesk-" + std::string(platform) + "-app")},
    };
    // One pass over the template, so an inserted text is never searched for names again.
    constexpr std::string_view prefix = "__VESK_";
    std::string_view tmpl = embeddedText("bridge.js");
    std::string out;
    size_t from = 0;
    for (size_t at; (at = tmpl.find(prefix, from)) != std::string_view::npos;) {
        out.append(tmpl.substr(from, at - from));
        // Assumes an unknown name at first: only the prefix is copied, and the rest of the name
        // follows with the next stretch of template. A known name moves `from` past the whole
        // placeholder.
        from = at + prefix.size();
        auto rest = tmpl.substr(at);
        auto match = std::find_if(std::begin(values), std::end(values),
                                  [&](const auto& v) { return rest.starts_with(v.first); });
        if (match == std::end(values)) {
            out.append(prefix);
        } else {
            out.append(match->second);
            from = at + match->first.size();
        }
    }
    // Adds what follows the last placeholder, or the whole template when it has none.
    out.append(tmpl.substr(from));
    return out;
}

std::string Bridge::integrationScript() {
    return std::string(embeddedText("integration.js"));
}

}  // namespace zuroru
