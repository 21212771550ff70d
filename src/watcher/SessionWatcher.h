#pragma once
// Watches the user's chat sessions and announces new assistant messages. Its static helpers
// are shared: the relay address of every request, the lenient reading of the service's JSON
// values, and the shortening of message text for notification bodies.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "base/Url.h"

class SessionWatcher {
  public:
    // Preference keys of the watcher's memory of what it already announced.
    static constexpr const char* marksKey = "vesk.mac.seenSessions";
    static constexpr const char* lastIDKey = "vesk.mac.seenMessageID";

    // The base URL, then "/api/vesk?path=" and the whole server path (its own query included)
    // percent-encoded so that only ASCII letters and digits stay literal.
    static base::Url relayURL(const std::string& path);

    // A member of a JSON object; a null value when `object` is not an object or lacks `key`,
    // so it reads as absent in string() and integer().
    static const nlohmann::json& member(const nlohmann::json& value, std::string_view key);
    // A string as itself, a number as its text (true and false as "1" and "0"); else absent.
    static std::optional<std::string> string(const nlohmann::json& value);
    // A number as an integer (cut toward zero; true and false as 1 and 0; absent when out of
    // range), or a string of an optional sign and decimal digits that fits in 64 bits.
    static std::optional<int64_t> integer(const nlohmann::json& value);

    // Message text for a notification body: without "**", "`" and "#", trimmed, at most 120
    // user-perceived characters (then followed by "…"); `fallback` when nothing is left.
    static std::string plain(const std::string& text, const std::string& fallback);
};
